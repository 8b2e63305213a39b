#pragma once

#include <cstddef>

// UTF-16 made UTF-8 a piece at a time, with no state carried between pieces: a piece starts and
// ends between characters, so a surrogate pair is never cut. Within a piece, an odd last byte
// and a lone surrogate each become U+FFFD, as the stream decoder makes them.
namespace utf16 {

struct Measure {
    std::size_t textBytes = 0;    // the UTF-8 bytes the piece makes, up to a U+0000
    std::size_t sourceBytes = 0;  // the UTF-16 bytes they come from
    bool nul = false;             // a U+0000 stands at sourceBytes: the text ends there
};

// How long the piece of n bytes at p is in UTF-8, up to its first U+0000.
Measure MeasureUtf8(const unsigned char* p, std::size_t n, bool bigEndian);

// Puts the piece into out as UTF-8, never more than room bytes and never part of a character;
// returns the bytes put. A U+0000 is put as a NUL byte.
std::size_t ConvertToUtf8(const unsigned char* p, std::size_t n, bool bigEndian, char* out,
                          std::size_t room);

// Puts the ASCII units at the start of the piece into out, 32 at a time where the machine has
// AVX2, while there is room; stops before a run of 32 that holds another character. A U+0000
// is put as a NUL byte.
// Returns the source bytes taken: half as many bytes were put.
std::size_t ConvertAsciiRun(const unsigned char* p, std::size_t n, bool bigEndian, char* out,
                            std::size_t room);

// Puts one character as UTF-8 at out; returns the byte after it.
char* EncodeUtf8(char32_t code, char* out);

// Whether the units at p (four bytes) are a high and a low surrogate: a pair, one character.
inline bool IsSurrogatePair(const unsigned char* p, bool bigEndian) {
    const unsigned char first = bigEndian ? p[0] : p[1];
    const unsigned char second = bigEndian ? p[2] : p[3];
    return first >= 0xD8 && first <= 0xDB && second >= 0xDC && second <= 0xDF;
}

}  // namespace utf16
