// The content box's input: keys, mouse, wheel and input methods, and the caret moves they make.
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/qt/NarrowText.h"
#include "platform/view/ContentViewPrivate.h"
#include "platform/view/RowLayout.h"

namespace {

// Mouse moves stop arriving while the pointer is held still, so a drag beyond the edge needs a
// timer to go on; 40 ms is about 25 scrolls a second.
constexpr int kDragScrollMs = 40;  // a drag held beyond the box scrolls this often
constexpr int kWheelNotch = 120;   // angle delta of one step of a wheel

// The commands a key gives, besides the platform's standard keys for them.
enum class KeyCommand { Undo, Redo, Copy, Cut, Paste, SelectAll };

// A key matches by either the standard binding or the extra one. The mods belong to the extra key
// alone and are not looked at where key is 0.
struct CommandKey {
    QKeySequence::StandardKey standard;
    int key;  // another key for it, with Ctrl or Shift; 0 for none
    Qt::KeyboardModifiers mods;
    KeyCommand command;
};

constexpr CommandKey kCommandKeys[] = {
    {QKeySequence::Undo, 0, {}, KeyCommand::Undo},
    {QKeySequence::Redo, Qt::Key_Y, Qt::ControlModifier, KeyCommand::Redo},
    {QKeySequence::Copy, Qt::Key_Insert, Qt::ControlModifier, KeyCommand::Copy},
    {QKeySequence::Cut, Qt::Key_Delete, Qt::ShiftModifier, KeyCommand::Cut},
    {QKeySequence::Paste, Qt::Key_Insert, Qt::ShiftModifier, KeyCommand::Paste},
    {QKeySequence::SelectAll, 0, {}, KeyCommand::SelectAll},
};

// Keys that move the caret or delete, with any modifiers.
constexpr int kCaretKeys[] = {Qt::Key_Left,      Qt::Key_Right, Qt::Key_Up,     Qt::Key_Down,
                              Qt::Key_Home,      Qt::Key_End,   Qt::Key_PageUp, Qt::Key_PageDown,
                              Qt::Key_Backspace, Qt::Key_Delete};

// A key on the numeric pad carries an extra flag. Left in, Ctrl+Insert from the pad would not
// equal the plain Ctrl of the table, as the modifiers are compared exactly.
Qt::KeyboardModifiers modifiersOf(const QKeyEvent* key) {
    return key->modifiers() & ~Qt::KeypadModifier;
}

// The first entry that matches wins. Nothing is returned for a key that is no command, and the
// caller then tries the key as a caret move, an edit or text.
std::optional<KeyCommand> commandOf(const QKeyEvent* key) {
    for (const CommandKey& each : kCommandKeys) {
        if (key->matches(each.standard) ||
            (each.key != 0 && key->key() == each.key && modifiersOf(key) == each.mods)) {
            return each.command;
        }
    }
    return std::nullopt;
}

// The switch has no default, so a compiler can point out a command added to the enum but not
// handled here.
void run(ContentViewPrivate& box, KeyCommand command) {
    switch (command) {
        case KeyCommand::Undo:
            return box.undo();
        case KeyCommand::Redo:
            return box.redo();
        case KeyCommand::Copy:
            return box.copy();
        case KeyCommand::Cut:
            return box.cut();
        case KeyCommand::Paste:
            return box.paste();
        case KeyCommand::SelectAll:
            return box.selectAll();
    }
}

// Whether the key types its text: a character that prints, without Ctrl or Alt.
bool typesText(const QKeyEvent* key) {
    const QString text = key->text();
    // The first character whole: a key may give one beyond the first plane (a pair).
    const char32_t first = text.size() > 1 && text.at(0).isHighSurrogate()
                               ? QChar::surrogateToUcs4(text.at(0), text.at(1))
                               : (text.isEmpty() ? U'\0' : text.at(0).unicode());
    // Enter, Tab and Escape carry control characters as their text; these do not print, so such
    // keys are not typed. An empty text is refused before its placeholder character counts.
    return !text.isEmpty() && QChar::isPrint(first) &&
           !(modifiersOf(key) & (Qt::ControlModifier | Qt::AltModifier));
}

// The keys the box takes before any shortcut of the window can.
bool isEditKey(const QKeyEvent* key) {
    // Enter is not among them: it is no caret key and its text does not print, so a shortcut on it
    // still goes first.
    return commandOf(key) || std::ranges::find(kCaretKeys, key->key()) != std::end(kCaretKeys) ||
           typesText(key);
}

// The text ends at its first NUL and whatever follows is dropped as well: "ab", NUL, "cd" gives
// "ab". A text that begins with NUL gives an empty string.
std::string withoutNul(const QString& text) {
    std::string bytes = ToNarrow(text);
    const std::size_t nul = bytes.find('\0');
    if (nul != std::string::npos) bytes.resize(nul);
    return bytes;
}

}  // namespace

// Negative rows go up, positive ones down, and a wrapped row counts once for each of its lines on
// screen. The x aimed at outlives the move: going down from x 200 through a row only 50 wide and
// on to a long one comes back to 200. A negative aim means none is set, and the caret's own x is
// taken.
void ContentViewPrivate::moveVertically(std::int64_t rows, bool keepAnchor) {
    const qreal x = m_caret.aimedX() >= 0 ? m_caret.aimedX() : m_screen->xOf(m_caret.position());
    ScreenRow row = m_screen->screenRowAt(m_caret.position());
    for (std::int64_t i = 0; i < rows; ++i) row = m_screen->nextScreenRow(row);
    for (std::int64_t i = 0; i > rows; --i) row = m_screen->previousScreenRow(row);
    moveCaret(m_screen->positionAtX(row, x), keepAnchor);
    // Set after the move, so that x stays the aim for the next vertical step whatever moveCaret
    // did to it.
    m_caret.aimAt(x);
}

// ---- Keys ---------------------------------------------------------------------------------

bool ContentViewPrivate::event(QEvent* event) {
    // Qt asks with this event before it looks for shortcuts; accepting it makes the key arrive as
    // an ordinary key press instead. The type is tested first because the cast holds only for key
    // events.
    if (event->type() == QEvent::ShortcutOverride && isEditKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return q->QAbstractScrollArea::event(event);
}

void ContentViewPrivate::keyPressEvent(QKeyEvent* event) {
    takeInContentEnd();
    // Commands go before the edits: Shift+Delete is Cut, and editByKey would take it for a plain
    // Delete.
    if (const std::optional<KeyCommand> command = commandOf(event)) return run(*this, *command);
    if (moveByKey(event) || editByKey(event)) return;
    if (typesText(event)) return replaceSelection(withoutNul(event->text()), true);
    // An ignored key goes on to the parent widget, so Escape, for one, can still close a dialog.
    event->ignore();
}

// True means the key is taken, even where the caret had nowhere to go, and keyPressEvent then
// tries nothing else.
bool ContentViewPrivate::moveByKey(const QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = modifiersOf(event);
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool selection = m_caret.hasSelection();
    switch (event->key()) {
        case Qt::Key_Left:
            // Ctrl is asked first, so a word step starts from the caret even with a selection. A
            // plain Left only collapses the selection: with 5 to 9 selected the caret goes to 5,
            // with no further step.
            if (ctrl)
                moveCaret(steps().previousWord(m_caret.position()), shift);
            else if (selection && !shift)
                moveCaret(selectionStart(), false);
            else
                moveCaret(steps().previous(m_caret.position()), shift);
            return true;
        case Qt::Key_Right:
            // The mirror of Left: with 5 to 9 selected, a plain Right puts the caret at 9.
            if (ctrl)
                moveCaret(steps().nextWord(m_caret.position()), shift);
            else if (selection && !shift)
                moveCaret(selectionEnd(), false);
            else
                moveCaret(steps().next(m_caret.position()), shift);
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
            moveVertically(event->key() == Qt::Key_Up ? -1 : 1, shift);
            return true;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            const int rows =
                event->key() == Qt::Key_PageUp ? -m_screen->pageRows() : m_screen->pageRows();
            // The view scrolls by as many rows as the caret then moves, so the caret keeps its
            // height in the box unless an end of the content is met.
            scrollRows(rows);
            moveVertically(rows, shift);
            return true;
        }
        case Qt::Key_Home:
            moveCaret(ctrl ? 0 : rowHome(), shift);
            return true;
        case Qt::Key_End:
            moveCaret(ctrl ? size() : rowEnd(), shift);
            return true;
        default:
            return false;
    }
}

// In a wrapped row, Home goes to the start of the caret's line on screen. For a row starting at
// 100 whose second line starts at 180, a caret at 200 goes to 180; on the first line, or without
// wrapping, rowFirst decides.
std::uint64_t ContentViewPrivate::rowHome() {
    const ScreenRow row = m_screen->screenRowAt(m_caret.position());
    if (m_screen->wordWrap() && m_screen->screenRowStart(row) > row.row.start)
        return m_screen->screenRowStart(row);
    return steps().rowFirst(row.row);
}

// A wrapped line ends one caret step before the next line's start, since that start itself shows
// on the next line. The test that next differs from row is for the content's last line, where
// nextScreenRow gives the same row back.
std::uint64_t ContentViewPrivate::rowEnd() {
    const ScreenRow row = m_screen->screenRowAt(m_caret.position());
    const ScreenRow next = m_screen->nextScreenRow(row);
    // Before the first character of the next wrapped line.
    if (m_screen->wordWrap() && next.row == row.row && next != row)
        return steps().previous(m_screen->screenRowStart(next));
    return steps().rowEnd(row.row);
}

bool ContentViewPrivate::editByKey(QKeyEvent* event) {
    const bool ctrl = modifiersOf(event) & Qt::ControlModifier;
    const std::uint64_t caret = m_caret.position();
    switch (event->key()) {
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            // Without a selection, the character or word before or after the caret goes.
            if (!m_caret.hasSelection()) {
                // The deletion is made as a selection: with the caret at 7 and a one-byte
                // character before it, Backspace puts the anchor at 6, and 6 to 7 is then replaced
                // by nothing.
                const CaretSteps step = steps();
                m_caret.setAnchor(event->key() == Qt::Key_Backspace
                                      ? (ctrl ? step.previousWord(caret) : step.previous(caret))
                                      : (ctrl ? step.nextWord(caret) : step.next(caret)));
            }
            replaceSelection({}, false);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // In a dialog Enter is the dialog's OK; Ctrl+Enter breaks the line there.
            if (!m_wantReturn && !event->modifiers().testFlag(Qt::ControlModifier)) {
                // Ignoring the event passes it to the parent, which is how the dialog gets its
                // Enter. The true returned below only ends the search among the box's own keys.
                event->ignore();
            } else {
                replaceSelection("\n", false);
            }
            return true;
        default:
            return false;
    }
}

// ---- Mouse and wheel ----------------------------------------------------------------------

void ContentViewPrivate::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return q->QAbstractScrollArea::mousePressEvent(event);
    takeInContentEnd();
    m_selecting = true;
    // With Shift the anchor stays, so the click extends the selection; without it a new one starts
    // here.
    moveCaret(positionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void ContentViewPrivate::mouseMoveEvent(QMouseEvent* event) {
    // A move's button() is empty, so the held buttons are asked. The flag limits this to drags
    // that began with a press in the box.
    if (!m_selecting || !(event->buttons() & Qt::LeftButton)) return;
    // Kept because a timer tick brings no pointer position of its own.
    m_dragPoint = event->position().toPoint();
    // Held beyond the box, the drag goes on scrolling until it comes back or ends.
    if (q->viewport()->rect().contains(m_dragPoint)) {
        m_dragTimer.stop();
    } else if (!m_dragTimer.isActive()) {
        // Started only when idle: a restart at each move would put off the next tick for as long
        // as the pointer keeps moving.
        m_dragTimer.start(kDragScrollMs, q);
    }
    dragScroll();
}

void ContentViewPrivate::dragScroll() {
    if (!m_selecting) {
        m_dragTimer.stop();
        return;
    }
    const QRect area = q->viewport()->rect();
    const QPoint point = m_dragPoint;
    // The further away, the faster: a row more for each row's height beyond the edge.
    if (point.y() < area.top()) scrollRows(-1 - (area.top() - point.y()) / m_screen->lineHeight());
    // With rows 20 high, a pointer 45 beyond the bottom scrolls 1 + 45 / 20 = 3 rows.
    if (point.y() > area.bottom())
        scrollRows(1 + (point.y() - area.bottom()) / m_screen->lineHeight());
    // A character narrower than one pixel would truncate to 0 and be divided by below.
    const int charStep = std::max(1, static_cast<int>(m_screen->charWidth()));
    // Sideways it goes by whole characters: with a step of 8, a pointer 20 beyond the edge moves
    // the view by 8 * (1 + 2) = 24. Wrapped text is not scrolled sideways.
    if (!m_screen->wordWrap() && point.x() < area.left()) {
        setLeft(m_screen->left() - charStep * (1 + (area.left() - point.x()) / charStep));
    }
    if (!m_screen->wordWrap() && point.x() > area.right()) {
        setLeft(m_screen->left() + charStep * (1 + (point.x() - area.right()) / charStep));
    }
    // The point is brought back into the box and looked up after the scrolling, so the selection
    // reaches to the row or column just brought into view.
    const QPoint inside(std::clamp(point.x(), area.left(), area.right()),
                        std::clamp(point.y(), area.top(), area.bottom()));
    const std::uint64_t position = positionAt(inside);
    // Move the caret without scrolling again to it: the drag is what scrolls.
    m_caret.setPosition(std::min(position, size()));
    // The next Up or Down then starts from the caret's new x, not from one aimed at before the
    // drag.
    m_caret.forgetAim();
    m_editing.endTyping();
    q->viewport()->update();
    announceCaret();
    emit q->cursorPositionChanged();
}

void ContentViewPrivate::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_selecting = false;
    m_dragTimer.stop();
    // What the mouse selected is offered where a middle click pastes from, as lazily as a copy.
    Editing::copy(*m_document, m_caret, QClipboard::Selection);
}

void ContentViewPrivate::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const std::uint64_t position = positionAt(event->position().toPoint());
    const std::optional<std::pair<std::uint64_t, std::uint64_t>> word = steps().wordAt(position);
    // Where there is no word, the caret stays as the first click left it.
    if (!word) return;
    // The anchor goes to the word's start and the caret to its end, so a later Shift move extends
    // from the end. The drag flag is not set, so moving before the release leaves the word
    // selected.
    m_caret.setAnchor(word->first);
    m_caret.setPosition(word->second);
    m_editing.endTyping();
    ensureCaretVisible();
    Editing::copy(*m_document, m_caret, QClipboard::Selection);
}

void ContentViewPrivate::wheelEvent(QWheelEvent* event) {
    QPoint delta = event->angleDelta();
    // Shift turns the wheel sideways, as a sideways wheel does.
    if ((event->modifiers() & Qt::ShiftModifier) && delta.x() == 0) delta = {delta.y(), 0};
    const int lines = QApplication::wheelScrollLines();
    // With 3 lines a notch, an angle of 120 gives 3 steps. A touchpad's 15 gives 45 / 120 = 0,
    // which is raised to one step in its direction, so small turns still scroll.
    const auto steps = [lines](int angle) {
        if (angle == 0) return 0;
        const int whole = angle * lines / kWheelNotch;
        return whole != 0 ? whole : (angle > 0 ? 1 : -1);
    };
    // A positive angle goes towards the start, hence the minus. A step is two characters: 3 steps
    // at a width of 8 move by 48.
    if (delta.x() != 0 && !m_screen->wordWrap())
        setLeft(m_screen->left() - steps(delta.x()) * 2 * m_screen->charWidth());
    if (delta.y() != 0) scrollRows(-steps(delta.y()));
    event->accept();
}

// ---- Input methods and focus --------------------------------------------------------------

void ContentViewPrivate::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty()) {
        replaceSelection(withoutNul(event->commitString()), true);
    }
    // The text being composed is kept beside the document and only painted at the caret; it enters
    // the document when committed, which is done first above.
    m_preedit = m_editing.isReadOnly() ? QString() : event->preeditString();
    // The composing caret stands at the end unless the input method names a place, which is held
    // within the text.
    m_preeditCaret = static_cast<int>(m_preedit.size());
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            m_preeditCaret = std::clamp(attribute.start, 0, static_cast<int>(m_preedit.size()));
        }
    }
    q->viewport()->update();
    event->accept();
}

QVariant ContentViewPrivate::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImEnabled:
            return !m_editing.isReadOnly();
        case Qt::ImCursorRectangle:
            return cursorRect(m_caret.position());
        case Qt::ImSurroundingText:
            return m_screen->placeAround(m_screen->rowAt(m_caret.position()), m_caret.position())
                .layout->text();
        // This index counts within the text given for ImSurroundingText, not from the start of the
        // content, so both queries must ask for the same placement.
        case Qt::ImCursorPosition:
            return m_screen->placeAround(m_screen->rowAt(m_caret.position()), m_caret.position())
                .layout->indexOf(m_caret.position());
        default:
            return q->QAbstractScrollArea::inputMethodQuery(query);
    }
}

void ContentViewPrivate::focusInEvent(QFocusEvent* event) {
    q->QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    q->viewport()->update();
}

void ContentViewPrivate::focusOutEvent(QFocusEvent* event) {
    q->QAbstractScrollArea::focusOutEvent(event);
    // Leaving the box drops an unfinished composition without writing it to the document.
    m_preedit.clear();
    m_blink.stop();
    q->viewport()->update();
}
