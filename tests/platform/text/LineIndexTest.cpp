#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file/FileContent.h"
#include "platform/file/HeldContent.h"
#include "platform/text/LineIndex.h"
#include "platform/text/StripeReader.h"
#include "tests/support/TempDir.h"

namespace {

constexpr std::uint64_t kBlock = LineIndex::kCheckpointBytes;

// Where every line starts, by the rule written out plainly: the text ends at its first NUL, and
// a line starts after each LF.
std::vector<std::uint64_t> modelLineStarts(const std::string& bytes) {
    const std::string text = bytes.substr(0, bytes.find('\0'));
    std::vector<std::uint64_t> starts = {0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') starts.push_back(i + 1);
    }
    return starts;
}

// Runs the index to its end (its pass ending, or failing) and returns it.
std::unique_ptr<LineIndex> indexed(const Content& content) {
    struct Signal {
        std::mutex mutex;
        std::condition_variable changed;
    };
    auto signal = std::make_shared<Signal>();
    auto index = std::make_unique<LineIndex>(content, [signal] {
        std::lock_guard lock(signal->mutex);
        signal->changed.notify_all();
    });
    index->Start();
    std::unique_lock lock(signal->mutex);
    signal->changed.wait_for(lock, std::chrono::seconds(30), [&] { return index->Done(); });
    return index;
}

struct IndexCase {
    std::string label;
    std::string bytes;
};

std::string lines(std::size_t count, std::size_t length, const std::string& end = "\n") {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += std::string(length, static_cast<char>('a' + i % 26)) + end;
    }
    return text;
}

std::vector<IndexCase> indexCases() {
    std::mt19937 random(3);
    std::string mixed;
    while (mixed.size() < 3 * kBlock) {
        const std::size_t length = random() % 7 == 0 ? random() % 3000 : random() % 80;
        mixed += std::string(length, 'x') + (random() % 2 ? "\n" : "\r\n");
    }
    return {
        {"empty", ""},
        {"one short line", "abc"},
        {"ends with a break", "abc\n"},
        {"only breaks", "\n\n\n"},
        {"CR LF is one break", "a\r\nb\r\n"},
        {"lone CR breaks nothing", "a\rb\rc"},
        {"a line longer than 1 KiB is one row", "ab\n" + std::string(5 * 1024 + 7, 'x') + "\nz"},
        {"lines across block edges", lines(3 * kBlock / 64 + 5, 63)},
        {"lines of one and two bytes", lines(kBlock, 1) + lines(kBlock / 2, 0)},
        {"break right at a block edge", std::string(kBlock - 1, 'x') + "\n" + lines(10, 5)},
        {"break right after a block edge", std::string(kBlock, 'x') + "\n" + lines(10, 5)},
        {"one line over many blocks", std::string(3 * kBlock + 11, 'q')},
        {"ends at the first NUL", lines(100, 10) + std::string(1, '\0') + lines(100, 10)},
        {"NUL past a block edge", lines(kBlock / 8 + 3, 7) + std::string(1, '\0') + "tail\n"},
        {"mixed", mixed},
    };
}

TEST(LineIndexTest, AgreesWithAFullCount) {
    for (const IndexCase& c : indexCases()) {
        SCOPED_TRACE(c.label);
        const HeldContent content(c.bytes);
        const auto index = indexed(content);
        ASSERT_TRUE(index->Done());
        EXPECT_FALSE(index->Failed());
        const std::vector<std::uint64_t> starts = modelLineStarts(c.bytes);
        const std::uint64_t shown = std::min(c.bytes.find('\0'), c.bytes.size());
        EXPECT_EQ(index->End(), shown);
        ASSERT_EQ(index->Rows(), starts.size());
        // Every line near a block edge, and a spread of the others, from its start and from
        // its last byte.
        for (std::size_t row = 0; row < starts.size(); ++row) {
            const bool nearEdge = starts[row] % kBlock < 200 || kBlock - starts[row] % kBlock < 200;
            if (!nearEdge && row % 97 != 0 && row + 1 != starts.size()) continue;
            ASSERT_EQ(index->RowOf(starts[row]), row) << "row " << row;
            ASSERT_EQ(index->RowStart(row), starts[row]) << "row " << row;
            const std::uint64_t last = row + 1 < starts.size() ? starts[row + 1] - 1 : shown;
            ASSERT_EQ(index->RowOf(last), row) << "end of row " << row;
        }
        // Past the last line: the last line.
        EXPECT_EQ(index->RowStart(starts.size() + 5), starts.back());
    }
}

// Going to a line: the index's checkpoints and a read within one, exact wherever the line starts
// against the checkpoints.
TEST(LineIndexTest, GoesToAnyLineExactly) {
    struct Case {
        std::string label;
        std::uint64_t lineStart;  // a line is made to start here
    };
    const std::vector<Case> cases = {
        {"on a checkpoint", kBlock},
        {"a byte before a checkpoint", kBlock - 1},
        {"a byte after a checkpoint", kBlock + 1},
        {"on a later checkpoint", 3 * kBlock},
        {"after a line over several checkpoints", 5 * kBlock + 3},
        {"the first line", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Short lines up to the place, then a line over three checkpoints, then short lines.
        std::string text = c.lineStart > 0 ? std::string(c.lineStart - 1, 'x') + "\n" : "";
        for (std::size_t i = 0; i + 1 < text.size(); i += 50) text[i] = '\n';
        text += "here" + std::string(3 * kBlock, 'y') + "\n" + lines(100, 9);
        const HeldContent content(text);
        const auto index = indexed(content);
        const std::vector<std::uint64_t> starts = modelLineStarts(text);
        const auto line = static_cast<std::uint64_t>(
            std::find(starts.begin(), starts.end(), c.lineStart) - starts.begin());
        ASSERT_LT(line, starts.size());
        for (std::uint64_t k = line > 0 ? line - 1 : 0;
             k < std::min<std::uint64_t>(line + 3, starts.size()); ++k) {
            EXPECT_EQ(index->RowStart(k), starts[k]) << "line " << k;
        }
        EXPECT_EQ(index->RowStart(starts.size() + 100), starts.back());
    }
}

// The pass reads stripes of several blocks on every core, counts them a block at a time and
// joins their counts: whatever stands at a block's edge or a stripe's, the joined counts are
// those of a plain walk.
TEST(LineIndexTest, JoinsStripesAsAPlainWalkCounts) {
    struct Feature {
        std::string label;
        std::string bytes;  // put at the offset, near a block's edge, and near a stripe's
        bool twice;
    };
    const std::vector<Feature> features = {
        {"a line break", "\n", true},
        {"CR LF", "\r\n", true},
        {"a NUL", std::string(1, '\0'), false},
        {"byte 26", "\x1a", false},
    };
    constexpr std::uint64_t kStripe = StripeReader::kPartsPerStripe * kBlock;
    const std::string base = lines((kStripe + 2 * kBlock) / 71, 70);
    const TempDir dir;
    for (const Feature& f : features) {
        for (std::uint64_t at = kBlock - 32; at < kBlock + 32; ++at) {
            SCOPED_TRACE(f.label + " at " + std::to_string(at));
            // The longest line ends at the feature, so that it crosses the edge or ends at it.
            std::string bytes = base;
            for (const std::uint64_t edge : {at, at + kStripe - kBlock}) {
                std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(edge - 300),
                          bytes.begin() + static_cast<std::ptrdiff_t>(edge), 'y');
                bytes.replace(edge, f.bytes.size(), f.bytes);
                if (!f.twice) break;
            }
            const std::string path = dir.write("content", bytes);
            const FileContent content(::open(path.c_str(), O_RDONLY | O_CLOEXEC), 0);
            const auto index = indexed(content);
            ASSERT_TRUE(index->Done());
            // The plain walk: the text ends at the first NUL or byte 26.
            const std::uint64_t shown =
                std::min({bytes.find('\0'), bytes.find('\x1a'), bytes.size()});
            const std::string text = bytes.substr(0, shown);
            const std::vector<std::uint64_t> starts = modelLineStarts(text);
            std::uint64_t longest = 0;
            for (std::size_t row = 0; row < starts.size(); ++row) {
                const std::uint64_t end = row + 1 < starts.size() ? starts[row + 1] - 1 : shown;
                longest = std::max(longest, end - starts[row]);
            }
            EXPECT_EQ(index->End(), shown);
            ASSERT_EQ(index->Rows(), starts.size());
            EXPECT_EQ(index->LongestRow(), longest);
            for (std::size_t row = 0; row < starts.size(); ++row) {
                const auto near = [&](std::uint64_t edge) {
                    return starts[row] + 150 > edge && starts[row] < edge + 150;
                };
                if (!near(kBlock) && !near(kStripe)) continue;
                ASSERT_EQ(index->RowStart(row), starts[row]) << "row " << row;
                ASSERT_EQ(index->RowOf(starts[row]), row) << "row " << row;
            }
        }
    }
}

// A file's byte 26 ends it: the pass finds it in its own walk and tells the content.
TEST(LineIndexTest, EndsAFileAtItsByte26) {
    struct Case {
        std::string label;
        std::string bytes;
        std::uint64_t end;
    };
    const std::string block = lines(kBlock / 16, 15);
    const std::vector<Case> cases = {
        {"byte 26 first", "\x1a" + block, 0},
        {"byte 26 mid-line", "ab\ncd\x1a\nef\n", 5},
        {"byte 26 on a block edge", block + "\x1a" + block, kBlock},
        {"byte 26 past a block edge", block + block + "x\n\x1a", 2 * kBlock + 2},
        {"a NUL before byte 26", "ab\n\0cd\x1a", 3},
    };
    const TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.write("content", c.bytes);
        const FileContent content(::open(path.c_str(), O_RDONLY | O_CLOEXEC), 0);
        const auto index = indexed(content);
        ASSERT_TRUE(index->Done());
        EXPECT_EQ(index->End(), c.end);
        const std::string shown = c.bytes.substr(0, c.end);
        EXPECT_EQ(index->Rows(), modelLineStarts(shown).size());
        if (c.bytes.find('\0') > c.end) {
            EXPECT_EQ(content.Size(), c.end);
        }
    }
}

// A content of lines of one length, far larger than a test reads, made up on the fly. Reads
// past gateAt wait until the gate opens; a cut makes it end sooner from then on, as a file cut
// short does once a read meets its new end.
class MadeUpContent : public Content {
public:
    MadeUpContent(std::uint64_t size, std::size_t lineBytes) : m_size(size), m_line(lineBytes) {}

    std::uint64_t Size() const override { return m_size.load(); }
    std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t count) const override {
        if (offset + count > m_gateAt) {
            std::unique_lock lock(m_mutex);
            m_waiting = true;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return m_open; });
        }
        if (offset + count > m_cutAfterRead && m_cutTo < m_size.load()) m_size = m_cutTo;
        if (m_throwAt < offset + count) m_failure();
        const std::uint64_t size = m_size.load();
        if (offset >= size) return 0;
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size - offset));
        for (std::size_t i = 0; i < count; ++i) {
            out[i] = (offset + i + 1) % m_line == 0 ? '\n' : 'x';
        }
        return count;
    }

    void gate(std::uint64_t at) { m_gateAt = at; }
    void waitAtGate() const {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_waiting; });
    }
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // The content ends at to once a read goes past afterRead.
    void cut(std::uint64_t to, std::uint64_t afterRead) {
        m_cutTo = to;
        m_cutAfterRead = afterRead;
    }
    // A read that covers byte at calls failure, which throws.
    void failAt(std::uint64_t at, std::function<void()> failure) {
        m_throwAt = at;
        m_failure = std::move(failure);
    }

private:
    mutable std::atomic<std::uint64_t> m_size;
    std::size_t m_line;
    std::uint64_t m_gateAt = UINT64_MAX;
    std::uint64_t m_cutTo = UINT64_MAX;
    std::uint64_t m_cutAfterRead = UINT64_MAX;
    std::uint64_t m_throwAt = UINT64_MAX;
    std::function<void()> m_failure;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable bool m_waiting = false;
    bool m_open = false;
};

TEST(LineIndexTest, EstimatesFromTheLinesSeenSoFar) {
    struct Case {
        std::string label;
        std::size_t lineBytes;
    };
    const std::vector<Case> cases = {
        {"short lines", 8}, {"lines of 64 bytes", 64}, {"long lines", 1000}};
    constexpr std::uint64_t kSize = std::uint64_t{1} << 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MadeUpContent content(kSize, c.lineBytes);
        content.gate(4 * kBlock);
        // Stripes may be read out of order: the pass says when it has counted its first block.
        std::mutex mutex;
        std::condition_variable changed;
        bool told = false;
        LineIndex index(content, [&] {
            std::lock_guard lock(mutex);
            told = true;
            changed.notify_all();
        });
        index.Start();
        content.waitAtGate();
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return told; });
        }
        const double expected = static_cast<double>(kSize) / static_cast<double>(c.lineBytes);
        EXPECT_FALSE(index.Done());
        EXPECT_NEAR(static_cast<double>(index.Rows()), expected, expected * 0.01);
        const double row = static_cast<double>(index.RowOf(kSize / 2));
        EXPECT_NEAR(row, expected / 2, expected * 0.01);
        content.open();
    }
}

TEST(LineIndexTest, KeepsNothingPastTheEndOfAContentCutShort) {
    struct Case {
        std::string label;
        std::uint64_t cutTo;
        std::uint64_t afterRead;  // UINT64_MAX: once the pass is through
    };
    constexpr std::uint64_t kSize = 64 * kBlock;
    constexpr std::size_t kLine = 16;
    const std::vector<Case> cases = {
        {"cut while the pass runs", 8 * kBlock + 5, 40 * kBlock},
        {"cut on a checkpoint", 8 * kBlock, 40 * kBlock},
        {"cut to nothing", 0, 40 * kBlock},
        {"cut just ahead of the pass", 39 * kBlock + 3, 40 * kBlock},
        {"cut once the pass is through", 8 * kBlock + 5, UINT64_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MadeUpContent content(kSize, kLine);
        content.cut(c.cutTo, c.afterRead);
        const auto index = indexed(content);
        ASSERT_TRUE(index->Done());
        if (c.afterRead == UINT64_MAX) {
            ASSERT_EQ(index->Rows(), kSize / kLine + 1);
            content.cut(c.cutTo, 0);
            std::array<char, 1> probe{};
            content.ReadAt(kSize - 1, probe.data(), probe.size());
        }
        EXPECT_EQ(index->End(), c.cutTo);
        EXPECT_EQ(index->Rows(), c.cutTo / kLine + 1);
        EXPECT_EQ(index->RowStart(c.cutTo / kLine), c.cutTo / kLine * kLine);
        EXPECT_EQ(index->RowStart(kSize), c.cutTo / kLine * kLine);
    }
}

TEST(LineIndexTest, EndsThePassOnAFailureAndSaysSo) {
    struct Case {
        std::string label;
        std::uint64_t at;
        std::function<void()> failure;
    };
    const std::vector<Case> cases = {
        {"a read fails", 10 * kBlock + 7, [] { throw std::runtime_error("read failed"); }},
        {"an allocation fails", 3 * kBlock, [] { throw std::bad_alloc(); }},
        {"the first read fails", 0, [] { throw std::runtime_error("read failed"); }},
    };
    constexpr std::size_t kLine = 32;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MadeUpContent content(64 * kBlock, kLine);
        content.failAt(c.at, c.failure);
        const auto index = indexed(content);
        ASSERT_TRUE(index->Done());
        EXPECT_TRUE(index->Failed());
        // What the pass did not reach is not shown, and the counts agree with that.
        EXPECT_LE(index->End(), c.at);
        EXPECT_GT(index->End() + kBlock, c.at);
        EXPECT_EQ(index->Rows(), index->End() / kLine + 1);
    }
}

TEST(LineIndexTest, StopsPromptlyWhenDestroyed) {
    const MadeUpContent content(std::uint64_t{1} << 40, 100);
    auto index = std::make_unique<LineIndex>(content, nullptr);
    index->Start();
    EXPECT_GT(index->Rows(), 0u);  // an estimate while the pass runs
    auto stopped = std::async(std::launch::async, [&] { index.reset(); });
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

}  // namespace
