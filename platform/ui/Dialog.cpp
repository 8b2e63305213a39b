#include "platform/ui/Dialog.h"

#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QWindow>
#include <cmath>
#include <utility>

#include "platform/qt/HandlerEdge.h"
#include "platform/qt/NarrowText.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogFont.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PlatformTexts.h"
#include "platform/ui/WinApp.h"
#include "platform/view/ContentView.h"

namespace {

bool has(std::uint32_t style, std::uint32_t bits) { return (style & bits) == bits; }

Qt::WindowFlags windowFlagsOf(std::uint32_t style) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (has(style, ws::kCaption)) flags |= Qt::WindowTitleHint;
    if (has(style, ws::kSysMenu)) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (has(style, ws::kMaximizeBox)) flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

QWidget* createEdit(const DialogItem& item, QWidget* parent) {
    if (has(item.style, es::kMultiLine)) {
        auto* edit = new ContentView(has(item.style, es::kWantReturn), parent);
        if (has(item.exStyle, ws::kExLeftScrollBar)) {
            // The scroll area puts its vertical bar on the left for right-to-left widgets; the
            // text itself stays left-to-right.
            edit->setLayoutDirection(Qt::RightToLeft);
            edit->viewport()->setLayoutDirection(Qt::LeftToRight);
            edit->verticalScrollBar()->setLayoutDirection(Qt::LeftToRight);
            edit->horizontalScrollBar()->setLayoutDirection(Qt::LeftToRight);
        }
        edit->setVerticalScrollBarPolicy(has(item.style, ws::kVScroll) ? Qt::ScrollBarAlwaysOn
                                                                       : Qt::ScrollBarAlwaysOff);
        // Unless wrap is chosen from its menu, a long line scrolls sideways with the caret, or
        // with the bar the template may ask for.
        edit->setHorizontalScrollBarPolicy(has(item.style, ws::kHScroll) ? Qt::ScrollBarAlwaysOn
                                                                         : Qt::ScrollBarAlwaysOff);
        if (!has(item.style, ws::kBorder)) edit->setFrameShape(QFrame::NoFrame);
        edit->setReadOnly(has(item.style, es::kReadOnly));
        return edit;
    }
    auto* edit = new QLineEdit(parent);
    edit->setFrame(has(item.style, ws::kBorder));
    edit->setReadOnly(has(item.style, es::kReadOnly));
    return edit;
}

QWidget* createButton(const DialogItem& item, QWidget* parent) {
    const QString text = FromNarrow(item.text);
    if ((item.style & bs::kTypeMask) == bs::kGroupBox) return new QGroupBox(text, parent);
    auto* button = new QPushButton(text, parent);
    // Enter is the dialog's to handle (see keyPressEvent), never a focused button's own.
    button->setAutoDefault(false);
    button->setDefault((item.style & bs::kTypeMask) == bs::kDefPushButton);
    return button;
}

QWidget* createStatic(const DialogItem& item, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if ((item.style & ss::kTypeMask) == ss::kIcon) {
        const int size = parent->style()->pixelMetric(QStyle::PM_LargeIconSize);
        if (const CWinApp* app = GetApplication()) {
            label->setPixmap(app->LoadIcon(item.iconId).pixmap(size, size));
        }
        return label;
    }
    label->setText(FromNarrow(item.text));
    label->setWordWrap(true);
    return label;
}

}  // namespace

CDialog::CDialog(const DialogTemplate& dialogTemplate, QWidget* pParent)
    : QDialog(pParent, windowFlagsOf(dialogTemplate.style)), m_template(dialogTemplate) {
    setWindowTitle(FromNarrow(m_template.caption));
    setFont(DialogFont(FromNarrow(m_template.fontFace), m_template.pointSize, m_template.weight,
                       m_template.italic));
    m_baseUnits = BaseUnitsOf(font());
    m_templateSize = MapDialogRect(QRect(0, 0, m_template.cx, m_template.cy), m_baseUnits).size();
    if (IsResizable()) {
        setMinimumSize(m_templateSize);
        resize(m_templateSize);
    } else {
        setFixedSize(m_templateSize);
    }
    CreateControls();
    // Alt+Space opens the window menu wherever the focus is, as it opens the system menu.
    auto* menuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    connect(menuKey, &QShortcut::activated, this,
            [this] { ShowSystemMenu(mapToGlobal(QPoint(0, 0))); });
}

CDialog::~CDialog() = default;

void CDialog::CreateControls() {
    QWidget* previousTabStop = nullptr;
    for (const DialogItem& item : m_template.items) {
        QWidget* control = CreateControl(item);
        control->setObjectName(QString::fromLatin1(item.name));
        QRect rect = MapDialogRect(QRect(item.x, item.y, item.cx, item.cy), m_baseUnits);
        if (item.windowClass == ControlClass::Static && (item.style & ss::kTypeMask) == ss::kIcon) {
            // An icon control takes the icon's size, whatever the template says.
            const int size = style()->pixelMetric(QStyle::PM_LargeIconSize);
            rect.setSize(QSize(size, size));
        }
        control->setGeometry(rect);
        if (has(item.style, ws::kTabStop)) {
            control->setFocusPolicy(Qt::StrongFocus);
            if (previousTabStop != nullptr) setTabOrder(previousTabStop, control);
            previousTabStop = control;
        } else if (item.windowClass == ControlClass::Static ||
                   qobject_cast<QGroupBox*>(control) != nullptr) {
            control->setFocusPolicy(Qt::NoFocus);
        } else {
            control->setFocusPolicy(Qt::ClickFocus);
        }
        control->setVisible(has(item.style, ws::kVisible));
        m_controls.push_back({item.id, control, {rect, item.anchor}});
    }
    NameFieldsByTheirLabels();
}

void CDialog::NameFieldsByTheirLabels() {
    // A screen reader names a field by the text beside it: the nearest static text on the
    // field's row, to its left. The template's order does not tell it, as a label may follow
    // its field there.
    for (const Control& field : m_controls) {
        if (qobject_cast<QLineEdit*>(field.window) == nullptr) continue;
        const QRect at = field.placed.rect;
        QLabel* nearest = nullptr;
        int nearestGap = 0;
        for (const Control& other : m_controls) {
            auto* label = qobject_cast<QLabel*>(other.window);
            const QRect from = other.placed.rect;
            if (label == nullptr || label->text().isEmpty() || from.right() >= at.left() ||
                from.bottom() < at.top() || from.top() > at.bottom())
                continue;
            const int gap = at.left() - from.right();
            if (nearest == nullptr || gap < nearestGap) {
                nearest = label;
                nearestGap = gap;
            }
        }
        if (nearest != nullptr) nearest->setBuddy(field.window);
    }
}

QWidget* CDialog::CreateControl(const DialogItem& item) {
    switch (item.windowClass) {
        case ControlClass::Edit:
            return createEdit(item, this);
        case ControlClass::Button: {
            QWidget* button = createButton(item, this);
            if (auto* push = qobject_cast<QPushButton*>(button)) {
                const auto id = static_cast<unsigned>(item.id);
                connect(push, &QPushButton::clicked, this, [this, id] { SendCommand(id); });
            }
            return button;
        }
        case ControlClass::Static:
            break;
    }
    return createStatic(item, this);
}

int CDialog::DoModal() {
    CWinApp* app = GetApplication();
    QWidget* main = app != nullptr ? app->m_pMainWnd.data() : nullptr;
    // A dialog given no parent is owned by the main window, centred over it and blocking it.
    if (parentWidget() == nullptr && main != nullptr && main != this) {
        setParent(main, windowFlags());
    }
    const int result = exec();
    // The window is gone for the application once the modal run ends.
    if (app != nullptr && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
    return result;
}

void CDialog::EndDialog(int result) { done(result); }

QWidget* CDialog::GetDlgItem(int id) const {
    for (const Control& control : m_controls) {
        if (control.id == id) return control.window;
    }
    return nullptr;
}

CMenu* CDialog::GetSystemMenu(bool revert) {
    if (!has(m_template.style, ws::kSysMenu)) return nullptr;
    if (!m_pSystemMenu) {
        m_pSystemMenu = std::make_unique<CMenu>(this, [this](unsigned id) { OnSysCommand(id, 0); });
    } else if (revert) {
        m_pSystemMenu->GetQMenu()->clear();
    } else {
        return m_pSystemMenu.get();
    }
    m_pSystemMenu->AppendMenu(MF_STRING, SC_MOVE, kMoveMenuText);
    m_pSystemMenu->AppendMenu(MF_STRING, SC_CLOSE, kCloseMenuText);
    return m_pSystemMenu.get();
}

void CDialog::UpdateData(bool saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
}

void CDialog::SetIcon(const QIcon& icon, bool /*bigIcon*/) { setWindowIcon(icon); }

void CDialog::SendCommand(unsigned id) {
    if (OnCmdMsg(id)) return;
    if (CWinApp* app = GetApplication()) app->OnCmdMsg(id);
}

void CDialog::OnSysCommand(unsigned nID, long /*lParam*/) {
    switch (nID & SC_COMMAND_MASK) {
        case SC_CLOSE:
            close();
            break;
        case SC_MOVE:
            if (QWindow* window = windowHandle()) window->startSystemMove();
            break;
        default:
            break;
    }
}

void CDialog::accept() { OnOK(); }

bool CDialog::IsResizable() const { return has(m_template.style, ws::kThickFrame); }

void CDialog::setVisible(bool visible) {
    // Sized and placed before the first showing, so that the window appears where it stays.
    if (visible && IsResizable() && !std::exchange(m_bFitted, true)) FitToScreen();
    QDialog::setVisible(visible);
}

void CDialog::FitToScreen() {
    // The frame's margins are known once the window exists where the window system frames it
    // itself; a window manager tells them only once it has framed the window, and they count as
    // none until then (see OnFrameKnown).
    winId();
    const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    const QRect available = screen()->availableGeometry();
    const QSize room = available.size().shrunkBy(frame);
    std::vector<AnchoredControl> placed;
    for (const Control& control : m_controls) placed.push_back(control.placed);
    const QSize least = SmallestClientSize(m_templateSize, placed, m_baseUnits);
    const QSize opening = OpeningClientSize(m_templateSize, least, room);
    setMinimumSize(least);
    resize(opening);
    const QSize outer = opening.grownBy(frame);
    move(available.x() + (available.width() - outer.width()) / 2,
         available.y() + (available.height() - outer.height()) / 2);
    m_fittedFrame = frame;
}

void CDialog::OnFrameKnown() {
    // A frame of other margins than the window was fitted with: the window manager has framed
    // it since. A maximised or full-screen window is the window manager's to place.
    if (!m_bFitted || !isVisible() || windowHandle() == nullptr ||
        (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QMargins frame = windowHandle()->frameMargins();
    if (frame == m_fittedFrame) return;
    // At a fractional scale the margins come rounded to whole pixels, up to half a pixel short
    // each side; a pixel more keeps the frame's last row of device pixels on the screen.
    const qreal scale = devicePixelRatioF();
    const int slack = scale == std::floor(scale) ? 0 : 1;
    const auto widened = [slack](int side) { return side > 0 ? side + slack : 0; };
    FitFrameToScreen(QMargins(widened(frame.left()), widened(frame.top()), widened(frame.right()),
                              widened(frame.bottom())));
    m_fittedFrame = frame;
}

void CDialog::FitFrameToScreen(const QMargins& frame) {
    m_fittedFrame = frame;
    const QRect fitted =
        FittedClientRect(geometry(), frame, minimumSize(), screen()->availableGeometry());
    // Placed by its client area, as the frame's margins are those given.
    if (fitted != geometry()) setGeometry(fitted);
}

void CDialog::PlaceControls() {
    for (const Control& control : m_controls) {
        control.window->setGeometry(AnchoredRect(control.placed, m_templateSize, size()));
    }
}

void CDialog::reject() { OnCancel(); }

bool CDialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void CDialog::DoDataExchange(CDataExchange* /*pDX*/) {}

bool CDialog::OnCmdMsg(unsigned id) {
    switch (id) {
        case IDOK:
            OnOK();
            return true;
        case IDCANCEL:
            OnCancel();
            return true;
        default:
            return false;
    }
}

void CDialog::OnOK() {
    UpdateData(true);
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::OnPaint() {}

unsigned CDialog::EnterCommand() const {
    // The focused push button, else the default push button, else OK.
    const QWidget* focus = focusWidget();
    const QPushButton* defaultButton = nullptr;
    for (const Control& control : m_controls) {
        const auto* button = qobject_cast<const QPushButton*>(control.window);
        if (button == nullptr) continue;
        if (button == focus) return static_cast<unsigned>(control.id);
        if (button->isDefault() && defaultButton == nullptr) defaultButton = button;
    }
    if (defaultButton != nullptr) {
        for (const Control& control : m_controls) {
            if (control.window == defaultButton) return static_cast<unsigned>(control.id);
        }
    }
    return IDOK;
}

void CDialog::PressEnter() {
    const unsigned id = EnterCommand();
    if (auto* button = qobject_cast<QPushButton*>(GetDlgItem(static_cast<int>(id)))) {
        if (button->isEnabled()) button->click();
        return;
    }
    SendCommand(id);
}

void CDialog::SendHelpCommand() {
    // The help command goes to the main window, which leaves it to the application.
    CWinApp* app = GetApplication();
    if (app == nullptr) return;
    if (auto* main = dynamic_cast<CDialog*>(app->m_pMainWnd.data())) {
        main->SendCommand(ID_HELP);
    } else {
        app->OnCmdMsg(ID_HELP);
    }
}

// A failure in a handler stops here, before Qt's frames (see HandlerEdge.h).
bool CDialog::event(QEvent* event) {
    return AtHandlerEdge([&] {
        const bool handled = QDialog::event(event);
        // The window system moves or sizes a window as it frames it, and its margins are
        // known from then on.
        if (IsResizable() && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            OnFrameKnown();
        return handled;
    });
}

void CDialog::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (modifiers != Qt::NoModifier) break;
            PressEnter();
            return;
        case Qt::Key_Escape:
            if (modifiers != Qt::NoModifier) break;
            SendCommand(IDCANCEL);
            return;
        case Qt::Key_F1:
            // Shift, Ctrl or Alt with F1 do nothing.
            if (modifiers == Qt::NoModifier) SendHelpCommand();
            return;
        default:
            break;
    }
    event->ignore();
}

void CDialog::contextMenuEvent(QContextMenuEvent* event) { ShowSystemMenu(event->globalPos()); }

void CDialog::ShowSystemMenu(const QPoint& globalPos) {
    if (CMenu* menu = GetSystemMenu(false)) menu->GetQMenu()->popup(globalPos);
}

void CDialog::showEvent(QShowEvent* event) {
    if (!m_bInitialized) {
        m_bInitialized = true;
        if (OnInitDialog()) {
            for (const Control& control : m_controls) {
                if (control.window->focusPolicy() & Qt::TabFocus) {
                    control.window->setFocus(Qt::TabFocusReason);
                    break;
                }
            }
        }
    }
    QDialog::showEvent(event);
}

void CDialog::paintEvent(QPaintEvent* /*event*/) { OnPaint(); }

void CDialog::resizeEvent(QResizeEvent* event) {
    PlaceControls();
    QDialog::resizeEvent(event);
}
