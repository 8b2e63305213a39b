#include "platform/ui/ContentView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/file/HeldContent.h"
#include "platform/ui/NarrowText.h"

namespace {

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

std::string withoutNul(const QString& text) {
    std::string bytes = ToNarrow(text);
    const std::size_t nul = bytes.find('\0');
    if (nul != std::string::npos) bytes.resize(nul);
    return bytes;
}

// Offsets as a screen reader takes them: byte offsets, as far as an int goes.
int accessibleOffset(std::uint64_t offset) {
    return static_cast<int>(std::min<std::uint64_t>(offset, std::numeric_limits<int>::max()));
}

// The box as a screen reader reads it. Offsets are byte offsets; what is asked for is all
// that is read.
class ContentViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ContentViewAccessible(ContentView* view)
        : QAccessibleWidget(view, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiLine = true;
        s.editable = !view()->isReadOnly();
        s.readOnly = view()->isReadOnly();
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && QAccessibleWidget::text(t).isEmpty()) {
            return view()->objectName();
        }
        return QAccessibleWidget::text(t);
    }

    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        if (index == 0 && view()->selectionStart() != view()->selectionEnd()) {
            *start = clamp(view()->selectionStart());
            *end = clamp(view()->selectionEnd());
        }
    }
    int selectionCount() const override {
        return view()->selectionStart() != view()->selectionEnd() ? 1 : 0;
    }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { view()->setCursorPosition(view()->cursorPosition()); }
    void setSelection(int, int start, int end) override {
        view()->setCursorPosition(static_cast<std::uint64_t>(std::max(start, 0)));
        view()->setCursorPosition(static_cast<std::uint64_t>(std::max(end, 0)), true);
    }
    int cursorPosition() const override { return clamp(view()->cursorPosition()); }
    void setCursorPosition(int position) override {
        view()->setCursorPosition(static_cast<std::uint64_t>(std::max(position, 0)));
    }
    QString text(int startOffset, int endOffset) const override {
        return view()->textOf(static_cast<std::uint64_t>(std::max(startOffset, 0)),
                              static_cast<std::uint64_t>(std::max(endOffset, 0)));
    }
    int characterCount() const override { return clamp(view()->size()); }
    QRect characterRect(int offset) const override {
        const QRect r = view()->cursorRect(static_cast<std::uint64_t>(std::max(offset, 0)));
        if (r.isNull()) return {};
        return QRect(view()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return clamp(view()->positionAt(view()->viewport()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int startIndex, int) override { setCursorPosition(startIndex); }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    ContentView* view() const { return static_cast<ContentView*>(widget()); }
    static int clamp(std::uint64_t n) { return accessibleOffset(n); }
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("ContentView") && object->isWidgetType()) {
        return new ContentViewAccessible(static_cast<ContentView*>(object));
    }
    return nullptr;
}

}  // namespace

ContentView::ContentView(bool wantReturn, QWidget* parent)
    : QAbstractScrollArea(parent), m_wantReturn(wantReturn) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ContentView::onVerticalMoved);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(),
            qOverload<>(&QWidget::update));
    SetContent(std::make_unique<HeldContent>());
}

ContentView::~ContentView() { m_index.reset(); }

void ContentView::SetContent(std::unique_ptr<Content> content) {
    m_index.reset();  // its thread reads the old content
    m_text.reset();
    m_content = std::move(content);
    if (!m_content) m_content = std::make_unique<HeldContent>();
    m_text = std::make_unique<PieceTable>(m_content.get(), m_content->Size());
    m_index = std::make_unique<LineIndex>(*m_content, [this] {
        QMetaObject::invokeMethod(this, &ContentView::onIndexProgress, Qt::QueuedConnection);
    });
    m_cache.clear();
    m_cacheStart = 0;
    m_top = m_caret = m_anchor = 0;
    m_preferredX = -1;
    m_widest = 0;
    m_edits.clear();
    m_undo.clear();
    m_typing = false;
    // The pass starts once the first screen is painted, so that it does not delay it.
    m_indexPending = true;
    m_indexed = false;
    if (!isVisible()) {
        QMetaObject::invokeMethod(this, &ContentView::startIndex, Qt::QueuedConnection);
    }
    horizontalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
}

void ContentView::startIndex() {
    if (!m_indexPending || !m_index) return;
    m_indexPending = false;
    m_index->Start();
}

void ContentView::onIndexProgress() {
    if (!m_index) return;
    if (m_index->End() < m_content->Size() || m_index->Done()) cutOriginalAt(m_index->End());
    updateScrollBars();
    viewport()->update();
    if (m_index->Done() && !m_indexed) {
        m_indexed = true;
        emit indexed();
    }
}

QString ContentView::toPlainText() const { return decodeText(bytes(0, size())); }

void ContentView::setPlainText(const QString& text) {
    SetContent(std::make_unique<HeldContent>(ToNarrow(text)));
}

// ---- Reading ------------------------------------------------------------------------------

std::string ContentView::bytes(std::uint64_t from, std::uint64_t to) const {
    for (int attempt = 0;; ++attempt) {
        to = std::min(to, size());
        if (from >= to) return {};
        const std::uint64_t cacheEnd = m_cacheStart + m_cache.size();
        if (from >= m_cacheStart && (to <= cacheEnd || cacheEnd == size())) {
            return m_cache.substr(static_cast<std::size_t>(from - m_cacheStart),
                                  static_cast<std::size_t>(std::min(to, cacheEnd) - from));
        }
        // The content keeps changing under us: show nothing more of it this time.
        if (attempt == 3) return {};
        // Keep some bytes before, for the steps back a row takes.
        m_cacheStart = from > kCacheBytes / 4 ? from - kCacheBytes / 4 : 0;
        const std::uint64_t want = std::min(std::max<std::uint64_t>(to - m_cacheStart, kCacheBytes),
                                            size() - m_cacheStart);
        m_cache.resize(static_cast<std::size_t>(want));
        m_cache.resize(m_text->Read(m_cacheStart, m_cache.data(), m_cache.size()));
        const std::size_t nul = m_cache.find('\0');
        if (nul != std::string::npos) {
            // Only the content can hold a NUL, and what is shown ends there.
            cutOriginalAt(m_text->OriginalBefore(m_cacheStart + nul));
        } else if (m_cache.size() < want) {
            // The content ended sooner than it said (byte 26, or a file cut short).
            cutOriginalAt(m_content->Size());
        }
    }
}

void ContentView::cutOriginalAt(std::uint64_t end) const {
    const std::uint64_t before = size();
    m_text->CutOriginal(end);
    for (UndoStep& step : m_undo) {
        PieceTable saved(m_content.get(), 0);
        saved.SetPieces(step.pieces);
        saved.CutOriginal(end);
        step.pieces = saved.Pieces();
    }
    m_cache.clear();
    if (size() != before) {
        m_top = std::min(m_top, size());
        m_caret = std::min(m_caret, size());
        m_anchor = std::min(m_anchor, size());
    }
}

ContentView::Row ContentView::rowFrom(std::uint64_t start) const {
    const std::uint64_t lead = start > 0 ? start - 1 : 0;
    std::string data = bytes(lead, start + kS + 1);
    const std::uint64_t end = size();
    if (start >= end) return Row{end, end, end, true};
    const bool lineStart = start == 0 || (!data.empty() && data[0] == '\n');
    const std::string_view ahead =
        std::string_view(data).substr(start > 0 && !data.empty() ? 1 : 0);
    const std::size_t lf = ahead.find('\n');
    if (lf != std::string_view::npos) return Row{start, start + lf, start + lf + 1, false};
    if (end <= start + kS) return Row{start, end, end, true};
    const std::uint64_t cut = lineStart ? (start / kS + 1) * kS : (start / kS) * kS + kS;
    return Row{start, cut, cut, false};
}

ContentView::Row ContentView::rowAt(std::uint64_t position) const {
    const std::uint64_t end = size();
    position = std::min(position, end);
    const std::uint64_t from = position > kS + 1 ? position - kS - 1 : 0;
    const std::string back = bytes(from, position + 1);
    const std::string_view before = std::string_view(back).substr(
        0, static_cast<std::size_t>(std::min<std::uint64_t>(back.size(), position - from)));
    const std::size_t lf = before.rfind('\n');
    if (lf != std::string_view::npos || from == 0) {
        const std::uint64_t lineStart = lf == std::string_view::npos ? 0 : from + lf + 1;
        const Row row = rowFrom(lineStart);
        if (row.last || row.next == row.end + 1) return row;  // a line of one row
    }
    // In a long line: the row from the cut at or before position; a line's end is no cut.
    const bool atLineEnd =
        position == end ||
        (position - from < back.size() && back[static_cast<std::size_t>(position - from)] == '\n');
    std::uint64_t cut = position / kS * kS;
    if (cut == position && atLineEnd && cut >= kS) cut -= kS;
    if (lf != std::string_view::npos) cut = std::max(cut, from + lf + 1);
    return rowFrom(cut);
}

ContentView::Row ContentView::previousRow(const Row& row) const {
    if (row.start == 0) return row;
    return rowAt(row.start - 1);
}

ContentView::Shown ContentView::shown(const Row& row) const {
    Shown s;
    s.row = row;
    std::uint64_t from = row.start;
    std::uint64_t to = row.end;
    const bool cutAfter = !row.last && row.next == row.end;
    const std::string around = bytes(from > 0 ? from - 1 : 0, to + 3);
    const std::size_t lead = from > 0 && !around.empty() ? 1 : 0;
    const bool cutBefore = from > 0 && !around.empty() && around[0] != '\n';
    std::string_view text = std::string_view(around).substr(lead);
    text =
        text.substr(0, std::min<std::size_t>(text.size(), static_cast<std::size_t>(to - from) + 3));
    // A character cut in two by a cut row belongs to the row it starts in.
    std::size_t skip = 0;
    if (cutBefore) {
        while (skip < 3 && skip < text.size() &&
               isContinuation(static_cast<unsigned char>(text[skip])))
            ++skip;
    }
    std::size_t length = static_cast<std::size_t>(to - from);
    length = std::min(length, text.size());
    if (cutAfter) {
        while (length < text.size() && length - (to - from) < 3 &&
               isContinuation(static_cast<unsigned char>(text[length])))
            ++length;
    }
    const std::string_view body = text.substr(skip, length > skip ? length - skip : 0);
    if (validUtf8(body)) {
        decodeLine(body, from + skip, s.text, &s.starts);
        s.contentEnd = from + std::max(length, skip);
    } else {
        const std::string_view plain =
            text.substr(0, std::min(text.size(), static_cast<std::size_t>(to - from)));
        decodeLine(plain, from, s.text, &s.starts);
        s.contentEnd = from + plain.size();
    }
    if (!cutAfter) {
        // The end of a line stands after its last character, before any CR there.
        while (s.contentEnd > from && s.contentEnd > (s.starts.empty() ? from : s.starts.back()) &&
               text[static_cast<std::size_t>(s.contentEnd - from - 1)] == '\r')
            --s.contentEnd;
    }
    return s;
}

namespace {

void layOut(QTextLayout& layout, const QString& text, const QFont& font) {
    layout.setText(text);
    layout.setFont(font);
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    option.setTabStopDistance(kTabStopDistance);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) line.setLineWidth(1e9);
    layout.endLayout();
}

int indexOf(const std::vector<std::uint64_t>& starts, std::uint64_t contentEnd,
            std::uint64_t position) {
    if (position >= contentEnd) return static_cast<int>(starts.size());
    return static_cast<int>(std::lower_bound(starts.begin(), starts.end(), position) -
                            starts.begin());
}

}  // namespace

std::uint64_t ContentView::nextPosition(std::uint64_t position) const {
    const Shown s = shown(rowAt(position));
    if (position < s.contentEnd) {
        auto it = std::upper_bound(s.starts.begin(), s.starts.end(), position);
        return it == s.starts.end() ? s.contentEnd : *it;
    }
    if (s.row.last) return position;
    return shown(rowFrom(s.row.next)).firstPosition();
}

std::uint64_t ContentView::previousPosition(std::uint64_t position) const {
    const Row row = rowAt(position);
    Shown s = shown(row);
    if (position <= s.firstPosition()) {
        if (row.start == 0) return position;
        s = shown(previousRow(row));
    }
    std::uint64_t best = s.contentEnd < position ? s.contentEnd : 0;
    for (auto it = s.starts.rbegin(); it != s.starts.rend(); ++it) {
        if (*it < position) {
            best = std::max(best, *it);
            break;
        }
    }
    return best;
}

namespace {

bool isWordCharacter(QChar c) { return c.isLetterOrNumber() || c.isMark() || c == u'_'; }

}  // namespace

// As the old box did: to the start of the next word, past the spaces after this one.
std::uint64_t ContentView::nextWord(std::uint64_t position) const {
    const Shown s = shown(rowAt(position));
    int i = indexOf(s.starts, s.contentEnd, position);
    if (i >= s.text.size()) return nextPosition(position);
    while (i < s.text.size() && isWordCharacter(s.text.at(i))) ++i;
    while (i < s.text.size() && !isWordCharacter(s.text.at(i))) ++i;
    return i < s.text.size() ? s.starts[static_cast<std::size_t>(i)] : s.contentEnd;
}

// To the start of this word, or of the one before if already there.
std::uint64_t ContentView::previousWord(std::uint64_t position) const {
    const Shown s = shown(rowAt(position));
    int i = indexOf(s.starts, s.contentEnd, position);
    if (i == 0) return previousPosition(position);
    while (i > 0 && !isWordCharacter(s.text.at(i - 1))) --i;
    while (i > 0 && isWordCharacter(s.text.at(i - 1))) --i;
    return i < s.text.size() ? s.starts[static_cast<std::size_t>(i)] : s.contentEnd;
}

std::uint64_t ContentView::positionInRow(const Row& row, qreal x) const {
    const Shown s = shown(row);
    QTextLayout layout;
    layOut(layout, s.text, font());
    int index = layout.lineAt(0).xToCursor(x);
    // Surrogate pairs: a position is the start of a character.
    if (index > 0 && index < s.text.size() && s.text.at(index).isLowSurrogate()) --index;
    return index < static_cast<int>(s.starts.size()) ? s.starts[static_cast<std::size_t>(index)]
                                                     : s.contentEnd;
}

qreal ContentView::xOf(std::uint64_t position) const {
    const Shown s = shown(rowAt(position));
    QTextLayout layout;
    layOut(layout, s.text, font());
    return layout.lineAt(0).cursorToX(indexOf(s.starts, s.contentEnd, position));
}

QString ContentView::textOf(std::uint64_t from, std::uint64_t to) const {
    return decodeText(bytes(from, to));
}

QString ContentView::selectedText() const { return textOf(selectionStart(), selectionEnd()); }

// ---- Geometry and scrolling ---------------------------------------------------------------

int ContentView::lineHeight() const {
    return std::max(1, static_cast<int>(std::ceil(QFontMetricsF(font()).height())));
}

int ContentView::pageRows() const {
    return std::max(1, (viewport()->height() - kMargin) / lineHeight());
}

bool ContentView::exactRows() const { return size() <= kExactRowsBytes; }

std::uint64_t ContentView::totalRows() const {
    if (exactRows()) {
        const std::string all = bytes(0, size());
        return rowsBefore(all, all.size()) + 1;
    }
    std::int64_t rows = static_cast<std::int64_t>(m_index->Rows());
    for (const auto& edit : m_edits) rows += edit.second;
    return static_cast<std::uint64_t>(std::max<std::int64_t>(rows, 1));
}

std::uint64_t ContentView::rowNumberOf(std::uint64_t rowStart) const {
    if (exactRows()) return rowsBefore(bytes(0, size()), rowStart);
    std::int64_t row = static_cast<std::int64_t>(m_index->RowOf(m_text->OriginalBefore(rowStart)));
    for (const auto& edit : m_edits) {
        if (edit.first < rowStart) row += edit.second;
    }
    return static_cast<std::uint64_t>(std::max<std::int64_t>(row, 0));
}

QRect ContentView::cursorRect(std::uint64_t position) const {
    const Row target = rowAt(position);
    Row row = rowFrom(m_top);
    const int rows = pageRows() + 1;
    for (int i = 0; i < rows; ++i) {
        if (row.start == target.start) {
            const int x =
                static_cast<int>(kMargin + xOf(position)) - horizontalScrollBar()->value();
            return QRect(x, kMargin + i * lineHeight(), 1, lineHeight());
        }
        if (row.last) break;
        row = rowFrom(row.next);
    }
    return {};
}

std::uint64_t ContentView::positionAt(QPoint point) const {
    const int index = std::max(0, (point.y() - kMargin) / lineHeight());
    Row row = rowFrom(m_top);
    for (int i = 0; i < index && !row.last; ++i) row = rowFrom(row.next);
    return positionInRow(row, point.x() - kMargin + horizontalScrollBar()->value());
}

void ContentView::scrollRows(std::int64_t count) {
    Row row = rowFrom(m_top);
    std::int64_t moved = 0;
    for (; moved < count && !row.last; ++moved) row = rowFrom(row.next);
    for (; moved > count && row.start > 0; --moved) row = previousRow(row);
    m_top = row.start;
    updateScrollBars();
    viewport()->update();
}

void ContentView::onVerticalMoved(int value) {
    if (m_settingScrollBar) return;
    const std::int64_t delta = static_cast<std::int64_t>(value) - m_shownRowValue;
    if (std::abs(delta) <= 4 * pageRows()) {
        scrollRows(delta);
        return;
    }
    // A long way: ask the index, then stand on a row start.
    std::uint64_t start = 0;
    if (exactRows()) {
        start = rowStartIn(bytes(0, size()), static_cast<std::uint64_t>(std::max(value, 0)));
    } else {
        std::int64_t row = value;
        for (const auto& edit : m_edits) row -= edit.second;
        const std::uint64_t original =
            m_index->RowStart(static_cast<std::uint64_t>(std::max<std::int64_t>(row, 0)));
        start = rowAt(m_text->FromOriginal(original)).start;
    }
    m_top = start;
    updateScrollBars();
    viewport()->update();
}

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
}

void ContentView::ensureCaretVisible() {
    const Row caretRow = rowAt(m_caret);
    if (caretRow.start < m_top) {
        m_top = caretRow.start;
    } else {
        Row row = rowFrom(m_top);
        const int page = pageRows();
        int i = 0;
        while (i < page && row.start != caretRow.start && !row.last) {
            row = rowFrom(row.next);
            ++i;
        }
        if (row.start != caretRow.start || i >= page) {
            Row top = caretRow;
            for (int k = 1; k < page && top.start > 0; ++k) top = previousRow(top);
            m_top = top.start;
        }
    }
    updateScrollBars();
    const int x = static_cast<int>(xOf(m_caret));
    QScrollBar* bar = horizontalScrollBar();
    const int width = viewport()->width() - 2 * kMargin;
    if (x < bar->value()) {
        bar->setValue(std::max(0, x - width / 3));
    } else if (x > bar->value() + width) {
        if (x > bar->maximum()) bar->setMaximum(x);
        bar->setValue(x - width + width / 3);
    }
    viewport()->update();
    restartBlink();
    announceCaret();
}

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
    if (event->timerId() != m_blink.timerId()) return QAbstractScrollArea::timerEvent(event);
    m_caretOn = !m_caretOn;
    viewport()->update();
}

void ContentView::announceCaret() {
    if (!QAccessible::isActive()) return;
    if (selectionStart() != selectionEnd()) {
        QAccessibleTextSelectionEvent event(this, accessibleOffset(selectionStart()),
                                            accessibleOffset(selectionEnd()));
        event.setCursorPosition(accessibleOffset(m_caret));
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextCursorEvent event(this, accessibleOffset(m_caret));
        QAccessible::updateAccessibility(&event);
    }
}

void ContentView::announceEdit(std::uint64_t at, const QString& removed, const QString& inserted,
                               bool told) {
    if (!QAccessible::isActive()) return;
    if (!told) {
        // Too much changed to spell out: the reader reads again what it needs.
        QAccessibleTextUpdateEvent event(this, accessibleOffset(at), QString(), QString());
        QAccessible::updateAccessibility(&event);
        return;
    }
    if (!removed.isEmpty()) {
        QAccessibleTextRemoveEvent event(this, accessibleOffset(at), removed);
        QAccessible::updateAccessibility(&event);
    }
    if (!inserted.isEmpty()) {
        QAccessibleTextInsertEvent event(this, accessibleOffset(at), inserted);
        QAccessible::updateAccessibility(&event);
    }
}

// ---- Painting -----------------------------------------------------------------------------

void ContentView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const int height = lineHeight();
    const qreal left = kMargin - horizontalScrollBar()->value();
    const bool caretShown = hasFocus() && m_caretOn;
    const std::uint64_t selFrom = selectionStart();
    const std::uint64_t selTo = selectionEnd();
    Row row = rowFrom(m_top);
    qreal widest = m_widest;
    for (int y = kMargin; y < viewport()->height(); y += height) {
        const Shown s = shown(row);
        const bool caretHere = m_caret >= row.start && (m_caret < row.next || row.last);
        const int caretIndex = indexOf(s.starts, s.contentEnd, m_caret);
        // Text an input method is still composing shows at the caret, underlined.
        const bool composing = caretHere && !m_preedit.isEmpty();
        QString text = s.text;
        if (composing) text.insert(caretIndex, m_preedit);
        const auto shownIndex = [&](int index) {
            return composing && index >= caretIndex ? index + m_preedit.size() : index;
        };
        QTextLayout layout;
        layOut(layout, text, font());
        QList<QTextLayout::FormatRange> formats;
        if (selFrom < selTo && selFrom < row.next + (row.last ? 1 : 0) && selTo > row.start) {
            QTextLayout::FormatRange range;
            range.start = shownIndex(indexOf(s.starts, s.contentEnd, std::max(selFrom, row.start)));
            range.length = shownIndex(indexOf(s.starts, s.contentEnd, selTo)) - range.start;
            range.format.setBackground(palette().brush(QPalette::Highlight));
            range.format.setForeground(palette().brush(QPalette::HighlightedText));
            formats.append(range);
        }
        if (composing) {
            QTextLayout::FormatRange range;
            range.start = caretIndex;
            range.length = static_cast<int>(m_preedit.size());
            range.format.setFontUnderline(true);
            formats.append(range);
        }
        painter.setPen(palette().color(QPalette::Text));
        layout.draw(&painter, QPointF(left, y), formats);
        if (caretShown && caretHere) {
            layout.drawCursor(&painter, QPointF(left, y),
                              caretIndex + (composing ? m_preeditCaret : 0));
        }
        widest = std::max(widest, layout.lineAt(0).naturalTextWidth());
        if (row.last) break;
        row = rowFrom(row.next);
    }
    if (widest > m_widest + 1) {
        m_widest = widest;
        QMetaObject::invokeMethod(this, &ContentView::updateScrollBars, Qt::QueuedConnection);
    }
    if (m_indexPending) {
        QMetaObject::invokeMethod(this, &ContentView::startIndex, Qt::QueuedConnection);
    }
}

void ContentView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

// ---- Caret and selection ------------------------------------------------------------------

void ContentView::setCursorPosition(std::uint64_t position, bool keepAnchor) {
    moveCaret(position, keepAnchor);
}

void ContentView::moveCaret(std::uint64_t position, bool keepAnchor) {
    m_caret = std::min(position, size());
    if (!keepAnchor) m_anchor = m_caret;
    m_preferredX = -1;
    m_typing = false;
    ensureCaretVisible();
}

void ContentView::moveVertically(std::int64_t rows, bool keepAnchor) {
    const qreal x = m_preferredX >= 0 ? m_preferredX : xOf(m_caret);
    Row row = rowAt(m_caret);
    for (std::int64_t i = 0; i < rows && !row.last; ++i) row = rowFrom(row.next);
    for (std::int64_t i = 0; i > rows && row.start > 0; --i) row = previousRow(row);
    moveCaret(positionInRow(row, x), keepAnchor);
    m_preferredX = x;
}

void ContentView::selectAll() {
    m_anchor = 0;
    m_caret = size();
    m_typing = false;
    ensureCaretVisible();
}

// ---- Editing ------------------------------------------------------------------------------

std::int64_t ContentView::countRowBreaks(std::uint64_t from, std::uint64_t to) const {
    if (to - from > kCountedBreaksBytes) {
        return static_cast<std::int64_t>(rowNumberOf(rowAt(to).start)) -
               static_cast<std::int64_t>(rowNumberOf(rowAt(from).start));
    }
    const std::string text = bytes(from, to);
    return static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));
}

void ContentView::replaceSelection(std::string_view text, bool typing) {
    if (m_readOnly) return;
    const std::uint64_t from = selectionStart();
    const std::uint64_t to = selectionEnd();
    if (from == to && text.empty()) return;
    if (!(typing && m_typing && from == to)) {
        m_undo.push_back({m_text->Pieces(), m_caret, m_anchor, m_edits});
    }
    const std::int64_t added =
        static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n')) -
        countRowBreaks(from, to);
    for (auto& edit : m_edits) {
        if (edit.first >= to) {
            edit.first = edit.first - (to - from) + text.size();
        } else if (edit.first > from) {
            edit.first = from;
        }
    }
    if (added != 0) m_edits.push_back({from, added});
    // A screen reader is told what changed when that is small enough to tell.
    const bool tell = QAccessible::isActive() && to - from <= kCacheBytes;
    const QString removed = tell ? textOf(from, to) : QString();
    m_text->Erase(from, to);
    m_text->Insert(from, text);
    m_cache.clear();
    if (m_top > from) m_top = m_top >= to ? m_top - (to - from) + text.size() : from;
    m_top = rowAt(m_top).start;
    m_caret = m_anchor = from + text.size();
    m_preferredX = -1;
    afterEdit();
    m_typing = typing;
    announceEdit(from, removed, tell ? decodeText(text) : QString(), tell);
}

void ContentView::afterEdit() {
    m_cache.clear();
    m_top = rowAt(std::min(m_top, size())).start;
    ensureCaretVisible();
}

void ContentView::undo() {
    if (m_undo.empty() || m_readOnly) return;
    UndoStep step = std::move(m_undo.back());
    m_undo.pop_back();
    m_text->SetPieces(std::move(step.pieces));
    m_edits = std::move(step.edits);
    m_caret = std::min(step.caret, size());
    m_anchor = std::min(step.anchor, size());
    m_typing = false;
    afterEdit();
}

void ContentView::copy() {
    if (selectionStart() != selectionEnd()) QGuiApplication::clipboard()->setText(selectedText());
}

void ContentView::cut() {
    if (m_readOnly || selectionStart() == selectionEnd()) return;
    copy();
    replaceSelection({}, false);
}

void ContentView::paste() {
    replaceSelection(withoutNul(QGuiApplication::clipboard()->text()), false);
}

void ContentView::deleteSelection() { replaceSelection({}, false); }

// ---- Events -------------------------------------------------------------------------------

namespace {

bool isEditKey(const QKeyEvent* key) {
    static constexpr QKeySequence::StandardKey kKeys[] = {QKeySequence::Undo, QKeySequence::Copy,
                                                          QKeySequence::Cut, QKeySequence::Paste,
                                                          QKeySequence::SelectAll};
    for (const auto standard : kKeys) {
        if (key->matches(standard)) return true;
    }
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
        case Qt::Key_Insert:
            return mods == Qt::ControlModifier || mods == Qt::ShiftModifier;
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            return true;
        default:
            break;
    }
    return !key->text().isEmpty() && key->text().at(0).isPrint() &&
           !(mods & (Qt::ControlModifier | Qt::AltModifier));
}

}  // namespace

bool ContentView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && isEditKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

void ContentView::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool selection = selectionStart() != selectionEnd();
    if (event->matches(QKeySequence::Undo)) return undo();
    if (event->matches(QKeySequence::Copy) ||
        (event->key() == Qt::Key_Insert && mods == Qt::ControlModifier))
        return copy();
    if (event->matches(QKeySequence::Cut) ||
        (event->key() == Qt::Key_Delete && mods == Qt::ShiftModifier))
        return cut();
    if (event->matches(QKeySequence::Paste) ||
        (event->key() == Qt::Key_Insert && mods == Qt::ShiftModifier))
        return paste();
    if (event->matches(QKeySequence::SelectAll)) return selectAll();
    switch (event->key()) {
        case Qt::Key_Left:
            if (ctrl) return moveCaret(previousWord(m_caret), shift);
            if (selection && !shift) return moveCaret(selectionStart(), false);
            return moveCaret(previousPosition(m_caret), shift);
        case Qt::Key_Right:
            if (ctrl) return moveCaret(nextWord(m_caret), shift);
            if (selection && !shift) return moveCaret(selectionEnd(), false);
            return moveCaret(nextPosition(m_caret), shift);
        case Qt::Key_Up:
            return moveVertically(-1, shift);
        case Qt::Key_Down:
            return moveVertically(1, shift);
        case Qt::Key_PageUp:
            scrollRows(-pageRows());
            return moveVertically(-pageRows(), shift);
        case Qt::Key_PageDown:
            scrollRows(pageRows());
            return moveVertically(pageRows(), shift);
        case Qt::Key_Home:
            return moveCaret(ctrl ? 0 : shown(rowAt(m_caret)).firstPosition(), shift);
        case Qt::Key_End: {
            if (ctrl) return moveCaret(size(), shift);
            const Shown s = shown(rowAt(m_caret));
            const bool cutRow = !s.row.last && s.row.next == s.row.end;
            // A cut row's end is the next row's start: stay before its last character.
            return moveCaret(cutRow && !s.starts.empty() ? s.starts.back() : s.contentEnd, shift);
        }
        case Qt::Key_Backspace:
            if (!selection) m_anchor = ctrl ? previousWord(m_caret) : previousPosition(m_caret);
            return replaceSelection({}, false);
        case Qt::Key_Delete:
            if (!selection) m_anchor = ctrl ? nextWord(m_caret) : nextPosition(m_caret);
            return replaceSelection({}, false);
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!m_wantReturn) return event->ignore();  // the dialog issues its OK command
            return replaceSelection("\n", false);
        default:
            break;
    }
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).isPrint() &&
        !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        return replaceSelection(withoutNul(text), true);
    }
    event->ignore();
}

void ContentView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    m_selecting = true;
    moveCaret(positionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void ContentView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_selecting || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint point = event->position().toPoint();
    if (point.y() < 0) scrollRows(-1);
    if (point.y() > viewport()->height()) scrollRows(1);
    moveCaret(positionAt(point), true);
}

void ContentView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_selecting = false;
}

void ContentView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const std::uint64_t position = positionAt(event->position().toPoint());
    const Shown s = shown(rowAt(position));
    const auto isWord = [&](int i) { return isWordCharacter(s.text.at(i)); };
    int first = indexOf(s.starts, s.contentEnd, position);
    int last = first;
    if (first >= s.text.size() || !isWord(first)) return;
    while (first > 0 && isWord(first - 1)) --first;
    while (last < s.text.size() && isWord(last)) ++last;
    m_anchor = s.starts[static_cast<std::size_t>(first)];
    m_caret = last < s.text.size() ? s.starts[static_cast<std::size_t>(last)] : s.contentEnd;
    m_typing = false;
    ensureCaretVisible();
}

std::unique_ptr<QMenu> ContentView::makeContextMenu() {
    auto menu = std::make_unique<QMenu>();
    const bool selection = selectionStart() != selectionEnd();
    // The old box's own menu texts, translated as Qt translates them.
    const auto text = [](const char* source) {
        return QCoreApplication::translate("QWidgetTextControl", source);
    };
    QAction* action = menu->addAction(text("&Undo"), this, &ContentView::undo);
    action->setEnabled(!m_readOnly && !m_undo.empty());
    menu->addSeparator();
    action = menu->addAction(text("Cu&t"), this, &ContentView::cut);
    action->setEnabled(!m_readOnly && selection);
    action = menu->addAction(text("&Copy"), this, &ContentView::copy);
    action->setEnabled(selection);
    action = menu->addAction(text("&Paste"), this, &ContentView::paste);
    action->setEnabled(!m_readOnly && !QGuiApplication::clipboard()->text().isEmpty());
    action = menu->addAction(text("Delete"), this, &ContentView::deleteSelection);
    action->setEnabled(!m_readOnly && selection);
    menu->addSeparator();
    action = menu->addAction(text("Select All"), this, &ContentView::selectAll);
    action->setEnabled(size() > 0);
    for (QAction* each : menu->actions()) each->setObjectName(each->text());
    return menu;
}

void ContentView::contextMenuEvent(QContextMenuEvent* event) {
    const std::unique_ptr<QMenu> menu = makeContextMenu();
    menu->setObjectName(QStringLiteral("ContentViewMenu"));
    menu->exec(event->globalPos());
}

void ContentView::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty()) {
        replaceSelection(withoutNul(event->commitString()), true);
    }
    m_preedit = m_readOnly ? QString() : event->preeditString();
    m_preeditCaret = static_cast<int>(m_preedit.size());
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            m_preeditCaret = std::clamp(attribute.start, 0, static_cast<int>(m_preedit.size()));
        }
    }
    viewport()->update();
    event->accept();
}

QVariant ContentView::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImEnabled:
            return !m_readOnly;
        case Qt::ImCursorRectangle:
            return cursorRect(m_caret);
        case Qt::ImSurroundingText:
            return shown(rowAt(m_caret)).text;
        case Qt::ImCursorPosition: {
            const Shown s = shown(rowAt(m_caret));
            return indexOf(s.starts, s.contentEnd, m_caret);
        }
        default:
            return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void ContentView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    viewport()->update();
}

void ContentView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    m_preedit.clear();
    m_blink.stop();
    viewport()->update();
}
