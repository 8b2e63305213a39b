#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

#include "platform/text/Content.h"

// The bytes of an open regular file from a given offset on, read on demand with pread, never
// mapped: a file cut short while shown only shows less. The local stream's text-mode end
// applies: byte 26 ends the data, and any read that meets it lowers Size() for good. CR LF
// pairs are kept raw; the box never shows a CR, so they read as line breaks there.
// A file may grow while shown: Refresh, on the owner's thread, takes in what was appended.
class FileContent : public Content {
public:
    // Takes ownership of fd; start is the file offset of the first byte shown.
    FileContent(int fd, std::uint64_t start);
    ~FileContent() override;
    FileContent(const FileContent&) = delete;
    FileContent& operator=(const FileContent&) = delete;

    std::uint64_t Size() const override;
    std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t count) const override;

    char StopByte() const override;
    std::size_t ReadUncheckedAt(std::uint64_t offset, char* out, std::size_t count) const override;
    void StopAt(std::uint64_t offset) const override;

    // Until byte 26 ends it, a file may grow.
    bool MayGrow() const override;
    std::optional<ContentIdentity> Identity() const override;
    ContentChange ChangeSince(const ContentIdentity& before) const override;

    // Looks at the file again: on growth Size() takes in the new bytes (past a byte 26 already
    // met nothing is taken). A shrink or a replacement is only told: the owner then opens the
    // name anew. Called from one thread at a time (the owner's), while readers go on.
    ContentChange Refresh();
    // The file as this content last took it in (when opened, then at each Refresh): the
    // baseline a watcher starts from, so that no change after the opening goes untold.
    const std::optional<ContentIdentity>& Known() const { return m_identity; }

private:
    static constexpr std::uint64_t kNoStop = std::numeric_limits<std::uint64_t>::max();
    void lowerEnd(std::uint64_t end) const;

    int m_fd;
    std::uint64_t m_start;
    // What is known to be there, from m_start: raised by Refresh, lowered by a short read.
    mutable std::atomic<std::uint64_t> m_end;
    mutable std::atomic<std::uint64_t> m_stop{kNoStop};  // where byte 26 was met, from m_start
    std::optional<ContentIdentity> m_identity;           // as Refresh last saw the file
};
