#include <gtest/gtest.h>

#include <string>

#include "platform/decode/StreamDecoder.h"
#include "platform/decode/TextSniff.h"
#include "tests/platform/decode/DecodeTestSupport.h"

namespace {

using namespace std::string_literals;
using decode_test::decodeAll;
using decode_test::output;

class Utf16DecoderTest : public testing::Test {
protected:
    std::string iconv(const std::string& from, const std::string& to, const std::string& bytes) {
        return output("iconv -f " + from + " -t " + to, m_dir.write("in", bytes));
    }
    TempDir m_dir;
};

TEST_F(Utf16DecoderTest, EachByteOrderWithOrWithoutAMarkReadsAsIconvReadsIt) {
    const std::string texts[] = {
        "Gr\xC3\xBC\xC3\x9F Gott\r\nline two\n",
        // 'К' is 1A 04 in UTF-16LE, 'Ċ' (U+010A) is 0A 01: neither ends the text or a line.
        "\xD0\x9A\xD0\xB8\xD1\x97\xD0\xB2 \xC4\x8A\n",
        // A character outside the BMP: a surrogate pair.
        "clef \xF0\x9D\x84\x9E and \xF0\x9F\x98\x80 end\n",
        decode_test::sampleText(20000),
        // Long runs of ASCII, read many units at once, broken by a wider character at every
        // place in such a run.
        [] {
            std::string text;
            for (std::size_t k = 0; k < 72; ++k)
                text += std::string(k, 'a') + "\xC3\xA9" + std::string(72, 'b') + "\n";
            return text;
        }(),
        // A surrogate pair and a line feed at every place about the edges of the widest step
        // (32 units): the pair may straddle one, the line feed is ASCII and ends no run.
        [] {
            std::string text;
            for (std::size_t k = 0; k < 72; ++k) {
                text += std::string(k, 'a') + "\xF0\x9F\x98\x80" + std::string(k % 5, 'c') + "\n" +
                        std::string(70 - k % 33, 'b') + "\n\n";
            }
            return text;
        }(),
    };
    const struct {
        const char* label;
        const char* to;  // what iconv makes of the UTF-8 text
        bool big;
    } forms[] = {
        {"LE", "UTF-16LE", false},
        {"BE", "UTF-16BE", true},
        {"LE with a mark", "UTF-16", false},  // glibc's iconv writes a mark, then little-endian
    };
    for (const auto& text : texts) {
        for (const auto& form : forms) {
            const std::string bytes = iconv("UTF-8", form.to, text);
            const std::string expected = iconv(form.to, "UTF-8", bytes);
            ASSERT_EQ(expected, text) << form.label;
            // Without a mark, only a text mostly of Latin letters shows its zeros.
            if (&text == &texts[0] || bytes.compare(0, 2, "\xFF\xFE") == 0) {
                EXPECT_EQ(SniffText(bytes).form,
                          form.big ? TextSniff::Form::utf16be : TextSniff::Form::utf16le)
                    << form.label;
            }
            for (const std::size_t chunk : {1, 2, 3, 5, 4096}) {
                const auto decoded = decodeAll(MakeUtf16Decoder(form.big), bytes, chunk);
                EXPECT_TRUE(decoded.ended) << form.label;
                EXPECT_EQ(decoded.text, expected) << form.label << " in chunks of " << chunk;
            }
        }
    }
}

TEST_F(Utf16DecoderTest, BytesInsideAUnitAreNeverControls) {
    // К (1A 04), Ċ (0A 01), ċ (0B 01), Ā (00 01): bytes 1A, 0A and 00 inside units.
    const std::string bytes = "\x1A\x04\x0A\x01\x0B\x01\x00\x01"s;
    const auto decoded = decodeAll(MakeUtf16Decoder(false), bytes, 1);
    EXPECT_EQ(decoded.text, "\xD0\x9A\xC4\x8A\xC4\x8B\xC4\x80");
    EXPECT_EQ(decoded.text.find_first_of("\x1A\n\0"s), std::string::npos);
}

TEST_F(Utf16DecoderTest, ANulCharacterBecomesANulByte) {
    const auto decoded = decodeAll(MakeUtf16Decoder(false), "a\0\0\0b\0"s, 1);
    EXPECT_EQ(decoded.text, "a\0b"s);
}

TEST_F(Utf16DecoderTest, BrokenUnitsBecomeReplacementCharacters) {
    const std::string kReplacement = "\xEF\xBF\xBD";
    const struct {
        const char* label;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"a low surrogate alone",
         "a\0\x00\xDC"s
         "b\0"s,
         "a" + kReplacement + "b"},
        {"a high surrogate before a letter",
         "\x3D\xD8"
         "b\0"s,
         kReplacement + "b"},
        {"a high surrogate at the end", "a\0\x3D\xD8"s, "a" + kReplacement},
        {"an odd byte at the end", "a\0b"s, "a" + kReplacement},
        {"a mark later on is a character", "a\0\xFF\xFE"s, "a\xEF\xBB\xBF"},
    };
    for (const auto& c : cases) {
        for (const std::size_t chunk : {1, 64}) {
            const auto decoded = decodeAll(MakeUtf16Decoder(false), c.bytes, chunk);
            EXPECT_TRUE(decoded.ended) << c.label;
            EXPECT_EQ(decoded.text, c.expected) << c.label << " in chunks of " << chunk;
        }
    }
}

}  // namespace
