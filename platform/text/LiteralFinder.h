#pragma once

#include <array>
#include <cstddef>
#include <string>

// Finds a string of ASCII bytes, ignoring the case of ASCII letters if asked, 32 places at a
// time: a place is a candidate when the string's two rarest bytes in ordinary text both stand
// where they should, and only candidates are compared in full.
class LiteralFinder {
public:
    // needle is not empty; with anyCase, its letters may be of either case.
    LiteralFinder(std::string needle, bool anyCase);

    // Where the first occurrence that starts at or after from begins, or size if none.
    std::size_t Find(const char* data, std::size_t size, std::size_t from) const;

    std::size_t Length() const { return m_needle.size(); }

private:
    bool matchesAt(const char* at) const;

    std::string m_needle;  // its letters lower case when case does not matter
    bool m_anyCase;
    // Where in the needle its rarest byte is, and its next rarest at another place (the same
    // place for a needle of one byte).
    std::size_t m_rare1 = 0;
    std::size_t m_rare2 = 0;
    // The needle's first 32 bytes, what each text byte is ORed with before it is compared (0x20
    // for a letter when case does not matter), and the bits of those bytes: a candidate is
    // compared 32 bytes at once.
    std::array<char, 32> m_head{};
    std::array<char, 32> m_fold{};
    unsigned m_headBits = 0;
};
