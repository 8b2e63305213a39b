#pragma once

#include <cstddef>
#include <string_view>

// What the first bytes of a text say of its encoding: a byte-order mark, or UTF-16 without one.
struct TextSniff {
    enum class Form { unknown, utf8, utf16le, utf16be };
    Form form = Form::unknown;
    std::size_t markBytes = 0;  // the byte-order mark's length, 0 when there is none
    bool operator==(const TextSniff&) const = default;
};

// How many first bytes the judgement of UTF-16 without a mark looks at.
inline constexpr std::size_t kSniffBytes = 64 * 1024;

// A mark settles it. Without one, the text is UTF-16 when, in its first kSniffBytes, at least
// 90 % of the bytes at odd offsets (little-endian) or at even offsets (big-endian) are zero,
// and not both: a run of NULs is no text at all.
TextSniff SniffText(std::string_view head);
