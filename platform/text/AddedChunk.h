#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/text/Content.h"

// Bytes typed or pasted into a text, in a block of a fixed capacity that never moves: pieces
// and snapshots on other threads read what was written while the editing thread appends after
// it. Only the thread that edits appends.
class AddedChunk : public Content {
public:
    explicit AddedChunk(std::size_t capacity);

    std::uint64_t Size() const override { return m_used.load(std::memory_order_acquire); }
    std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t count) const override;

    std::size_t Room() const { return m_capacity - static_cast<std::size_t>(Size()); }
    // Appends bytes (at most Room()) and returns where they start.
    std::uint64_t Append(std::string_view bytes);
    const char* Data() const { return m_data.get(); }

private:
    std::unique_ptr<char[]> m_data;
    std::size_t m_capacity;
    std::atomic<std::uint64_t> m_used{0};
};
