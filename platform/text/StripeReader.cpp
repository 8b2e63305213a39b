#include "platform/text/StripeReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/text/BlockScanner.h"
#include "platform/text/Cores.h"

namespace {

// How many stripes may be read ahead of the part handed over: enough that no thread waits on
// another's stripe for long, few enough that the tallies stay small.
constexpr std::uint64_t kAhead = 16;
// More threads than this only share the memory's bandwidth.
constexpr unsigned kMostThreads = 4;

// Counts one part where it stands; n bytes of it were read, of bytes.
StripeTally countPart(std::uint64_t pos, const char* data, std::size_t n, std::size_t bytes,
                      char stopByte) {
    StripeTally tally;
    tally.pos = pos;
    BlockScanner scanner(stopByte, {pos, pos, 0, 0});
    const std::size_t stop = scanner.Scan(data, n);
    const BlockScanner::Tally& now = scanner.Now();
    tally.size = stop;
    tally.lines = now.lines;
    tally.lineStart = now.lineStart;
    tally.longest = now.longest;
    if (now.lines > 0) {
        const auto* lf = static_cast<const char*>(std::memchr(data, '\n', stop));
        tally.firstBreak = pos + static_cast<std::uint64_t>(lf - data);
    }
    if (stop < n) {
        tally.ending =
            data[stop] == '\0' ? StripeTally::Ending::Nul : StripeTally::Ending::StopByte;
    } else if (n < bytes) {
        tally.ending = StripeTally::Ending::ReadStopped;
    }
    return tally;
}

}  // namespace

StripeReader::StripeReader(const Content& content, std::uint64_t from, std::uint64_t to,
                           std::uint64_t partBytes, const std::atomic<bool>& stop)
    : m_content(content),
      m_from(from),
      m_to(std::max(from, to)),
      m_partBytes(partBytes),
      m_stripes((m_to - from + partBytes * kPartsPerStripe - 1) / (partBytes * kPartsPerStripe)),
      m_parts((m_to - from + partBytes - 1) / partBytes),
      m_stop(stop),
      m_ring(kAhead * kPartsPerStripe),
      m_ready(kAhead * kPartsPerStripe, false) {}

void StripeReader::Run(const Join& join) {
    m_join = &join;
    // The caller's thread is one of the readers: one that only waited for the others would be
    // woken for every stripe, and on two cores would take turns with them.
    const unsigned cores = std::clamp(UsableCores(), 1u, kMostThreads);
    const auto helpers =
        m_stripes > 1 ? static_cast<unsigned>(std::min<std::uint64_t>(cores, m_stripes)) - 1 : 0;
    std::vector<std::thread> threads;
    try {
        for (unsigned i = 0; i < helpers; ++i) threads.emplace_back([this] { help(); });
    } catch (...) {
        // A thread that cannot be had leaves its stripes to the others.
    }
    std::exception_ptr failure;
    try {
        const auto buffer = std::make_unique_for_overwrite<char[]>(
            static_cast<std::size_t>(m_partBytes * kPartsPerStripe));
        work(buffer.get());
    } catch (...) {
        // Without a buffer of its own, the caller stops the others too.
        failure = std::current_exception();
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    for (std::thread& thread : threads) thread.join();
    m_join = nullptr;
    if (failure) std::rethrow_exception(failure);
    if (m_joinFailure) std::rethrow_exception(m_joinFailure);
}

void StripeReader::count(std::uint64_t pos, char* buffer, StripeTally* parts) const {
    const auto bytes =
        static_cast<std::size_t>(std::min(m_partBytes * kPartsPerStripe, m_to - pos));
    const auto readFrom = [&](std::size_t n, std::size_t to) {
        while (n < to) {
            const std::size_t got = m_content.ReadUncheckedAt(pos + n, buffer + n, to - n);
            if (got == 0) break;
            n += got;
        }
        return n;
    };
    std::size_t n = 0;
    std::exception_ptr failure;
    try {
        n = readFrom(0, bytes);
    } catch (...) {
        // Read again a part at a time, so that the parts before the failure still count.
        n = 0;
        try {
            while (n < bytes) {
                const std::size_t end = std::min<std::size_t>(bytes, n + m_partBytes);
                const std::size_t got = readFrom(n, end);
                n = got;
                if (got < end) break;
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    std::size_t k = 0;
    for (std::size_t at = 0; at < bytes; at += m_partBytes, ++k) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(m_partBytes, bytes - at));
        if (failure && at + want > n) {
            parts[k] = {};
            parts[k].pos = pos + at;
            parts[k].failure = failure;
            break;
        }
        const std::size_t got = std::min(want, n - std::min(n, at));
        parts[k] = countPart(pos + at, buffer + at, got, want, m_content.StopByte());
        if (parts[k].ending != StripeTally::Ending::Full) break;
    }
    // The parts past one that ended the stripe say the same, with nothing counted.
    for (std::size_t i = k + 1; i < kPartsPerStripe; ++i) {
        parts[i] = {};
        parts[i].pos = parts[k].pos + parts[k].size;
        parts[i].ending = parts[k].ending;
        parts[i].failure = parts[k].failure;
    }
}

bool StripeReader::canTake() const {
    return m_next < m_stripes && m_next < m_handed / kPartsPerStripe + kAhead &&
           !m_stop.load(std::memory_order_relaxed);
}

void StripeReader::work(char* buffer) {
    std::unique_lock lock(m_mutex);
    while (!m_quit && m_next < m_stripes && !m_stop.load(std::memory_order_relaxed)) {
        if (!canTake()) {
            // Far enough ahead: the parts before must be joined first.
            ++m_waiting;
            m_changed.wait(lock);
            --m_waiting;
            continue;
        }
        const std::uint64_t k = m_next++;
        std::array<StripeTally, kPartsPerStripe> parts;
        lock.unlock();
        count(m_from + k * m_partBytes * kPartsPerStripe, buffer, parts.data());
        lock.lock();
        const auto first = static_cast<std::size_t>(k * kPartsPerStripe % m_ring.size());
        for (std::size_t i = 0; i < kPartsPerStripe; ++i) {
            m_ring[first + i] = std::move(parts[i]);
            m_ready[first + i] = true;
        }
        joinReady(lock);
    }
}

void StripeReader::joinReady(std::unique_lock<std::mutex>& lock) {
    if (m_joining) return;  // that thread will find these parts ready too
    m_joining = true;
    while (!m_quit && m_handed < m_parts && m_ready[m_handed % m_ring.size()]) {
        if (m_stop.load(std::memory_order_relaxed)) {
            m_quit = true;
            break;
        }
        const std::size_t slot = m_handed % m_ring.size();
        StripeTally part = std::move(m_ring[slot]);
        m_ready[slot] = false;
        ++m_handed;
        // A thread may be waiting for room ahead.
        if (m_waiting > 0 && m_handed % kPartsPerStripe == 0) m_changed.notify_all();
        lock.unlock();
        bool more = false;
        try {
            more = (*m_join)(std::move(part));
        } catch (...) {
            lock.lock();
            m_joinFailure = std::current_exception();
            m_quit = true;
            break;
        }
        lock.lock();
        if (!more) m_quit = true;
    }
    m_joining = false;
    if (m_quit && m_waiting > 0) m_changed.notify_all();
}

void StripeReader::help() {
    try {
        const auto buffer = std::make_unique_for_overwrite<char[]>(
            static_cast<std::size_t>(m_partBytes * kPartsPerStripe));
        work(buffer.get());
    } catch (...) {
        // Without its buffer, a helper leaves its share to the others; a stripe's own failure
        // travels in its tally.
    }
}
