#include "platform/text/StripeReader.h"

#include <algorithm>
#include <cstring>

#include "platform/text/BlockScanner.h"

namespace {

// How many stripes may be read ahead of the one handed over: enough that no thread waits on
// another's stripe for long, few enough that the tallies stay small.
constexpr std::uint64_t kAhead = 64;
// More threads than this only share the memory's bandwidth.
constexpr unsigned kMostThreads = 4;

}  // namespace

StripeReader::StripeReader(const Content& content, std::uint64_t from, std::uint64_t to,
                           std::uint64_t stripeBytes, const std::atomic<bool>& stop)
    : m_content(content),
      m_from(from),
      m_to(std::max(from, to)),
      m_stripeBytes(stripeBytes),
      m_count((m_to - from + stripeBytes - 1) / stripeBytes),
      m_stop(stop),
      m_buffer(std::make_unique<char[]>(static_cast<std::size_t>(stripeBytes))),
      m_ring(kAhead),
      m_ready(kAhead, false) {
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
    const auto helpers = static_cast<unsigned>(std::min<std::uint64_t>(cores, m_count) - 1);
    try {
        for (unsigned i = 0; i < helpers; ++i) m_helpers.emplace_back([this] { help(); });
    } catch (...) {
        // A thread that cannot be had leaves its stripes to the others.
    }
}

StripeReader::~StripeReader() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    for (std::thread& helper : m_helpers) helper.join();
}

StripeTally StripeReader::Count(const Content& content, std::uint64_t pos, std::size_t bytes,
                                char* buffer) {
    StripeTally tally;
    tally.pos = pos;
    try {
        std::size_t n = 0;
        while (n < bytes) {
            const std::size_t got = content.ReadUncheckedAt(pos + n, buffer + n, bytes - n);
            if (got == 0) break;
            n += got;
        }
        BlockScanner scanner(content.StopByte(), {pos, pos, 0, 0});
        const std::size_t stop = scanner.Scan(buffer, n);
        const BlockScanner::Tally& now = scanner.Now();
        tally.size = stop;
        tally.lines = now.lines;
        tally.lineStart = now.lineStart;
        tally.longest = now.longest;
        if (now.lines > 0) {
            const auto* lf = static_cast<const char*>(std::memchr(buffer, '\n', stop));
            tally.firstBreak = pos + static_cast<std::uint64_t>(lf - buffer);
        }
        if (stop < n) {
            tally.ending =
                buffer[stop] == '\0' ? StripeTally::Ending::Nul : StripeTally::Ending::StopByte;
        } else if (n < bytes) {
            tally.ending = StripeTally::Ending::ReadStopped;
        }
    } catch (...) {
        tally.failure = std::current_exception();
    }
    return tally;
}

bool StripeReader::canTake() const {
    return m_next < m_count && m_next < m_handed + kAhead &&
           !m_stop.load(std::memory_order_relaxed);
}

void StripeReader::take(std::unique_lock<std::mutex>& lock, char* buffer) {
    const std::uint64_t k = m_next++;
    const std::uint64_t pos = m_from + k * m_stripeBytes;
    const auto bytes = static_cast<std::size_t>(std::min(m_stripeBytes, m_to - pos));
    lock.unlock();
    StripeTally tally = Count(m_content, pos, bytes, buffer);
    lock.lock();
    m_ring[k % kAhead] = std::move(tally);
    m_ready[k % kAhead] = true;
    if (m_waiting > 0 && k == m_handed) m_changed.notify_all();
}

std::optional<StripeTally> StripeReader::Next() {
    std::unique_lock lock(m_mutex);
    while (m_handed < m_count && !m_stop.load(std::memory_order_relaxed)) {
        const std::size_t slot = m_handed % kAhead;
        if (m_ready[slot]) {
            m_ready[slot] = false;
            ++m_handed;
            // A helper may be waiting for room ahead.
            if (m_waiting > 0) m_changed.notify_all();
            return std::move(m_ring[slot]);
        }
        if (canTake()) {
            take(lock, m_buffer.get());
            continue;
        }
        // The stripe to hand over is being read by a helper.
        ++m_waiting;
        m_changed.wait(lock);
        --m_waiting;
    }
    return std::nullopt;
}

void StripeReader::help() {
    try {
        auto buffer = std::make_unique<char[]>(static_cast<std::size_t>(m_stripeBytes));
        std::unique_lock lock(m_mutex);
        while (true) {
            while (!m_quit && !canTake()) {
                if (m_next >= m_count || m_stop.load(std::memory_order_relaxed)) return;
                ++m_waiting;
                m_changed.wait(lock);
                --m_waiting;
            }
            if (m_quit) return;
            take(lock, buffer.get());
        }
    } catch (...) {
        // Without its buffer, a helper leaves its share to the others; a stripe's own failure
        // travels in its tally.
    }
}
