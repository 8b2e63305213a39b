/*
 * Settles a text's encoding and how many leading bytes to skip, from a charset name and the
 * sniffed head. A charset that is recognised wins over the sniff, except where a little-endian
 * mark corrects the byte order; otherwise the sniffed form decides.
 */
#include "platform/decode/TextChoice.h"

#include "platform/decode/TextSniff.h"
#include "platform/file/ReadFully.h"

using text_decoder::Encoding;

bool IsUtf16(Encoding encoding) {
    return encoding == Encoding::utf16le || encoding == Encoding::utf16be;
}

TextChoice ChooseText(std::string_view charset, std::string_view head) {
    const TextSniff sniff = SniffText(head);
    const bool markUtf8 = sniff.form == TextSniff::Form::utf8;
    if (!charset.empty()) {
        if (const auto named = text_decoder::EncodingOfCharset(charset)) {
            // "UTF-16" alone: its mark tells the byte order.
            if (*named == Encoding::utf16be && sniff.form == TextSniff::Form::utf16le &&
                sniff.markBytes > 0)
                return {Encoding::utf16le, 0};
            // The skip is 3 only when the name and the mark both say UTF-8; under another named
            // charset those bytes stay in the text.
            return {*named, *named == Encoding::utf8 && markUtf8 ? sniff.markBytes : 0};
        }
    }
    switch (sniff.form) {
        case TextSniff::Form::utf8:
            return {Encoding::utf8, sniff.markBytes};
        case TextSniff::Form::utf16le:
            return {Encoding::utf16le, 0};
        case TextSniff::Form::utf16be:
            return {Encoding::utf16be, 0};
        case TextSniff::Form::unknown:
            break;
    }
    return {};
}

// Three bytes are enough, since only a UTF-8 mark gives a skip other than 0.
std::uint64_t TextStartOf(int fd) {
    char head[3] = {};
    const FullRead got = ReadFullyAt(fd, head, sizeof head, 0);
    return ChooseText({}, std::string_view(head, got.done)).skip;
}
