#pragma once

#include <cstddef>
#include <cstdint>

// Where a walk over lines has got to.
struct LineTally {
    std::uint64_t pos = 0;        // bytes scanned
    std::uint64_t lineStart = 0;  // where the line that holds pos starts
    std::uint64_t lines = 0;      // line breaks before pos
    // The longest line ended so far, in bytes; exact from 64 bytes up, lines shorter than
    // that may count for less.
    std::uint64_t longest = 0;
};

// The one walk over a block of bytes that the line pass and the search share: it counts line
// breaks with a wide count, 64 bytes at a time, and finds in the same walk the first byte that
// ends what is shown (a NUL, or the content's own stop byte).
class BlockScanner {
public:
    using Tally = LineTally;

    // stopByte ends what is shown as a NUL does; NUL itself when the content has no other.
    explicit BlockScanner(char stopByte, Tally from = {}) : m_stopByte(stopByte), m_tally(from) {}

    // Scans data, which starts at Now().pos, up to its end or up to the first NUL or stop byte.
    // Returns where in data it stopped on such a byte, or n.
    std::size_t Scan(const char* data, std::size_t n);

    const Tally& Now() const { return m_tally; }

    // What a search needs to know of a block before it looks into it, in one walk that counts
    // nothing: where it stops (a NUL or the stop byte, or n), and whether the bytes before that
    // hold a CR or a byte of 0x80 or more.
    struct Survey {
        std::size_t stop;
        bool carriageReturns;
        bool highBytes;
    };
    static Survey Look(const char* data, std::size_t n, char stopByte);

    // The line breaks in data, whatever else it holds.
    static std::uint64_t CountLineBreaks(const char* data, std::size_t n);

private:
    char m_stopByte;
    Tally m_tally;
};
