#include "app/AmbrikApp.h"

#include <QCoreApplication>

#include "app/AmbrikDlg.h"
#include "res/Version.h"

CAmbrikApp theApp;

bool CAmbrikApp::OnCmdMsg(unsigned id) {
    if (id == ID_HELP) {
        OnHelp();
        return true;
    }
    return CWinApp::OnCmdMsg(id);
}

bool CAmbrikApp::InitInstance() {
    CWinApp::InitInstance();
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersionText));
    SetRegistryKey("Local AppWizard-Generated Applications");

    CAmbrikDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    return false;
}
