#include "platform/text/TextSearch.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/text/BlockScanner.h"
#include "platform/text/Cores.h"

namespace {

// Each thread takes this many bytes of match starts at a time.
constexpr std::uint64_t kBlockBytes = 256 * 1024;
// A block is read with this much around it, to reach the lines its edges cut. A line longer
// than that is searched in pieces, so a match must end within this of its piece's edge.
constexpr std::uint64_t kMarginBytes = 4096;

struct Range {
    std::uint64_t from;  // match starts in [from, to)
    std::uint64_t to;
};

struct Match {
    std::uint64_t start;
    std::uint64_t end;
};

// One range searched by several threads in the order of the search: forward from its start,
// or backward from its end. The first block in that order that holds a match gives the match;
// no thread takes a block past it.
class RangeSearch {
public:
    RangeSearch(const Content& text, const SearchPattern& pattern, Range range, bool backward,
                SearchControl& control)
        : m_text(text),
          m_pattern(pattern),
          m_margin(kMarginBytes + pattern.QueryBytes()),
          m_range(range),
          m_backward(backward),
          m_control(control),
          m_blocks((range.to - range.from + kBlockBytes - 1) / kBlockBytes) {}

    // The match, if any, and where the text was found to end (a NUL, or the stop byte).
    std::optional<Match> Run(std::uint64_t& textEnd) {
        const unsigned threads = UsableCores();
        std::vector<std::thread> helpers;
        for (unsigned i = 1; i < threads && i < m_blocks; ++i) {
            helpers.emplace_back([this] { work(); });
        }
        work();
        for (std::thread& helper : helpers) helper.join();
        if (m_failure) std::rethrow_exception(m_failure);
        textEnd = m_textEnd;
        return m_found;
    }

private:
    void work() {
        try {
            std::vector<char> window;
            while (!m_control.cancel.load(std::memory_order_relaxed)) {
                const std::uint64_t k = m_next.fetch_add(1);
                if (k >= m_blocks || k > m_bestBlock.load()) break;
                search(k, window);
            }
        } catch (...) {
            std::lock_guard lock(m_mutex);
            if (!m_failure) m_failure = std::current_exception();
            m_control.cancel = true;
        }
    }

    void search(std::uint64_t k, std::vector<char>& window) {
        const std::uint64_t span = m_range.to - m_range.from;
        const std::uint64_t offset = std::min(span, k * kBlockBytes);
        const std::uint64_t length = std::min(span - offset, kBlockBytes);
        const std::uint64_t s = m_backward ? m_range.to - offset - length : m_range.from + offset;
        const std::uint64_t e = s + length;
        // The lines the block's edges cut, as far as the margin reaches.
        const std::uint64_t ws = s > m_margin ? s - m_margin : 0;
        window.resize(static_cast<std::size_t>(e + m_margin - ws));
        std::size_t n = m_text.ReadUncheckedAt(ws, window.data(), window.size());
        const BlockScanner::Survey survey = BlockScanner::Look(window.data(), n, m_text.StopByte());
        if (survey.stop < n) {
            if (window[survey.stop] != '\0') m_text.StopAt(ws + survey.stop);
            noteTextEnd(ws + survey.stop);
            n = survey.stop;
        }
        const auto head = static_cast<std::size_t>(s - ws);
        if (n <= head) {
            m_control.searched += length;  // the text ends before this block
            return;
        }
        // Whole lines: from the line the block's start is in to the end of the line its end is
        // in, or as far as the margin reaches.
        const void* before = ::memrchr(window.data(), '\n', head);
        const std::size_t first =
            before ? static_cast<std::size_t>(static_cast<const char*>(before) - window.data()) + 1
                   : 0;
        const std::size_t tail = std::min(n, static_cast<std::size_t>(e - ws));
        const void* after = std::memchr(window.data() + tail, '\n', n - tail);
        const std::size_t last =
            after ? static_cast<std::size_t>(static_cast<const char*>(after) - window.data()) : n;
        const auto found = m_pattern.Find(window.data() + first, last - first, head - first,
                                          tail - first, m_backward, m_control.cancel,
                                          {survey.carriageReturns, survey.highBytes});
        m_control.searched += length;
        if (found) keep(k, {ws + first + found->start, ws + first + found->end});
    }

    void keep(std::uint64_t k, Match found) {
        std::lock_guard lock(m_mutex);
        if (k >= m_bestBlock.load()) return;
        m_bestBlock = k;
        m_found = found;
    }

    void noteTextEnd(std::uint64_t end) {
        std::lock_guard lock(m_mutex);
        m_textEnd = std::min(m_textEnd, end);
    }

    const Content& m_text;
    const SearchPattern& m_pattern;
    const std::uint64_t m_margin;
    const Range m_range;
    const bool m_backward;
    SearchControl& m_control;
    const std::uint64_t m_blocks;
    std::atomic<std::uint64_t> m_next{0};
    std::atomic<std::uint64_t> m_bestBlock{UINT64_MAX};

    std::mutex m_mutex;  // guards what follows
    std::optional<Match> m_found;
    std::uint64_t m_textEnd = UINT64_MAX;
    std::exception_ptr m_failure;
};

// Searches one range; a match past the end of the text (a NUL found on the way) is none, and
// going backward the range is searched again short of that end.
std::optional<Match> searchRange(const Content& text, const SearchPattern& pattern, Range range,
                                 bool backward, SearchControl& control, std::uint64_t& textEnd) {
    while (range.from < range.to) {
        std::uint64_t end = UINT64_MAX;
        auto found = RangeSearch(text, pattern, range, backward, control).Run(end);
        textEnd = std::min(textEnd, end);
        if (!found || found->start < textEnd) return found;
        if (!backward) return std::nullopt;
        range.to = std::min(range.to, textEnd);
    }
    return std::nullopt;
}

// Where the text ends between from and to: at the first NUL or stop byte, else at to. A
// backward search reads blocks from the end, so it looks for the end first where it has not
// been: from the position on, as it goes round.
std::uint64_t textEndFrom(const Content& text, std::uint64_t from, std::uint64_t to,
                          const SearchControl& control) {
    std::vector<char> block(static_cast<std::size_t>(kBlockBytes));
    while (from < to && !control.cancel.load(std::memory_order_relaxed)) {
        const std::size_t n = text.ReadUncheckedAt(
            from, block.data(), static_cast<std::size_t>(std::min(kBlockBytes, to - from)));
        if (n == 0) return from;
        const std::size_t stop = BlockScanner::Look(block.data(), n, text.StopByte()).stop;
        if (stop < n) {
            if (block[stop] != '\0') text.StopAt(from + stop);
            return from + stop;
        }
        from += n;
    }
    return to;
}

}  // namespace

SearchResult FindInText(const Content& text, const SearchPattern& pattern, std::uint64_t from,
                        bool backward, SearchControl& control) {
    SearchResult result;
    std::uint64_t textEnd = text.Size();
    from = std::min(from, textEnd);
    control.searched = 0;
    control.total = textEnd;
    if (!pattern.Ok()) return result;
    // Forward: from the position to the end, then round from the start. Backward: the reverse.
    const Range first = backward ? Range{0, from} : Range{from, textEnd};
    auto found = searchRange(text, pattern, first, backward, control, textEnd);
    if (!found && !control.cancel.load()) {
        if (backward) textEnd = textEndFrom(text, from, std::min(text.Size(), textEnd), control);
        const Range second = backward ? Range{from, textEnd} : Range{0, std::min(from, textEnd)};
        found = searchRange(text, pattern, second, backward, control, textEnd);
        result.wrapped = true;
    }
    if (control.cancel.load()) {
        result.outcome = SearchResult::Outcome::Cancelled;
        return result;
    }
    if (!found) {
        result.wrapped = false;
        return result;
    }
    result.outcome = SearchResult::Outcome::Found;
    result.start = found->start;
    result.end = found->end;
    return result;
}
