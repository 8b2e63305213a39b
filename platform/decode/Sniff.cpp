/*
 * Judges bytes by how they start: SniffCompression matches the signatures of packings, and
 * SniffText looks for a byte-order mark, then counts zero bytes. Both keep no state and fall back
 * to none or unknown.
 */
#include <cstdint>

#include "platform/decode/Compression.h"
#include "platform/decode/TextSniff.h"

namespace {

bool startsWith(std::string_view head, std::string_view magic) {
    return head.substr(0, magic.size()) == magic;
}

}  // namespace

Compression SniffCompression(std::string_view head) {
    using namespace std::string_view_literals;
    if (startsWith(head, "\x1F\x8B\x08"sv)) return Compression::gzip;
    // The literal is split so that the 7 is not read as part of the hex escape, and the sv suffix
    // keeps the NUL in the compared length.
    if (startsWith(head,
                   "\xFD"
                   "7zXZ\0"sv))
        return Compression::xz;
    if (startsWith(head, "\x28\xB5\x2F\xFD"sv)) return Compression::zstd;
    if (startsWith(head, "\x04\x22\x4D\x18"sv)) return Compression::lz4;
    if (head.size() >= 4 && startsWith(head, "BZh"sv) && head[3] >= '1' && head[3] <= '9')
        return Compression::bzip2;
    return Compression::none;
}

TextSniff SniffText(std::string_view head) {
    using namespace std::string_view_literals;
    using Form = TextSniff::Form;
    if (startsWith(head, "\xEF\xBB\xBF"sv)) return {Form::utf8, 3};
    if (startsWith(head, "\xFF\xFE"sv)) return {Form::utf16le, 2};
    if (startsWith(head, "\xFE\xFF"sv)) return {Form::utf16be, 2};
    head = head.substr(0, kSniffBytes);
    const std::size_t pairs = head.size() / 2;
    if (pairs == 0) return {};
    std::size_t evenZeros = 0;
    std::size_t oddZeros = 0;
    for (std::size_t i = 0; i + 1 < head.size(); i += 2) {
        evenZeros += head[i] == '\0';
        oddZeros += head[i + 1] == '\0';
    }
    // For "abcd" in little-endian UTF-16, pairs is 4, oddZeros 4 and evenZeros 0: 40 >= 36 holds
    // for odd alone, which gives utf16le.
    const bool even = evenZeros * 10 >= pairs * 9;
    const bool odd = oddZeros * 10 >= pairs * 9;
    if (even == odd) return {};
    return {odd ? Form::utf16le : Form::utf16be, 0};
}
