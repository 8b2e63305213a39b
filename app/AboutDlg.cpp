/*
 * Builds the About box from its dialog template, passing no parent.
 */
#include "app/AboutDlg.h"

#include "res/Dialogs.h"

CAboutDlg::CAboutDlg() : CDialog(kAboutBoxTemplate) {}
