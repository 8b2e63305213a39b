#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <string>

#include "platform/file/HeldContent.h"
#include "platform/text/Document.h"
#include "platform/text/RowRule.h"

namespace {

std::string text(const Document& document) { return document.Text().Text(0, document.Size()); }

struct UndoCase {
    std::string label;
    std::string steps;  // i<c> inserts c at the end, e erases the last byte, u undo, r redo
    std::string expected;
};

// Undo and redo walk the steps back and forth; a new edit drops what could be redone.
TEST(DocumentTest, UndoAndRedo) {
    const std::vector<UndoCase> cases = {
        {"undo then redo", "iaibur", "abcab"},
        {"two undos, one redo", "iaibuur", "abca"},
        {"redo with nothing undone does nothing", "iar", "abca"},
        {"a new edit drops the redo", "iaibuicr", "abcac"},
        {"undo an erase", "eu", "abc"},
        {"undo past the start does nothing", "uuiau", "abc"},
    };
    for (const UndoCase& c : cases) {
        SCOPED_TRACE(c.label);
        Document document(std::make_shared<const HeldContent>("abc"), nullptr);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const std::uint64_t end = document.Size();
            switch (c.steps[i]) {
                case 'i':
                    document.Replace(end, end, std::string(1, c.steps[++i]), {end, end}, false);
                    break;
                case 'e':
                    document.Replace(end - 1, end, "", {end, end}, false);
                    break;
                case 'u':
                    document.Undo({end, end});
                    break;
                case 'r':
                    document.Redo({end, end});
                    break;
            }
        }
        EXPECT_EQ(text(document), c.expected);
    }
}

// What may have changed since a revision: the first offset of any change after it, nothing
// for counts alone, everything for an undo or a revision too old to know.
TEST(DocumentTest, FirstChangeSinceARevision) {
    Document document(std::make_shared<const HeldContent>("0123456789"), nullptr);
    const std::uint64_t start = document.Revision();
    EXPECT_EQ(document.FirstChangeSince(start), Document::kNoChange);
    document.Replace(7, 8, "x", {8, 8}, false);
    const std::uint64_t afterSeven = document.Revision();
    EXPECT_EQ(document.FirstChangeSince(start), 7u);
    document.Replace(3, 3, "yy", {3, 3}, false);
    EXPECT_EQ(document.FirstChangeSince(start), 3u);
    EXPECT_EQ(document.FirstChangeSince(afterSeven), 3u);
    const std::uint64_t beforeCounts = document.Revision();
    document.TakeInIndex();
    EXPECT_EQ(document.FirstChangeSince(beforeCounts), Document::kNoChange);
    document.Undo({5, 5});
    EXPECT_EQ(document.FirstChangeSince(beforeCounts), 0u);
    // Past what is kept, a revision counts as all changed.
    const std::uint64_t old = document.Revision();
    for (int i = 0; i < 100; ++i) document.Replace(12, 12, "z", {12, 12}, true);
    EXPECT_EQ(document.FirstChangeSince(old), 0u);
    EXPECT_EQ(document.FirstChangeSince(document.Revision() - 1), 12u);
}

// The selection an undo gives back is the one before the step; typing joins one step.
TEST(DocumentTest, TypingIsOneStep) {
    Document document(std::make_shared<const HeldContent>("abc"), nullptr);
    document.Replace(1, 1, "x", {1, 1}, false);
    document.Replace(2, 2, "y", {2, 2}, true);
    document.Replace(3, 3, "z", {3, 3}, true);
    const auto selection = document.Undo({4, 4});
    ASSERT_TRUE(selection.has_value());
    EXPECT_EQ(selection->caret, 1u);
    EXPECT_EQ(text(document), "abc");
}

// Waits for an index's pass to end.
class IndexedContent {
public:
    explicit IndexedContent(std::string bytes)
        : content(std::make_shared<const HeldContent>(bytes)), index(*content, [this] {
              std::lock_guard lock(m_mutex);
              m_cv.notify_all();
          }) {
        index.Start();
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return index.Done(); });
    }
    std::shared_ptr<const HeldContent> content;
    LineIndex index;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

// The end taken in once the pass is through counts the lines it was past, and moves no byte:
// offsets found before stay good, and only a cut moves them.
TEST(DocumentTest, TheEndTakenInAfterThePassKeepsOffsets) {
    std::string lines(2 * Document::kReadCountBytes, 'a');
    for (std::size_t at = 63; at < lines.size(); at += 64) lines[at] = '\n';
    const auto content = std::make_shared<const HeldContent>(lines);
    std::mutex mutex;
    std::condition_variable passed;
    LineIndex index(*content, [&] {
        std::lock_guard lock(mutex);
        passed.notify_all();
    });
    // Made while the pass has not begun: the content's lines are not counted yet.
    Document document(content, &index);
    bool exact = true;
    document.LineCount(&exact);
    EXPECT_FALSE(exact);
    index.Start();
    {
        std::unique_lock lock(mutex);
        passed.wait(lock, [&] { return index.Done(); });
    }
    const std::uint64_t offsets = document.OffsetsRevision();
    const std::uint64_t revision = document.Revision();
    EXPECT_FALSE(document.TakeInEnd(content->Size()));
    EXPECT_EQ(document.OffsetsRevision(), offsets);
    EXPECT_EQ(document.FirstChangeSince(revision), Document::kNoChange);
    EXPECT_EQ(document.LineCount(&exact), lines.size() / 64 + 1);
    EXPECT_TRUE(exact);
    EXPECT_TRUE(document.TakeInEnd(content->Size() - 1));
    EXPECT_NE(document.OffsetsRevision(), offsets);
}

// Line numbers and line starts stay exact after any edits at any size, the content's lines
// counted through the index, checked against a full count of the text as edited.
TEST(DocumentTest, LinesStayExactUnderRandomEdits) {
    std::mt19937 random(7);
    std::string original(3 * Document::kReadCountBytes, '\0');
    for (char& c : original) c = random() % 40 == 0 ? '\n' : static_cast<char>('a' + random() % 26);
    original.back() = '\n';
    IndexedContent indexed(original);
    Document document(indexed.content, &indexed.index);
    document.TakeInIndex();
    std::string expected = original;
    for (int step = 0; step < 200; ++step) {
        SCOPED_TRACE(step);
        const std::uint64_t at = random() % (expected.size() + 1);
        const std::uint64_t to = std::min<std::uint64_t>(
            expected.size(), at + (step % 10 == 0 ? random() % (1 << 21) : random() % 50));
        std::string added(random() % 8, 'N');
        for (char& c : added) c = random() % 3 == 0 ? '\n' : 'n';
        document.Replace(at, to, added, {}, false);
        expected.replace(at, to - at, added);
        if (step % 20 == 19) document.Undo({}), document.Redo({});
        const std::uint64_t probe = random() % (expected.size() + 1);
        bool exact = false;
        const auto lines = static_cast<std::uint64_t>(std::count(
            expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(probe), '\n'));
        ASSERT_EQ(document.LineOf(probe, &exact), lines);
        ASSERT_TRUE(exact);
        const auto start = document.LineStart(lines);
        ASSERT_TRUE(start.has_value());
        ASSERT_EQ(*start, lines == 0 ? 0 : expected.rfind('\n', probe - 1) + 1);
        ASSERT_EQ(
            document.LineCount(),
            static_cast<std::uint64_t>(std::count(expected.begin(), expected.end(), '\n')) + 1);
        const RowRule::Row row = RowRule(document).RowAt(probe);
        ASSERT_EQ(row.start, *start);
        const std::size_t lf = expected.find('\n', probe);
        ASSERT_EQ(row.end, lf == std::string::npos ? expected.size() : lf);
    }
}

}  // namespace
