// Built into a copy of the program: a person at the keyboard who reads what the program shows
// and writes it to standard output, one "key=value" line each. It waits for the main dialog,
// presses F1, reads and closes each message box, then presses Escape.
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <cstdio>

#include "platform/ui/Dialog.h"
#include "platform/ui/WinApp.h"
#include "tests/platform/ui/ModalWatcher.h"

namespace {

void report(const char* key, const QString& value) {
    std::printf("%s=%s\n", key, value.toLocal8Bit().constData());
    std::fflush(stdout);
}

void readWhatShows(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        report("box", box->windowTitle() + "|" + box->text());
        box->button(QMessageBox::Ok)->click();
        return;
    }
    auto* dialog = dynamic_cast<CDialog*>(modal);
    if (dialog == nullptr) return;
    const CWinApp* app = GetApplication();
    report("caption", dialog->windowTitle());
    report("main", app->m_pMainWnd == dialog ? "yes" : "no");
    report("direction", dialog->layoutDirection() == Qt::LeftToRight ? "ltr" : "rtl");
    report("name", dialog->findChild<QLineEdit*>(QStringLiteral("IDC_NAME"))->text());
    report("help", QDir(QCoreApplication::applicationDirPath())
                       .relativeFilePath(QString::fromStdString(app->GetHelpFilePath())));
    QTest::keyClick(dialog->focusWidget(), Qt::Key_F1);
    QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);
}

// The person, living as long as the application object, which owns it.
class Reader : public QObject {
public:
    explicit Reader(QObject* application) : QObject(application), m_watcher(readWhatShows) {}

private:
    ModalWatcher m_watcher;
};

void startReading() { new Reader(QCoreApplication::instance()); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startReading)
