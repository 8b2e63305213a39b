#include "platform/text/StripeReader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/text/BlockScanner.h"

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
      m_buffer(std::make_unique_for_overwrite<char[]>(
          static_cast<std::size_t>(partBytes * kPartsPerStripe))),
      m_ring(kAhead * kPartsPerStripe),
      m_ready(kAhead * kPartsPerStripe, false) {
    // The caller's thread reads a stripe only when it would otherwise wait for it: a stripe it
    // read ahead would hold back the parts before it, should its read take long.
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
    const auto helpers =
        m_stripes > 1 ? static_cast<unsigned>(std::min<std::uint64_t>(cores, m_stripes)) : 0;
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

void StripeReader::take(std::unique_lock<std::mutex>& lock, char* buffer) {
    const std::uint64_t k = m_next++;
    std::array<StripeTally, kPartsPerStripe> parts;
    lock.unlock();
    count(m_from + k * m_partBytes * kPartsPerStripe, buffer, parts.data());
    lock.lock();
    const std::size_t first = static_cast<std::size_t>(k * kPartsPerStripe % m_ring.size());
    for (std::size_t i = 0; i < kPartsPerStripe; ++i) {
        m_ring[first + i] = std::move(parts[i]);
        m_ready[first + i] = true;
    }
    if (m_waiting > 0 && k == m_handed / kPartsPerStripe) m_changed.notify_all();
}

std::optional<StripeTally> StripeReader::Next() {
    std::unique_lock lock(m_mutex);
    while (m_handed < m_parts && !m_stop.load(std::memory_order_relaxed)) {
        const std::size_t slot = m_handed % m_ring.size();
        if (m_ready[slot]) {
            m_ready[slot] = false;
            ++m_handed;
            // A helper may be waiting for room ahead.
            if (m_waiting > 0 && m_handed % kPartsPerStripe == 0) m_changed.notify_all();
            return std::move(m_ring[slot]);
        }
        if (canTake() && m_next == m_handed / kPartsPerStripe) {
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
        auto buffer = std::make_unique_for_overwrite<char[]>(
            static_cast<std::size_t>(m_partBytes * kPartsPerStripe));
        std::unique_lock lock(m_mutex);
        while (true) {
            while (!m_quit && !canTake()) {
                if (m_next >= m_stripes || m_stop.load(std::memory_order_relaxed)) return;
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
