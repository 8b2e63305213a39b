#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// How the box decodes a line: as UTF-8 when the line is valid UTF-8, else byte by byte as
// Windows-1252 (the five bytes that code page leaves undefined stand for the C1 controls).

// Whether bytes are valid UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// The character a byte stands for in Windows-1252.
char32_t Windows1252(unsigned char byte);

// A line decoded as Windows-1252, written out as UTF-8. starts, if given, gets for each byte
// written the offset in bytes of the byte it came from.
std::string Windows1252ToUtf8(std::string_view bytes, std::vector<std::uint32_t>* starts);
