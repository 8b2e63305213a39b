#pragma once

#include <cstddef>
#include <cstdint>

// A content as the content box shows it: bytes read on demand, never copied whole. A LF ends a
// line; a CR is part of the text but never shown; the text shown ends at the first NUL.
// Once handed to the box, ReadAt may be called from several threads at once.
class Content {
public:
    virtual ~Content() = default;

    // The bytes of the content, as far as they are known now. A content read from a file may
    // learn later that it ends sooner (at byte 26) and then gives a smaller size.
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
};
