#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/file/GrowingHeldContent.h"
#include "tests/support/ReadContent.h"

namespace {

struct Case {
    const char* label;
    std::vector<std::string> pieces;
    std::uint64_t limit;
    bool keepPastNul;
    std::string kept;
    std::uint64_t taken;
    bool tooBig;
};

}  // namespace

// What is kept and counted of a stream, piece by piece: nothing from the first NUL on unless
// asked, the bound counting every byte, and too big only when a byte past it came.
TEST(GrowingHeldContentTest, KeepsWhatIsShownUnderItsBound) {
    using namespace std::string_literals;
    const std::vector<Case> cases = {
        {"whole", {"abc", "def"}, 100, false, "abcdef", 6, false},
        {"ends right at the bound", {"abc", "def"}, 6, false, "abcdef", 6, false},
        {"one byte past the bound", {"abc", "defg"}, 6, false, "abcdef", 6, true},
        {"NUL in a piece", {"ab\0cd"s, "ef"}, 100, false, "ab", 7, false},
        {"past the NUL counts", {"ab\0cd"s, "efgh"}, 8, false, "ab", 8, true},
        {"NUL kept when asked", {"ab\0cd"s}, 100, true, "ab\0cd"s, 5, false},
        {"nothing once stopped", {"abcdefgh", "ij"}, 4, false, "abcd", 4, true},
    };
    for (const Case& c : cases) {
        GrowingHeldContent content(c.limit, c.keepPastNul);
        bool more = true;
        for (const std::string& piece : c.pieces) {
            if (!more) {
                EXPECT_FALSE(content.Append(piece.data(), piece.size())) << c.label;
            }
            more = more && content.Append(piece.data(), piece.size());
        }
        EXPECT_EQ(ReadContent(content), c.kept) << c.label;
        EXPECT_EQ(content.Taken(), c.taken) << c.label;
        EXPECT_EQ(content.StopReason() == GrowingContent::Stop::tooBig, c.tooBig) << c.label;
        EXPECT_EQ(content.MayGrow(), !c.tooBig) << c.label;
    }
}

// A reader on another thread sees only bytes the writer put there, across chunk edges, and the
// whole once it is finished.
TEST(GrowingHeldContentTest, AReaderSeesWhatTheWriterCommitted) {
    GrowingHeldContent content(std::uint64_t{1} << 30);
    std::string body(3 * GrowingHeldContent::kChunkSize + 12345, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 23);
    std::atomic<bool> wrong{false};
    std::thread reader([&] {
        std::string block(70000, '\0');
        while (content.MayGrow()) {
            const std::uint64_t size = content.Size();
            const std::uint64_t at = size > block.size() ? size - block.size() : 0;
            const std::size_t n = content.ReadAt(at, block.data(), block.size());
            if (block.compare(0, n, body, static_cast<std::size_t>(at), n) != 0) wrong = true;
        }
    });
    for (std::size_t at = 0; at < body.size(); at += 4099) {
        const std::size_t n = std::min<std::size_t>(4099, body.size() - at);
        ASSERT_TRUE(content.Append(body.data() + at, n));
    }
    content.Finish();
    reader.join();
    EXPECT_FALSE(wrong);
    EXPECT_EQ(ReadContent(content), body);
}
