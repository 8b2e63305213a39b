#include "platform/ui/ContentView.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTimerEvent>
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/file/HeldContent.h"
#include "platform/text/PlainText.h"
#include "platform/text/TextDecoder.h"
#include "platform/text/TextSnapshot.h"
#include "platform/ui/ContentViewAccessible.h"
#include "platform/ui/NarrowText.h"
#include "platform/ui/RowLayout.h"
#include "platform/ui/SnapshotMimeData.h"

namespace {

// Edits up to this size are spelt out to a screen reader.
constexpr std::uint64_t kToldBytes = 64 * 1024;
// A text up to this size is read in whole lines, each judged UTF-8 or not as a whole.
constexpr std::uint64_t kWholeLinesBytes = 1 << 20;

}  // namespace

ContentView::ContentView(bool wantReturn, QWidget* parent)
    : QAbstractScrollArea(parent), m_wantReturn(wantReturn) {
    InstallContentViewAccessible();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ContentView::onVerticalMoved);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &ContentView::onHorizontalMoved);
    SetContent(std::make_unique<HeldContent>());
}

ContentView::~ContentView() {
    // The index's thread reads the content: it ends before the content can go.
    m_index.reset();
}

void ContentView::SetContent(std::unique_ptr<Content> content) {
    m_index.reset();  // its thread reads the old content
    m_rows.reset();
    m_document.reset();
    m_content =
        content ? std::shared_ptr<Content>(std::move(content)) : std::make_shared<HeldContent>();
    m_index = std::make_unique<LineIndex>(*m_content, [this] {
        QMetaObject::invokeMethod(this, &ContentView::onIndexProgress, Qt::QueuedConnection);
    });
    m_document = std::make_unique<Document>(m_content, m_index.get());
    m_rows = std::make_unique<RowRule>(*m_document);
    // A small content is looked through for a NUL at once: the pass may come after a look.
    if (m_content->Size() <= Document::kReadCountBytes) {
        const std::string bytes = m_document->Text().Text(0, m_content->Size());
        const std::size_t nul = bytes.find('\0');
        m_document->TakeInEnd(nul != std::string::npos ? nul : bytes.size());
    }
    m_topRow = ScreenRow{rowAt(0), 0, 0};
    m_top = m_caret = m_anchor = 0;
    m_left = 0;
    m_preferredX = -1;
    m_typing = false;
    m_highlights.clear();
    m_memo.clear();
    m_rowMemo.clear();
    // The pass starts once the first screen is painted, so that it does not delay it.
    m_indexPending = true;
    m_indexed = false;
    if (!isVisible()) {
        QMetaObject::invokeMethod(this, &ContentView::startIndex, Qt::QueuedConnection);
    }
    updateScrollBars();
    viewport()->update();
    emit cursorPositionChanged();
}

void ContentView::startIndex() {
    if (!m_indexPending || !m_index) return;
    m_indexPending = false;
    m_index->Start();
}

void ContentView::takeInContentEnd() {
    std::uint64_t end = m_content->Size();
    if (m_index) end = std::min(end, m_index->End());
    if (!m_document->TakeInEnd(end)) return;
    const std::uint64_t last = size();
    m_caret = std::min(m_caret, last);
    m_anchor = std::min(m_anchor, last);
    const Row top = rowAt(std::min(m_top, last));
    m_topRow = ScreenRow{top, top.start, 0};
    m_top = top.start;
    updateScrollBars();
}

void ContentView::onIndexProgress() {
    if (!m_index) return;
    m_rowMemo.clear();  // rows ended for now may be known better
    takeInContentEnd();
    const bool done = m_index->Done() && !m_indexed;
    if (done) {
        m_document->TakeInIndex();
        m_indexed = true;
        // A row known only roughly before is known now.
        const Row top = rowAt(m_top);
        m_topRow = ScreenRow{top, top.start, 0};
        m_top = top.start;
    }
    updateScrollBars();
    viewport()->update();
    if (done) emit indexed();
}

QString ContentView::toPlainText() const { return textOf(0, size()); }

void ContentView::setPlainText(const QString& text) {
    SetContent(std::make_unique<HeldContent>(ToNarrow(text)));
}

void ContentView::setWordWrap(bool wrap) {
    if (wrap == m_wordWrap) return;
    m_wordWrap = wrap;
    m_left = 0;
    const ScreenRow top = screenRowAt(m_top);
    m_topRow = ScreenRow{top.row, top.block, 0};
    if (m_wordWrap) m_topRow = screenRowAt(screenRowStart(top));
    m_top = screenRowStart(m_topRow);
    ensureCaretVisible();
}

void ContentView::setBottomPanel(QWidget* panel) {
    if (m_bottomPanel) m_bottomPanel->deleteLater();
    m_bottomPanel = panel;
    if (panel != nullptr) {
        panel->setParent(this);
        // The box may run right to left only to put its scroll bar on the left; a panel, like
        // the text, reads left to right.
        panel->setLayoutDirection(Qt::LeftToRight);
        panel->show();
    }
    resizeEvent(nullptr);
}

void ContentView::resizeEvent(QResizeEvent* event) {
    if (event != nullptr) QAbstractScrollArea::resizeEvent(event);
    // A panel whose height follows its width (a bar that takes a second row) gets the height
    // for the box's width.
    int panelHeight = 0;
    if (m_bottomPanel && !m_bottomPanel->isHidden()) {
        const int hint = m_bottomPanel->hasHeightForWidth()
                             ? m_bottomPanel->heightForWidth(viewport()->width())
                             : m_bottomPanel->sizeHint().height();
        panelHeight = std::max(hint, m_bottomPanel->minimumHeight());
    }
    setViewportMargins(0, 0, 0, panelHeight);
    if (m_bottomPanel) {
        const QRect area = contentsRect();
        const int barHeight =
            horizontalScrollBar()->isVisible() ? horizontalScrollBar()->height() : 0;
        // Beside the vertical scroll bar, not under it: as wide as the text area.
        m_bottomPanel->setGeometry(viewport()->x(), area.bottom() + 1 - panelHeight - barHeight,
                                   viewport()->width(), panelHeight);
    }
    updateScrollBars();
}

// ---- Reading ------------------------------------------------------------------------------

QString ContentView::textOf(std::uint64_t from, std::uint64_t to) const {
    to = std::min(to, size());
    if (from >= to) return {};
    // A large text is judged line by line as far as its own bytes go.
    if (to - from > kWholeLinesBytes) {
        return QString::fromStdString(PlainText::Of(m_document->Text().Text(from, to)));
    }
    // Otherwise each line is read whole, to read as the box shows it, and cut to the range.
    std::u16string text;
    for (Row row = rowAt(from);; row = nextRow(row)) {
        if (row.end - row.start > kWholeLinesBytes) {
            return QString::fromStdString(PlainText::Of(m_document->Text().Text(from, to)));
        }
        std::string line = m_document->Text().Text(row.start, row.end);
        if (!row.last && row.next > row.end && !line.empty() && line.back() == '\r') {
            line.pop_back();  // the CR of a CR LF pair
        }
        text_decoder::Decoded decoded;
        text_decoder::AppendShown(line, row.start, text_decoder::IsValidUtf8(line), decoded, true);
        for (std::size_t i = 0; i < decoded.units.size(); ++i) {
            if (decoded.starts[i] >= from && decoded.starts[i] < to) text += decoded.units[i];
        }
        if (row.next > row.end && row.end >= from && row.end < to) text += u'\n';
        if (row.last || row.next >= to) break;
    }
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QString ContentView::selectedText() const { return textOf(selectionStart(), selectionEnd()); }

std::uint64_t ContentView::lineOfPosition(std::uint64_t position) const {
    return m_document->LineOf(position);
}

std::optional<std::uint64_t> ContentView::lineStart(std::uint64_t line) const {
    return m_document->LineStart(line);
}

void ContentView::setHighlights(std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges) {
    std::sort(ranges.begin(), ranges.end());
    m_highlights = std::move(ranges);
    viewport()->update();
}

// ---- Caret and selection ------------------------------------------------------------------

void ContentView::setCursorPosition(std::uint64_t position, bool keepAnchor) {
    moveCaret(position, keepAnchor);
}

void ContentView::setSelection(std::uint64_t anchor, std::uint64_t caret) {
    m_anchor = std::min(anchor, size());
    moveCaret(caret, true);
}

void ContentView::moveCaret(std::uint64_t position, bool keepAnchor) {
    m_caret = std::min(position, size());
    if (!keepAnchor) m_anchor = m_caret;
    m_preferredX = -1;
    m_typing = false;
    ensureCaretVisible();
}

void ContentView::selectAll() {
    // The view stays where it is.
    m_anchor = 0;
    m_caret = size();
    m_typing = false;
    viewport()->update();
    announceCaret();
    emit cursorPositionChanged();
}

// ---- Editing ------------------------------------------------------------------------------

void ContentView::replaceSelection(std::string_view text, bool typing) {
    if (m_readOnly) return;
    const std::uint64_t from = selectionStart();
    const std::uint64_t to = selectionEnd();
    if (from == to && text.empty()) return;
    // A screen reader is told what changed when that is small enough to tell.
    const bool tell =
        QAccessible::isActive() && to - from <= kToldBytes && text.size() <= kToldBytes;
    const QString removed = tell ? textOf(from, to) : QString();
    const bool join = typing && m_typing && from == to;
    m_document->Replace(from, to, text, {m_anchor, m_caret}, join);
    m_caret = m_anchor = from + text.size();
    afterEdit(from);
    m_typing = typing;
    announceEdit(from, removed, tell ? QString::fromStdString(PlainText::Of(text)) : QString(),
                 tell);
}

void ContentView::afterEdit(std::uint64_t editAt) {
    m_preferredX = -1;
    m_typing = false;
    // The top row stays where it was, unless the edit began above it.
    const std::uint64_t top = std::min(editAt < m_top ? editAt : m_top, size());
    const ScreenRow row = screenRowAt(top);
    m_topRow = m_wordWrap ? row : ScreenRow{row.row, row.row.start, 0};
    m_top = screenRowStart(m_topRow);
    ensureCaretVisible();
}

void ContentView::undo() {
    if (m_readOnly) return;
    if (const auto selection = m_document->Undo({m_anchor, m_caret})) {
        m_caret = std::min(selection->caret, size());
        m_anchor = std::min(selection->anchor, size());
        afterEdit(std::min({m_caret, m_anchor, m_top}));
    }
}

void ContentView::redo() {
    if (m_readOnly) return;
    if (const auto selection = m_document->Redo({m_anchor, m_caret})) {
        m_caret = std::min(selection->caret, size());
        m_anchor = std::min(selection->anchor, size());
        afterEdit(std::min({m_caret, m_anchor, m_top}));
    }
}

void ContentView::copy() {
    if (selectionStart() == selectionEnd()) return;
    // Only the pieces are taken: the text is made when a program asks for it.
    const TextSnapshot whole(m_document->Text().Pieces());
    auto text = std::make_shared<const TextSnapshot>(whole.Slice(selectionStart(), selectionEnd()));
    QGuiApplication::clipboard()->setMimeData(new SnapshotMimeData(std::move(text)));
}

void ContentView::cut() {
    if (m_readOnly || selectionStart() == selectionEnd()) return;
    copy();
    replaceSelection({}, false);
}

void ContentView::paste() {
    if (m_readOnly) return;
    const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
    if (const auto* ours = qobject_cast<const SnapshotMimeData*>(offered)) {
        // Our own copy: its pieces, no byte copied.
        const std::shared_ptr<const TextSnapshot>& text = ours->snapshot();
        const std::uint64_t from = selectionStart();
        m_document->Replace(from, selectionEnd(), text->Slice(0, text->Size()),
                            {m_anchor, m_caret});
        m_caret = m_anchor = from + text->Size();
        afterEdit(from);
        announceEdit(from, QString(), QString(), false);
        return;
    }
    // Another program's text: written narrow straight into the added bytes, up to a NUL.
    // The offer's own string where it has one: the clipboard's text() would take it through
    // UTF-8 and back first.
    const QString text = offered != nullptr && offered->hasText()
                             ? offered->text()
                             : QGuiApplication::clipboard()->text();
    if (text.isEmpty()) return;
    const std::uint64_t from = selectionStart();
    const std::size_t written = m_document->Replace(from, selectionEnd(), NarrowCapacity(text),
                                                    NarrowParts(text), {m_anchor, m_caret});
    m_caret = m_anchor = from + written;
    afterEdit(from);
    announceEdit(from, QString(), QString(), false);
}

void ContentView::deleteSelection() { replaceSelection({}, false); }

// ---- Menu ---------------------------------------------------------------------------------

std::unique_ptr<QMenu> ContentView::makeContextMenu() {
    auto menu = std::make_unique<QMenu>();
    const bool selection = selectionStart() != selectionEnd();
    // The old box's own menu texts, translated as Qt translates them.
    const auto text = [](const char* source) {
        return QCoreApplication::translate("QWidgetTextControl", source);
    };
    QAction* action = menu->addAction(text("&Undo"), this, &ContentView::undo);
    action->setEnabled(!m_readOnly && m_document->CanUndo());
    action = menu->addAction(text("&Redo"), this, &ContentView::redo);
    action->setEnabled(!m_readOnly && m_document->CanRedo());
    menu->addSeparator();
    action = menu->addAction(text("Cu&t"), this, &ContentView::cut);
    action->setEnabled(!m_readOnly && selection);
    action = menu->addAction(text("&Copy"), this, &ContentView::copy);
    action->setEnabled(selection);
    action = menu->addAction(text("&Paste"), this, &ContentView::paste);
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    action->setEnabled(!m_readOnly && clip != nullptr && clip->hasText());
    action = menu->addAction(text("Delete"), this, &ContentView::deleteSelection);
    action->setEnabled(!m_readOnly && selection);
    menu->addSeparator();
    action = menu->addAction(text("Select All"), this, &ContentView::selectAll);
    action->setEnabled(size() > 0);
    if (!m_texts.wordWrap.isEmpty()) {
        menu->addSeparator();
        action = menu->addAction(m_texts.wordWrap, this, &ContentView::setWordWrap);
        action->setCheckable(true);
        action->setChecked(m_wordWrap);
    }
    for (QAction* each : menu->actions()) each->setObjectName(each->text());
    emit aboutToShowMenu(menu.get());
    return menu;
}

void ContentView::contextMenuEvent(QContextMenuEvent* event) {
    const std::unique_ptr<QMenu> menu = makeContextMenu();
    menu->setObjectName(QStringLiteral("ContentViewMenu"));
    menu->exec(event->globalPos());
}

// ---- Telling a screen reader --------------------------------------------------------------

ShownOffsets& ContentView::shownOffsets() const {
    if (!m_shownOffsets) m_shownOffsets = std::make_unique<ShownOffsets>();
    return *m_shownOffsets;
}

void ContentView::announceCaret() {
    if (!QAccessible::isActive()) return;
    if (selectionStart() != selectionEnd()) {
        QAccessibleTextSelectionEvent event(this, AccessibleOffset(*this, selectionStart()),
                                            AccessibleOffset(*this, selectionEnd()));
        event.setCursorPosition(AccessibleOffset(*this, m_caret));
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextCursorEvent event(this, AccessibleOffset(*this, m_caret));
        QAccessible::updateAccessibility(&event);
    }
}

void ContentView::announceEdit(std::uint64_t at, const QString& removed, const QString& inserted,
                               bool told) {
    if (m_shownOffsets) m_shownOffsets->edited(*this, at);
    if (!QAccessible::isActive()) return;
    const int offset = AccessibleOffset(*this, at);
    if (!told) {
        // Too much changed to spell out: the reader reads again what it needs.
        QAccessibleTextUpdateEvent event(this, offset, QString(), QString());
        QAccessible::updateAccessibility(&event);
        return;
    }
    if (!removed.isEmpty()) {
        QAccessibleTextRemoveEvent event(this, offset, removed);
        QAccessible::updateAccessibility(&event);
    }
    if (!inserted.isEmpty()) {
        QAccessibleTextInsertEvent event(this, offset, inserted);
        QAccessible::updateAccessibility(&event);
    }
}

// ---- Caret blink --------------------------------------------------------------------------

void ContentView::restartBlink() {
    m_caretOn = true;
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash > 0) {
        m_blink.start(flash / 2, this);
    } else {
        m_blink.stop();
    }
}

void ContentView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) m_memo.clear();
    QAbstractScrollArea::changeEvent(event);
}

void ContentView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_dragTimer.timerId()) return dragScroll();
    if (event->timerId() != m_blink.timerId()) return QAbstractScrollArea::timerEvent(event);
    m_caretOn = !m_caretOn;
    viewport()->update();
}
