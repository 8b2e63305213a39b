#include "platform/view/ScreenRows.h"

#include <QAbstractScrollArea>
#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/view/RowLayout.h"

namespace {

// A long row is laid out only around what shows of it: from a little before the byte at the
// screen's left edge (a character cut there, or marks leaning on it, read whole) to a screen's
// width past it, a byte taken at a character's average width, and further while narrower
// characters leave the screen unfilled, up to kMostAheadBytes. Stretches start on multiples
// of kGrainBytes, so that nearby scrolls share one layout.
constexpr std::uint64_t kGrainBytes = 64;
constexpr std::uint64_t kMostAheadBytes = 8 * 1024;
// Around the caret, what its steps by word see on each side.
constexpr std::uint64_t kCaretBytes = 1024;
// With wrap, a long row wraps in parts of about this size, each laid out on its own. A part
// ends after the last space in the bytes of kWrapSnapBytes before its place on the grid, so that
// no word is cut where there is a space to cut at.
constexpr std::uint64_t kWrapPartBytes = 4 * 1024;
constexpr std::uint64_t kWrapSnapBytes = 256;
// Layouts kept for the next look at the same rows: more than a screenful.
constexpr std::size_t kMemoLayouts = 128;

}  // namespace

ScreenRows::ScreenRows(const QAbstractScrollArea& area, const Document& document,
                       const RowRule& rule, bool wordWrap)
    : m_area(area), m_document(document), m_rule(rule), m_wordWrap(wordWrap) {
    const Row first = rowAt(0);
    m_topRow = ScreenRow{first, first.start, 0};
}

ScreenRows::~ScreenRows() = default;

void ScreenRows::forgetLayouts() {
    m_memo.clear();
    m_ascent = 0;
    m_descent = 0;
}

void ScreenRows::forgetRows() { m_rowMemo.clear(); }

void ScreenRows::forgetMovableRows() {
    std::erase_if(m_rowMemo, [](const Row& row) { return !row.Settled(); });
}

qreal ScreenRows::charWidth() const {
    return std::max<qreal>(1, QFontMetricsF(m_area.font()).averageCharWidth());
}

qreal ScreenRows::wrapWidth() const {
    return std::max(16, m_area.viewport()->width() - 2 * kMargin);
}

int ScreenRows::lineHeight() const {
    const QFontMetricsF metrics(m_area.font());
    const qreal tallest =
        std::max(metrics.ascent(), m_ascent) + std::max(metrics.descent(), m_descent);
    return std::max(1, static_cast<int>(std::ceil(std::max(metrics.height(), tallest))));
}

qreal ScreenRows::baseline() const {
    return std::max(QFontMetricsF(m_area.font()).ascent(), m_ascent);
}

int ScreenRows::pageRows() const {
    return std::max(1, (m_area.viewport()->height() - kMargin) / lineHeight());
}

double ScreenRows::wrappedRowBytes() const {
    // A part wraps on its own: its last row is half full, on average.
    const double rows = static_cast<double>(kWrapPartBytes) * charWidth() / wrapWidth() + 0.5;
    return static_cast<double>(kWrapPartBytes) / rows;
}

ScreenRows::Row ScreenRows::rowAt(std::uint64_t position) const {
    position = std::min(position, m_document.Size());
    if (m_rowMemoRevision != m_document.Revision()) {
        // Whole lines before the first change stay as they were: not read again.
        const std::uint64_t changed = m_document.FirstChangeSince(m_rowMemoRevision);
        std::erase_if(m_rowMemo,
                      [&](const Row& row) { return !row.Settled() || row.next > changed; });
        m_rowMemoRevision = m_document.Revision();
    }
    for (const Row& row : m_rowMemo) {
        if (position >= row.start && (position < row.next || (row.last && position <= row.end))) {
            return row;
        }
    }
    const Row row = m_rule.RowAt(position);
    if (m_rowMemo.size() >= kMemoLayouts) m_rowMemo.erase(m_rowMemo.begin());
    m_rowMemo.push_back(row);
    return row;
}

ScreenRows::Row ScreenRows::nextRow(const Row& row) const {
    return row.last ? row : rowAt(row.next);
}

ScreenRows::Row ScreenRows::previousRow(const Row& row) const {
    return row.start == 0 ? row : rowAt(row.start - 1);
}

bool ScreenRows::isLong(const Row& row) const { return row.end - row.start > kWholeRowBytes; }

// Where the k-th wrap part of a long row starts: after the last space before its grid place
// that a plain character follows (never one a mark leans on), else on the grid itself.
std::uint64_t ScreenRows::wrapPartStart(const Row& row, std::uint64_t k) const {
    if (k == 0) return row.start;
    const std::uint64_t grid = row.start + k * kWrapPartBytes;
    if (grid >= row.end) return row.end;
    const std::uint64_t from = grid - kWrapSnapBytes;
    const std::string bytes = m_document.Text().Text(from, grid + 1);
    for (std::size_t i = bytes.size() - 1; i-- > 0;) {
        const auto after = static_cast<unsigned char>(bytes[i + 1]);
        if (bytes[i] == ' ' && after != ' ' && after < 0x80) return from + i + 1;
    }
    return grid;
}

// A part start's number: a start lies at most kWrapSnapBytes before its grid place.
std::uint64_t ScreenRows::wrapPartIndex(const Row& row, std::uint64_t part) const {
    return (part - row.start + kWrapPartBytes / 2) / kWrapPartBytes;
}

std::uint64_t ScreenRows::partEnd(const Row& row, std::uint64_t part) const {
    if (!m_wordWrap || !isLong(row)) return row.end;
    return wrapPartStart(row, wrapPartIndex(row, part) + 1);
}

std::uint64_t ScreenRows::partOf(const Row& row, std::uint64_t position) const {
    if (!m_wordWrap || !isLong(row)) return row.start;
    std::uint64_t k = (std::min(position, row.end) - row.start) / kWrapPartBytes;
    // A part starts up to kWrapSnapBytes before its grid place: position may lie in the next.
    const std::uint64_t next = wrapPartStart(row, k + 1);
    if (next < row.end && position >= next) return next;
    // The row's end belongs to its last part; a position before its grid part's snapped
    // start, to the part before.
    while (k > 0) {
        const std::uint64_t start = wrapPartStart(row, k);
        if (start < row.end && position >= start) break;
        --k;
    }
    return wrapPartStart(row, k);
}

std::shared_ptr<const RowLayout> ScreenRows::layOut(const Row& row, std::uint64_t from,
                                                    std::uint64_t to,
                                                    const RowLayout::Preedit* preedit) const {
    const int width = m_wordWrap ? static_cast<int>(wrapWidth()) : -1;
    if (preedit != nullptr && !preedit->text.isEmpty()) {
        return std::make_shared<const RowLayout>(m_document.Text(), row, from, to, m_area.font(),
                                                 width, preedit);
    }
    const std::uint64_t revision = m_document.Revision();
    // A stretch of a long row without wrap is the same wherever it is cut: one that holds this
    // one does.
    const bool holdsAny = !m_wordWrap && isLong(row);
    for (auto it = m_memo.rbegin(); it != m_memo.rend(); ++it) {
        const bool holds =
            (it->from == from && it->to == to) ||
            (holdsAny && it->from <= from && (it->to >= to || it->layout->holdsRowEnd()));
        if (it->row == row && holds && it->wrap == m_wordWrap && it->width == width &&
            unchangedSince(*it, revision)) {
            it->revision = revision;
            return it->layout;
        }
    }
    auto layout =
        std::make_shared<const RowLayout>(m_document.Text(), row, from, to, m_area.font(), width);
    for (int i = 0; i < layout->layout().lineCount(); ++i) {
        const QTextLine line = layout->layout().lineAt(i);
        m_ascent = std::max(m_ascent, line.ascent());
        m_descent = std::max(m_descent, line.descent());
    }
    if (m_memo.size() >= kMemoLayouts) m_memo.erase(m_memo.begin());
    m_memo.push_back(Memo{row, from, to, m_wordWrap, width, revision, layout});
    return layout;
}

// Whether the bytes a layout was made of are still the text's: a change since lay after them
// all (a key typed at the end of a long line lays out again only the row it went into).
bool ScreenRows::unchangedSince(const Memo& memo, std::uint64_t revision) const {
    if (memo.revision == revision) return true;
    // A margin past the layout: a character cut at its end may have been read whole.
    constexpr std::uint64_t kCutCharacter = 8;
    const std::uint64_t read = std::max(memo.to, memo.layout->to()) + kCutCharacter;
    return m_document.FirstChangeSince(memo.revision) >= read;
}

ScreenRows::Placed ScreenRows::place(const ScreenRow& screenRow,
                                     const RowLayout::Preedit* preedit) const {
    const Row& row = screenRow.row;
    Placed placed;
    if (m_wordWrap || !isLong(row)) {
        placed.layout = layOut(row, screenRow.part, partEnd(row, screenRow.part), preedit);
        return placed;
    }
    // A long row: the byte at the left edge follows from the horizontal scroll, a byte taken
    // to be a character of average width; around it, the layout is exact.
    const auto column = static_cast<std::uint64_t>(std::max<qreal>(0, m_left / charWidth()));
    const std::uint64_t spot = std::min(row.end, row.start + column);
    placed.layout = layOutAround(row, spot, kGrainBytes, 0, preedit);
    placed.x = static_cast<qreal>(spot - row.start) * charWidth() - placed.layout->xOf(spot);
    return placed;
}

// The bytes a screen's width holds, a byte taken at a character's average width, on the grain.
std::uint64_t ScreenRows::screenBytes() const {
    const auto across =
        static_cast<std::uint64_t>(std::ceil(m_area.viewport()->width() / charWidth())) + 1;
    return (across + kGrainBytes - 1) / kGrainBytes * kGrainBytes;
}

// A long row's stretch from lead bytes before spot's grain to a screen's width and beyond bytes
// past it, twice as far each time what was laid out does not fill the screen from spot on.
std::shared_ptr<const RowLayout> ScreenRows::layOutAround(const Row& row, std::uint64_t spot,
                                                          std::uint64_t lead, std::uint64_t beyond,
                                                          const RowLayout::Preedit* preedit) const {
    const std::uint64_t offset = (spot - row.start) / kGrainBytes * kGrainBytes;
    const std::uint64_t from = row.start + offset - std::min(lead, offset);
    const qreal across = m_area.viewport()->width() + charWidth();
    std::uint64_t ahead = std::min(kMostAheadBytes, kGrainBytes + screenBytes() + beyond);
    for (;; ahead = std::min(kMostAheadBytes, 2 * ahead)) {
        auto layout = layOut(row, from, row.start + offset + ahead, preedit);
        if (layout->holdsRowEnd() || ahead >= kMostAheadBytes ||
            layout->width() - layout->xOf(spot) >= across) {
            return layout;
        }
    }
}

ScreenRows::Placed ScreenRows::placeAround(const Row& row, std::uint64_t position) const {
    Placed placed = place(ScreenRow{row, row.start, 0});
    if (m_wordWrap || !isLong(row)) return placed;
    // The stretch on screen, if a step by word from position stays in it.
    const RowLayout& shown = *placed.layout;
    if (position >= shown.from() && position <= shown.to() &&
        (shown.from() == row.start || position - shown.from() >= kCaretBytes) &&
        (shown.holdsRowEnd() || shown.to() - position >= kCaretBytes)) {
        return placed;
    }
    placed.layout = layOutAround(row, position, kCaretBytes, kCaretBytes, nullptr);
    placed.x =
        static_cast<qreal>(position - row.start) * charWidth() - placed.layout->xOf(position);
    return placed;
}

qreal ScreenRows::xOf(std::uint64_t position) const {
    if (m_wordWrap) {
        const ScreenRow screenRow = screenRowAt(position);
        return place(screenRow).layout->xOf(position);
    }
    const Placed placed = placeAround(rowAt(position), position);
    return placed.x + placed.layout->xOf(position);
}

std::uint64_t ScreenRows::positionAtX(const ScreenRow& screenRow, qreal x) const {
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

ScreenRows::ScreenRow ScreenRows::screenRowAt(std::uint64_t position) const {
    const Row row = rowAt(position);
    if (!m_wordWrap) return ScreenRow{row, row.start, 0};
    ScreenRow screenRow{row, partOf(row, position), 0};
    screenRow.line = place(screenRow).layout->lineOf(position);
    return screenRow;
}

ScreenRows::ScreenRow ScreenRows::nextScreenRow(const ScreenRow& screenRow) const {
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

ScreenRows::ScreenRow ScreenRows::previousScreenRow(const ScreenRow& screenRow) const {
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

bool ScreenRows::isLastScreenRow(const ScreenRow& screenRow) const {
    return nextScreenRow(screenRow) == screenRow;
}

bool ScreenRows::showsLastRow() const {
    ScreenRow row = m_topRow;
    for (int i = 1; i < pageRows(); ++i) {
        const ScreenRow next = nextScreenRow(row);
        if (next == row) return true;
        row = next;
    }
    return isLastScreenRow(row);
}

std::uint64_t ScreenRows::screenRowStart(const ScreenRow& screenRow) const {
    if (screenRow.line == 0) return screenRow.part;
    const Placed placed = place(screenRow);
    return placed.layout->positionOf(placed.layout->layout().lineAt(screenRow.line).textStart());
}

std::pair<std::uint64_t, std::uint64_t> ScreenRows::visibleRange() const {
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

std::vector<ScreenRows::Stretch> ScreenRows::shownStretches() const {
    std::vector<Stretch> stretches;
    ScreenRow row = m_topRow;
    for (int i = 0; i <= pageRows(); ++i) {
        Stretch stretch{row.row, row.row.start, row.row.end};
        if (isLong(row.row)) {
            if (m_wordWrap) {
                stretch.from = row.part;
                stretch.to = partEnd(row.row, row.part);
            } else {
                const Placed placed = place(row);
                stretch.from = placed.layout->from();
                stretch.to = placed.layout->to();
            }
        }
        // The rows of one wrapped part share its stretch.
        if (stretches.empty() || stretches.back().from != stretch.from ||
            stretches.back().row != stretch.row) {
            stretches.push_back(stretch);
        }
        const ScreenRow next = nextScreenRow(row);
        if (next == row) break;
        row = next;
    }
    return stretches;
}

QRect ScreenRows::cursorRect(std::uint64_t position) const {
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

std::uint64_t ScreenRows::positionAt(QPoint point) const {
    const int index = std::max(0, (point.y() - kMargin) / lineHeight());
    ScreenRow row = m_topRow;
    for (int i = 0; i < index; ++i) {
        const ScreenRow next = nextScreenRow(row);
        if (next == row) break;
        row = next;
    }
    return positionAtX(row, point.x() - kMargin + m_left);
}

// ---- Where the screen stands --------------------------------------------------------------

void ScreenRows::setTop(const ScreenRow& row) {
    m_topRow = row;
    m_top = screenRowStart(row);
}

void ScreenRows::setTopAt(std::uint64_t position) {
    if (m_wordWrap) return setTop(screenRowAt(position));
    const Row row = rowAt(position);
    setTop(ScreenRow{row, row.start, 0});
}

void ScreenRows::setLeft(qreal left) { m_left = left; }

void ScreenRows::setWordWrap(bool wrap) {
    if (wrap == m_wordWrap) return;
    m_wordWrap = wrap;
    m_left = 0;
    const ScreenRow top = screenRowAt(m_top);
    m_topRow = ScreenRow{top.row, top.part, 0};
    if (m_wordWrap) m_topRow = screenRowAt(screenRowStart(top));
    m_top = screenRowStart(m_topRow);
}

void ScreenRows::scrollRows(std::int64_t count) {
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
    setTop(row);
}

void ScreenRows::bringOnScreen(std::uint64_t position, bool centreIfOffScreen) {
    const ScreenRow target = screenRowAt(position);
    const std::uint64_t targetStart = screenRowStart(target);
    const int page = pageRows();
    if (targetStart >= m_top) {
        ScreenRow row = m_topRow;
        for (int i = 0; i < page; ++i) {
            if (row == target) return;
            const ScreenRow next = nextScreenRow(row);
            if (next == row) break;
            row = next;
        }
    }
    ScreenRow top = target;
    const int back = centreIfOffScreen ? page / 2 : targetStart < m_top ? 0 : page - 1;
    for (int k = 0; k < back; ++k) {
        const ScreenRow previous = previousScreenRow(top);
        if (previous == top) break;
        top = previous;
    }
    setTop(top);
}

void ScreenRows::followSideways(std::uint64_t position) {
    if (m_wordWrap) {
        m_left = 0;
        return;
    }
    const qreal width = m_area.viewport()->width() - 2 * kMargin;
    const Row row = rowAt(position);
    const Placed placed = placeAround(row, position);
    const qreal x = placed.x + placed.layout->xOf(position);
    if (x >= m_left && x <= m_left + width) return;
    if (!isLong(row)) {
        m_left = x < m_left ? std::max<qreal>(0, x - width / 3) : x - width + width / 3;
        return;
    }
    // A long row: the left edge goes to the byte a third of the screen before the position,
    // or two thirds going right, measured on the layout around it.
    const qreal back = x < m_left ? width / 3 : width - width / 3;
    const qreal local = placed.layout->xOf(position) - back;
    const std::uint64_t edge =
        local <= 0 ? placed.layout->from() : placed.layout->positionAtX(local);
    m_left = static_cast<qreal>(edge - row.start) * charWidth();
}

void ScreenRows::centreSideways(std::uint64_t position) {
    if (m_wordWrap) return;
    const qreal x = xOf(position);
    const qreal width = m_area.viewport()->width() - 2 * kMargin;
    if (x < m_left || x > m_left + width) m_left = std::max<qreal>(0, x - width / 2);
}
