// The content box's public class: every call goes to its private state (ContentView.cpp and
// the parts beside it).
#include "platform/qt/HandlerEdge.h"
#include "platform/view/ContentView.h"
#include "platform/view/ContentViewPrivate.h"

// Hands the widget's public calls and Qt's events on to the state object behind d, which holds a
// pointer back to this widget for its viewport, scroll bars and signals. Arguments and results
// pass through unchanged, so nothing here clamps a position or asks for a repaint. Qt's events
// come in through event() and viewportEvent(), and the separate handlers have no guard of their
// own.
ContentView::ContentView(bool wantReturn, QWidget* parent)
    : QAbstractScrollArea(parent), d(std::make_unique<ContentViewPrivate>(this, wantReturn)) {
    // A second step, since d is still empty while ContentViewPrivate's constructor runs: a call
    // coming back through the widget then would go through a null pointer.
    d->init();
}

// Defined here because destroying d needs ContentViewPrivate's full definition. d goes before the
// base class, so the viewport and scroll bars outlive it.
ContentView::~ContentView() = default;

void ContentView::setEncoding(text_decoder::Encoding encoding) { d->setEncoding(encoding); }

text_decoder::Encoding ContentView::encoding() const { return d->encoding(); }

void ContentView::setContent(std::unique_ptr<Content> content) {
    // Shared from here on, because a snapshot may hold the content after the box has let go of it.
    d->setContent(std::shared_ptr<Content>(std::move(content)));
}
void ContentView::setSharedContent(std::shared_ptr<Content> content) {
    d->setContent(std::move(content));
}
void ContentView::contentGrew() { d->takeInGrowth(); }
void ContentView::setTexts(const Texts& texts) { d->setTexts(texts); }
void ContentView::setNoticeTexts(const NoticeTexts& texts) { d->setNoticeTexts(texts); }
// A follower compares against the content shown when it is made, or else the file then at path, so
// the content has to be set first.
void ContentView::followFile(const std::string& path) { d->followFile(path); }
QString ContentView::toPlainText() const { return d->toPlainText(); }
void ContentView::setPlainText(const QString& text) { d->setPlainText(text); }
bool ContentView::isReadOnly() const { return d->isReadOnly(); }
void ContentView::setReadOnly(bool readOnly) { d->setReadOnly(readOnly); }
bool ContentView::wordWrap() const { return d->wordWrap(); }
void ContentView::setWordWrap(bool wrap) { d->setWordWrap(wrap); }

// Positions count bytes, not QString characters: replacing a selection that starts at 10 with 3
// bytes leaves the caret at 13.
std::uint64_t ContentView::size() const { return d->size(); }
std::uint64_t ContentView::cursorPosition() const { return d->cursorPosition(); }
void ContentView::setCursorPosition(std::uint64_t position, bool keepAnchor) {
    d->setCursorPosition(position, keepAnchor);
}
void ContentView::setSelection(std::uint64_t anchor, std::uint64_t caret) {
    d->setSelection(anchor, caret);
}
std::uint64_t ContentView::selectionStart() const { return d->selectionStart(); }
std::uint64_t ContentView::selectionEnd() const { return d->selectionEnd(); }
QString ContentView::selectedText() const { return d->selectedText(); }
QString ContentView::textOf(std::uint64_t from, std::uint64_t to) const {
    return d->textOf(from, to);
}
std::shared_ptr<const Content> ContentView::snapshot() const { return d->snapshot(); }

std::uint64_t ContentView::lineOfPosition(std::uint64_t position) const {
    return d->lineOfPosition(position);
}
std::optional<std::uint64_t> ContentView::lineStart(std::uint64_t line) const {
    return d->lineStart(line);
}
std::uint64_t ContentView::lineCount() const { return d->lineCount(); }
// Can turn false again: growth of a followed file clears it until the line pass has caught up.
bool ContentView::isIndexed() const { return d->isIndexed(); }

QRect ContentView::cursorRect(std::uint64_t position) const { return d->cursorRect(position); }
std::uint64_t ContentView::positionAt(QPoint point) const { return d->positionAt(point); }
std::uint64_t ContentView::firstVisiblePosition() const { return d->firstVisiblePosition(); }
std::pair<std::uint64_t, std::uint64_t> ContentView::visibleRange() const {
    return d->visibleRange();
}
// Leaves the caret where it is. Sideways, the caret's own position is followed, while another one
// is centred.
void ContentView::scrollToPosition(std::uint64_t position, bool centreIfOffScreen) {
    d->scrollToPosition(position, centreIfOffScreen);
}
QString ContentView::preeditText() const { return d->preeditText(); }

void ContentView::undo() { d->undo(); }
void ContentView::redo() { d->redo(); }
void ContentView::cut() { d->cut(); }
void ContentView::copy() { d->copy(); }
void ContentView::paste() { d->paste(); }
void ContentView::selectAll() { d->selectAll(); }
void ContentView::deleteSelection() { d->deleteSelection(); }

// A failure in any handler stops here, before Qt's frames (see HandlerEdge.h).
bool ContentView::event(QEvent* event) {
    return AtHandlerEdge([&] { return d->event(event); });
}
bool ContentView::viewportEvent(QEvent* event) {
    // The base class turns viewport events into calls of the paint, mouse and wheel handlers
    // below, so their failures come back up through here.
    return AtHandlerEdge([&] { return QAbstractScrollArea::viewportEvent(event); });
}
void ContentView::paintEvent(QPaintEvent* event) { d->paintEvent(event); }
void ContentView::resizeEvent(QResizeEvent* event) { d->resizeEvent(event); }
void ContentView::keyPressEvent(QKeyEvent* event) { d->keyPressEvent(event); }
void ContentView::mousePressEvent(QMouseEvent* event) { d->mousePressEvent(event); }
void ContentView::mouseMoveEvent(QMouseEvent* event) { d->mouseMoveEvent(event); }
void ContentView::mouseReleaseEvent(QMouseEvent* event) { d->mouseReleaseEvent(event); }
void ContentView::mouseDoubleClickEvent(QMouseEvent* event) { d->mouseDoubleClickEvent(event); }
void ContentView::wheelEvent(QWheelEvent* event) { d->wheelEvent(event); }
void ContentView::contextMenuEvent(QContextMenuEvent* event) { d->contextMenuEvent(event); }
void ContentView::inputMethodEvent(QInputMethodEvent* event) { d->inputMethodEvent(event); }
QVariant ContentView::inputMethodQuery(Qt::InputMethodQuery query) const {
    return d->inputMethodQuery(query);
}
void ContentView::focusInEvent(QFocusEvent* event) { d->focusInEvent(event); }
void ContentView::focusOutEvent(QFocusEvent* event) { d->focusOutEvent(event); }
// QBasicTimer reports to a QObject by timer id, so the blink and drag timers need this way in.
void ContentView::timerEvent(QTimerEvent* event) { d->timerEvent(event); }
void ContentView::changeEvent(QEvent* event) { d->changeEvent(event); }

#include "moc_ContentView.cpp"
