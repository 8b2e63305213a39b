#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How the box reads bytes as text: a line that is valid UTF-8 reads as UTF-8, any other line
// byte by byte as Windows-1252. A CR is never shown. One walk serves the screen (UTF-16 units
// with the byte each starts at) and the clipboard (UTF-8).
namespace text_decoder {

bool IsValidUtf8(std::string_view bytes);

// Whether a byte can start a character (it is no UTF-8 continuation byte).
inline bool StartsCharacter(unsigned char c) { return (c & 0xC0) != 0x80; }

// A stretch of a line as shown: its UTF-16 units and, for each, the byte where its character
// starts.
struct Decoded {
    std::u16string units;
    std::vector<std::uint64_t> starts;
};

// Appends bytes (part of one line, starting at byte base) as shown. utf8 says how the line
// reads. keepCr keeps a CR, as copied text does with a lone one.
void AppendShown(std::string_view bytes, std::uint64_t base, bool utf8, Decoded& out,
                 bool keepCr = false);

// Appends one line's bytes (without its LF, nor the CR of a CR LF pair) as UTF-8 text; a lone
// CR stays.
void AppendUtf8(std::string_view line, bool utf8, std::string& out);

}  // namespace text_decoder
