/*
 * Checks how an encoding is chosen for a body of text from the charset a server names and the
 * first bytes of the body. A known charset decides, then a byte order mark or the pattern of
 * zeros, and the automatic rule is what remains.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/decode/TextChoice.h"

namespace {

using namespace std::string_literals;
using text_decoder::Encoding;

TEST(EncodingOfCharset, ReadsTheNamesServersSend) {
    // Names match whatever their case, and several may lead to one encoding: ISO-8859-1 and
    // us-ascii are read as windows-1252, and utf-16 without a byte order as big-endian. Unknown
    // and empty names give no value, which is different from the automatic encoding.
    const struct {
        const char* name;
        std::optional<Encoding> expected;
    } cases[] = {
        {"utf-8", Encoding::utf8},
        {"UTF8", Encoding::utf8},
        {"Shift_JIS", Encoding::shiftJis},
        {"shift_jis", Encoding::shiftJis},
        {"windows-1251", Encoding::windows1251},
        {"cp1251", Encoding::windows1251},
        {"KOI8-R", Encoding::koi8r},
        {"koi8-r", Encoding::koi8r},
        {"windows-1252", Encoding::windows1252},
        {"ISO-8859-1", Encoding::windows1252},
        {"us-ascii", Encoding::windows1252},
        {"iso-8859-15", Encoding::iso8859_15},
        {"GB18030", Encoding::gb18030},
        {"euc-kr", Encoding::eucKr},
        {"UTF-16LE", Encoding::utf16le},
        {"utf-16be", Encoding::utf16be},
        {"utf-16", Encoding::utf16be},
        {"x-no-such-charset", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_decoder::EncodingOfCharset(c.name), c.expected) << c.name;
}

TEST(ChooseText, TheCharsetFirstThenAMarkThenTheAutomaticRule) {
    // The s suffix keeps the NULs: four units, all with a zero high byte.
    const std::string utf16le = "a\0b\0c\0d\0"s;
    // The number expected is 3 for a UTF-8 mark read as UTF-8 and 0 in the other cases, UTF-16
    // marks included. A little-endian mark also corrects the big-endian default of a plain utf-16
    // charset.
    const struct {
        const char* label;
        const char* charset;
        std::string head;
        TextChoice expected;
    } cases[] = {
        {"charset over a mark", "windows-1251", "\xEF\xBB\xBFtext"s, {Encoding::windows1251, 0}},
        {"UTF-8 charset and mark", "utf-8", "\xEF\xBB\xBFtext"s, {Encoding::utf8, 3}},
        {"UTF-16 charset, little-endian mark",
         "utf-16",
         "\xFF\xFE" + utf16le,
         {Encoding::utf16le, 0}},
        {"UTF-16 charset, no mark", "utf-16", "\0a\0b"s, {Encoding::utf16be, 0}},
        {"unknown charset, mark", "x-unknown", "\xFE\xFF\0a"s, {Encoding::utf16be, 0}},
        {"no charset, UTF-8 mark", "", "\xEF\xBB\xBFtext"s, {Encoding::utf8, 3}},
        {"no charset, UTF-16 without a mark", "", utf16le, {Encoding::utf16le, 0}},
        {"no charset, no mark", "", "plain"s, {Encoding::automatic, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(ChooseText(c.charset, c.head), c.expected) << c.label;
}

}  // namespace
