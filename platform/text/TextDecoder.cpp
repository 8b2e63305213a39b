#include "platform/text/TextDecoder.h"

namespace text_decoder {

namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at p and its code point; 0 if none is valid there.
int sequence(const unsigned char* p, std::size_t n, char32_t& code) {
    const unsigned char c = p[0];
    if (c < 0x80) {
        code = c;
        return 1;
    }
    int length = 0;
    char32_t min = 0;
    if ((c & 0xE0) == 0xC0) {
        length = 2, code = c & 0x1Fu, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3, code = c & 0x0Fu, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4, code = c & 0x07u, min = 0x10000;
    } else {
        return 0;
    }
    if (n < static_cast<std::size_t>(length)) return 0;
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(p[i])) return 0;
        code = (code << 6) | (p[i] & 0x3Fu);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

char16_t windows1252(unsigned char c) {
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    return c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : char16_t{c};
}

// Calls emit(code, offset) for each character of bytes, a CR skipped if skipCr.
template <class Emit>
void walk(std::string_view bytes, bool utf8, bool skipCr, Emit&& emit) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (skipCr && p[i] == '\r') {
            ++i;
            continue;
        }
        if (!utf8 || p[i] < 0x80) {
            emit(utf8 ? char32_t{p[i]} : char32_t{windows1252(p[i])}, i);
            ++i;
            continue;
        }
        char32_t code = 0;
        const int n = sequence(p + i, bytes.size() - i, code);
        // A stretch cut from a valid line can end inside a character: show its bytes as such.
        if (n == 0) {
            emit(char32_t{windows1252(p[i])}, i);
            ++i;
            continue;
        }
        emit(code, i);
        i += static_cast<std::size_t>(n);
    }
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        // ASCII runs, eight bytes at a time.
        while (i + 8 <= bytes.size()) {
            std::uint64_t word = 0;
            for (int k = 0; k < 8; ++k) word |= std::uint64_t{p[i + static_cast<std::size_t>(k)]};
            if ((word & 0x80) != 0) break;
            i += 8;
        }
        if (i >= bytes.size()) break;
        char32_t code = 0;
        const int n = sequence(p + i, bytes.size() - i, code);
        if (n == 0) return false;
        i += static_cast<std::size_t>(n);
    }
    return true;
}

void AppendShown(std::string_view bytes, std::uint64_t base, bool utf8, Decoded& out, bool keepCr) {
    walk(bytes, utf8, !keepCr, [&](char32_t code, std::size_t at) {
        if (code >= 0x10000) {
            out.units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            out.units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
            out.starts.insert(out.starts.end(), 2, base + at);
        } else {
            out.units.push_back(static_cast<char16_t>(code));
            out.starts.push_back(base + at);
        }
    });
}

void AppendUtf8(std::string_view line, bool utf8, std::string& out) {
    if (utf8) {
        out.append(line);  // the bytes are the text
        return;
    }
    walk(line, utf8, false, [&](char32_t code, std::size_t) {
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    });
}

}  // namespace text_decoder
