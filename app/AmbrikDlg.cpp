#include "app/AmbrikDlg.h"

#include <QPainter>
#include <QStyle>
#include <exception>
#include <utility>

#include "app/AboutDlg.h"
#include "located/LocatedFile.h"
#include "platform/MessageBox.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WaitCursor.h"
#include "platform/ui/WinApp.h"
#include "res/Dialogs.h"
#include "res/Strings.h"

namespace {

// The name box is read into a buffer of this many characters, terminator included.
constexpr int kNameBufferSize = 255;

QIcon loadAppIcon() {
    const CWinApp* app = GetApplication();
    return app != nullptr ? app->LoadIcon(IDR_MAINFRAME) : QIcon();
}

}  // namespace

QPoint MinimizedIconPosition(QSize clientSize, QSize iconSize) {
    return {(clientSize.width() - iconSize.width() + 1) / 2,
            (clientSize.height() - iconSize.height() + 1) / 2};
}

CAmbrikDlg::CAmbrikDlg(QWidget* pParent, std::string defaultAddress)
    : CDialog(kAmbrikDialogTemplate, pParent),
      m_strDefaultAddress(std::move(defaultAddress)),
      m_hIcon(loadAppIcon()) {}

CAmbrikDlg::~CAmbrikDlg() = default;

void CAmbrikDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_NAME, m_editName);
    DDX_Control(pDX, IDC_LOCATION, m_editLocation);
    DDX_Control(pDX, IDC_SIZE, m_editSize);
    DDX_Control(pDX, IDC_FILENAME, m_editFileName);
    DDX_Control(pDX, IDC_CONTENT, m_editContent);
}

bool CAmbrikDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    if (CMenu* pSysMenu = GetSystemMenu(false)) {
        const std::string strAboutMenu = LoadResString(IDS_ABOUTBOX);
        if (!strAboutMenu.empty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu.c_str());
        }
    }

    SetIcon(m_hIcon, true);
    SetIcon(m_hIcon, false);
    return true;
}

bool CAmbrikDlg::OnCmdMsg(unsigned id) {
    switch (id) {
        case IDC_GO:
            OnGo();
            return true;
        case IDC_SHOW_CONTENT:
            OnShowContent();
            return true;
        default:
            return CDialog::OnCmdMsg(id);
    }
}

void CAmbrikDlg::OnSysCommand(unsigned nID, long lParam) {
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
}

void CAmbrikDlg::OnPaint() {
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const int iconSize = style()->pixelMetric(QStyle::PM_LargeIconSize);
    painter.drawPixmap(MinimizedIconPosition(size(), QSize(iconSize, iconSize)),
                       m_hIcon.pixmap(iconSize, iconSize));
}

void CAmbrikDlg::OnGo() {
    const CWaitCursor wait;
    m_pLocated.reset();

    char pathStr[kNameBufferSize];
    m_editName.GetWindowText(pathStr, kNameBufferSize);
    ClearFields();

    try {
        OpenLocated(pathStr);
    } catch (const char*) {
        AppMessageBox("Jle trouve pas ton fichier");
        try {
            OpenLocated(m_strDefaultAddress);
        } catch (const char*) {
            // The default address has no fallback of its own: none stays current.
        }
        return;
    }
    if (!m_pLocated) return;

    if (m_pLocated->IsLocal()) {
        ShowDetails();
        m_editLocation.SetWindowText("Local");
    } else if (m_pLocated->IsRemote()) {
        ShowDetails();
        m_editLocation.SetWindowText("Remote");
    } else {
        m_editLocation.SetWindowText("?????");
        m_editSize.SetWindowText("?????");
    }
}

void CAmbrikDlg::OpenLocated(const std::string& name) {
    try {
        m_pLocated = std::make_unique<LocatedFile>(name);
    } catch (const std::exception& e) {
        // Our failures say what went wrong in what(), as do the library's own.
        AppMessageBox(e.what());
    }
}

void CAmbrikDlg::OnShowContent() {
    if (!m_pLocated) return;
    const CWaitCursor wait;
    try {
        const std::string content = m_pLocated->GetContent();
        // Handed over NUL-terminated: the box shows the text up to its first NUL.
        m_editContent.SetWindowText(content.c_str());
    } catch (const std::exception& e) {
        AppMessageBox(e.what());
    }
}

void CAmbrikDlg::ShowDetails() {
    if (!m_pLocated) return;
    m_editSize.SetWindowText(m_pLocated->GetSizeText().c_str());
    m_editFileName.SetWindowText(m_pLocated->GetFileNameText().c_str());
}

void CAmbrikDlg::ClearFields() {
    m_editLocation.SetWindowText("");
    m_editSize.SetWindowText("");
    m_editFileName.SetWindowText("");
    m_editContent.SetWindowText("");
}
