#include "platform/text/AddedChunk.h"

#include <algorithm>
#include <cstring>

AddedChunk::AddedChunk(std::size_t capacity)
    : m_data(std::make_unique_for_overwrite<char[]>(capacity)), m_capacity(capacity) {}

std::size_t AddedChunk::ReadAt(std::uint64_t offset, char* out, std::size_t count) const {
    const std::uint64_t used = Size();
    if (offset >= used) return 0;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, used - offset));
    std::memcpy(out, m_data.get() + offset, n);
    return n;
}

std::uint64_t AddedChunk::Append(std::string_view bytes) {
    const std::uint64_t start = Size();
    const std::size_t n = std::min(bytes.size(), Room());
    std::memcpy(m_data.get() + start, bytes.data(), n);
    m_used.store(start + n, std::memory_order_release);
    return start;
}
