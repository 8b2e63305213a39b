#include "platform/text/AddedChunk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/text/BlockScanner.h"
#include "platform/text/HugePages.h"

void AddedChunk::Free::operator()(char* data) const { std::free(data); }

AddedChunk::AddedChunk(std::size_t capacity) : m_capacity(capacity) {
    // Plain malloc, not an aligned block of its own: the allocator hands the memory of a chunk
    // let go (an undone paste) to the next one, already faulted in.
    m_data.reset(static_cast<char*>(std::malloc(std::max<std::size_t>(capacity, 1))));
    if (!m_data) throw std::bad_alloc();
    // Where it does come fresh, huge pages make writing it few faults.
    if (capacity >= 2 * kHugePageBytes) AdviseHugePages(m_data.get(), capacity);
}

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
    Commit(n);
    return start;
}

void AddedChunk::Commit(std::size_t count) {
    auto at = static_cast<std::size_t>(Size());
    const std::size_t end = at + std::min(count, Room());
    while (at < end) {
        const std::size_t blockEnd = std::min(end, (at / kBlockBytes + 1) * kBlockBytes);
        m_breaks += BlockScanner::CountLineBreaks(m_data.get() + at, blockEnd - at);
        at = blockEnd;
        if (at % kBlockBytes == 0) m_blockBreaks.push_back(m_breaks);
    }
    m_used.store(end, std::memory_order_release);
}

std::uint64_t AddedChunk::LineBreaksBefore(std::uint64_t offset) const {
    offset = std::min(offset, Size());
    const auto block = static_cast<std::size_t>(offset / kBlockBytes);
    const char* from = m_data.get() + block * kBlockBytes;
    return m_blockBreaks[block] +
           BlockScanner::CountLineBreaks(from, static_cast<std::size_t>(Data() + offset - from));
}

std::optional<std::uint64_t> AddedChunk::FindLineBreak(std::uint64_t from, std::uint64_t to,
                                                       std::uint64_t k) const {
    to = std::min(to, Size());
    const std::uint64_t target = LineBreaksBefore(from) + k;
    // The block the break lies in: the last whose count before it is at most the target.
    const auto it = std::upper_bound(m_blockBreaks.begin(), m_blockBreaks.end(), target);
    const auto block = static_cast<std::uint64_t>(it - m_blockBreaks.begin() - 1);
    std::uint64_t at = std::max(from, block * kBlockBytes);
    std::uint64_t seen = LineBreaksBefore(at);
    while (at < to) {
        const void* lf = std::memchr(m_data.get() + at, '\n', static_cast<std::size_t>(to - at));
        if (lf == nullptr) break;
        at = static_cast<std::uint64_t>(static_cast<const char*>(lf) - m_data.get());
        if (seen++ == target) return at;
        ++at;
    }
    return std::nullopt;
}
