#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "platform/file/HeldContent.h"
#include "platform/text/PieceTable.h"
#include "platform/text/TextSnapshot.h"

namespace {

// Random inserts and erases, checked against the same edits on a std::string, whole text and
// random reads alike.
TEST(PieceTableTest, FollowsAStringUnderRandomEdits) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::string original(random() % 3000, '\0');
        for (char& c : original)
            c = random() % 8 == 0 ? '\n' : static_cast<char>('a' + random() % 26);
        auto content = std::make_shared<const HeldContent>(original);
        PieceTable table(content, content->Size());
        std::string expected = original;
        for (int step = 0; step < 300; ++step) {
            const std::uint64_t at = random() % (expected.size() + 1);
            if (random() % 3 != 0) {
                std::string text(random() % 5 + 1, static_cast<char>('A' + step % 26));
                if (random() % 2 == 0) text[random() % text.size()] = '\n';
                // Now and then a paste larger than the chunk typing goes into.
                if (step % 50 == 7) text.assign(PieceTable::kChunkBytes, 'P').append("\n");
                table.Insert(at, text);
                expected.insert(static_cast<std::size_t>(at), text);
            } else {
                const std::uint64_t to =
                    std::min<std::uint64_t>(at + random() % 40, expected.size());
                table.Erase(at, to);
                expected.erase(static_cast<std::size_t>(at), static_cast<std::size_t>(to - at));
            }
            ASSERT_EQ(table.Size(), expected.size());
            const std::uint64_t from = random() % (expected.size() + 1);
            const std::uint64_t to = from + random() % 100;
            ASSERT_EQ(table.Text(from, to), expected.substr(from, to - from));
            // Line breaks are counted over the pieces, exactly, and found where they are.
            bool exact = false;
            const auto lfs = static_cast<std::uint64_t>(std::count(
                expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(from), '\n'));
            ASSERT_EQ(table.LineBreaksBefore(from, 0, &exact), lfs);
            ASSERT_TRUE(exact);
            const std::size_t lf = expected.find('\n', from);
            ASSERT_EQ(table.AfterLineBreak(lfs), lf == std::string::npos
                                                     ? std::nullopt
                                                     : std::optional<std::uint64_t>(lf + 1));
        }
        EXPECT_EQ(table.Text(0, table.Size()), expected);
    }
}

// Saved pieces give the text back as it was, whatever came after: undo rests on this.
TEST(PieceTableTest, SavedPiecesRestoreTheText) {
    auto content = std::make_shared<const HeldContent>("hello world");
    PieceTable table(content, content->Size());
    table.Insert(5, ",");
    const auto saved = table.Pieces();
    const std::string before = table.Text(0, table.Size());
    table.Insert(6, " dear");
    table.Erase(0, 3);
    table.SetPieces(saved);
    EXPECT_EQ(table.Text(0, table.Size()), before);
    table.Insert(6, "!");  // the added bytes after the saved ones are not taken for its own
    EXPECT_EQ(table.Text(0, table.Size()), "hello,! world");
}

struct CutCase {
    std::string label;
    std::uint64_t end;
    std::string expected;
};

// When the original learns it ends sooner, the text keeps its own additions.
TEST(PieceTableTest, CutOriginalKeepsTheAdditions) {
    const std::vector<CutCase> cases = {
        {"cut after all", 100, "abXcdYef"},
        {"cut inside the second span", 3, "abXcY"},
        {"cut at the first addition", 2, "abXY"},
        {"cut to nothing", 0, "XY"},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.label);
        auto content = std::make_shared<const HeldContent>("abcdef");
        PieceTable table(content, content->Size());
        table.Insert(2, "X");
        table.Insert(5, "Y");
        table.CutOriginal(c.end);
        EXPECT_EQ(table.Text(0, table.Size()), c.expected);
        EXPECT_EQ(table.Size(), c.expected.size());
    }
}

TEST(PieceTableTest, MapsOffsetsToAndFromTheOriginal) {
    auto content = std::make_shared<const HeldContent>("abcdef");
    PieceTable table(content, content->Size());
    table.Insert(2, "XYZ");  // abXYZcdef
    table.Erase(7, 8);       // abXYZcdf
    EXPECT_EQ(table.OriginalBefore(1), 1u);
    EXPECT_EQ(table.OriginalBefore(3), 2u);  // inside the addition: the original end before it
    EXPECT_EQ(table.OriginalBefore(5), 2u);
    EXPECT_EQ(table.OriginalBefore(7), 5u);
    EXPECT_EQ(table.FromOriginal(2), 5u);
    EXPECT_EQ(table.FromOriginal(4), 7u);  // erased: what follows it
    EXPECT_EQ(table.FromOriginal(5), 7u);
}

// A snapshot reads the text as it was, whatever is typed, pasted or erased after it; its pieces
// pasted back give the same text, no byte copied.
TEST(PieceTableTest, SnapshotKeepsTheTextAsItWas) {
    auto content = std::make_shared<const HeldContent>("one\ntwo\nthree\n");
    PieceTable table(content, content->Size());
    table.Insert(4, "typed ");
    const std::string before = table.Text(0, table.Size());
    const TextSnapshot snapshot(table.Pieces());
    for (int i = 0; i < 2000; ++i) table.Insert(table.Size(), "more text typed after\n");
    table.Insert(0, std::string(PieceTable::kChunkBytes * 2, 'p'));
    table.Erase(3, 20);
    std::string read(before.size(), '\0');
    ASSERT_EQ(snapshot.ReadAt(0, read.data(), read.size()), before.size());
    EXPECT_EQ(read, before);

    PieceTable pasted(content, 0);
    pasted.Insert(0, snapshot.Slice(2, 12));
    EXPECT_EQ(pasted.Text(0, pasted.Size()), before.substr(2, 10));
    bool exact = false;
    EXPECT_EQ(pasted.LineBreaksBefore(pasted.Size(), 0, &exact), 1u);
    EXPECT_TRUE(exact);
}

}  // namespace
