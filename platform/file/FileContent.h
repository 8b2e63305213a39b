#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/text/Content.h"

// The bytes of an open regular file from a given offset on, read on demand with pread, never
// mapped: a file cut short while shown only shows less. The local stream's text-mode end
// applies: byte 26 ends the data, and any read that meets it lowers Size() for good. CR LF
// pairs are kept raw; the box never shows a CR, so they read as line breaks there.
class FileContent : public Content {
public:
    // Takes ownership of fd; start is the file offset of the first byte shown.
    FileContent(int fd, std::uint64_t start);
    ~FileContent() override;
    FileContent(const FileContent&) = delete;
    FileContent& operator=(const FileContent&) = delete;

    std::uint64_t Size() const override { return m_end.load(std::memory_order_acquire); }
    std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t count) const override;

    char StopByte() const override;
    std::size_t ReadUncheckedAt(std::uint64_t offset, char* out, std::size_t count) const override;
    void StopAt(std::uint64_t offset) const override { lowerEnd(offset); }

private:
    void lowerEnd(std::uint64_t end) const;

    int m_fd;
    std::uint64_t m_start;
    mutable std::atomic<std::uint64_t> m_end;  // what is known to be shown, from m_start
};
