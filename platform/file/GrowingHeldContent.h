#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/text/GrowingContent.h"

// A stream's bytes held in memory as they come, in chunks that never move, for when no disk
// can take them: read by any thread while one thread appends. It takes at most limit bytes,
// those past the first NUL (counted, never kept) included, and is too big only when more came.
// keepPastNul keeps every byte instead, NULs and all, for a caller that wants the raw stream.
class GrowingHeldContent : public GrowingContent {
public:
    static constexpr std::size_t kChunkSize = 1 << 20;

    explicit GrowingHeldContent(std::uint64_t limit, bool keepPastNul = false)
        : m_limit(limit), m_keepPastNul(keepPastNul) {}

    // Throws std::bad_alloc when memory runs out; what was held stays.
    bool Append(const char* data, std::size_t count) override;
    void Finish() override { m_finished.store(true, std::memory_order_release); }
    Stop StopReason() const override { return m_stop; }
    std::uint64_t Taken() const override { return m_taken; }

    std::uint64_t Size() const override { return m_size.load(std::memory_order_acquire); }
    std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t count) const override;
    bool MayGrow() const override { return !m_finished.load(std::memory_order_acquire); }

private:
    void keep(const char* data, std::size_t count);
    const char* chunk(std::size_t index) const;

    const std::uint64_t m_limit;
    const bool m_keepPastNul;
    // The writer's own.
    std::uint64_t m_taken = 0;
    bool m_sawNul = false;
    Stop m_stop = Stop::none;
    // The list of chunks moves as it grows: readers take a chunk's address under the lock.
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<char[]>> m_chunks;
    std::atomic<std::uint64_t> m_size{0};
    std::atomic<bool> m_finished{false};
};
