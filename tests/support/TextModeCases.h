#pragma once

#include <string>
#include <vector>

#include "platform/file/StdioFile.h"

// A local file's bytes and what the stream in text mode delivers of them: the cases every layer
// that reads through the stream checks itself against.
struct TextModeCase {
    std::string label;
    std::string bytes;
    std::string delivered;
};

inline std::vector<TextModeCase> TextModeCases() {
    const std::size_t edge = CStdioFile::kBufferSize - 1;  // last byte of the first buffer
    const std::string fill(edge, 'x');
    return {
        {"empty file", "", ""},
        {"CR LF becomes LF", "a\r\nb\r\n", "a\nb\n"},
        {"bare LF unchanged", "a\nb\n", "a\nb\n"},
        {"bare CR kept", "a\rb", "a\rb"},
        {"CR as last byte kept", "ab\r", "ab\r"},
        {"CR CR LF", "a\r\r\nb", "a\r\nb"},
        {"LF CR", "a\n\rb", "a\n\rb"},
        {"byte 26 in the middle ends the data",
         "ab\x1a"
         "cd\r\n",
         "ab"},
        {"byte 26 first",
         "\x1a"
         "abc",
         ""},
        {"CR before byte 26", "a\r\x1a\n", "a\r"},
        {"NUL kept", std::string("a\0b\0", 4), std::string("a\0b\0", 4)},
        {"high bytes kept", "\x80\xfe\xff\r\n", "\x80\xfe\xff\n"},
        {"CR LF across a buffer edge", fill + "\r\ny", fill + "\ny"},
        {"CR at a buffer edge then EOF", fill + "\r", fill + "\r"},
        {"CR at a buffer edge then CR LF", fill + "\r\r\n", fill + "\r\n"},
        {"byte 26 just past a buffer edge", fill + "z\x1az", fill + "z"},
    };
}
