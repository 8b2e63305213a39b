#include "app/AmbrikApp.h"

#include <QCoreApplication>
#include <new>

#include "app/AmbrikDlg.h"
#include "platform/MessageBox.h"
#include "platform/ui/HandOffUnlinkedFiles.h"
#include "res/Resource.h"
#include "res/Strings.h"
#include "res/Version.h"

CAmbrikApp theApp;

bool CAmbrikApp::OnCmdMsg(unsigned id) {
    if (id == ID_HELP) {
        OnHelp();
        return true;
    }
    return CWinApp::OnCmdMsg(id);
}

void CAmbrikApp::ProcessWndProcException(const std::exception& failure) {
    // Memory running out in a handler (a huge paste, say) is the failure a person can act on.
    const bool outOfMemory = dynamic_cast<const std::bad_alloc*>(&failure) != nullptr;
    AppMessageBox(LoadResString(outOfMemory ? IDS_OUT_OF_MEMORY : IDS_ACTION_FAILED));
}

bool CAmbrikApp::InitInstance() {
    CWinApp::InitInstance();
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersionText));
    SetRegistryKey("Local AppWizard-Generated Applications");

    CAmbrikDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // The window is gone: a body spilled to disk is freed by a child once the process has ended,
    // rather than holding the process while the file system frees it.
    HandOffUnlinkedFiles();
    return false;
}
