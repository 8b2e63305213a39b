#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

// The ranges a find has the box paint in a highlight colour, under the selection: byte ranges
// [first, second), kept in order.
class Highlights {
public:
    using Range = std::pair<std::uint64_t, std::uint64_t>;

    void set(std::vector<Range> ranges) {
        std::sort(ranges.begin(), ranges.end());
        m_ranges = std::move(ranges);
    }
    void clear() { m_ranges.clear(); }

    // The ranges that reach into [from, through), in order.
    std::span<const Range> within(std::uint64_t from, std::uint64_t through) const {
        const auto first = std::lower_bound(
            m_ranges.begin(), m_ranges.end(), from,
            [](const Range& range, std::uint64_t at) { return range.second <= at; });
        auto last = first;
        while (last != m_ranges.end() && last->first < through) ++last;
        return {first, last};
    }

private:
    std::vector<Range> m_ranges;
};
