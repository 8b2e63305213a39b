#pragma once

#include <cstddef>
#include <string>

// Finds a string of ASCII bytes, ignoring the case of ASCII letters if asked, 32 bytes at a
// time: a place is a candidate when the string's first byte and its rarest other byte both
// stand where they should, and only candidates are compared in full.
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
    std::size_t m_second;  // the rarest byte after the first, or 0 for a needle of one byte
};
