#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// One state of a content's source, to tell later whether the source still holds the same bytes.
// For a file: the file itself (device and inode), its size and last change, and a hash of its
// first and of its last block, so that a rewrite of the same size shows.
struct ContentIdentity {
    static constexpr std::uint64_t kBlockBytes = 4096;

    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::uint64_t headHash = 0;  // of the first min(size, kBlockBytes) bytes
    std::uint64_t tailHash = 0;  // of the last min(size, kBlockBytes) bytes
    bool operator==(const ContentIdentity&) const = default;
};

// How a source differs from an earlier state: only grown (what was there is still there), cut
// shorter, or replaced (another file at the name, or other bytes at the same size).
enum class ContentChange { none, grown, shrunk, replaced };

// A content as the content box shows it: bytes read on demand, never copied whole. A LF ends a
// line; a CR is part of the text but never shown; the text shown ends at the first NUL.
// Once handed to the box, ReadAt may be called from several threads at once.
class Content {
public:
    virtual ~Content() = default;

    // The bytes of the content, as far as they are known now. A content read from a file may
    // learn later that it ends sooner (at byte 26) and then gives a smaller size; one that may
    // grow gives a larger one once it has learnt of more bytes. A size taken before a read is
    // never a promise: only the count a read returns is.
    virtual std::uint64_t Size() const = 0;

    // Copies up to count bytes from offset into out; returns how many, 0 at or past the end.
    virtual std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t count) const = 0;

    // A pass that looks at every byte anyway finds the end early itself: it reads with
    // ReadUncheckedAt, which may deliver the stop byte and what follows it, and reports the first
    // stop byte it meets with StopAt. NUL stands for none: it ends what is shown regardless.
    virtual char StopByte() const { return '\0'; }
    virtual std::size_t ReadUncheckedAt(std::uint64_t offset, char* out, std::size_t count) const {
        return ReadAt(offset, out, count);
    }
    virtual void StopAt(std::uint64_t /*offset*/) const {}

    // Whether more bytes may still come after Size(): a file that may grow, a body still
    // arriving. A last line without a line break is provisional while this holds.
    virtual bool MayGrow() const { return false; }
    // The source's state now, for a content whose bytes can change under it (a file); none for
    // one whose bytes never change once given (memory, a spill file of our own).
    virtual std::optional<ContentIdentity> Identity() const { return std::nullopt; }
    // How the source differs now from an identity it gave earlier.
    virtual ContentChange ChangeSince(const ContentIdentity& /*before*/) const {
        return ContentChange::none;
    }
};
