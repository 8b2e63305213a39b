#include "platform/text/LineIndex.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/text/BlockScanner.h"
#include "platform/text/StripeReader.h"

namespace {

constexpr std::uint64_t kNotifyBytes = 64 << 20;

// Where in data the k-th line break (from 0) is, or n if it holds fewer.
std::size_t nthBreak(const char* data, std::size_t n, std::uint64_t k) {
    const char* p = data;
    const char* end = data + n;
    while (p < end) {
        const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        if (lf == nullptr) break;
        if (k-- == 0) return static_cast<std::size_t>(static_cast<const char*>(lf) - data);
        p = static_cast<const char*>(lf) + 1;
    }
    return n;
}

}  // namespace

LineIndex::LineIndex(const Content& content, Notify notify)
    : m_content(content),
      m_notify(std::move(notify)),
      m_end(content.Size()),
      m_target(m_end.load()) {}

LineIndex::~LineIndex() { Stop(); }

void LineIndex::Start() {
    if (m_thread.joinable() || Done()) return;
    m_started = true;
    m_stop = false;
    m_thread = std::thread([this] { run(); });
}

void LineIndex::Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

void LineIndex::Extend() {
    const auto endedEarly = [this] { return Failed() || m_end.load() < m_target; };
    const std::uint64_t size = m_content.Size();
    if (size <= m_target || endedEarly()) return;
    // The pass is stopped at a block's edge, its state kept: it resumes from there.
    Stop();
    if (endedEarly()) return;
    m_target = size;
    m_end = size;
    if (!m_started) return;  // Start will go to the new end
    m_done.store(false, std::memory_order_release);
    m_stop = false;
    m_thread = std::thread([this] { run(); });
}

std::uint64_t LineIndex::End() const {
    return std::min(m_end.load(std::memory_order_acquire), m_content.Size());
}

void LineIndex::run() {
    try {
        scan();
    } catch (...) {
        // A read or an allocation failed: the pass cannot go on, and what it has not reached
        // cannot be read either. End there, and say so.
        const State at = scanned();
        m_end = std::min(m_end.load(), at.pos);
        m_failed.store(true, std::memory_order_release);
        m_done.store(true, std::memory_order_release);
        if (m_notify) m_notify();
    }
}

void LineIndex::scan() {
    State at = scanned();
    std::uint64_t longest = m_longest.load();
    // The first block already tells how long lines are: say so early, then now and then.
    std::uint64_t nextNotify = at.pos + kCheckpointBytes;
    while (!m_stop.load(std::memory_order_relaxed)) {
        const std::uint64_t end = End();
        if (at.pos > end) {
            // The content ended sooner than the bytes already scanned (a file cut short).
            at = rewindTo(end);
            continue;
        }
        if (at.pos == end) break;
        // Stripes read and counted on every core in parts of one checkpoint, joined in order on
        // whichever of the pass's threads finished the stripe.
        StripeReader stripes(m_content, at.pos, end, kCheckpointBytes, m_stop);
        stripes.Run([&](StripeTally&& stripe) {
            if (stripe.failure) std::rethrow_exception(stripe.failure);
            // Read before the content learnt it ends sooner: counted again from the outer loop.
            if (stripe.pos + stripe.size > End()) return false;
            if (stripe.lines > 0) {
                longest = std::max({longest, stripe.longest, stripe.firstBreak - at.lineStart});
                at.lineStart = stripe.lineStart;
                at.rowsBefore += stripe.lines;
            }
            at.pos = stripe.pos + stripe.size;
            m_longest = longest;
            {
                std::lock_guard lock(m_mutex);
                m_scanned = at;
                if (stripe.size == kCheckpointBytes) m_checkpoints.push_back(at);
            }
            using Ending = StripeTally::Ending;
            // A NUL ends what is shown; the content's own stop byte ends the content.
            if (stripe.ending == Ending::StopByte) m_content.StopAt(at.pos);
            // Reading stopped: nothing from here on is shown.
            if (stripe.ending != Ending::Full) m_end = std::min(m_end.load(), at.pos);
            if (at.pos >= nextNotify && m_notify) {
                nextNotify = at.pos + kNotifyBytes;
                m_notify();
            }
            return stripe.ending == Ending::Full;
        });
    }
    if (m_stop.load()) return;
    // The last line, up to the end, is a line too.
    m_longest = std::max(longest, at.pos - at.lineStart);
    m_done.store(true, std::memory_order_release);
    if (m_notify) m_notify();
}

LineIndex::State LineIndex::rewindTo(std::uint64_t end) {
    std::lock_guard lock(m_mutex);
    auto it = std::upper_bound(m_checkpoints.begin(), m_checkpoints.end(), end,
                               [](std::uint64_t p, const State& s) { return p < s.pos; });
    m_checkpoints.erase(it, m_checkpoints.end());
    m_scanned = m_checkpoints.empty() ? State{} : m_checkpoints.back();
    return m_scanned;
}

LineIndex::State LineIndex::scanned() const {
    std::lock_guard lock(m_mutex);
    return m_scanned;
}

LineIndex::State LineIndex::checkpointAtOrBefore(std::uint64_t pos) const {
    std::lock_guard lock(m_mutex);
    auto it = std::upper_bound(m_checkpoints.begin(), m_checkpoints.end(), pos,
                               [](std::uint64_t p, const State& s) { return p < s.pos; });
    return it == m_checkpoints.begin() ? State{} : *std::prev(it);
}

LineIndex::State LineIndex::checkpointForRow(std::uint64_t row) const {
    std::lock_guard lock(m_mutex);
    auto it = std::upper_bound(m_checkpoints.begin(), m_checkpoints.end(), row,
                               [](std::uint64_t r, const State& s) { return r < s.rowsBefore; });
    return it == m_checkpoints.begin() ? State{} : *std::prev(it);
}

std::uint64_t LineIndex::estimateRows(const State& at, std::uint64_t end) const {
    if (end <= at.pos || at.pos == 0) return at.rowsBefore + 1;
    // Until the pass is through, the rest is taken to have the lines per byte seen so far.
    const double perByte = static_cast<double>(at.rowsBefore) / static_cast<double>(at.pos);
    return at.rowsBefore + 1 +
           static_cast<std::uint64_t>(static_cast<double>(end - at.pos) * perByte);
}

std::uint64_t LineIndex::countRowOf(std::uint64_t pos) const {
    BlockScanner scanner('\0', tallyAt(checkpointAtOrBefore(pos)));
    std::vector<char> buffer(static_cast<std::size_t>(kCheckpointBytes));
    while (scanner.Now().pos < pos) {
        const std::uint64_t at = scanner.Now().pos;
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), pos - at));
        const std::size_t n = m_content.ReadAt(at, buffer.data(), want);
        if (n == 0 || scanner.Scan(buffer.data(), n) < n) break;
    }
    return scanner.Now().lines;
}

std::uint64_t LineIndex::Rows() const {
    // Done first: once it is set, the state read after it is the pass's last.
    const bool done = Done();
    const State at = scanned();
    const std::uint64_t end = End();
    if (!done) return estimateRows(at, end);
    // The content may have learnt since that it ends sooner than the pass went.
    if (end < at.pos) return countRowOf(end) + 1;
    return at.rowsBefore + 1;
}

std::uint64_t LineIndex::RowOf(std::uint64_t pos) const {
    const bool done = Done();
    const State last = scanned();
    pos = std::min(pos, End());
    if (pos > last.pos && !done) return estimateRows(last, pos) - 1;
    return countRowOf(pos);
}

std::uint64_t LineIndex::RowStart(std::uint64_t row) const {
    const bool done = Done();
    const State last = scanned();
    const std::uint64_t end = End();
    if (!done && row > last.rowsBefore) {
        const double perRow = last.rowsBefore > 0 ? static_cast<double>(last.pos) /
                                                        static_cast<double>(last.rowsBefore)
                                                  : static_cast<double>(last.pos);
        const auto guess = last.pos + static_cast<std::uint64_t>(
                                          static_cast<double>(row - last.rowsBefore) * perRow);
        return std::min(guess, end);
    }
    State from = checkpointForRow(row);
    // The content may have learnt since that it ends before that checkpoint.
    if (from.pos > end) from = checkpointAtOrBefore(end);
    if (from.rowsBefore == row) return from.lineStart;
    // Reads on to the line break that ends the line before row.
    std::uint64_t breaks = row - from.rowsBefore - 1;
    std::uint64_t at = from.pos;
    std::vector<char> buffer(static_cast<std::size_t>(kCheckpointBytes));
    while (at < end) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - at));
        const std::size_t n = m_content.ReadAt(at, buffer.data(), want);
        if (n == 0) break;
        BlockScanner block('\0', {at, from.lineStart, 0, 0});
        const std::size_t stop = block.Scan(buffer.data(), n);
        if (block.Now().lines > breaks) return at + nthBreak(buffer.data(), stop, breaks) + 1;
        breaks -= block.Now().lines;
        from.lineStart = block.Now().lineStart;
        at += n;
        if (stop < n) break;
    }
    return std::min(from.lineStart, end);
}
