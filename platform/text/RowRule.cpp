#include "platform/text/RowRule.h"

#include <algorithm>
#include <string>

namespace {

// Most lines are short: a small read first, then a larger one.
constexpr std::uint64_t kShortBytes = 4096;

}  // namespace

std::uint64_t RowRule::startAt(std::uint64_t position) const {
    const PieceTable& text = m_document.Text();
    // Near: the LF before position, within a read of kNearBytes.
    std::uint64_t nearFrom = position;
    std::string bytes;
    std::size_t lf = std::string::npos;
    for (const std::uint64_t reach : {kShortBytes, kNearBytes}) {
        const std::uint64_t from = position > reach ? position - reach : 0;
        bytes = text.Text(from, nearFrom);
        lf = bytes.rfind('\n');
        if (lf != std::string::npos) return from + lf + 1;
        nearFrom = from;
    }
    if (nearFrom == 0) return 0;
    // Far: the line counts know where the line starts.
    bool exact = false;
    const std::uint64_t line = m_document.LineOf(position, &exact);
    if (exact) {
        if (const auto start = m_document.LineStart(line)) return *start;
    }
    const std::uint64_t farFrom = position > kFarBytes ? position - kFarBytes : 0;
    bytes = text.Text(farFrom, nearFrom);
    lf = bytes.rfind('\n');
    if (lf != std::string::npos) return farFrom + lf + 1;
    if (farFrom == 0) return 0;
    return position / kFarBytes * kFarBytes;  // provisional, until the pass gets here
}

RowRule::Row RowRule::rowFrom(std::uint64_t start) const {
    const PieceTable& text = m_document.Text();
    const std::uint64_t size = text.Size();
    const auto rowTo = [&](std::uint64_t lf) { return Row{start, lf, lf + 1, false}; };
    // Near: the LF after start.
    std::uint64_t nearTo = start;
    std::string bytes;
    std::size_t lf = std::string::npos;
    for (const std::uint64_t reach : {kShortBytes, kNearBytes}) {
        const std::uint64_t to = std::min(size, start + reach);
        bytes = text.Text(nearTo, to);
        lf = bytes.find('\n');
        if (lf != std::string::npos) return rowTo(nearTo + lf);
        nearTo = to;
    }
    if (nearTo == size) return Row{start, size, size, true};
    bool exact = false;
    const std::uint64_t line = m_document.LineOf(start, &exact);
    if (exact) {
        if (const auto next = m_document.LineStart(line + 1)) return rowTo(*next - 1);
        if (m_document.LineCount() == line + 1) return Row{start, size, size, true};
    }
    const std::uint64_t provisional = (start / kFarBytes + 1) * kFarBytes;
    const std::uint64_t farTo = std::min(size, provisional);
    bytes = text.Text(nearTo, farTo);
    lf = bytes.find('\n');
    if (lf != std::string::npos) return rowTo(nearTo + lf);
    if (farTo == size) return Row{start, size, size, true};
    return Row{start, provisional, provisional, false};
}

RowRule::Row RowRule::RowAt(std::uint64_t position) const {
    return rowFrom(startAt(std::min(position, m_document.Size())));
}

RowRule::Row RowRule::Previous(const Row& row) const {
    return row.start == 0 ? row : RowAt(row.start - 1);
}

RowRule::Row RowRule::Next(const Row& row) const { return row.last ? row : rowFrom(row.next); }
