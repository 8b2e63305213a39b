#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/file/HeldContent.h"
#include "platform/text/PieceTable.h"

namespace {

// Random inserts and erases, checked against the same edits on a std::string, whole text and
// random reads alike.
TEST(PieceTableTest, FollowsAStringUnderRandomEdits) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::string original(random() % 3000, '\0');
        for (char& c : original) c = static_cast<char>('a' + random() % 26);
        const HeldContent content(original);
        PieceTable table(&content, content.Size());
        std::string expected = original;
        for (int step = 0; step < 300; ++step) {
            const std::uint64_t at = random() % (expected.size() + 1);
            if (random() % 3 != 0) {
                const std::string text(random() % 5 + 1, static_cast<char>('A' + step % 26));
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
        }
        EXPECT_EQ(table.Text(0, table.Size()), expected);
    }
}

// Saved pieces give the text back as it was, whatever came after: undo rests on this.
TEST(PieceTableTest, SavedPiecesRestoreTheText) {
    const HeldContent content("hello world");
    PieceTable table(&content, content.Size());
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
        const HeldContent content("abcdef");
        PieceTable table(&content, content.Size());
        table.Insert(2, "X");
        table.Insert(5, "Y");
        table.CutOriginal(c.end);
        EXPECT_EQ(table.Text(0, table.Size()), c.expected);
        EXPECT_EQ(table.Size(), c.expected.size());
    }
}

TEST(PieceTableTest, MapsOffsetsToAndFromTheOriginal) {
    const HeldContent content("abcdef");
    PieceTable table(&content, content.Size());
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

}  // namespace
