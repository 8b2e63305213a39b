#include "platform/view/ShownOffsets.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/text/PlainText.h"

namespace {

// Within a line, offsets are counted from its start up to this far in; past it, a byte counts
// as one (a count further in would read the whole of a very long line).
constexpr std::uint64_t kExactInLineBytes = 1 << 20;
// What a count reads at a time; a mark is left after the last line break of each read.
constexpr std::size_t kStepBytes = 1 << 20;

// UTF-16 units of UTF-8 text: one for each character, two for one beyond the first plane.
std::uint64_t utf16Units(std::string_view utf8) {
    std::uint64_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        units += static_cast<std::uint64_t>((byte & 0xC0) != 0x80) + (byte >= 0xF0);
    }
    return units;
}

}  // namespace

std::uint64_t ShownOffsets::unitsBefore(const ShownText& view, std::uint64_t position) {
    sync(view);
    position = std::min(position, view.size());
    const std::optional<std::uint64_t> start = view.lineStart(view.lineOfPosition(position));
    if (!start || *start > position) return countTo(view, position, false);
    const std::uint64_t units = countTo(view, *start, true);
    if (position - *start <= kExactInLineBytes) {
        return units + static_cast<std::uint64_t>(view.textOf(*start, position).size());
    }
    return units +
           static_cast<std::uint64_t>(view.textOf(*start, *start + kExactInLineBytes).size()) +
           (position - *start - kExactInLineBytes);
}

// A character is one to four bytes and one or two units, a line break one or two bytes and one
// unit: the position lies between units and four times that.
std::uint64_t ShownOffsets::positionOf(const ShownText& view, std::uint64_t units) {
    std::uint64_t low = std::min(units, view.size());
    std::uint64_t high = std::min(view.size(), 4 * units + 4);
    while (low < high) {
        const std::uint64_t mid = low + (high - low) / 2;
        if (unitsBefore(view, mid) < units) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

void ShownOffsets::edited(const ShownText& view, std::uint64_t from) {
    if (!m_revision || *m_revision + 1 != view.revision()) {
        m_marks = {{0, 0}};
    } else {
        m_marks.erase(m_marks.upper_bound(from), m_marks.end());
    }
    m_revision = view.revision();
}

void ShownOffsets::sync(const ShownText& view) {
    if (m_revision != view.revision()) m_marks = {{0, 0}};
    m_revision = view.revision();
}

std::uint64_t ShownOffsets::countTo(const ShownText& view, std::uint64_t target, bool lineStart) {
    auto mark = std::prev(m_marks.upper_bound(target));
    if (mark->first == target) return mark->second;
    std::uint64_t units = mark->second;
    PlainText plain([&units](std::string_view utf8) { units += utf16Units(utf8); });
    const std::shared_ptr<const Content> text = view.snapshot();
    std::string buffer(kStepBytes, '\0');
    std::uint64_t at = mark->first;
    while (at < target) {
        const std::size_t n = text->ReadAt(
            at, buffer.data(),
            static_cast<std::size_t>(std::min<std::uint64_t>(kStepBytes, target - at)));
        if (n == 0) break;
        std::string_view bytes(buffer.data(), n);
        const std::size_t lf = bytes.rfind('\n');
        if (at + n < target && lf != std::string_view::npos) bytes = bytes.substr(0, lf + 1);
        plain.Feed(bytes);
        at += bytes.size();
        // After a line break nothing waits in the reading: a place to start again from.
        if (bytes.back() == '\n') m_marks.emplace(at, units);
    }
    if (!lineStart) plain.Finish();
    return units;
}
