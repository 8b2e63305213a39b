#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/file/HeldContent.h"
#include "platform/text/LineIndex.h"

namespace {

constexpr std::uint64_t kS = LineIndex::kSegmentBytes;
constexpr std::uint64_t kBlock = LineIndex::kCheckpointBytes;

// Where every row starts, by the rule written out plainly: the text ends at its first NUL; a
// line of up to kS bytes is a row; a longer one is cut at each multiple of kS inside it.
std::vector<std::uint64_t> modelRowStarts(const std::string& bytes) {
    const std::string text = bytes.substr(0, bytes.find('\0'));
    std::vector<std::uint64_t> starts;
    std::uint64_t lineStart = 0;
    while (true) {
        const std::size_t lf = text.find('\n', lineStart);
        const std::uint64_t end = lf == std::string::npos ? text.size() : lf;
        starts.push_back(lineStart);
        if (end - lineStart > kS) {
            for (std::uint64_t cut = (lineStart / kS + 1) * kS; cut < end; cut += kS)
                starts.push_back(cut);
        }
        if (lf == std::string::npos) break;
        lineStart = end + 1;
    }
    return starts;
}

// Runs the index to its end and returns it.
std::unique_ptr<LineIndex> indexed(const Content& content) {
    auto done = std::make_shared<std::promise<void>>();
    auto index = std::make_unique<LineIndex>(content, [done, sent = false]() mutable {
        if (!sent) {
            sent = true;
            done->set_value();
        }
    });
    auto ready = done->get_future();
    index->Start();
    while (!index->Done()) {
        if (ready.wait_for(std::chrono::seconds(30)) != std::future_status::ready) break;
    }
    return index;
}

struct IndexCase {
    std::string label;
    std::string bytes;
};

std::string lines(std::size_t count, std::size_t length, const std::string& end = "\n") {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += std::string(length, 'a' + i % 26) + end;
    return text;
}

std::vector<IndexCase> indexCases() {
    std::mt19937 random(3);
    std::string mixed;
    while (mixed.size() < 3 * kBlock) {
        const std::size_t length = random() % 7 == 0 ? random() % (3 * kS) : random() % 80;
        mixed += std::string(length, 'x') + (random() % 2 ? "\n" : "\r\n");
    }
    return {
        {"empty", ""},
        {"one short line", "abc"},
        {"ends with a break", "abc\n"},
        {"only breaks", "\n\n\n"},
        {"CR LF is one break", "a\r\nb\r\n"},
        {"lone CR breaks nothing", "a\rb\rc"},
        {"line of exactly a segment", std::string(kS, 'x') + "\nnext"},
        {"line one past a segment", std::string(kS + 1, 'x') + "\nnext"},
        {"long line starting off a cut", "ab\n" + std::string(5 * kS + 7, 'x') + "\nz"},
        {"long line ending on a cut", std::string(kS - 3, 'y') + "\n" + std::string(kS + 3, 'x')},
        {"lines across block edges", lines(3 * kBlock / 64 + 5, 63)},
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
        const std::vector<std::uint64_t> starts = modelRowStarts(c.bytes);
        const std::uint64_t shown = std::min(c.bytes.find('\0'), c.bytes.size());
        EXPECT_EQ(index->End(), shown);
        ASSERT_EQ(index->Rows(), starts.size());
        // Every row near a block edge or a segment edge, and a spread of the others.
        for (std::size_t row = 0; row < starts.size(); ++row) {
            const bool nearEdge = starts[row] % kBlock < 200 ||
                                  kBlock - starts[row] % kBlock < 200 || starts[row] % kS == 0;
            if (!nearEdge && row % 97 != 0 && row + 1 != starts.size()) continue;
            ASSERT_EQ(index->RowOf(starts[row]), row) << "row " << row;
            ASSERT_EQ(index->RowStart(row), starts[row]) << "row " << row;
        }
    }
}

TEST(LineIndexTest, RowsOfALineFollowTheCuts) {
    struct Case {
        std::uint64_t start, end, rows;
    };
    const std::vector<Case> cases = {
        {0, 0, 1},        {0, kS, 1},           {0, kS + 1, 2}, {10, 10 + kS, 1},
        {10, 11 + kS, 2}, {kS - 1, 2 * kS, 2},  {0, 2 * kS, 2}, {0, 2 * kS + 1, 3},
        {kS, 3 * kS, 2},  {5, 5 + 10 * kS, 11},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LineIndex::RowsOfLine(c.start, c.end), c.rows) << c.start << ".." << c.end;
    }
}

// A content far larger than any test could read: made up on the fly.
class EndlessContent : public Content {
public:
    std::uint64_t Size() const override { return std::uint64_t{1} << 40; }
    std::size_t ReadAt(std::uint64_t, char* out, std::size_t count) const override {
        std::memset(out, 'x', count);
        if (count > 0) out[count - 1] = '\n';
        return count;
    }
};

TEST(LineIndexTest, StopsPromptlyWhenDestroyed) {
    const EndlessContent content;
    auto index = std::make_unique<LineIndex>(content, nullptr);
    index->Start();
    EXPECT_GT(index->Rows(), 0u);  // an estimate while the pass runs
    auto stopped = std::async(std::launch::async, [&] { index.reset(); });
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

}  // namespace
