/*
 * Checks how the bytes of one row become text in a given encoding, both as UTF-8 and as UTF-16
 * units with the byte offset where each unit's character starts. The first test lets iconv write
 * known text in a legacy encoding and expects the decoder to give the same text back. The second
 * compares units and offsets with tables written by hand, including bytes that do not decode. The
 * last holds a reused RowDecoder against the free function.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/TextDecoder.h"
#include "tests/platform/decode/DecodeTestSupport.h"

namespace {

using namespace std::string_literals;
using text_decoder::Encoding;

// A row's UTF-16 units as UTF-8, for comparing with iconv.
std::string shownAsUtf8(const text_decoder::Decoded& decoded) {
    std::string out;
    for (std::size_t i = 0; i < decoded.units.size(); ++i) {
        char32_t code = decoded.units[i];
        // A high surrogate takes the next unit with it, which is assumed to be its low half: D83D
        // DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The increment keeps the loop from writing
        // the second half again.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < decoded.units.size())
            code = 0x10000 + ((code - 0xD800) << 10) + (decoded.units[++i] - 0xDC00u);
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            // U+00E9 becomes C3 A9: the top bits, 3, go into the lead byte and the low six, 0x29,
            // into the next.
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            // U+20AC becomes E2 82 AC. A surrogate left alone at the end would also be written
            // this way, and would then fail the comparison.
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            // U+1F600 becomes F0 9F 98 80.
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

TEST(RowEncoding, EachLegacyEncodingReadsAsIconvWritesIt) {
    const struct {
        Encoding encoding;
        const char* iconvName;
        std::string text;  // UTF-8
    } cases[] = {
        {Encoding::windows1252, "WINDOWS-1252",
         "L'\xC3\xA9l\xC3\xA8ve \xE2\x82\xAC \xC5\x93uvre \xE2\x80\x9Cok\xE2\x80\x9D"},
        {Encoding::iso8859_15, "ISO-8859-15", "\xE2\x82\xAC \xC5\x93 \xC5\xA0 \xC3\xA9t\xC3\xA9"},
        {Encoding::windows1251, "WINDOWS-1251",
         "\xD0\x9A\xD0\xB8\xD1\x97\xD0\xB2, \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},
        {Encoding::koi8r, "KOI8-R",
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80"},
        {Encoding::shiftJis, "SHIFT_JIS",
         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3"
         "\x83\x88 abc"},
        {Encoding::gb18030, "GB18030",
         "\xE4\xB8\xAD\xE6\x96\x87\xE6\x96\x87\xE6\x9C\xAC \xF0\x9F\x98\x80 x"},
        {Encoding::eucKr, "EUC-KR",
         "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xED\x85\x8D\xEC\x8A\xA4\xED\x8A\xB8"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string bytes = decode_test::output(
            "iconv -f UTF-8 -t " + std::string(c.iconvName), dir.write("in", c.text));
        // If iconv gave back the same bytes, a decoder that merely copies its input would pass.
        ASSERT_NE(bytes, c.text) << c.iconvName;
        std::string utf8;
        text_decoder::AppendUtf8(bytes, c.encoding, utf8);
        EXPECT_EQ(utf8, c.text) << c.iconvName;
        text_decoder::Decoded shown;
        // 100 stands for the offset of the row's first byte, so the starts count from there and
        // not from zero.
        text_decoder::AppendShown(bytes, 100, c.encoding, shown);
        EXPECT_EQ(shownAsUtf8(shown), c.text) << c.iconvName;
        ASSERT_EQ(shown.starts.size(), shown.units.size());
        EXPECT_EQ(shown.starts.front(), 100u) << c.iconvName;
        // Sorted but not strictly rising, because both units of a surrogate pair start at the same
        // byte.
        EXPECT_TRUE(std::is_sorted(shown.starts.begin(), shown.starts.end())) << c.iconvName;
        EXPECT_LT(shown.starts.back(), 100 + bytes.size()) << c.iconvName;
    }
}

TEST(RowEncoding, EachUnitStartsAtItsCharactersFirstByte) {
    // Some literals are cut in two before a letter such as b, which would otherwise be read as one
    // more digit of the hex escape. The starts hold one entry for each unit, not for each byte.
    const struct {
        const char* label;
        Encoding encoding;
        std::string bytes;
        std::u16string units;
        std::vector<std::uint64_t> starts;
    } cases[] = {
        // 'a', 日 (93 FA), 'b'
        {"Shift_JIS",
         Encoding::shiftJis,
         "a\x93\xFA"
         "b"s,
         u"a\u65E5b",
         {0, 1, 3}},
        // 'a', U+1F600 in four bytes: two units from the same byte
        {"GB18030", Encoding::gb18030, "a\x94\x39\xFC\x36"s, u"a\U0001F600", {0, 1, 1}},
        // a CR is no part of what is shown
        {"Windows-1251 with CR LF", Encoding::windows1251, "\xCA\r\xE0"s, u"\u041A\u0430", {0, 2}},
        // A byte the encoding does not map shows as U+FFFD, never as U+001A
        {"EUC-KR, a lone lead byte",
         Encoding::eucKr,
         "a\xFF"
         "b"s,
         u"a\uFFFDb",
         {0, 1, 2}},
        {"UTF-8 by hand, an invalid byte",
         Encoding::utf8,
         "a\xE9"
         "b"s,
         u"a\uFFFDb",
         {0, 1, 2}},
        // The automatic rule as before: not valid UTF-8, so Windows-1252
        {"automatic",
         Encoding::automatic,
         "a\xE9"
         "b"s,
         u"a\u00E9b",
         {0, 1, 2}},
    };
    for (const auto& c : cases) {
        text_decoder::Decoded shown;
        // The row starts at offset 0 here, so the starts are plain indexes into the bytes.
        text_decoder::AppendShown(c.bytes, 0, c.encoding, shown);
        EXPECT_EQ(shown.units, c.units) << c.label;
        EXPECT_EQ(shown.starts, c.starts) << c.label;
    }
}

TEST(RowEncoding, ARowDecoderReadsManyRowsAsTheFunctionsDo) {
    // One decoder serves all the rows, so anything it wrongly kept from a row would show in the
    // next. The empty row and the one ending in CR are there for the same reason.
    text_decoder::RowDecoder decoder(Encoding::windows1251);
    for (const std::string& row : {"\xCA\xE8\xE5\xE2"s, "abc"s, ""s, "\xC0\r"s}) {
        std::string once;
        text_decoder::AppendUtf8(row, Encoding::windows1251, once);
        std::string again;
        decoder.AppendUtf8(row, again);
        EXPECT_EQ(again, once);
    }
}

}  // namespace
