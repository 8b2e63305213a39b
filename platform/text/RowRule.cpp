#include "platform/text/RowRule.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Most lines are short: a small read first, then a larger one.
constexpr std::uint64_t kShortBytes = 4096;

}  // namespace

std::optional<std::uint64_t> RowRule::knownLineEnd(std::uint64_t line) const {
    if (const auto next = m_document.LineStart(line + 1)) return *next - 1;
    bool exact = false;
    if (m_document.LineCount(&exact) == line + 1 && exact) return m_document.Size();
    return std::nullopt;
}

RowRule::Row RowRule::lastRow(std::uint64_t start, std::uint64_t end) const {
    return Row{start, end, end, true, m_document.EndMayMove()};
}

RowRule::Start RowRule::startAt(std::uint64_t position) const {
    const PieceTable& text = m_document.Text();
    // Near: the LF before position, within a read of kNearBytes.
    std::uint64_t nearFrom = position;
    for (const std::uint64_t reach : {kShortBytes, kNearBytes}) {
        const std::uint64_t from = position > reach ? position - reach : 0;
        const std::string bytes = text.Text(from, nearFrom);
        // memrchr: a string's rfind walks back byte by byte, over most of a long line here.
        const auto* lf = static_cast<const char*>(::memrchr(bytes.data(), '\n', bytes.size()));
        if (lf != nullptr) return {from + static_cast<std::uint64_t>(lf - bytes.data()) + 1};
        nearFrom = from;
    }
    if (nearFrom == 0) return {0};
    // Far: the line counts may know where the line starts. A line whose end is not known yet
    // is broken on the grid, so that every row of it is found from near reads alone; the grid
    // point before position lies within what was just read, with no LF between.
    const std::uint64_t grid = position / kGridBytes * kGridBytes;
    const Start cut{grid, true};
    if (!m_document.CountsKnown(position)) return cut;
    bool exact = false;
    const std::uint64_t line = m_document.LineOf(position, &exact);
    if (!exact) return cut;
    const auto start = m_document.LineStart(line);
    if (!start) return cut;
    if (knownLineEnd(line) || *start >= grid) return {*start};
    return cut;
}

RowRule::Row RowRule::rowFrom(std::uint64_t start, bool cut) const {
    Row row = rowFromStart(start);
    row.cut = cut;
    return row;
}

RowRule::Row RowRule::rowFromStart(std::uint64_t start) const {
    const PieceTable& text = m_document.Text();
    const std::uint64_t size = text.Size();
    const auto rowTo = [&](std::uint64_t lf) { return Row{start, lf, lf + 1, false}; };
    // Near: the LF after start.
    std::uint64_t nearTo = start;
    for (const std::uint64_t reach : {kShortBytes, kNearBytes}) {
        const std::uint64_t to = std::min(size, start + reach);
        const std::string bytes = text.Text(nearTo, to);
        const std::size_t lf = bytes.find('\n');
        if (lf != std::string::npos) return rowTo(nearTo + lf);
        // A short read: the text ends where the bytes did, whatever size said before.
        if (bytes.size() < to - nearTo) return lastRow(start, nearTo + bytes.size());
        nearTo = to;
    }
    if (nearTo == size) return lastRow(start, size);
    bool exact = false;
    const std::uint64_t line = m_document.CountsKnown(start) ? m_document.LineOf(start, &exact) : 0;
    if (exact) {
        if (const auto end = knownLineEnd(line)) {
            return *end >= size ? lastRow(start, size) : rowTo(*end);
        }
    }
    // The next grid point lies within what was read, with no LF before it.
    const std::uint64_t provisional = (start / kGridBytes + 1) * kGridBytes;
    if (provisional >= size) return lastRow(start, size);
    return Row{start, provisional, provisional, false, true};
}

RowRule::Row RowRule::RowAt(std::uint64_t position) const {
    const Start start = startAt(std::min(position, m_document.Size()));
    return rowFrom(start.at, start.cut);
}

RowRule::Row RowRule::Previous(const Row& row) const {
    return row.start == 0 ? row : RowAt(row.start - 1);
}

RowRule::Row RowRule::Next(const Row& row) const {
    return row.last ? row : rowFrom(row.next, row.provisional);
}
