#include "platform/ui/FileChooser.h"

#include <QFileDialog>
#include <QSettings>

#include "platform/qt/NarrowText.h"

namespace {

// Qt's own file chooser writes its history and view state to the user's settings as it closes.
// The program stores nothing, so the user's settings of this process lead nowhere: a path under
// a device that is no folder, where no file can be made.
void keepSettingsNowhere() {
    const QString nowhere = QStringLiteral("/dev/null");
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, nowhere);
    }
}

}  // namespace

std::optional<std::string> ChooseFileToOpen(QWidget* owner) {
    keepSettingsNowhere();
    const QString path = QFileDialog::getOpenFileName(owner);
    if (path.isEmpty()) return std::nullopt;
    return ToNarrow(path);
}
