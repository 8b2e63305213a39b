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

<<<<<<< HEAD
// Edits up to this size are spelt out to a screen reader.
constexpr std::uint64_t kToldBytes = 64 * 1024;
// A text up to this size is read in whole lines, each judged UTF-8 or not as a whole.
constexpr std::uint64_t kWholeLinesBytes = 1 << 20;
=======
// A line longer than this is shown cut into rows of this many bytes.
constexpr std::uint64_t kS = 1024;
constexpr int kMargin = 4;              // the document margin of the old box
constexpr qreal kTabStopDistance = 80;  // the old box's default tab stop distance
constexpr std::size_t kCacheBytes = 64 * 1024;
constexpr std::uint64_t kExactRowsBytes = 1 << 20;  // below this, rows are counted outright
constexpr std::uint64_t kCountedBreaksBytes = 8 << 20;

// How many rows a line [start, end) takes: it is cut at each multiple of kS inside it.
std::uint64_t rowsOfLine(std::uint64_t start, std::uint64_t end) {
    if (end - start <= kS) return 1;
    return (end - 1) / kS - start / kS + 1;
}

// Where row k of a line starting at start begins.
std::uint64_t rowInLine(std::uint64_t start, std::uint64_t k) {
    return k == 0 ? start : (start / kS + 1) * kS + (k - 1) * kS;
}

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at p and its code point; 0 if none is valid there.
int utf8Sequence(const unsigned char* p, std::size_t n, char32_t& code) {
    const unsigned char c = p[0];
    if (c < 0x80) {
        code = c;
        return 1;
    }
    int length = 0;
    char32_t min = 0;
    if ((c & 0xE0) == 0xC0) {
        length = 2, code = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3, code = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4, code = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (n < static_cast<std::size_t>(length)) return 0;
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(p[i])) return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

bool validUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t code = 0;
        const int n = utf8Sequence(p + i, bytes.size() - i, code);
        if (n == 0) return false;
        i += static_cast<std::size_t>(n);
    }
    return true;
}

char16_t windows1252(unsigned char c) {
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    return c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : char16_t{c};
}

// Appends one line's bytes as shown: UTF-8 if the line is valid UTF-8, else Windows-1252, a
// CR never shown. starts, if given, gets the offset of each unit's character.
void decodeLine(std::string_view bytes, std::uint64_t base, QString& out,
                std::vector<std::uint64_t>* starts) {
    const bool utf8 = validUtf8(bytes);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint64_t at = base + i;
        if (p[i] == '\r') {
            ++i;
            continue;
        }
        if (!utf8) {
            out.append(QChar(windows1252(p[i++])));
            if (starts) starts->push_back(at);
            continue;
        }
        char32_t code = 0;
        i += static_cast<std::size_t>(utf8Sequence(p + i, bytes.size() - i, code));
        const int units = code >= 0x10000 ? 2 : 1;
        out.append(QString::fromUcs4(&code, 1));
        if (starts) starts->insert(starts->end(), static_cast<std::size_t>(units), at);
    }
}

// A whole text with line breaks as LF: the CR of a CR LF pair goes, a lone CR stays.
QString decodeText(std::string_view bytes) {
    QString out;
    out.reserve(static_cast<qsizetype>(std::min<std::size_t>(bytes.size(), 1 << 30)));
    std::size_t from = 0;
    while (from <= bytes.size()) {
        const std::size_t lf = bytes.find('\n', from);
        const std::size_t end = lf == std::string_view::npos ? bytes.size() : lf;
        std::string_view line = bytes.substr(from, end - from);
        const bool crLf = lf != std::string_view::npos && !line.empty() && line.back() == '\r';
        if (crLf) line.remove_suffix(1);
        const bool utf8 = validUtf8(line);
        for (std::size_t i = 0; i < line.size();) {
            const auto c = static_cast<unsigned char>(line[i]);
            if (!utf8) {
                out.append(QChar(windows1252(c)));
                ++i;
                continue;
            }
            char32_t code = 0;
            i += static_cast<std::size_t>(utf8Sequence(
                reinterpret_cast<const unsigned char*>(line.data()) + i, line.size() - i, code));
            out.append(QString::fromUcs4(&code, 1));
        }
        if (lf == std::string_view::npos) break;
        out.append(QLatin1Char('\n'));
        from = lf + 1;
    }
    return out;
}

// The row that starts at pos (or holds it), counted from 0, in a text held whole, by the
// index's rule.
std::uint64_t rowsBefore(std::string_view text, std::uint64_t pos) {
    pos = std::min<std::uint64_t>(pos, text.size());
    std::uint64_t rows = 0;
    std::uint64_t lineStart = 0;
    while (true) {
        const std::size_t lf = text.find('\n', static_cast<std::size_t>(lineStart));
        const std::uint64_t end = lf == std::string_view::npos ? text.size() : lf;
        if (pos <= end) {
            if (pos == lineStart || end - lineStart <= kS) return rows;
            // Cuts in (lineStart, pos], a line's end being no cut.
            const std::uint64_t last = pos == end ? end - 1 : pos;
            return rows + last / kS - lineStart / kS;
        }
        rows += rowsOfLine(lineStart, end);
        lineStart = end + 1;
    }
}

// Where a row starts in a text held whole; the last row's start past the end.
std::uint64_t rowStartIn(std::string_view text, std::uint64_t row) {
    std::uint64_t lineStart = 0;
    while (true) {
        const std::size_t lf = text.find('\n', static_cast<std::size_t>(lineStart));
        const std::uint64_t end = lf == std::string_view::npos ? text.size() : lf;
        const std::uint64_t rows = rowsOfLine(lineStart, end);
        if (row < rows || lf == std::string_view::npos) {
            return rowInLine(lineStart, std::min(row, rows - 1));
        }
        row -= rows;
        lineStart = end + 1;
    }
}
>>>>>>> main

std::string withoutNul(const QString& text) {
    std::string bytes = ToNarrow(text);
    const std::size_t nul = bytes.find('\0');
    if (nul != std::string::npos) bytes.resize(nul);
    return bytes;
}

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
    m_topRow = ScreenRow{m_rows->RowAt(0), 0, 0};
    m_top = m_caret = m_anchor = 0;
    m_left = 0;
    m_preferredX = -1;
    m_typing = false;
    m_highlights.clear();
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
    const Row top = m_rows->RowAt(std::min(m_top, last));
    m_topRow = ScreenRow{top, top.start, 0};
    m_top = top.start;
    updateScrollBars();
}

void ContentView::onIndexProgress() {
    if (!m_index) return;
    takeInContentEnd();
    const bool done = m_index->Done() && !m_indexed;
    if (done) {
        m_document->TakeInIndex();
        m_indexed = true;
        // A row known only roughly before is known now.
        const Row top = m_rows->RowAt(m_top);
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
        panel->show();
    }
    resizeEvent(nullptr);
}

void ContentView::resizeEvent(QResizeEvent* event) {
    if (event != nullptr) QAbstractScrollArea::resizeEvent(event);
    const int panelHeight =
        m_bottomPanel && !m_bottomPanel->isHidden()
            ? std::max(m_bottomPanel->sizeHint().height(), m_bottomPanel->minimumHeight())
            : 0;
    setViewportMargins(0, 0, 0, panelHeight);
    if (m_bottomPanel) {
        const QRect area = contentsRect();
        const int barHeight =
            horizontalScrollBar()->isVisible() ? horizontalScrollBar()->height() : 0;
        m_bottomPanel->setGeometry(area.left(), area.bottom() + 1 - panelHeight - barHeight,
                                   area.width(), panelHeight);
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
    for (Row row = m_rows->RowAt(from);; row = m_rows->Next(row)) {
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
    replaceSelection(withoutNul(QGuiApplication::clipboard()->text()), false);
}

<<<<<<< HEAD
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
=======
void ContentView::updateScrollBars() {
    const std::uint64_t rows = totalRows();
    const int page = pageRows();
    const auto limit = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    const int maximum = static_cast<int>(std::min<std::uint64_t>(
        rows > static_cast<std::uint64_t>(page) ? rows - static_cast<std::uint64_t>(page) : 0,
        limit));
    const int value = static_cast<int>(std::min<std::uint64_t>(rowNumberOf(m_top), limit));
    m_settingScrollBar = true;
    verticalScrollBar()->setRange(0, std::max(maximum, value));
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setValue(value);
    const qreal estimate = static_cast<qreal>(m_index ? std::min(m_index->LongestRow(), kS) : 0) *
                           QFontMetricsF(font()).averageCharWidth();
    const int widest = static_cast<int>(std::max(m_widest, estimate)) + 2 * kMargin;
    horizontalScrollBar()->setRange(0, std::max(0, widest - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(QFontMetrics(font()).averageCharWidth() * 2);
    m_settingScrollBar = false;
    m_shownRowValue = value;
>>>>>>> main
}

void ContentView::contextMenuEvent(QContextMenuEvent* event) {
    const std::unique_ptr<QMenu> menu = makeContextMenu();
    menu->setObjectName(QStringLiteral("ContentViewMenu"));
    menu->exec(event->globalPos());
}

// ---- Telling a screen reader --------------------------------------------------------------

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

void ContentView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_dragTimer.timerId()) return dragScroll();
    if (event->timerId() != m_blink.timerId()) return QAbstractScrollArea::timerEvent(event);
    m_caretOn = !m_caretOn;
    viewport()->update();
}
