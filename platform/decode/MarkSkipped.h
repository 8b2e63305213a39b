#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/text/Content.h"

// A decoded text without the UTF-8 byte-order mark it may start with, which is no text: a
// packed file keeps the mark its text had. Until the text holds three bytes, or is whole, it is
// not known whether it starts with a mark, and the text shows as empty.
class MarkSkipped : public Content {
public:
    explicit MarkSkipped(std::unique_ptr<Content> text) : m_text(std::move(text)) {}

    std::uint64_t Size() const override;
    std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t count) const override;
    char StopByte() const override { return m_text->StopByte(); }
    std::size_t ReadUncheckedAt(std::uint64_t offset, char* out, std::size_t count) const override;
    void StopAt(std::uint64_t offset) const override;
    bool MayGrow() const override { return m_text->MayGrow(); }

private:
    static constexpr int kUnknown = -1;
    // The mark's length, 0 or 3, or kUnknown while the text is too short to tell.
    int markBytes() const;

    std::unique_ptr<Content> m_text;
    mutable std::atomic<int> m_mark{kUnknown};
};
