/*
 * Takes a stream piece by piece on the writer's side while readers copy out what is already
 * published. Append applies the limit and the NUL rule, then keep copies the surviving bytes into
 * chunks and raises m_size after each copy. ReadAt loads that size first, so the chunks it then
 * asks for are filled up to there.
 */
#include "platform/file/GrowingHeldContent.h"

#include <algorithm>
#include <cstring>

bool GrowingHeldContent::Append(const char* data, std::size_t count) {
    if (m_stop != Stop::none) return false;
    // m_taken never passes m_limit, so this can't wrap. With limit 10, 8 taken and 5 offered, room
    // is 2: two bytes are counted and the call returns false.
    const std::uint64_t room = m_limit - m_taken;
    const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(count, room));
    if (!m_sawNul) {
        const void* nul = m_keepPastNul ? nullptr : std::memchr(data, '\0', taken);
        const std::size_t shown =
            nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - data) : taken;
        keep(data, shown);
        m_sawNul = nul != nullptr;
    }
    m_taken += taken;
    if (taken == count) return true;
    // Too big only when something is cut: a stream that ends right at the bound is whole.
    m_stop = Stop::tooBig;
    Finish();
    return false;
}

void GrowingHeldContent::keep(const char* data, std::size_t count) {
    std::uint64_t size = Size();
    while (count > 0) {
        const auto used = static_cast<std::size_t>(size % kChunkSize);
        if (used == 0 && size / kChunkSize == m_chunks.size()) {
            auto fresh = std::make_unique<char[]>(kChunkSize);
            // Only the writer changes the list, so it needs the lock just here, not to read it;
            // allocating beforehand keeps readers from waiting.
            const std::lock_guard lock(m_mutex);
            m_chunks.push_back(std::move(fresh));
        }
        const std::size_t n = std::min(count, kChunkSize - used);
        std::memcpy(m_chunks.back().get() + used, data, n);
        size += n;
        data += n;
        count -= n;
        // Published once copied: a reader never sees a byte before it is there.
        m_size.store(size, std::memory_order_release);
    }
}

const char* GrowingHeldContent::chunk(std::size_t index) const {
    const std::lock_guard lock(m_mutex);
    return m_chunks[index].get();
}

std::size_t GrowingHeldContent::ReadAt(std::uint64_t offset, char* out, std::size_t count) const {
    const std::uint64_t end = Size();
    std::size_t done = 0;
    while (done < count && offset < end) {
        const auto index = static_cast<std::size_t>(offset / kChunkSize);
        const auto at = static_cast<std::size_t>(offset % kChunkSize);
        // At offset 1048570, 10 bytes come as 6 from chunk 0 and 4 from chunk 1.
        const auto n = static_cast<std::size_t>(
            std::min<std::uint64_t>({count - done, kChunkSize - at, end - offset}));
        std::memcpy(out + done, chunk(index) + at, n);
        done += n;
        offset += n;
    }
    return done;
}
