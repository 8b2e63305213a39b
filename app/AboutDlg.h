#pragma once

#include "platform/ui/Dialog.h"
#include "res/Resource.h"

// The About box: the program's icon, name and version, and OK.
class CAboutDlg : public CDialog {
public:
    static constexpr int IDD = IDD_ABOUTBOX;

    // Owned by the main window while it runs.
    CAboutDlg();
};
