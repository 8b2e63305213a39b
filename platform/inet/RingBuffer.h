#pragma once

#include <cstddef>
#include <vector>

// Bytes received and not yet read, first in, first out. Its storage is made at the first push
// and grows only when a pushed chunk does not fit in what is free.
class RingBuffer {
public:
    explicit RingBuffer(std::size_t capacity) : m_initialCapacity(capacity) {}

    std::size_t Size() const { return m_size; }
    bool Empty() const { return m_size == 0; }
    std::size_t Capacity() const { return m_storage.size(); }

    // Takes the whole chunk.
    void Push(const char* data, std::size_t count);

    // Moves up to count of the oldest bytes to out; returns how many.
    std::size_t Pop(char* out, std::size_t count);

private:
    void grow(std::size_t needed);

    std::size_t m_initialCapacity;
    std::vector<char> m_storage;
    std::size_t m_head = 0;  // index of the oldest byte
    std::size_t m_size = 0;
};
