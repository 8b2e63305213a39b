#pragma once

#include <QDialog>
#include <QIcon>
#include <QMargins>
#include <memory>
#include <vector>

#include "platform/ui/DialogLayout.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/DialogUnits.h"

class CDataExchange;
class CMenu;
class QContextMenuEvent;
class QKeyEvent;
class QPaintEvent;
class QResizeEvent;
class QShowEvent;

// System commands of the window menu. Their low four bits are the platform's own: compare a
// command under the mask.
constexpr unsigned SC_MOVE = 0xF010;
constexpr unsigned SC_CLOSE = 0xF060;
constexpr unsigned SC_COMMAND_MASK = 0xFFF0;

// A dialog built from a template held as data. The controls are created at construction, in
// template order (so the tab order follows it), named after the template's control names and
// placed by converting dialog units with the base units of the template's font; the template's
// size is the client area. The keyboard works as the platform's dialog manager has it: Enter
// presses the focused push button, else the default push button, else issues OK; Escape and
// the close box issue Cancel; F1 sends the help command to the main window. A right click on
// the background, or Alt+Space, opens the window menu, which stands in for the system menu.
// A template with a thick frame makes a window that can be resized and maximised: it opens
// centred at the template's size, or at the room its screen leaves when that is smaller, its
// frame kept on the screen once the window manager tells it, and its controls follow their
// anchors down to the least size at which none runs into another.
class CDialog : public QDialog {
public:
    CDialog(const DialogTemplate& dialogTemplate, QWidget* pParent = nullptr);
    ~CDialog() override;

    // Shows the dialog modally and returns the result EndDialog was given.
    virtual int DoModal();
    void EndDialog(int result);

    // The control with number id, or null.
    QWidget* GetDlgItem(int id) const;

    // The help topic of this dialog: 0x20000 plus its template number.
    unsigned GetHelpContextId() const { return 0x20000u + static_cast<unsigned>(m_template.id); }

    // The window menu that stands in for the system menu; revert rebuilds its standard items.
    CMenu* GetSystemMenu(bool revert);

    bool IsIconic() const { return isMinimized(); }

    // Runs the data exchange, from the controls to the members when saveAndValidate is true.
    void UpdateData(bool saveAndValidate = true);

    // Sets the window's big or small icon; here one icon serves both.
    void SetIcon(const QIcon& icon, bool bigIcon);

    // Hands a command to this dialog and, when it does not handle it, to the application.
    void SendCommand(unsigned id);

    // A command of the window menu; the default handling moves or closes the window.
    virtual void OnSysCommand(unsigned nID, long lParam);

    // Moves and sizes the window so that its frame, of these margins, lies on its screen's
    // room, moving it no further than that needs and never below its least size. Done by
    // itself once the window system tells a frame other than the one the window opened with.
    void FitFrameToScreen(const QMargins& frame);

    void accept() override;
    void reject() override;
    void setVisible(bool visible) override;

protected:
    // Runs once, before the dialog is first shown. True puts the focus on the first tab stop.
    virtual bool OnInitDialog();
    virtual void DoDataExchange(CDataExchange* pDX);
    // A command from a control or the keyboard; false when not handled here.
    virtual bool OnCmdMsg(unsigned id);
    virtual void OnOK();
    virtual void OnCancel();
    // Paints the client area; the default leaves the background as it is.
    virtual void OnPaint();

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Control {
        int id;
        QWidget* window;  // owned by the dialog through Qt's parent ownership
        AnchoredControl placed;
    };

    void CreateControls();
    void NameFieldsByTheirLabels();
    QWidget* CreateControl(const DialogItem& item);
    unsigned EnterCommand() const;
    void PressEnter();
    void SendHelpCommand();
    void ShowSystemMenu(const QPoint& globalPos);
    bool IsResizable() const;
    // Sizes the window to its screen and centres it there, before it is first shown.
    void FitToScreen();
    void OnFrameKnown();
    void PlaceControls();

    DialogTemplate m_template;  // its items are static data
    DialogBaseUnits m_baseUnits;
    QSize m_templateSize;  // the client area the template gives, in pixels
    std::vector<Control> m_controls;
    std::unique_ptr<CMenu> m_pSystemMenu;
    bool m_bInitialized = false;
    bool m_bFitted = false;
    QMargins m_fittedFrame;  // the frame the window was last fitted with
};
