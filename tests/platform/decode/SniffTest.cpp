/*
 * Checks the guesses made from the first bytes of some data: which compression packed it, and
 * whether its text is UTF-8 or UTF-16. Compression is told by magic bytes alone. Text is told by a
 * byte order mark first and otherwise by how many of its 16-bit units have a zero byte on the same
 * side.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/decode/Compression.h"
#include "platform/decode/TextSniff.h"

namespace {

using namespace std::string_literals;
using Form = TextSniff::Form;

TEST(SniffCompression, TellsEachPackingByItsMagicBytes) {
    // The s suffix keeps the NUL bytes in these heads; a plain literal would end at the first. The
    // later cases come close to a magic or lack one and must give none.
    const struct {
        const char* label;
        std::string head;
        Compression expected;
    } cases[] = {
        {"gzip", "\x1F\x8B\x08\x00rest"s, Compression::gzip},
        {"xz",
         "\xFD"
         "7zXZ\0\0\x04"s,
         Compression::xz},
        {"zstd", "\x28\xB5\x2F\xFD\x04"s, Compression::zstd},
        {"bzip2", "BZh91AY&SY"s, Compression::bzip2},
        {"lz4 frame", "\x04\x22\x4D\x18\x64"s, Compression::lz4},
        {"gzip magic with another method", "\x1F\x8B\x07\x00"s, Compression::none},
        {"bzip2 without a block size", "BZh0"s, Compression::none},
        {"text that starts like bzip2", "BZh"s, Compression::none},
        {"xz cut short",
         "\xFD"
         "7zX"s,
         Compression::none},
        {"plain text", "hello\n"s, Compression::none},
        {"nothing", ""s, Compression::none},
    };
    for (const auto& c : cases) EXPECT_EQ(SniffCompression(c.head), c.expected) << c.label;
}

// "Gé\n" in UTF-16.
std::string utf16(bool big, int copies) {
    // All three characters lie below U+0100, so each unit has a zero high byte: the second of the
    // pair here, the first in the big-endian form. One copy is 6 bytes.
    const std::string le = "G\0\xE9\0\n\0"s;
    const std::string be = "\0G\0\xE9\0\n"s;
    std::string text;
    for (int i = 0; i < copies; ++i) text += big ? be : le;
    return text;
}

TEST(SniffText, MarksSettleItAndUtf16WithoutOneIsTakenFromItsZeros) {
    // The second value expected is the length of the mark, 0 where the form was found from the
    // zeros. A mark wins even over zeros that say the opposite.
    const struct {
        const char* label;
        std::string head;
        TextSniff expected;
    } cases[] = {
        {"UTF-8 mark", "\xEF\xBB\xBFtext"s, {Form::utf8, 3}},
        {"UTF-16LE mark", "\xFF\xFEG\0"s, {Form::utf16le, 2}},
        {"UTF-16BE mark", "\xFE\xFF\0G"s, {Form::utf16be, 2}},
        {"UTF-16LE mark before zeros that say big-endian",
         "\xFF\xFE" + utf16(true, 10),
         {Form::utf16le, 2}},
        {"UTF-16LE without a mark", utf16(false, 100), {Form::utf16le, 0}},
        {"UTF-16BE without a mark", utf16(true, 100), {Form::utf16be, 0}},
        {"plain text", "plain text\n"s, {}},
        {"only NULs", std::string(1000, '\0'), {}},
        {"one byte", "\0"s, {}},
        // 'К' (U+041A) is 1A 04: no zero byte, yet UTF-16 all the same once ASCII surrounds it.
        {"Cyrillic among ASCII", utf16(false, 50) + "\x1A\x04"s, {Form::utf16le, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(SniffText(c.head), c.expected) << c.label;
}

TEST(SniffText, NinetyPercentOfZerosIsTheLine) {
    // 100 units: 90 with a zero high byte make UTF-16, 89 do not.
    for (const int zeros : {90, 89}) {
        std::string head;
        // The unit \"ab\" has no zero byte on either side, so it counts against both byte orders.
        for (int i = 0; i < 100; ++i) head += i < zeros ? "a\0"s : "ab"s;
        EXPECT_EQ(SniffText(head).form, zeros == 90 ? Form::utf16le : Form::unknown) << zeros;
    }
}

TEST(SniffText, LooksOnlyAtTheFirst64KiB) {
    std::string head = utf16(false, 11000);  // 66 000 bytes
    // The size stays the same, but from kSniffBytes on the UTF-16 gives way to plain letters.
    head.replace(kSniffBytes, std::string::npos, std::string(head.size() - kSniffBytes, 'x'));
    EXPECT_EQ(SniffText(head).form, Form::utf16le);
    // Here the first kSniffBytes bytes hold no zero at all, so nothing within them speaks for
    // UTF-16.
    std::string late = std::string(kSniffBytes, 'x') + utf16(false, 10000);
    EXPECT_EQ(SniffText(late).form, Form::unknown);
}

}  // namespace
