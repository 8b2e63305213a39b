/*
 * Binds an edit whichever way the exchange runs, skipping one already attached.
 */
#include "platform/ui/DataExchange.h"

#include "platform/ui/Dialog.h"
#include "platform/ui/Edit.h"

void DDX_Control(CDataExchange* pDX, int id, CEdit& edit) {
    if (edit.GetWindow() == nullptr) edit.Attach(pDX->m_pDlgWnd->GetDlgItem(id));
}
