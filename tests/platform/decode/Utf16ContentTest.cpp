#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/decode/StreamDecoder.h"
#include "platform/decode/Utf16Content.h"
#include "tests/platform/decode/DecodeTestSupport.h"

namespace {

using decode_test::decodeAll;

// UTF-16 code units as bytes in the given order.
std::string units(const std::vector<char16_t>& codes, bool big) {
    std::string bytes;
    for (const char16_t u : codes) {
        const auto high = static_cast<char>(u >> 8);
        const auto low = static_cast<char>(u & 0xFF);
        bytes += big ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

std::vector<char16_t> ascii(const std::string& text) { return {text.begin(), text.end()}; }

// What the stream decoder makes of the file, up to its first NUL: what the box showed before.
std::string expected(const std::string& bytes, bool big) {
    std::string text = decodeAll(MakeUtf16Decoder(big), bytes, 4096).text;
    return text.substr(0, text.find('\0'));
}

void waitDone(const Utf16Content& content) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!content.Done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(content.Done());
}

std::unique_ptr<Utf16Content> open(const std::string& path, bool big, std::size_t piece,
                                   Utf16Content::Ended ended = {}) {
    return std::make_unique<Utf16Content>(::open(path.c_str(), O_RDONLY | O_CLOEXEC), big,
                                          std::move(ended), piece);
}

struct Case {
    const char* label;
    std::vector<char16_t> codes;
};

std::vector<Case> cases() {
    std::vector<Case> all = {
        {"ASCII with CR LF", ascii("premiere ligne\r\nseconde ligne\n")},
        // 'К' is 1A 04 and 'Ċ' 0A 01 in little-endian: neither cuts the text or ends a line.
        {"Cyrillic and a dotted C", {0x041A, 0x0438, 0x0457, 0x0432, ' ', 0x010A, '\n'}},
        {"a mark, then text", {0xFEFF, 'a', 0x00E9, '\n', 'b'}},
        // Only the first mark is no text.
        {"a mark inside", {'a', 0xFEFF, 'b'}},
        {"a lone high surrogate, then text", {'a', 0xD83D, 'b', 'c'}},
        {"a lone low surrogate", {'a', 0xDE00, 'b'}},
        {"two highs, then a low: the second pairs", {'x', 0xD83D, 0xD83D, 0xDE00, 'y'}},
        {"a high surrogate last", {'a', 'b', 0xD83D}},
        {"U+0000 ends the text", {'a', 'b', 0, 'c', 'd'}},
        {"U+0000 first", {0, 'c'}},
        {"empty", {}},
    };
    // A pair at every place about the pieces' edges and the 32-unit blocks.
    std::vector<char16_t> pairs;
    for (int k = 0; k < 70; ++k) {
        pairs.insert(pairs.end(), static_cast<std::size_t>(k % 37), 'a');
        pairs.insert(pairs.end(), {0xD83D, 0xDE00, '\n'});
        pairs.insert(pairs.end(), static_cast<std::size_t>(k % 3), 0x00E9);
    }
    all.push_back({"pairs and wider characters everywhere", pairs});
    // Long ASCII runs broken at every place.
    std::vector<char16_t> runs;
    for (int k = 0; k < 80; ++k) {
        runs.insert(runs.end(), static_cast<std::size_t>(k), 'a');
        runs.push_back(0x20AC);
        runs.insert(runs.end(), 64, 'b');
        runs.push_back('\n');
    }
    all.push_back({"ASCII runs broken everywhere", runs});
    return all;
}

// Each case in each byte order, with and without an odd last byte, in pieces of every small size
// and of the default: the size once measured and every read, from every offset, give the stream
// decoder's text.
TEST(Utf16Content, ReadsAsTheStreamDecoderAtEveryOffset) {
    const TempDir dir;
    for (const Case& c : cases()) {
        for (const bool big : {false, true}) {
            for (const bool odd : {false, true}) {
                const std::string bytes = units(c.codes, big) + (odd ? "\x41" : "");
                const std::string want = expected(bytes, big);
                const std::string path = dir.write("text", bytes);
                for (const std::size_t piece : {std::size_t{4}, std::size_t{6}, std::size_t{10},
                                                std::size_t{64}, Utf16Content::kPieceBytes}) {
                    SCOPED_TRACE(std::string(c.label) + (big ? ", BE" : ", LE") +
                                 (odd ? ", odd" : "") + ", piece " + std::to_string(piece));
                    const auto content = open(path, big, piece);
                    waitDone(*content);
                    EXPECT_EQ(content->Failure(), DecodeFailure::none);
                    EXPECT_FALSE(content->MayGrow());
                    ASSERT_EQ(content->Size(), want.size());
                    const std::size_t step = want.size() > 600 ? 97 : 1;
                    for (std::size_t at = 0; at < want.size(); at += step) {
                        for (const std::size_t count :
                             {std::size_t{1}, std::size_t{3}, std::size_t{40}, want.size()}) {
                            std::string got(count, '?');
                            got.resize(content->ReadAt(at, got.data(), count));
                            ASSERT_EQ(got, want.substr(at, count)) << "at " << at;
                        }
                    }
                    char past = '?';
                    EXPECT_EQ(content->ReadAt(want.size(), &past, 1), 0u);
                }
            }
        }
    }
}

// A text of some megabytes read from four threads while it is measured: each read gives the
// text's own bytes, up to the size known when it began, and the end is told once.
TEST(Utf16Content, ReadsWhileMeasuredGiveTheTextSoFar) {
    const TempDir dir;
    const std::string utf8 = decode_test::sampleText(3 << 20);
    const std::string path = dir.write("utf8", utf8);
    const std::string utf16 = path + ".utf16";
    decode_test::shell("iconv -f UTF-8 -t UTF-16BE '" + path + "' > '" + utf16 + "'");
    std::atomic<int> told{0};
    std::atomic<std::uint64_t> toldSize{0};
    const auto content = open(utf16, true, Utf16Content::kPieceBytes,
                              [&](DecodeFailure failure, std::uint64_t size) {
                                  EXPECT_EQ(failure, DecodeFailure::none);
                                  toldSize = size;
                                  ++told;
                              });
    std::atomic<int> wrong{0};
    std::vector<std::jthread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&, r] {
            std::string got(300'000, '\0');
            std::uint64_t at = static_cast<std::uint64_t>(r) * 7777;
            while (!content->Done() || at < content->Size()) {
                const std::uint64_t size = content->Size();
                if (at >= size) {
                    if (content->Done()) break;
                    at = 0;
                    continue;
                }
                const std::size_t n = content->ReadAt(at, got.data(), got.size());
                if (n < std::min<std::uint64_t>(got.size(), size - at) ||
                    std::string_view(got.data(), n) != std::string_view(utf8).substr(at, n))
                    ++wrong;
                at += n / 3 + 1;
            }
        });
    }
    readers.clear();
    waitDone(*content);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(told.load(), 1);
    EXPECT_EQ(toldSize.load(), utf8.size());
    EXPECT_EQ(content->Size(), utf8.size());
}

// A file cut shorter, or rewritten, after it was measured: reads stop where the change shows,
// never past the bytes there are.
TEST(Utf16Content, AFileChangedAfterItWasMeasuredStopsReadsThere) {
    const TempDir dir;
    const std::string text(100'000, 'x');
    const std::string bytes = units(ascii(text), false);
    const std::string path = dir.write("text", bytes);
    const auto content = open(path, false, 1024);
    waitDone(*content);
    ASSERT_EQ(content->Size(), text.size());
    ASSERT_EQ(::truncate(path.c_str(), 40'000), 0);
    std::string got(text.size(), '?');
    const std::size_t n = content->ReadAt(0, got.data(), got.size());
    EXPECT_LE(n, 20'000u);
    EXPECT_EQ(got.substr(0, n), text.substr(0, n));
    EXPECT_EQ(content->ReadAt(30'000, got.data(), 10), 0u);
    // The same length, with characters three bytes long instead of one.
    dir.write("text", units(std::vector<char16_t>(text.size(), 0x20AC), false));
    const std::size_t wide = content->ReadAt(5000, got.data(), 3000);
    EXPECT_LE(wide, 3000u);
}

// A file that cannot be read ends the text at once, saying so.
TEST(Utf16Content, AnUnreadableFileEndsAtOnce) {
    const TempDir dir;
    const std::string path = dir.write("text", units(ascii("some text"), false));
    std::atomic<int> told{0};
    // Open for writing only: every read fails.
    Utf16Content content(::open(path.c_str(), O_WRONLY | O_CLOEXEC), false,
                         [&](DecodeFailure failure, std::uint64_t size) {
                             EXPECT_EQ(failure, DecodeFailure::unreadable);
                             EXPECT_EQ(size, 0u);
                             ++told;
                         });
    waitDone(content);
    EXPECT_EQ(content.Failure(), DecodeFailure::unreadable);
    EXPECT_EQ(told.load(), 1);
    char byte = 0;
    EXPECT_EQ(content.ReadAt(0, &byte, 1), 0u);
}

}  // namespace
