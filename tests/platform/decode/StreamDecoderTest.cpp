/*
 * Checks the streaming decoders against the command-line tools of their formats. A tool packs
 * known text, a PushDecoder takes the packed bytes in chunks, and the text, the failure and
 * whether the stream ended are compared with what is expected. Whole, doubled, cut, damaged,
 * extended, oversized and foreign inputs are tried for all formats in one table, so the tools it
 * names must be installed. The last test only looks up decoders by the names of web content
 * codings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/decode/StreamDecoder.h"
#include "tests/platform/decode/DecodeTestSupport.h"

namespace {

using decode_test::decodeAll;
using decode_test::output;
using decode_test::readFile;
using decode_test::shell;

struct Format {
    const char* label;
    Compression compression;
    const char* pack;    // packs standard input onto standard output
    const char* unpack;  // the format's own tool, the same way
    // What the decoder says of bytes that follow the last stream.
    DecodeFailure afterEnd;
};

// The tests below loop over this table, so a new row is put through all of them. The xz row
// differs in its last field: after a stream that format allows only another stream or zero
// padding, so other bytes there are corrupt.
const Format kFormats[] = {
    {"gzip", Compression::gzip, "gzip -c", "zcat", DecodeFailure::trailing},
    {"xz", Compression::xz, "xz -c", "xzcat", DecodeFailure::corrupt},
    {"zstd", Compression::zstd, "zstd -q -c", "zstdcat", DecodeFailure::trailing},
    {"bzip2", Compression::bzip2, "bzip2 -c", "bzcat", DecodeFailure::trailing},
    {"lz4", Compression::lz4, "lz4 -q -c", "lz4cat", DecodeFailure::trailing},
};

class StreamDecoderTest : public testing::Test {
protected:
    // The text packed by the format's tool (twice in a row, as two streams, if twice).
    std::string pack(const Format& format, const std::string& text, bool twice = false) {
        const std::string plain = m_dir.write("plain", text);
        const std::string packed = (m_dir.path() / "packed").string();
        shell(std::string(format.pack) + " < '" + plain + "' > '" + packed + "'");
        // Appended, so the file holds two complete streams one after the other, and the text is
        // expected twice.
        if (twice) shell(std::string(format.pack) + " < '" + plain + "' >> '" + packed + "'");
        return readFile(packed);
    }
    std::string unpackWithTool(const Format& format, const std::string& packed) {
        return output(format.unpack, m_dir.write("tool-input", packed));
    }

    TempDir m_dir;
};

TEST_F(StreamDecoderTest, EachFormatDecodesAsItsOwnToolDoesInAnyChunks) {
    const std::string text = decode_test::sampleText(300 * 1024);
    for (const Format& format : kFormats) {
        for (const bool twice : {false, true}) {
            const std::string packed = pack(format, text, twice);
            ASSERT_EQ(SniffCompression(packed), format.compression) << format.label;
            const std::string expected = unpackWithTool(format, packed);
            // The tool's own answer is checked first, so a failure here points at the packing and
            // not at the decoder.
            ASSERT_EQ(expected, twice ? text + text : text) << format.label;
            // Single bytes split headers and checks across pushes, 4093 is prime and so falls out
            // of step with block sizes, and 1 MiB hands over the whole archive at once.
            for (const std::size_t chunk :
                 {std::size_t{1}, std::size_t{4093}, std::size_t{1} << 20}) {
                // Each run needs a new decoder, since decodeAll takes ownership of it and finishes
                // it.
                const auto decoded =
                    decodeAll(MakeStreamDecoder(format.compression), packed, chunk);
                EXPECT_EQ(decoded.failure, DecodeFailure::none) << format.label << " " << chunk;
                EXPECT_TRUE(decoded.ended) << format.label << " " << chunk;
                EXPECT_TRUE(decoded.text == expected)
                    << format.label << " twice " << twice << " in chunks of " << chunk;
            }
        }
    }
}

TEST_F(StreamDecoderTest, ACutArchiveGivesWhatDecodedAndSaysItIsCut) {
    const std::string text = decode_test::sampleText(300 * 1024);
    for (const Format& format : kFormats) {
        const std::string packed = pack(format, text);
        // One cut falls in the middle of the data, the other takes just the last byte. The second
        // shows that a missing end is noticed even when no text is missing.
        for (const std::size_t keep : {packed.size() / 2, packed.size() - 1}) {
            const auto decoded = decodeAll(MakeStreamDecoder(format.compression),
                                           std::string_view(packed).substr(0, keep), 4096);
            EXPECT_EQ(decoded.failure, DecodeFailure::truncated) << format.label << " " << keep;
            EXPECT_FALSE(decoded.ended) << format.label;
            // Without its last byte (a check) all of the text may have decoded.
            EXPECT_LE(decoded.text.size(),
                      keep == packed.size() / 2 ? text.size() - 1 : text.size())
                << format.label;
            // Whatever came out must be an exact beginning of the text, with nothing made up at
            // the cut.
            EXPECT_TRUE(text.compare(0, decoded.text.size(), decoded.text) == 0) << format.label;
        }
    }
}

TEST_F(StreamDecoderTest, ADamagedArchiveFailsAsCorrupt) {
    const std::string text = decode_test::sampleText(300 * 1024);
    for (const Format& format : kFormats) {
        std::string packed = pack(format, text);
        // The flipped bytes lie in the middle, so the decoder has begun normally before it meets
        // them.
        for (std::size_t i = packed.size() / 2; i < packed.size() / 2 + 64; ++i) packed[i] ^= 0x55;
        const auto decoded = decodeAll(MakeStreamDecoder(format.compression), packed, 4096);
        EXPECT_EQ(decoded.failure, DecodeFailure::corrupt) << format.label;
        EXPECT_FALSE(decoded.ended) << format.label;
    }
}

TEST_F(StreamDecoderTest, BytesAfterTheLastStreamKeepTheWholeText) {
    const std::string text = decode_test::sampleText(50 * 1024);
    for (const Format& format : kFormats) {
        const std::string packed = pack(format, text) + "trailing bytes\n";
        const auto decoded = decodeAll(MakeStreamDecoder(format.compression), packed, 4096);
        EXPECT_EQ(decoded.failure, format.afterEnd) << format.label;
        // For the format that reports corrupt only the failure is checked; the whole text is
        // required where the bytes are reported as trailing.
        if (format.afterEnd == DecodeFailure::trailing) {
            EXPECT_TRUE(decoded.text == text) << format.label;
        }
    }
}

TEST_F(StreamDecoderTest, ABombStopsAtTheCallersBudget) {
    const std::string zeros((64 << 20), '\0');
    const std::uint64_t budget = 1 << 20;
    for (const Format& format : kFormats) {
        const std::string packed = pack(format, zeros);
        // 64 MiB of zeros must pack into less than 671088 bytes, so that the input really is small
        // beside what it unpacks to.
        ASSERT_LT(packed.size(), zeros.size() / 100) << format.label;
        std::uint64_t largest = 0;
        // Driven by hand rather than through decodeAll, because the test needs Produced and the
        // size of the largest part handed out.
        PushDecoder push(MakeStreamDecoder(format.compression), budget, [&](std::string_view part) {
            largest = std::max<std::uint64_t>(largest, part.size());
        });
        bool going = true;
        for (std::size_t at = 0; going && at < packed.size(); at += 4096)
            going = push.Push(std::string_view(packed).substr(at, 4096));
        // Push must return false once the budget is used up, which also ends the loop above.
        EXPECT_FALSE(going) << format.label;
        // Finishing afterwards must not turn the failure into a success.
        EXPECT_FALSE(push.Finish()) << format.label;
        EXPECT_EQ(push.Failure(), DecodeFailure::budget) << format.label;
        // Text is given out up to the last byte of the budget, 1048576, and no further.
        EXPECT_EQ(push.Produced(), budget) << format.label;
        EXPECT_LE(largest, budget) << format.label;
    }
}

TEST_F(StreamDecoderTest, EmptyOrForeignInputIsNoArchive) {
    for (const Format& format : kFormats) {
        // With no input decodeAll pushes nothing, so it is Finish that finds the stream missing
        // and reports it as cut.
        EXPECT_EQ(decodeAll(MakeStreamDecoder(format.compression), "", 16).failure,
                  DecodeFailure::truncated)
            << format.label;
        // The 23 bytes take at most two pushes of 16, and no format may mistake them for a header.
        EXPECT_EQ(decodeAll(MakeStreamDecoder(format.compression), "plain text, not packed\n", 16)
                      .failure,
                  DecodeFailure::corrupt)
            << format.label;
    }
}

// The codings of web bodies that no file format above covers.
TEST(ContentDecoder, DecodesEachCodingANameGives) {
    // Names match whatever their case, and x-gzip is accepted beside gzip. An unsupported name
    // gives null, and so does a list such as \"gzip, br\", which is not taken apart.
    EXPECT_NE(MakeContentDecoder("GZIP"), nullptr);
    EXPECT_NE(MakeContentDecoder("x-gzip"), nullptr);
    EXPECT_NE(MakeContentDecoder("deflate"), nullptr);
    EXPECT_NE(MakeContentDecoder("br"), nullptr);
    EXPECT_NE(MakeContentDecoder("zstd"), nullptr);
    EXPECT_NE(MakeContentDecoder("identity"), nullptr);
    EXPECT_EQ(MakeContentDecoder("compress"), nullptr);
    EXPECT_EQ(MakeContentDecoder("gzip, br"), nullptr);
}

}  // namespace
