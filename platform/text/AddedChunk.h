#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/text/Content.h"

// Bytes typed or pasted into a text, in a block of a fixed capacity that never moves: pieces
// and snapshots read what was written while more is appended after it. Which thread appends
// and which read: docs/threads.md.
class AddedChunk : public Content {
public:
    explicit AddedChunk(std::size_t capacity);

    std::uint64_t Size() const override { return m_used.load(std::memory_order_acquire); }
    std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t count) const override;

    std::size_t Room() const { return m_capacity - static_cast<std::size_t>(Size()); }
    // Appends bytes (at most Room()) and returns where they start.
    std::uint64_t Append(std::string_view bytes);
    // Where the next bytes go (Room() of them), then how many were written there.
    char* End() { return m_data.get() + Size(); }
    void Commit(std::size_t count);
    const char* Data() const { return m_data.get(); }

    // Line breaks before offset, and where the k-th (from 0) in [from, to) is: each reads at
    // most kBlockBytes, from the counts kept for each block as bytes come.
    std::uint64_t LineBreaksBefore(std::uint64_t offset) const;
    std::optional<std::uint64_t> FindLineBreak(std::uint64_t from, std::uint64_t to,
                                               std::uint64_t k) const;

    static constexpr std::size_t kBlockBytes = 64 * 1024;

private:
    struct Free {
        void operator()(char* data) const;
    };
    std::unique_ptr<char[], Free> m_data;
    std::size_t m_capacity;
    std::atomic<std::uint64_t> m_used{0};
    std::vector<std::uint64_t> m_blockBreaks{0};  // line breaks before each block's start
    std::uint64_t m_breaks = 0;                   // line breaks in all the bytes so far
};
