/*
 * Finds a help topic from the focused widget and opens the help file through the desktop, at a
 * path worked out once, on construction.
 */
#include "platform/ui/HelpLauncher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <QWidget>
#include <filesystem>

#include "platform/AppName.h"
#include "platform/MessageBox.h"
#include "platform/qt/NarrowText.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/PlatformTexts.h"

HelpLauncher::HelpLauncher()
    : m_filePath(std::filesystem::path(ExecutablePath()).replace_extension(".HLP").string()) {}

unsigned HelpLauncher::TopicAt(const QWidget* focus, const QWidget* mainWindow) {
    for (const QWidget* w = focus; w != nullptr; w = w->parentWidget()) {
        // The nearest dialog decides, even when its topic is 0; the main window is asked only if
        // the walk meets none.
        if (const auto* dialog = dynamic_cast<const CDialog*>(w)) return dialog->GetHelpContextId();
    }
    if (const auto* main = dynamic_cast<const CDialog*>(mainWindow))
        return main->GetHelpContextId();
    return 0;
}

void HelpLauncher::Launch() const {
    const QString path = FromNarrow(m_filePath);
    if (!QFileInfo(path).isFile() || !QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        AppMessageBox(kHelpFailedText);
    }
}
