/*
 * Packs bytes into equal chunks and copies them out by offset. Each chunk is filled before the
 * next is added, so dividing an offset by kChunkSize gives the chunk and the remainder the place
 * in it. m_size has no lock, so appending must be over before other threads read.
 */
#include "platform/file/HeldContent.h"

#include <algorithm>
#include <cstring>

void HeldContent::Append(const char* data, std::size_t count) {
    while (count > 0) {
        const std::size_t used = static_cast<std::size_t>(m_size % kChunkSize);
        if (used == 0 && m_size / kChunkSize == m_chunks.size()) {
            m_chunks.push_back(std::make_unique<char[]>(kChunkSize));
        }
        const std::size_t n = std::min(count, kChunkSize - used);
        std::memcpy(m_chunks.back().get() + used, data, n);
        m_size += n;
        data += n;
        count -= n;
    }
}

std::size_t HeldContent::ReadAt(std::uint64_t offset, char* out, std::size_t count) const {
    std::size_t done = 0;
    // An offset at or past the end copies nothing and gives 0.
    while (done < count && offset < m_size) {
        const std::size_t chunk = static_cast<std::size_t>(offset / kChunkSize);
        const std::size_t at = static_cast<std::size_t>(offset % kChunkSize);
        const std::size_t n = static_cast<std::size_t>(
            std::min<std::uint64_t>({count - done, kChunkSize - at, m_size - offset}));
        std::memcpy(out + done, m_chunks[chunk].get() + at, n);
        done += n;
        offset += n;
    }
    return done;
}
