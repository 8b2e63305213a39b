#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text/TextDecoder.h"

// How a content is read when nobody chose: the charset its server named, else a byte-order
// mark, else the automatic rule (which takes UTF-16 without a mark, too).
struct TextChoice {
    text_decoder::Encoding encoding = text_decoder::Encoding::automatic;
    // Bytes to leave out at the start: a UTF-8 mark. A UTF-16 mark is dropped by the
    // transcoder, which the two UTF-16 encodings go through.
    std::size_t skip = 0;
    bool operator==(const TextChoice&) const = default;
};

// charset: the Content-Type's charset parameter, empty when none; head: the first bytes of the
// text (after any unpacking), up to kSniffBytes.
TextChoice ChooseText(std::string_view charset, std::string_view head);

// Whether text in this encoding goes through the UTF-16 transcoder before the rows see it.
bool IsUtf16(text_decoder::Encoding encoding);

// Where the text of the file open at fd starts: past a UTF-8 mark, which is no text (a box that
// shows the file from its start shows it from there). Reads the first bytes with pread.
std::uint64_t TextStartOf(int fd);
