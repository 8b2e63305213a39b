/*
 * Registers the application object in a file-level pointer and supplies the default handlers a
 * derived class can override.
 */
#include "platform/ui/WinApp.h"

#include <QApplication>
#include <QDir>

#include "platform/MessageBox.h"

namespace {

CWinApp* theOneApp = nullptr;

}  // namespace

CWinApp* GetApplication() { return theOneApp; }

CWinApp::CWinApp() { theOneApp = this; }

CWinApp::~CWinApp() {
    // If a later object has registered itself, its registration stays.
    if (theOneApp == this) theOneApp = nullptr;
}

bool CWinApp::InitInstance() { return true; }

int CWinApp::ExitInstance() { return 0; }

bool CWinApp::OnCmdMsg(unsigned /*id*/) { return false; }

void CWinApp::ProcessWndProcException(const std::exception& failure) {
    AppMessageBox(failure.what());
}

void CWinApp::OnHelp() {
    WinHelp(HelpLauncher::TopicAt(QApplication::focusWidget(), m_pMainWnd), HELP_CONTEXT);
}

// The arguments are ignored here; only an override sees the topic OnHelp found.
void CWinApp::WinHelp(unsigned long /*data*/, unsigned /*command*/) { m_help.Launch(); }

QIcon CWinApp::LoadIcon(int id) const {
    QIcon icon;
    const QDir dir(QStringLiteral(":/icon/%1").arg(id));
    // Each file adds one image; an absent folder lists none and gives a null icon.
    for (const QString& file : dir.entryList(QDir::Files, QDir::Name)) {
        icon.addFile(dir.filePath(file));
    }
    return icon;
}
