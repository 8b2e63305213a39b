/*
 * Tells whether bytes are valid UTF-8 and rewrites Windows-1252 bytes as UTF-8. The check skips
 * plain ASCII in words and hands the rest to a decoder of single sequences, ending at the first
 * bad one. The rewrite maps each byte to a code and appends its encoding. No state is kept between
 * calls.
 */
#include "platform/text/LineDecoding.h"

namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at p; 0 if none is valid there.
std::size_t utf8Sequence(const unsigned char* p, std::size_t n) {
    // Read before n is looked at, so the caller must pass at least one byte.
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    std::size_t length = 0;
    char32_t code = 0, min = 0;
    if ((c & 0xE0) == 0xC0) {
        length = 2, code = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3, code = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4, code = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the bytes counts as invalid.
    if (n < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if (!isContinuation(p[i])) return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    // C0 80 decodes to 0, below its min of 0x80, so it is refused as overlong; ED A0 80 gives
    // 0xD800, a surrogate.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// Writes at most three bytes, so code must not exceed 0xFFFF; the char16_t table keeps to that.
void appendUtf8(char32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Runs of ASCII, the common case, a word at a time.
        while (i + 8 <= bytes.size()) {
            std::uint64_t word = 0;
            for (std::size_t k = 0; k < 8; ++k) word |= std::uint64_t{p[i + k]} << (8 * k);
            if ((word & 0x8080808080808080ULL) != 0) break;
            i += 8;
        }
        // The word loop can stop exactly at the end, where utf8Sequence would read past it.
        if (i >= bytes.size()) break;
        const std::size_t n = utf8Sequence(p + i, bytes.size() - i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

char32_t Windows1252(unsigned char byte) {
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : char32_t{byte};
}

std::string Windows1252ToUtf8(std::string_view bytes, std::vector<std::uint32_t>* starts) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::size_t before = out.size();
        appendUtf8(Windows1252(static_cast<unsigned char>(bytes[i])), out);
        // For 'a', 0x80, 'b' this appends 0, 1, 1, 1, 2, as the euro sign takes three bytes;
        // entries already there stay.
        if (starts)
            starts->insert(starts->end(), out.size() - before, static_cast<std::uint32_t>(i));
    }
    return out;
}
