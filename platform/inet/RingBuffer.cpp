/*
 * Holds unread bytes in one circular block, copied in and out in up to two pieces where they wrap;
 * growing drains the old block through Pop, which lays them out straight from index 0.
 */
#include "platform/inet/RingBuffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

RingBuffer::RingBuffer(std::size_t initialCapacity, std::size_t cap)
    : m_initialCapacity(std::min(initialCapacity, cap)), m_cap(cap) {}

std::size_t RingBuffer::Push(const char* data, std::size_t count) {
    count = std::min(count, m_cap - m_size);
    if (count == 0) return 0;
    if (count > m_storage.size() - m_size) grow(m_size + count);
    // Storage is never empty here, so the modulo is defined. With 8 bytes of storage, head 6 and
    // size 1, a push of 3 puts one byte at 7 and two at 0.
    const std::size_t tail = (m_head + m_size) % m_storage.size();
    const std::size_t first = std::min(count, m_storage.size() - tail);
    std::memcpy(m_storage.data() + tail, data, first);
    std::memcpy(m_storage.data(), data + first, count - first);
    m_size += count;
    return count;
}

std::size_t RingBuffer::Pop(char* out, std::size_t count) {
    const std::size_t n = std::min(count, m_size);
    if (n == 0) return 0;
    const std::size_t first = std::min(n, m_storage.size() - m_head);
    std::memcpy(out, m_storage.data() + m_head, first);
    std::memcpy(out + first, m_storage.data(), n - first);
    m_size -= n;
    // An emptied buffer starts over at 0, so the next chunk goes in without wrapping.
    m_head = m_size == 0 ? 0 : (m_head + n) % m_storage.size();
    return n;
}

void RingBuffer::grow(std::size_t needed) {
    // Doubling keeps the copies of all growths together below twice the bytes held.
    std::size_t capacity = std::max(m_storage.size(), std::max<std::size_t>(m_initialCapacity, 1));
    while (capacity < needed) capacity = capacity > m_cap / 2 ? m_cap : capacity * 2;
    std::vector<char> bigger(std::min(capacity, m_cap));
    // Pop takes the bytes off m_size, so the count is kept here and put back below.
    const std::size_t size = m_size;
    Pop(bigger.data(), size);
    m_storage = std::move(bigger);
    m_head = 0;
    m_size = size;
}
