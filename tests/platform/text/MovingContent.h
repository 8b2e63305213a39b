#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "platform/text/Content.h"

// A content in memory whose end moves as a test says: all its bytes are made up front (so that
// readers on other threads never race with a change of the buffer), Size() shows a prefix that
// Grow raises, and Cut makes reads come short of what Size() says, as a file cut under a
// reader does. It counts the bytes read.
class MovingContent : public Content {
public:
    MovingContent(std::string bytes, std::uint64_t shown, bool mayGrow = true)
        : m_bytes(std::move(bytes)),
          m_shown(shown),
          m_readable(m_bytes.size()),
          m_mayGrow(mayGrow) {}

    std::uint64_t Size() const override { return m_shown.load(); }
    std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t count) const override {
        const std::uint64_t end = std::min(m_shown.load(), m_readable.load());
        if (offset >= end) return 0;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, end - offset));
        std::memcpy(out, m_bytes.data() + offset, n);
        m_read += n;
        return n;
    }
    bool MayGrow() const override { return m_mayGrow; }
    std::optional<ContentIdentity> Identity() const override {
        ContentIdentity identity;
        identity.size = std::min(m_shown.load(), m_readable.load());
        identity.modifiedNs = m_version.load();
        return identity;
    }
    ContentChange ChangeSince(const ContentIdentity& before) const override {
        const ContentIdentity now = *Identity();
        if (now.size < before.size) return ContentChange::shrunk;
        if (now.modifiedNs != before.modifiedNs) return ContentChange::replaced;
        return now.size > before.size ? ContentChange::grown : ContentChange::none;
    }

    void Grow(std::uint64_t shown) { m_shown = std::min<std::uint64_t>(shown, m_bytes.size()); }
    void Cut(std::uint64_t readable) { m_readable = readable; }
    void Rewrite() { ++m_version; }
    std::uint64_t BytesRead() const { return m_read.load(); }
    void ForgetReads() { m_read = 0; }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
    std::atomic<std::uint64_t> m_shown;
    std::atomic<std::uint64_t> m_readable;
    std::atomic<std::int64_t> m_version{0};
    mutable std::atomic<std::uint64_t> m_read{0};
    bool m_mayGrow;
};
