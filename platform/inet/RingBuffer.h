#pragma once

#include <cstddef>
#include <vector>

#include "platform/inet/InternetLimits.h"

// Bytes received and not yet read, first in, first out, never more than a fixed cap. Its
// storage is made at the first push and doubles (up to the cap) when a pushed chunk does not
// fit in what is free, so that pushing N bytes costs O(N) whatever the chunks.
class RingBuffer {
public:
    // initialCapacity: the storage the first push makes (at least); cap: the most it holds.
    explicit RingBuffer(std::size_t initialCapacity, std::size_t cap = inet_limits::kBufferCap);

    std::size_t Size() const { return m_size; }
    bool Empty() const { return m_size == 0; }
    std::size_t Capacity() const { return m_storage.size(); }
    std::size_t Cap() const { return m_cap; }

    // Takes as much of the chunk as the cap lets in, oldest bytes first; returns how many (all
    // of count unless the cap was reached). Throws std::bad_alloc when storage cannot be made.
    std::size_t Push(const char* data, std::size_t count);

    // Moves up to count of the oldest bytes to out; returns how many.
    std::size_t Pop(char* out, std::size_t count);

private:
    void grow(std::size_t needed);

    std::size_t m_initialCapacity;
    std::size_t m_cap;
    std::vector<char> m_storage;
    std::size_t m_head = 0;  // index of the oldest byte
    std::size_t m_size = 0;
};
