#pragma once

class CDialog;
class CEdit;

// The context of one data exchange between a dialog's controls and its members.
class CDataExchange {
public:
    CDataExchange(CDialog* pDlgWnd, bool saveAndValidate)
        : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(pDlgWnd) {}

    bool m_bSaveAndValidate;  // true: from the controls to the members
    CDialog* m_pDlgWnd;
};

// Binds control id of the exchange's dialog to edit, once.
void DDX_Control(CDataExchange* pDX, int id, CEdit& edit);
