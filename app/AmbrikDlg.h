#pragma once

#include <QIcon>
#include <QPoint>
#include <QSize>
#include <memory>
#include <string>

#include "platform/ui/Dialog.h"
#include "platform/ui/Edit.h"
#include "res/Resource.h"

class LocatedFile;

// Where the minimised window draws an icon of iconSize in a client area of clientSize: centred,
// rounding up, the division truncating toward zero.
QPoint MinimizedIconPosition(QSize clientSize, QSize iconSize);

// The main dialog: a name box, "GO", where the data was found, its size and file name, and
// "Voir contenu" for the content.
class CAmbrikDlg : public CDialog {
public:
    static constexpr int IDD = IDD_AMBRIK_DIALOG;
    // Opened when the file system refuses a name.
    static constexpr const char* kDefaultAddress = "http://example.com/";

    explicit CAmbrikDlg(QWidget* pParent = nullptr, std::string defaultAddress = kDefaultAddress);
    ~CAmbrikDlg() override;

    void OnGo();
    void OnShowContent();
    void OnSysCommand(unsigned nID, long lParam) override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;
    bool OnCmdMsg(unsigned id) override;
    void OnPaint() override;

private:
    void ShowDetails();
    void ClearFields();
    // Makes a LocatedFile of name current, or none when the opening fails otherwise than by
    // "Starting Over"; that failure's message is shown.
    void OpenLocated(const std::string& name);

    const std::string m_strDefaultAddress;
    QIcon m_hIcon;
    CEdit m_editName;
    std::unique_ptr<LocatedFile> m_pLocated;
    CEdit m_editLocation;
    CEdit m_editSize;
    CEdit m_editFileName;
    CEdit m_editContent;
};
