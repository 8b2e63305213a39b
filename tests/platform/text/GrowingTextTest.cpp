#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/text/Document.h"
#include "platform/text/LineIndex.h"
#include "platform/text/LineSeek.h"
#include "platform/text/RowRule.h"
#include "platform/text/TextSnapshot.h"
#include "tests/platform/text/MovingContent.h"
#include "tests/platform/text/PassWaiter.h"

namespace {

constexpr std::uint64_t kBlock = LineIndex::kCheckpointBytes;

std::string lines(std::size_t count, std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += std::string(length, static_cast<char>('a' + i % 26)) + "\n";
    }
    return text;
}

std::vector<std::uint64_t> lineStarts(const std::string& text) {
    std::vector<std::uint64_t> starts = {0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') starts.push_back(i + 1);
    }
    return starts;
}

std::string textOf(const Document& document) { return document.Text().Text(0, document.Size()); }

// The pass goes on from where it got to: an append costs its own bytes, and the counts are
// those of the whole text.
TEST(GrowingTextTest, TheLinePassResumesOnGrowth) {
    struct Case {
        std::string label;
        std::string before;
        std::string appended;
    };
    const std::vector<Case> cases = {
        {"lines after lines", lines(5000, 40), lines(3000, 20)},
        {"a last line finished by the append", lines(100, 9) + "half", " done\n" + lines(10, 3)},
        {"a long line grown", std::string(3 * kBlock + 5, 'x'), std::string(2 * kBlock, 'y')},
        {"an append of one byte", lines(2000, 30), "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string all = c.before + c.appended;
        MovingContent content(all, c.before.size());
        PassWaiter waiter;
        LineIndex index(content, waiter.Notify());
        index.Start();
        ASSERT_TRUE(waiter.WaitDone(index));
        EXPECT_EQ(index.Rows(), lineStarts(c.before).size());
        content.ForgetReads();
        content.Grow(all.size());
        index.Extend();
        ASSERT_TRUE(waiter.WaitDone(index));
        EXPECT_EQ(index.End(), all.size());
        const std::vector<std::uint64_t> starts = lineStarts(all);
        ASSERT_EQ(index.Rows(), starts.size());
        EXPECT_LE(content.BytesRead(), c.appended.size() + kBlock) << "read again from the start";
        for (std::size_t row = 0; row < starts.size();
             row += std::max<std::size_t>(1, starts.size() / 50)) {
            EXPECT_EQ(index.RowStart(row), starts[row]) << "row " << row;
        }
        EXPECT_EQ(index.RowStart(starts.size() - 1), starts.back());
    }
}

// Growth told while the pass runs, and before it started, ends in the same counts.
TEST(GrowingTextTest, GrowthBeforeOrDuringThePassIsCounted) {
    const std::string all = lines(200000, 30);
    const std::uint64_t first = all.size() / 3;
    for (const bool startFirst : {false, true}) {
        SCOPED_TRACE(startFirst ? "during the pass" : "before the pass");
        MovingContent content(all, first);
        PassWaiter waiter;
        LineIndex index(content, waiter.Notify());
        if (startFirst) index.Start();
        content.Grow(all.size());
        index.Extend();
        if (!startFirst) index.Start();
        ASSERT_TRUE(waiter.WaitDone(index));
        EXPECT_EQ(index.End(), all.size());
        EXPECT_EQ(index.Rows(), lineStarts(all).size());
    }
}

// What is shown ends at the first NUL: growth after it shows nothing more.
TEST(GrowingTextTest, APassEndedOnANulStaysEnded) {
    const std::string all = lines(10, 5) + std::string(1, '\0') + lines(10, 5) + lines(1000, 7);
    MovingContent content(all, all.size() - 7000);
    PassWaiter waiter;
    LineIndex index(content, waiter.Notify());
    index.Start();
    ASSERT_TRUE(waiter.WaitDone(index));
    EXPECT_EQ(index.End(), 60u);
    content.Grow(all.size());
    index.Extend();
    EXPECT_TRUE(index.Done());
    EXPECT_EQ(index.End(), 60u);
    EXPECT_EQ(index.Rows(), 11u);
}

struct GrowthCase {
    std::string label;
    bool edited;
};

// An unedited text takes growth in as more of the same source; an edited one keeps its edits
// and takes nothing in. A reset starts over on the content as it now is.
TEST(GrowingTextTest, TheDocumentTakesInGrowthUnlessEdited) {
    const std::string before = lines(300, 10) + "last";
    const std::string all = before + " line\n" + lines(50, 4);
    for (const GrowthCase& c : std::vector<GrowthCase>{{"unedited", false}, {"edited", true}}) {
        SCOPED_TRACE(c.label);
        auto content = std::make_shared<MovingContent>(all, before.size());
        PassWaiter waiter;
        LineIndex index(*content, waiter.Notify());
        index.Start();
        ASSERT_TRUE(waiter.WaitDone(index));
        Document document(content, &index);
        document.TakeInIndex();
        std::string expected = before;
        if (c.edited) {
            document.Replace(0, 0, "typed ", {0, 0}, false);
            expected = "typed " + before;
        }
        EXPECT_TRUE(document.EndMayMove() != c.edited);
        content->Grow(all.size());
        index.Extend();
        ASSERT_TRUE(waiter.WaitDone(index));
        EXPECT_EQ(document.TakeInGrowth(index.End()), !c.edited);
        if (!c.edited) expected = all;
        EXPECT_EQ(textOf(document), expected);
        document.TakeInIndex();
        bool exact = false;
        EXPECT_EQ(document.LineCount(&exact), lineStarts(expected).size());
        EXPECT_TRUE(exact);

        // Replaced: a new content, a new index, the text as it now is.
        auto replaced = std::make_shared<MovingContent>(lines(7, 3), 7 * 4);
        LineIndex newIndex(*replaced, waiter.Notify());
        newIndex.Start();
        ASSERT_TRUE(waiter.WaitDone(newIndex));
        document.Reset(replaced, &newIndex);
        EXPECT_EQ(textOf(document), lines(7, 3));
        EXPECT_FALSE(document.CanUndo());
        EXPECT_EQ(document.LineCount(), 8u);
    }
}

// A last line without its break may still get more bytes: its row says so until the break
// comes; a content that cannot grow has no provisional row.
TEST(GrowingTextTest, ALastLineStaysProvisionalUntilItsEndComes) {
    const std::string all = "one\ntwo\nthr";
    const std::string more = all + "ee\nfour";
    for (const bool mayGrow : {true, false}) {
        SCOPED_TRACE(mayGrow ? "may grow" : "cannot grow");
        auto content = std::make_shared<MovingContent>(more, all.size(), mayGrow);
        Document document(content, nullptr);
        const RowRule rows(document);
        const RowRule::Row last = rows.RowAt(all.size());
        EXPECT_EQ(last.start, 8u);
        EXPECT_TRUE(last.last);
        EXPECT_EQ(last.provisional, mayGrow);
        EXPECT_FALSE(rows.RowAt(0).provisional);
        content->Grow(more.size());
        ASSERT_TRUE(document.TakeInGrowth(more.size()));
        const RowRule::Row grown = rows.RowAt(9);
        EXPECT_EQ(grown, (RowRule::Row{8, 13, 14, false, false}));
        EXPECT_EQ(rows.RowAt(more.size()).provisional, mayGrow);
    }
}

// The model of what a text whose original ends early gives: each piece up to what its source
// still has, and nothing after the first piece that comes short.
std::string shownPrefix(const std::vector<PieceTable::Piece>& pieces, const Content* cut,
                        std::uint64_t readable, const std::string& whole) {
    std::string out;
    std::uint64_t at = 0;
    for (const PieceTable::Piece& piece : pieces) {
        std::uint64_t have = piece.length;
        if (piece.source.get() == cut) {
            have = readable > piece.start ? std::min(piece.length, readable - piece.start) : 0;
        }
        out += whole.substr(at, have);
        if (have < piece.length) break;
        at += piece.length;
    }
    return out;
}

// A source that ends sooner than it said, at every edge of the pieces and around it: nothing
// leads past the bytes that came back; a lazy copy gives nothing and says so; a copy made into
// bytes keeps every piece it could read, typed text included.
TEST(GrowingTextTest, AShortReadAtEveryPieceEdgeLeadsNowherePastIt) {
    const std::string original = "first line\nsecond line\nthird\n";
    const std::uint64_t size = original.size();
    for (std::uint64_t readable = 0; readable <= size; ++readable) {
        SCOPED_TRACE("source cut to " + std::to_string(readable));
        auto content = std::make_shared<MovingContent>(original, size, false);
        Document document(content, nullptr);
        // Pieces: the original split by typed text, a cut, and a paste of its own bytes.
        document.Replace(5, 5, "TYPED", {5, 5}, false);
        document.Replace(20, 24, "", {20, 20}, false);
        document.Replace(document.Size(), document.Size(), "end", {0, 0}, false);
        const std::vector<PieceTable::Piece> pieces = document.Text().Pieces();
        const std::string whole = textOf(document);
        const TextSnapshot lazy(pieces);
        const std::shared_ptr<const TextSnapshot> held = TextSnapshot::Copy(pieces);

        content->Cut(readable);
        const std::string expected = shownPrefix(pieces, content.get(), readable, whole);
        EXPECT_EQ(document.Text().Text(0, document.Size()), expected);
        const RowRule rows(document);
        for (std::uint64_t p = 0; p <= document.Size(); ++p) {
            const RowRule::Row row = rows.RowAt(p);
            EXPECT_LE(row.end, std::max<std::uint64_t>(expected.size(), row.start)) << "at " << p;
        }
        char buffer[128];
        const bool intact = readable == size;
        EXPECT_EQ(lazy.ReadAt(0, buffer, sizeof buffer), intact ? whole.size() : 0u);
        EXPECT_EQ(lazy.SourceChanged(), !intact);
        EXPECT_EQ(std::string(buffer, held->ReadAt(0, buffer, sizeof buffer)), whole);
        EXPECT_FALSE(held->SourceChanged());
    }
}

// Rows of a line longer than what is read near a position, before the pass has been there:
// each costs what is read near it, and the rows still cut the text into a sequence.
TEST(GrowingTextTest, RowsCostWhatIsNearBeforeThePass) {
    const std::string text = lines(20, 10) + std::string(40 * kBlock, 'x') + "\n" + lines(20, 10);
    auto content = std::make_shared<MovingContent>(text, text.size(), false);
    PassWaiter waiter;
    LineIndex index(*content, waiter.Notify());
    Document document(content, &index);
    const RowRule rows(document);
    std::mt19937 random(7);
    for (int i = 0; i < 50; ++i) {
        const std::uint64_t p = random() % text.size();
        content->ForgetReads();
        const RowRule::Row row = rows.RowAt(p);
        EXPECT_LE(content->BytesRead(), 4 * RowRule::kNearBytes + 64 * 1024) << "at " << p;
        EXPECT_LE(row.start, p);
        EXPECT_TRUE(p < row.next || row.last) << "at " << p;
        if (!row.last) {
            EXPECT_EQ(rows.Next(row).start, row.next);
        }
        if (row.start > 0) {
            EXPECT_EQ(rows.Previous(row).next, row.start);
        }
    }
    // Once the pass is through, the long line is one row.
    index.Start();
    ASSERT_TRUE(waiter.WaitDone(index));
    document.TakeInIndex();
    const std::uint64_t longStart = 20 * 11;
    const RowRule::Row whole = rows.RowAt(longStart + 20 * kBlock);
    EXPECT_EQ(whole, (RowRule::Row{longStart, longStart + 40 * kBlock, longStart + 40 * kBlock + 1,
                                   false, false}));
}

// Counts the pass has been past are exact before it ends, and read nothing long again.
TEST(GrowingTextTest, CountsAreExactWhereThePassHasBeen) {
    const std::string head = lines(50000, 30);
    const std::string all = head + lines(50000, 30);
    auto content = std::make_shared<MovingContent>(all, head.size(), true);
    PassWaiter waiter;
    LineIndex index(*content, waiter.Notify());
    index.Start();
    ASSERT_TRUE(waiter.WaitDone(index));
    content->Grow(all.size());
    // The pass has been through the head only: the document is told of the rest, not the pass.
    Document document(content, &index);
    bool exact = false;
    content->ForgetReads();
    EXPECT_EQ(document.LineOf(head.size() - 5, &exact), 49999u);
    EXPECT_TRUE(exact);
    EXPECT_EQ(document.LineStart(40000), 40000u * 31);
    document.LineOf(all.size() - 5, &exact);
    EXPECT_FALSE(exact);
    EXPECT_LE(content->BytesRead(), 4 * kBlock);
}

struct SeekCase {
    std::string label;
    std::uint64_t line;
};

// Go to line before the pass ends: exact from the counts there are and a read of the rest,
// with or without the pass, with edits; a line past the end is the last line.
TEST(GrowingTextTest, GoToLineIsExactBeforeThePassEnds) {
    std::string text;
    std::mt19937 random(11);
    while (text.size() < 3 << 20) {
        text += std::string(random() % 5 == 0 ? random() % 200000 : random() % 90, 'z') + "\n";
    }
    text += "no break at the end";
    for (const bool passDone : {false, true}) {
        auto content = std::make_shared<MovingContent>(text, text.size(), false);
        PassWaiter waiter;
        LineIndex index(*content, waiter.Notify());
        if (passDone) {
            index.Start();
            ASSERT_TRUE(waiter.WaitDone(index));
        }
        Document document(content, &index);
        if (passDone) document.TakeInIndex();
        document.Replace(100, 100, "typed\nline\n", {100, 100}, false);
        const std::string shown = textOf(document);
        const std::vector<std::uint64_t> starts = lineStarts(shown);
        const std::atomic<bool> cancel{false};
        std::uint64_t progressSeen = 0;
        const LineSeek::OnProgress progress = [&](LineSeek::Progress p) {
            EXPECT_LE(p.done, p.total);
            progressSeen = p.done;
        };
        for (const std::uint64_t line :
             {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{3},
              std::uint64_t{starts.size() / 2}, std::uint64_t{starts.size() - 1},
              std::uint64_t{starts.size() + 10}}) {
            SCOPED_TRACE(std::string(passDone ? "pass done, " : "no pass, ") + "line " +
                         std::to_string(line));
            const auto start = LineSeek::Find(document.Text().Pieces(), content.get(), &index, line,
                                              cancel, progress);
            ASSERT_TRUE(start.has_value());
            EXPECT_EQ(*start, starts[std::min<std::uint64_t>(line, starts.size() - 1)]);
        }
        if (!passDone) {
            EXPECT_GT(progressSeen, 0u);
        }
        // On its own thread: cancelled at once when destroyed, else done with the start.
        std::promise<std::optional<std::uint64_t>> found;
        {
            LineSeek seek(document.Text().Pieces(), content, &index, starts.size() - 1, nullptr,
                          [&](std::optional<std::uint64_t> at) { found.set_value(at); });
        }
        const std::optional<std::uint64_t> at = found.get_future().get();
        if (at) {
            EXPECT_EQ(*at, starts.back());
        }
        const std::atomic<bool> cancelled{true};
        if (!passDone) {
            EXPECT_FALSE(LineSeek::Find(document.Text().Pieces(), content.get(), &index,
                                        starts.size() - 1, cancelled, nullptr));
        }
    }
}

}  // namespace
