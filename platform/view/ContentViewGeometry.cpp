// The content box's geometry: where rows stand on screen and how they scroll.
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/view/ContentViewPrivate.h"
#include "platform/view/RowLayout.h"

namespace {

// A row up to this size is laid out whole; a longer one only around what is on screen.
constexpr std::uint64_t kWholeRowBytes = 16 * 1024;
// Around the spot on screen of a long row, what is laid out before and after it.
constexpr std::uint64_t kLeadBytes = 2 * 1024;
constexpr std::uint64_t kAheadBytes = 8 * 1024;
// With wrap, a long row wraps in parts of about this size, each laid out on its own. A part
// ends after the last space in the bytes of kWrapSnapBytes before its place on the grid, so that
// no word is cut where there is a space to cut at.
constexpr std::uint64_t kWrapPartBytes = 4 * 1024;
constexpr std::uint64_t kWrapSnapBytes = 256;
// Layouts kept for the next look at the same rows: more than a screenful.
constexpr std::size_t kMemoLayouts = 128;

}  // namespace

qreal ContentViewPrivate::charWidth() const {
    return std::max<qreal>(1, QFontMetricsF(q->font()).averageCharWidth());
}

qreal ContentViewPrivate::wrapWidth() const {
    return std::max(16, q->viewport()->width() - 2 * kMargin);
}

int ContentViewPrivate::lineHeight() const {
    return std::max(1, static_cast<int>(std::ceil(QFontMetricsF(q->font()).height())));
}

int ContentViewPrivate::pageRows() const {
    return std::max(1, (q->viewport()->height() - kMargin) / lineHeight());
}

ContentViewPrivate::Row ContentViewPrivate::rowAt(std::uint64_t position) const {
    position = std::min(position, size());
    if (m_rowMemoRevision != m_document->Revision()) {
        m_rowMemo.clear();
        m_rowMemoRevision = m_document->Revision();
    }
    for (const Row& row : m_rowMemo) {
        if (position >= row.start && (position < row.next || (row.last && position <= row.end))) {
            return row;
        }
    }
    const Row row = m_rows->RowAt(position);
    if (m_rowMemo.size() >= kMemoLayouts) m_rowMemo.erase(m_rowMemo.begin());
    m_rowMemo.push_back(row);
    return row;
}

ContentViewPrivate::Row ContentViewPrivate::nextRow(const Row& row) const {
    return row.last ? row : rowAt(row.next);
}

ContentViewPrivate::Row ContentViewPrivate::previousRow(const Row& row) const {
    return row.start == 0 ? row : rowAt(row.start - 1);
}

bool ContentViewPrivate::isLong(const Row& row) const {
    return row.end - row.start > kWholeRowBytes;
}

// Where the k-th wrap part of a long row starts: after the last space before its grid place
// that a plain character follows (never one a mark leans on), else on the grid itself.
std::uint64_t ContentViewPrivate::wrapPartStart(const Row& row, std::uint64_t k) const {
    if (k == 0) return row.start;
    const std::uint64_t grid = row.start + k * kWrapPartBytes;
    if (grid >= row.end) return row.end;
    const std::uint64_t from = grid - kWrapSnapBytes;
    const std::string bytes = m_document->Text().Text(from, grid + 1);
    for (std::size_t i = bytes.size() - 1; i-- > 0;) {
        const auto after = static_cast<unsigned char>(bytes[i + 1]);
        if (bytes[i] == ' ' && after != ' ' && after < 0x80) return from + i + 1;
    }
    return grid;
}

// A part start's number: a start lies at most kWrapSnapBytes before its grid place.
std::uint64_t ContentViewPrivate::wrapPartIndex(const Row& row, std::uint64_t part) const {
    return (part - row.start + kWrapPartBytes / 2) / kWrapPartBytes;
}

std::uint64_t ContentViewPrivate::partEnd(const Row& row, std::uint64_t part) const {
    if (!m_wordWrap || !isLong(row)) return row.end;
    return wrapPartStart(row, wrapPartIndex(row, part) + 1);
}

std::uint64_t ContentViewPrivate::partOf(const Row& row, std::uint64_t position) const {
    if (!m_wordWrap || !isLong(row)) return row.start;
    std::uint64_t k = (std::min(position, row.end) - row.start) / kWrapPartBytes;
    // The row's end belongs to its last part; a position before its grid part's snapped
    // start, to the part before.
    while (k > 0) {
        const std::uint64_t start = wrapPartStart(row, k);
        if (start < row.end && position >= start) break;
        --k;
    }
    return wrapPartStart(row, k);
}

// ---- Placing rows -------------------------------------------------------------------------

std::shared_ptr<const RowLayout> ContentViewPrivate::layOut(const Row& row, std::uint64_t from,
                                                            std::uint64_t to,
                                                            bool withPreedit) const {
    const int width = m_wordWrap ? static_cast<int>(wrapWidth()) : -1;
    if (withPreedit && !m_preedit.isEmpty()) {
        const RowLayout::Preedit preedit{m_preedit, m_caret};
        return std::make_shared<const RowLayout>(m_document->Text(), row, from, to, q->font(),
                                                 width, &preedit);
    }
    const std::uint64_t revision = m_document->Revision();
    for (auto it = m_memo.rbegin(); it != m_memo.rend(); ++it) {
        if (it->row == row && it->from == from && it->to == to && it->wrap == m_wordWrap &&
            it->width == width && it->revision == revision) {
            return it->layout;
        }
    }
    auto layout =
        std::make_shared<const RowLayout>(m_document->Text(), row, from, to, q->font(), width);
    if (m_memo.size() >= kMemoLayouts) m_memo.erase(m_memo.begin());
    m_memo.push_back(Memo{row, from, to, m_wordWrap, width, revision, layout});
    return layout;
}

ContentViewPrivate::Placed ContentViewPrivate::place(const ScreenRow& screenRow,
                                                     bool withPreedit) const {
    const Row& row = screenRow.row;
    Placed placed;
    if (m_wordWrap || !isLong(row)) {
        placed.layout = layOut(row, screenRow.part, partEnd(row, screenRow.part), withPreedit);
        return placed;
    }
    // A long row: the byte at the left edge follows from the horizontal scroll, a byte taken
    // to be a character of average width; around it, the layout is exact.
    const auto column = static_cast<std::uint64_t>(std::max<qreal>(0, m_left / charWidth()));
    const std::uint64_t spot = std::min(row.end, row.start + column);
    // Laid out from a multiple of the lead, so that nearby scrolls share one layout.
    const std::uint64_t from =
        row.start + (spot - row.start) / kLeadBytes * kLeadBytes -
        std::min<std::uint64_t>(kLeadBytes, (spot - row.start) / kLeadBytes * kLeadBytes);
    placed.layout = layOut(row, from, from + kLeadBytes + kAheadBytes, withPreedit);
    placed.x = static_cast<qreal>(spot - row.start) * charWidth() - placed.layout->xOf(spot);
    return placed;
}

ContentViewPrivate::Placed ContentViewPrivate::placeAround(const Row& row,
                                                           std::uint64_t position) const {
    Placed placed = place(ScreenRow{row, row.start, 0});
    if (m_wordWrap || !isLong(row)) return placed;
    if (position >= placed.layout->from() && position <= placed.layout->to()) return placed;
    const std::uint64_t offset = (position - row.start) / kLeadBytes * kLeadBytes;
    const std::uint64_t from = row.start + offset - std::min(kLeadBytes, offset);
    placed.layout = layOut(row, from, from + kLeadBytes + kAheadBytes, false);
    placed.x =
        static_cast<qreal>(position - row.start) * charWidth() - placed.layout->xOf(position);
    return placed;
}

qreal ContentViewPrivate::xOf(std::uint64_t position) const {
    if (m_wordWrap) {
        const ScreenRow screenRow = screenRowAt(position);
        return place(screenRow).layout->xOf(position);
    }
    const Placed placed = placeAround(rowAt(position), position);
    return placed.x + placed.layout->xOf(position);
}

std::uint64_t ContentViewPrivate::positionAtX(const ScreenRow& screenRow, qreal x) const {
    Placed placed = place(screenRow);
    const qreal local = x - placed.x;
    if (m_wordWrap || !isLong(screenRow.row) || (local >= 0 && local <= placed.layout->width())) {
        return placed.layout->positionAtX(local, screenRow.line);
    }
    // Off the stretch laid out: the byte at about x, then exactly around it.
    const Row& row = screenRow.row;
    const auto column = static_cast<std::uint64_t>(std::max<qreal>(0, x / charWidth()));
    placed = placeAround(row, std::min(row.end, row.start + column));
    return placed.layout->positionAtX(x - placed.x);
}

// ---- Rows of the screen -------------------------------------------------------------------

ContentViewPrivate::ScreenRow ContentViewPrivate::screenRowAt(std::uint64_t position) const {
    const Row row = rowAt(position);
    if (!m_wordWrap) return ScreenRow{row, row.start, 0};
    ScreenRow screenRow{row, partOf(row, position), 0};
    screenRow.line = place(screenRow).layout->lineOf(position);
    return screenRow;
}

ContentViewPrivate::ScreenRow ContentViewPrivate::nextScreenRow(const ScreenRow& screenRow) const {
    const Row& row = screenRow.row;
    if (m_wordWrap) {
        if (screenRow.line + 1 < place(screenRow).layout->layout().lineCount()) {
            return ScreenRow{row, screenRow.part, screenRow.line + 1};
        }
        const std::uint64_t end = partEnd(row, screenRow.part);
        if (end < row.end) return ScreenRow{row, end, 0};
    }
    if (row.last) return screenRow;
    const Row next = nextRow(row);
    return ScreenRow{next, next.start, 0};
}

ContentViewPrivate::ScreenRow ContentViewPrivate::previousScreenRow(
    const ScreenRow& screenRow) const {
    if (m_wordWrap && screenRow.line > 0) {
        return ScreenRow{screenRow.row, screenRow.part, screenRow.line - 1};
    }
    Row row = screenRow.row;
    std::uint64_t part = screenRow.part;
    if (m_wordWrap && part > row.start) {
        part = wrapPartStart(row, wrapPartIndex(row, part) - 1);
    } else {
        if (row.start == 0) return screenRow;
        row = previousRow(row);
        part = partOf(row, row.end);
    }
    ScreenRow previous{row, part, 0};
    if (m_wordWrap) previous.line = std::max(0, place(previous).layout->layout().lineCount() - 1);
    return previous;
}

bool ContentViewPrivate::isLastScreenRow(const ScreenRow& screenRow) const {
    return nextScreenRow(screenRow) == screenRow;
}

std::uint64_t ContentViewPrivate::screenRowStart(const ScreenRow& screenRow) const {
    if (screenRow.line == 0) return screenRow.part;
    const Placed placed = place(screenRow);
    return placed.layout->positionOf(placed.layout->layout().lineAt(screenRow.line).textStart());
}

// ---- Scrolling ----------------------------------------------------------------------------

void ContentViewPrivate::scrollRows(std::int64_t count) {
    ScreenRow row = m_topRow;
    for (std::int64_t moved = 0; moved < count; ++moved) {
        const ScreenRow next = nextScreenRow(row);
        if (next == row) break;
        row = next;
    }
    for (std::int64_t moved = 0; moved > count; --moved) {
        const ScreenRow previous = previousScreenRow(row);
        if (previous == row) break;
        row = previous;
    }
    m_topRow = row;
    m_top = screenRowStart(row);
    updateScrollBars();
    q->viewport()->update();
}

void ContentViewPrivate::onVerticalMoved(int value) {
    if (m_settingScrollBar) return;
    const std::int64_t delta = static_cast<std::int64_t>(value) - m_shownRowValue;
    if (std::abs(delta) <= 4 * static_cast<std::int64_t>(pageRows())) {
        scrollRows(delta);
        return;
    }
    // A long way: the line's start if the counts know it, else about as far into the text.
    const auto line = static_cast<std::uint64_t>(std::max(value, 0));
    std::uint64_t start = 0;
    if (const auto known = m_document->LineStart(line)) {
        start = *known;
    } else {
        const double share = static_cast<double>(line) / static_cast<double>(lineCount());
        start = static_cast<std::uint64_t>(share * static_cast<double>(size()));
    }
    const Row row = rowAt(start);
    m_topRow = ScreenRow{row, row.start, 0};
    m_top = row.start;
    updateScrollBars();
    q->viewport()->update();
}

void ContentViewPrivate::onHorizontalMoved(int value) {
    if (m_settingScrollBar) return;
    m_left = static_cast<qreal>(value) * m_hScale;
    q->viewport()->update();
}

void ContentViewPrivate::setLeft(qreal left) {
    m_left = std::max<qreal>(0, left);
    updateScrollBars();
    q->viewport()->update();
}

void ContentViewPrivate::updateScrollBars() {
    const auto limit = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    const std::uint64_t rows = lineCount();
    const auto page = static_cast<std::uint64_t>(pageRows());
    const int maximum =
        static_cast<int>(std::min<std::uint64_t>(rows > page ? rows - page : 0, limit));
    const int value =
        static_cast<int>(std::min<std::uint64_t>(m_document->LineOf(m_topRow.row.start), limit));
    m_settingScrollBar = true;
    q->verticalScrollBar()->setRange(0, std::max(maximum, value));
    q->verticalScrollBar()->setPageStep(pageRows());
    q->verticalScrollBar()->setSingleStep(1);
    q->verticalScrollBar()->setValue(value);
    m_shownRowValue = value;

    // Sideways: as wide as the longest line the index has seen or a row on screen, a byte taken
    // at a character's average width, so that no row is laid out for it.
    QScrollBar* bar = q->horizontalScrollBar();
    qreal widest = 0;
    if (!m_wordWrap) {
        ScreenRow row = m_topRow;
        for (int i = 0; i <= pageRows(); ++i) {
            widest =
                std::max(widest, static_cast<qreal>(row.row.end - row.row.start) * charWidth());
            const ScreenRow next = nextScreenRow(row);
            if (next == row) break;
            row = next;
        }
        widest = std::max(widest, static_cast<qreal>(m_index->LongestRow()) * charWidth());
    }
    const qreal range = std::max<qreal>(0, widest + 2 * kMargin - q->viewport()->width());
    m_left = std::clamp<qreal>(m_left, 0, std::max(range, m_left));
    // A bar counts in ints: past that, each of its steps is several pixels.
    m_hScale = std::max<qreal>(1, std::ceil(range / static_cast<qreal>(limit)));
    bar->setRange(0, static_cast<int>(std::max(range, m_left) / m_hScale));
    bar->setPageStep(std::max(1, static_cast<int>(q->viewport()->width() / m_hScale)));
    bar->setSingleStep(std::max(1, static_cast<int>(2 * charWidth() / m_hScale)));
    bar->setValue(static_cast<int>(m_left / m_hScale));
    m_settingScrollBar = false;
}

void ContentViewPrivate::followCaretSideways() {
    if (m_wordWrap) {
        m_left = 0;
        return;
    }
    const qreal width = q->viewport()->width() - 2 * kMargin;
    const Row row = rowAt(m_caret);
    const Placed placed = placeAround(row, m_caret);
    const qreal x = placed.x + placed.layout->xOf(m_caret);
    if (x >= m_left && x <= m_left + width) return;
    if (!isLong(row)) {
        m_left = x < m_left ? std::max<qreal>(0, x - width / 3) : x - width + width / 3;
        return;
    }
    // A long row: the left edge goes to the byte a third of the screen before the caret, or
    // two thirds going right, measured on the layout around it.
    const qreal back = x < m_left ? width / 3 : width - width / 3;
    const qreal local = placed.layout->xOf(m_caret) - back;
    const std::uint64_t edge =
        local <= 0 ? placed.layout->from() : placed.layout->positionAtX(local);
    m_left = static_cast<qreal>(edge - row.start) * charWidth();
}

void ContentViewPrivate::ensureCaretVisible() {
    scrollToPosition(m_caret, false);
    restartBlink();
    announceCaret();
    emit q->cursorPositionChanged();
}

void ContentViewPrivate::scrollToPosition(std::uint64_t position, bool centreIfOffScreen) {
    const ScreenRow target = screenRowAt(position);
    const std::uint64_t targetStart = screenRowStart(target);
    const int page = pageRows();
    bool shown = false;
    if (targetStart >= m_top) {
        ScreenRow row = m_topRow;
        for (int i = 0; i < page; ++i) {
            if (row == target) {
                shown = true;
                break;
            }
            const ScreenRow next = nextScreenRow(row);
            if (next == row) break;
            row = next;
        }
    }
    if (!shown) {
        ScreenRow top = target;
        const int back = centreIfOffScreen ? page / 2 : targetStart < m_top ? 0 : page - 1;
        for (int k = 0; k < back; ++k) {
            const ScreenRow previous = previousScreenRow(top);
            if (previous == top) break;
            top = previous;
        }
        m_topRow = top;
        m_top = screenRowStart(top);
    }
    if (position == m_caret) {
        followCaretSideways();
    } else if (!m_wordWrap) {
        const qreal x = xOf(position);
        const qreal width = q->viewport()->width() - 2 * kMargin;
        if (x < m_left || x > m_left + width) m_left = std::max<qreal>(0, x - width / 2);
    }
    updateScrollBars();
    q->viewport()->update();
}

std::pair<std::uint64_t, std::uint64_t> ContentViewPrivate::visibleRange() const {
    ScreenRow row = m_topRow;
    std::uint64_t last = m_top;
    for (int i = 0; i < pageRows(); ++i) {
        last = m_wordWrap ? partEnd(row.row, row.part) : row.row.end;
        const ScreenRow next = nextScreenRow(row);
        if (next == row) break;
        row = next;
    }
    return {m_top, last};
}

QRect ContentViewPrivate::cursorRect(std::uint64_t position) const {
    const ScreenRow target = screenRowAt(position);
    ScreenRow row = m_topRow;
    const int rows = pageRows() + 1;
    for (int i = 0; i < rows; ++i) {
        if (row == target) {
            const int x = static_cast<int>(kMargin + xOf(position) - m_left);
            return QRect(x, kMargin + i * lineHeight(), 1, lineHeight());
        }
        const ScreenRow next = nextScreenRow(row);
        if (next == row) break;
        row = next;
    }
    return {};
}

std::uint64_t ContentViewPrivate::positionAt(QPoint point) const {
    const int index = std::max(0, (point.y() - kMargin) / lineHeight());
    ScreenRow row = m_topRow;
    for (int i = 0; i < index; ++i) {
        const ScreenRow next = nextScreenRow(row);
        if (next == row) break;
        row = next;
    }
    return positionAtX(row, point.x() - kMargin + m_left);
}
