#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTimer>
#include <QTimerEvent>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "platform/file/HeldContent.h"
#include "platform/qt/NarrowText.h"
#include "platform/text/PlainText.h"
#include "platform/text/TextDecoder.h"
#include "platform/view/ContentViewAccessible.h"
#include "platform/view/ContentViewPrivate.h"
#include "platform/view/RowLayout.h"
#include "platform/view/SnapshotMimeData.h"

namespace {

// Edits up to this size are spelt out to a screen reader.
constexpr std::uint64_t kToldBytes = 64 * 1024;
// A text up to this size is read in whole lines, each judged UTF-8 or not as a whole.
constexpr std::uint64_t kWholeLinesBytes = 1 << 20;
// Typing judges how a line reads by this much of it each side of the caret, as the screen does
// a long row.
constexpr std::uint64_t kJudgedBytes = 16 * 1024;

// Calls back when the object it watches shows or hides.
class PanelWatch : public QObject {
public:
    PanelWatch(QObject* parent, std::function<void()> shownOrHidden)
        : QObject(parent), m_shownOrHidden(std::move(shownOrHidden)) {}

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide) m_shownOrHidden();
        return false;
    }

private:
    std::function<void()> m_shownOrHidden;
};

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

ContentViewPrivate::ContentViewPrivate(ContentView* view, bool wantReturn)
    : q(view), m_wantReturn(wantReturn) {}

void ContentViewPrivate::init() {
    InstallContentViewAccessible();
    q->setFocusPolicy(Qt::StrongFocus);
    q->setAttribute(Qt::WA_InputMethodEnabled);
    q->viewport()->setCursor(Qt::IBeamCursor);
    q->viewport()->setBackgroundRole(QPalette::Base);
    q->viewport()->setAutoFillBackground(true);
    QObject::connect(q->verticalScrollBar(), &QScrollBar::valueChanged, q,
                     [this](int value) { onVerticalMoved(value); });
    QObject::connect(q->horizontalScrollBar(), &QScrollBar::valueChanged, q,
                     [this](int value) { onHorizontalMoved(value); });
    setContent(std::make_unique<HeldContent>());
    QTimer::singleShot(0, q, [this] { warmInk(); });
}

ContentViewPrivate::~ContentViewPrivate() {
    // The panel goes with the widget, after this: it must not call back here.
    if (m_bottomPanel) m_bottomPanel->removeEventFilter(m_panelWatch);
    // The index's thread reads the content: it ends before the content can go, after the
    // seek and the watcher that read or follow it.
    m_seeker.reset();
    m_follower.reset();
    m_index.reset();
}

void ContentViewPrivate::setContent(std::shared_ptr<Content> content) {
    // Another content: the file followed is no longer shown.
    m_follower.reset();
    hideNotice();
    m_encoding = text_decoder::Encoding::automatic;
    loadContent(std::move(content));
}

void ContentViewPrivate::followFile(const std::string& path) {
    m_follower = std::make_unique<FileFollower>(*this, path);
}

void ContentViewPrivate::loadContent(std::shared_ptr<Content> content) {
    m_original = content ? std::move(content) : std::make_shared<HeldContent>();
    showContent(m_original);
}

void ContentViewPrivate::showContent(std::shared_ptr<Content> content) {
    m_seeker.reset();  // it reads the old content through the index
    m_index.reset();   // its thread reads the old content
    const bool wrap = m_screen && m_screen->wordWrap();
    m_rowsEstimate.reset();
    m_screen.reset();
    m_rows.reset();
    // Past the old revisions by more than an edit's step: a search or the screen reader's counts
    // made on the old text are not taken for the new one's.
    const std::uint64_t firstRevision = m_document ? m_document->Revision() + 2 : 0;
    m_document.reset();
    m_content = std::move(content);
    // Asked before the document takes the size, as the poll asks: a content that ends right
    // after still has its last bytes taken in.
    const bool mayGrow = m_content->MayGrow();
    const std::uint64_t begun = m_content->Size();
    // The pass's thread only asks for the counts to be read: the call carries nothing of ours,
    // and the counts themselves pass under the index's own lock and atomics.
    m_index = std::make_unique<LineIndex>(*m_content, [this] {
        QMetaObject::invokeMethod(q, "onIndexProgress", Qt::QueuedConnection);
    });
    m_document = std::make_unique<Document>(m_content, m_index.get(), firstRevision);
    m_rows = std::make_unique<RowRule>(*m_document);
    // A small content is looked through for a NUL at once: the pass may come after a look.
    if (m_content->Size() <= Document::kReadCountBytes) {
        const std::string bytes = m_document->Text().Text(0, m_content->Size());
        const std::size_t nul = bytes.find('\0');
        m_document->TakeInEnd(nul != std::string::npos ? nul : bytes.size());
    }
    m_screen = std::make_unique<ScreenRows>(*q, *m_document, *m_rows, wrap);
    m_rowsEstimate = std::make_unique<ScreenRowsEstimate>(*m_document, *m_index);
    m_caret = Caret();
    m_editing.endTyping();
    m_highlights.clear();
    // The pass starts once the first screen is painted, so that it does not delay it.
    m_indexPending = true;
    m_indexed = false;
    m_breaksSeen = 0;
    if (!q->isVisible()) {
        QMetaObject::invokeMethod(
            q, [this] { startIndex(); }, Qt::QueuedConnection);
    }
    updateScrollBars();
    q->viewport()->update();
    emit q->cursorPositionChanged();
    followGrowth(mayGrow, begun);
}

void ContentViewPrivate::startIndex() {
    if (!m_indexPending || !m_index) return;
    m_indexPending = false;
    m_index->Start();
}

void ContentViewPrivate::takeInContentEnd() {
    std::uint64_t end = m_content->Size();
    if (m_index) end = std::min(end, m_index->End());
    if (!m_document->TakeInEnd(end)) return;
    const std::uint64_t last = size();
    m_caret.clampTo(last);
    m_screen->setTopAt(std::min(m_screen->topPosition(), last));
    updateScrollBars();
}

void ContentViewPrivate::takeInGrowth() {
    if (!m_index) return;
    // The pass goes on from where it was; it may have been through the text before.
    m_index->Extend();
    if (!m_index->Done()) m_indexed = false;
    m_screen->forgetRows();  // the last row may end later, or be provisional no more
    // All that came shows at once, as a new content's bytes do before the pass has read them.
    m_document->TakeInGrowth(m_content->Size());
    updateScrollBars();
    q->viewport()->update();
}

void ContentViewPrivate::onIndexProgress() {
    if (!m_index) return;
    // Rows cut on the grid for now may be known better once the pass has found where a line
    // ends, or counted what was typed; the whole lines stay, not read again.
    const std::uint64_t breaks = m_index->BreaksReached();
    if (breaks != m_breaksSeen || m_index->Done() || m_document->Edited()) {
        m_breaksSeen = breaks;
        m_screen->forgetMovableRows();
    }
    takeInContentEnd();
    // A growing content is taken in as far as the pass has read it, not only when it grows.
    if (m_content->Size() > size()) {
        m_document->TakeInGrowth(std::min(m_content->Size(), m_index->End()));
    }
    const bool done = m_index->Done() && !m_indexed;
    if (done) {
        m_document->TakeInIndex();
        m_indexed = true;
        // A row known only roughly before is known now.
        m_screen->setTopAt(m_screen->topPosition());
    }
    updateScrollBars();
    q->viewport()->update();
    if (m_follower) m_follower->IndexMoved();
    if (done) emit q->indexed();
}

QString ContentViewPrivate::toPlainText() const { return textOf(0, size()); }

void ContentViewPrivate::setPlainText(const QString& text) {
    setContent(std::make_unique<HeldContent>(ToNarrow(text)));
}

void ContentViewPrivate::setWordWrap(bool wrap) {
    if (wrap == m_screen->wordWrap()) return;
    m_screen->setWordWrap(wrap);
    ensureCaretVisible();
}

void ContentViewPrivate::setBottomPanel(QWidget* panel) {
    if (m_bottomPanel) {
        m_bottomPanel->removeEventFilter(m_panelWatch);
        m_bottomPanel->deleteLater();
    }
    m_bottomPanel = panel;
    if (panel != nullptr) {
        // Its room is given back when it hides, taken again when it shows.
        m_panelWatch = new PanelWatch(panel, [this] { resizeEvent(nullptr); });
        panel->installEventFilter(m_panelWatch);
        panel->setParent(q);
        // The box may run right to left only to put its scroll bar on the left; a panel, like
        // the text, reads left to right.
        panel->setLayoutDirection(Qt::LeftToRight);
        panel->show();
    }
    resizeEvent(nullptr);
}

void ContentViewPrivate::resizeEvent(QResizeEvent* event) {
    if (event != nullptr) q->QAbstractScrollArea::resizeEvent(event);
    // A panel whose height follows its width (a bar that takes a second row) gets the height
    // for the box's width.
    int panelHeight = 0;
    if (m_bottomPanel && !m_bottomPanel->isHidden()) {
        const int hint = m_bottomPanel->hasHeightForWidth()
                             ? m_bottomPanel->heightForWidth(q->viewport()->width())
                             : m_bottomPanel->sizeHint().height();
        panelHeight = std::max(hint, m_bottomPanel->minimumHeight());
    }
    const int noticeHeight = m_notice && !m_notice->isHidden() ? m_notice->sizeHint().height() : 0;
    q->setViewportMargins(0, noticeHeight, 0, panelHeight);
    if (m_notice) {
        m_notice->setGeometry(q->viewport()->x(), q->contentsRect().top(), q->viewport()->width(),
                              noticeHeight);
    }
    if (m_bottomPanel) {
        const QRect area = q->contentsRect();
        const int barHeight =
            q->horizontalScrollBar()->isVisible() ? q->horizontalScrollBar()->height() : 0;
        // Beside the vertical scroll bar, not under it: as wide as the text area.
        m_bottomPanel->setGeometry(q->viewport()->x(), area.bottom() + 1 - panelHeight - barHeight,
                                   q->viewport()->width(), panelHeight);
    }
    updateScrollBars();
}

void ContentViewPrivate::showNotice(const QString& text) {
    if (!m_notice) {
        m_notice = new NoticeBar(q);
        m_notice->setLayoutDirection(Qt::LeftToRight);
        QObject::connect(m_notice, &NoticeBar::closeRequested, q, [this] { hideNotice(); });
    }
    m_notice->Show(text);
    resizeEvent(nullptr);
}

void ContentViewPrivate::hideNotice() {
    if (!m_notice || m_notice->isHidden()) return;
    m_notice->hide();
    resizeEvent(nullptr);
}

void ContentViewPrivate::seekLine(std::uint64_t line, std::function<void(std::uint64_t)> found) {
    m_seeker.reset();
    m_seeker = std::make_unique<LineSeeker>(*this, line, std::move(found));
}

// ---- Reading ------------------------------------------------------------------------------

QString ContentViewPrivate::textOf(std::uint64_t from, std::uint64_t to) const {
    to = std::min(to, size());
    if (from >= to) return {};
    const PieceTable& text = m_document->Text();
    const auto asBytesCome = [&] {
        return QString::fromStdString(PlainText::Of(text.Text(from, to)));
    };
    // A large text is judged line by line as far as its own bytes go.
    if (to - from > kWholeLinesBytes) return asBytesCome();
    // Otherwise each line is read whole, to read as the box shows it, and cut to the range. The
    // lines are read in one go: a row at a time would read kilobytes around each short line.
    const std::uint64_t start = m_screen->rowAt(from).start;
    if (from - start > kWholeLinesBytes) return asBytesCome();
    std::string bytes = text.Text(start, to);
    // A short read: the text ends where the bytes did.
    to = std::min(to, start + bytes.size());
    if (from >= to) return {};
    // On to the end of the line that holds the range's last byte.
    std::uint64_t reach = 4096;
    while (bytes.size() == to - start ? bytes.back() != '\n'
                                      : bytes.find('\n', to - start) == std::string::npos) {
        const std::uint64_t at = start + bytes.size();
        const std::string more = text.Text(at, at + reach);
        if (more.empty()) break;
        bytes += more;
        if (bytes.size() - (to - start) > kWholeLinesBytes) return asBytesCome();
        reach = std::min<std::uint64_t>(reach * 2, kWholeLinesBytes);
    }
    std::u16string shown;
    text_decoder::Decoded decoded;
    for (std::size_t lineStart = 0; lineStart < bytes.size();) {
        const std::size_t lf = bytes.find('\n', lineStart);
        const std::size_t lineEnd = lf == std::string::npos ? bytes.size() : lf;
        if (lineEnd - lineStart > kWholeLinesBytes) return asBytesCome();
        std::string_view line(bytes.data() + lineStart, lineEnd - lineStart);
        if (lf != std::string::npos && line.ends_with('\r')) line.remove_suffix(1);  // of CR LF
        decoded.units.clear();
        decoded.starts.clear();
        text_decoder::AppendShown(line, start + lineStart, text_decoder::IsValidUtf8(line), decoded,
                                  true);
        for (std::size_t i = 0; i < decoded.units.size(); ++i) {
            if (decoded.starts[i] >= from && decoded.starts[i] < to) shown += decoded.units[i];
        }
        if (lf == std::string::npos || start + lf >= to) break;
        if (start + lf >= from) shown += u'\n';
        lineStart = lf + 1;
    }
    return QString::fromUtf16(shown.data(), static_cast<qsizetype>(shown.size()));
}

QString ContentViewPrivate::selectedText() const {
    return textOf(selectionStart(), selectionEnd());
}

std::uint64_t ContentViewPrivate::lineOfPosition(std::uint64_t position) const {
    return m_document->LineOf(position);
}

std::optional<std::uint64_t> ContentViewPrivate::lineStart(std::uint64_t line) const {
    return m_document->LineStart(line);
}

void ContentViewPrivate::setHighlights(
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges) {
    m_highlights.set(std::move(ranges));
    q->viewport()->update();
}

// ---- Caret and selection ------------------------------------------------------------------

void ContentViewPrivate::setCursorPosition(std::uint64_t position, bool keepAnchor) {
    moveCaret(position, keepAnchor);
}

void ContentViewPrivate::setSelection(std::uint64_t anchor, std::uint64_t caret) {
    m_caret.setAnchor(std::min(anchor, size()));
    moveCaret(caret, true);
}

void ContentViewPrivate::moveCaret(std::uint64_t position, bool keepAnchor) {
    m_caret.moveTo(std::min(position, size()), keepAnchor);
    m_editing.endTyping();
    ensureCaretVisible();
}

void ContentViewPrivate::selectAll() {
    // The view stays where it is.
    m_caret.setAnchor(0);
    m_caret.setPosition(size());
    m_editing.endTyping();
    q->viewport()->update();
    announceCaret();
    emit q->cursorPositionChanged();
}

// ---- Editing ------------------------------------------------------------------------------

void ContentViewPrivate::replaceSelection(std::string_view text, bool typing) {
    // Typed text takes the encoding of the line it goes into: UTF-8 in a Windows-1252 line
    // would turn the whole line into other characters. What that encoding cannot write is
    // refused with a beep, the line left as it was.
    std::string written;
    if (typing && !m_editing.isReadOnly() && !isAscii(text)) {
        const std::optional<std::string> inLine = inLineEncoding(text);
        if (!inLine) {
            QApplication::beep();
            return;
        }
        written = *inLine;
        text = written;
    }
    const std::uint64_t from = selectionStart();
    const std::uint64_t to = selectionEnd();
    // A screen reader is told what changed when that is small enough to tell.
    const bool tell = !m_editing.isReadOnly() && QAccessible::isActive() &&
                      to - from <= kToldBytes && text.size() <= kToldBytes;
    const QString removed = tell ? textOf(from, to) : QString();
    if (!m_editing.replace(*m_document, m_caret, text, typing)) return;
    afterEdit(from);
    announceEdit(from, removed, tell ? QString::fromStdString(PlainText::Of(text)) : QString(),
                 tell);
}

std::optional<std::string> ContentViewPrivate::inLineEncoding(std::string_view text) const {
    const std::uint64_t from = selectionStart();
    const std::uint64_t to = selectionEnd();
    const Row first = m_screen->rowAt(from);
    const Row last = m_screen->rowAt(to);
    // What stays of the line around the selection, cut between characters.
    const std::uint64_t before =
        std::max(first.start, from > kJudgedBytes ? from - kJudgedBytes : 0);
    std::string stays = m_document->Text().Text(before, from);
    std::size_t head = 0;
    if (before > first.start) {
        while (head < 3 && head < stays.size() &&
               !text_decoder::StartsCharacter(static_cast<unsigned char>(stays[head])))
            ++head;
    }
    stays.erase(0, head);
    std::string after = m_document->Text().Text(to, std::min(last.end, to + kJudgedBytes + 1));
    if (after.size() > kJudgedBytes) {
        std::size_t cut = kJudgedBytes;
        while (cut > 0 && !text_decoder::StartsCharacter(static_cast<unsigned char>(after[cut])))
            --cut;
        after.resize(cut);
    }
    stays += after;
    if (text_decoder::IsValidUtf8(stays)) return std::string(text);
    return text_decoder::ToWindows1252(text);
}

void ContentViewPrivate::afterEdit(std::uint64_t editAt) {
    m_caret.forgetAim();
    // The top row stays where it was, unless the edit began above it.
    const std::uint64_t shown = m_screen->topPosition();
    const std::uint64_t top = std::min(editAt < shown ? editAt : shown, size());
    const ScreenRow row = m_screen->screenRowAt(top);
    m_screen->setTop(m_screen->wordWrap() ? row : ScreenRow{row.row, row.row.start, 0});
    ensureCaretVisible();
}

void ContentViewPrivate::undo() {
    if (const auto at = m_editing.undo(*m_document, m_caret)) {
        afterEdit(std::min(*at, m_screen->topPosition()));
    }
}

void ContentViewPrivate::redo() {
    if (const auto at = m_editing.redo(*m_document, m_caret)) {
        afterEdit(std::min(*at, m_screen->topPosition()));
    }
}

void ContentViewPrivate::copy() { Editing::copy(*m_document, m_caret); }

void ContentViewPrivate::cut() {
    if (m_editing.isReadOnly() || !m_caret.hasSelection()) return;
    copy();
    replaceSelection({}, false);
}

void ContentViewPrivate::paste() {
    // A copy of bytes its source no longer has gives nothing, and the box says why.
    if (const auto* ours =
            qobject_cast<const SnapshotMimeData*>(QGuiApplication::clipboard()->mimeData());
        ours != nullptr && !m_editing.isReadOnly() && ours->snapshot()->SourceChanged()) {
        showNotice(m_noticeTexts.copyGone);
        return;
    }
    if (const auto at = m_editing.paste(*m_document, m_caret)) {
        afterEdit(*at);
        announceEdit(*at, QString(), QString(), false);
    }
}

void ContentViewPrivate::deleteSelection() { replaceSelection({}, false); }

// ---- Menu ---------------------------------------------------------------------------------

std::unique_ptr<QMenu> ContentViewPrivate::makeContextMenu() {
    auto menu = std::make_unique<QMenu>();
    const bool selection = selectionStart() != selectionEnd();
    // The old box's own menu texts, translated as Qt translates them.
    const auto text = [](const char* source) {
        return QCoreApplication::translate("QWidgetTextControl", source);
    };
    QAction* action = menu->addAction(text("&Undo"), q, &ContentView::undo);
    action->setEnabled(!m_editing.isReadOnly() && m_document->CanUndo());
    action = menu->addAction(text("&Redo"), q, &ContentView::redo);
    action->setEnabled(!m_editing.isReadOnly() && m_document->CanRedo());
    menu->addSeparator();
    action = menu->addAction(text("Cu&t"), q, &ContentView::cut);
    action->setEnabled(!m_editing.isReadOnly() && selection);
    action = menu->addAction(text("&Copy"), q, &ContentView::copy);
    action->setEnabled(selection);
    action = menu->addAction(text("&Paste"), q, &ContentView::paste);
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    action->setEnabled(!m_editing.isReadOnly() && clip != nullptr && clip->hasText());
    action = menu->addAction(text("Delete"), q, &ContentView::deleteSelection);
    action->setEnabled(!m_editing.isReadOnly() && selection);
    menu->addSeparator();
    action = menu->addAction(text("Select All"), q, &ContentView::selectAll);
    action->setEnabled(size() > 0);
    if (!m_texts.wordWrap.isEmpty()) {
        menu->addSeparator();
        action = menu->addAction(m_texts.wordWrap, q, &ContentView::setWordWrap);
        action->setCheckable(true);
        action->setChecked(m_screen->wordWrap());
    }
    addEncodingMenu(*menu);
    for (QAction* each : menu->actions()) each->setObjectName(each->text());
    emit q->aboutToShowMenu(menu.get());
    return menu;
}

void ContentViewPrivate::contextMenuEvent(QContextMenuEvent* event) {
    const std::unique_ptr<QMenu> menu = makeContextMenu();
    menu->setObjectName(QStringLiteral("ContentViewMenu"));
    menu->exec(event->globalPos());
}

// ---- Telling a screen reader --------------------------------------------------------------

ShownOffsets& ContentViewPrivate::shownOffsets() const {
    if (!m_shownOffsets) m_shownOffsets = std::make_unique<ShownOffsets>();
    return *m_shownOffsets;
}

void ContentViewPrivate::announceCaret() {
    if (!QAccessible::isActive()) return;
    if (selectionStart() != selectionEnd()) {
        QAccessibleTextSelectionEvent event(q, AccessibleOffset(*this, selectionStart()),
                                            AccessibleOffset(*this, selectionEnd()));
        event.setCursorPosition(AccessibleOffset(*this, m_caret.position()));
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextCursorEvent event(q, AccessibleOffset(*this, m_caret.position()));
        QAccessible::updateAccessibility(&event);
    }
}

void ContentViewPrivate::announceEdit(std::uint64_t at, const QString& removed,
                                      const QString& inserted, bool told) {
    if (m_shownOffsets) m_shownOffsets->edited(*this, at);
    if (!QAccessible::isActive()) return;
    const int offset = AccessibleOffset(*this, at);
    if (!told) {
        // Too much changed to spell out: the reader reads again what it needs.
        QAccessibleTextUpdateEvent event(q, offset, QString(), QString());
        QAccessible::updateAccessibility(&event);
        return;
    }
    if (!removed.isEmpty()) {
        QAccessibleTextRemoveEvent event(q, offset, removed);
        QAccessible::updateAccessibility(&event);
    }
    if (!inserted.isEmpty()) {
        QAccessibleTextInsertEvent event(q, offset, inserted);
        QAccessible::updateAccessibility(&event);
    }
}

// ---- Caret blink --------------------------------------------------------------------------

void ContentViewPrivate::restartBlink() {
    m_caretOn = true;
    const int flash = QApplication::cursorFlashTime();
    if (q->hasFocus() && flash > 0) {
        m_blink.start(flash / 2, q);
    } else {
        m_blink.stop();
    }
}

void ContentViewPrivate::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange && m_screen) {
        m_screen->forgetLayouts();
        QTimer::singleShot(0, q, [this] { warmInk(); });
    }
    q->QAbstractScrollArea::changeEvent(event);
}

void ContentViewPrivate::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_dragTimer.timerId()) return dragScroll();
    if (event->timerId() != m_blink.timerId()) return q->QAbstractScrollArea::timerEvent(event);
    m_caretOn = !m_caretOn;
    q->viewport()->update();
}
