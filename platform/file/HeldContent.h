#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/text/Content.h"

// A content held in memory, once, in chunks of a fixed size: no single giant allocation, and no
// copy when it grows. Filled by one thread, then read by any once handed over.
class HeldContent : public Content {
public:
    static constexpr std::size_t kChunkSize = 1 << 20;

    HeldContent() = default;
    explicit HeldContent(std::string_view text) { Append(text.data(), text.size()); }

    void Append(const char* data, std::size_t count);

    std::uint64_t Size() const override { return m_size; }
    std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t count) const override;

private:
    std::vector<std::unique_ptr<char[]>> m_chunks;
    std::uint64_t m_size = 0;
};
