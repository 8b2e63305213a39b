/*
 * Checks random access to gzip text against the text that was packed. The archives come mostly
 * from the gzip tool; some are then cut, damaged or extended before a GzipContent opens them. A
 * pass over the archive decodes it and makes the points that reads start from, run either on a
 * thread of the test's choosing with RunPass or on the content's own with Start. Size tells how
 * much text can be read so far, so reads are compared with that much of the original, whether the
 * pass reached the end or not.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/decode/GzipContent.h"
#include "tests/platform/decode/DecodeTestSupport.h"

namespace {

using decode_test::readFile;
using decode_test::shell;

class GzipContentTest : public testing::Test {
protected:
    // The text gzipped in members members (cut into that many parts), as a file.
    std::string gzip(const std::string& text, int members = 1) {
        const std::string path = (m_dir.path() / "text.gz").string();
        // The members are appended below, so an archive left by an earlier call in the same test
        // would otherwise stay in front of the new one.
        shell("rm -f '" + path + "'");
        // One more than the quotient, so that the parts cover the whole text despite the rounding:
        // 10 bytes in 3 members are cut into 4, 4 and 2.
        const std::size_t part = text.size() / static_cast<std::size_t>(members) + 1;
        for (int i = 0; i < members; ++i) {
            const std::string plain =
                m_dir.write("part", text.substr(static_cast<std::size_t>(i) * part, part));
            // Gzip files put end to end are one valid gzip file of several members, which is why
            // appending is enough.
            shell("gzip -c < '" + plain + "' >> '" + path + "'");
        }
        return path;
    }

    std::unique_ptr<GzipContent> open(const std::string& path, GzipContent::Options options = {}) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // An ASSERT would not compile here, since it returns without a value; a failed open is
        // recorded and the test goes on.
        EXPECT_GE(fd, 0);
        return std::make_unique<GzipContent>(fd, options);
    }

    static std::string read(const GzipContent& content, std::uint64_t offset, std::size_t count) {
        std::string out(count, '\0');
        // Cut to what ReadAt gave, so a read that crosses the end comes back shorter and one at
        // the end comes back empty.
        out.resize(content.ReadAt(offset, out.data(), count));
        return out;
    }

    // ReadAt at random places, near each other and far apart, gives the text.
    static void expectReadsMatch(const GzipContent& content, const std::string& text, int reads) {
        // The fixed seed repeats the same reads on each run, so a failure can be reproduced.
        std::mt19937_64 random(7);
        const std::uint64_t size = content.Size();
        std::uint64_t offset = 0;
        // Every third read jumps anywhere; the two after it step 70000 bytes on, say 500000,
        // 570000, 640000, held at the last byte. The size must not be zero here, as it is the
        // divisor.
        for (int i = 0; i < reads; ++i) {
            offset =
                i % 3 == 0 ? random() % size : std::min<std::uint64_t>(offset + 70000, size - 1);
            const std::size_t count = 1 + random() % 300000;
            const std::string got = read(content, offset, count);
            // The expected length comes from the content's size, not the text's, so this also
            // works for an archive that decoded only in part.
            ASSERT_EQ(got.size(), std::min<std::uint64_t>(count, size - offset)) << offset;
            // Compared inside ASSERT_TRUE so that a mismatch prints the offset, not two strings of
            // up to 300000 bytes.
            ASSERT_TRUE(got == text.substr(offset, got.size())) << "at " << offset;
        }
    }

    TempDir m_dir;
};

TEST_F(GzipContentTest, ReadsAnywhereOnceIndexedAcrossMembers) {
    const std::string text = decode_test::sampleText(6 << 20);
    for (const int members : {1, 3}) {
        GzipContent::Options options;
        // With 6 MiB of text the point count below must reach at least 6 MiB / 512 KiB = 12.
        options.span = 256 * 1024;
        const auto content = open(gzip(text, members), options);
        EXPECT_EQ(content->Size(), 0u);
        // An empty stop token never asks for a stop, so the pass runs to its end before this
        // returns.
        content->RunPass({});
        EXPECT_TRUE(content->Done());
        EXPECT_EQ(content->Failure(), DecodeFailure::none);
        ASSERT_EQ(content->Size(), text.size());
        // A point comes at the first block boundary a span or more after the last one.
        EXPECT_GE(content->PointCount(), text.size() / (2 * options.span));
        expectReadsMatch(*content, text, 200);
        // 100 bytes are asked for where 5 are left, then where none are.
        EXPECT_EQ(read(*content, text.size() - 5, 100), text.substr(text.size() - 5));
        EXPECT_EQ(read(*content, text.size(), 100), "");
    }
}

TEST_F(GzipContentTest, ReadersBesideThePassSeeOnlyDecodedTextAndAGrowingSize) {
    const std::string text = decode_test::sampleText(12 << 20);
    GzipContent::Options options;
    options.span = 128 * 1024;
    const auto content = open(gzip(text, 2), options);
    // The readers only raise this flag; the test thread checks it once they have been joined.
    std::atomic<bool> wrong{false};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            std::mt19937_64 random(static_cast<unsigned>(r));
            std::uint64_t last = 0;
            std::uint64_t behind = 0;  // a reader that follows the pass closely
            // Reader 0 goes on after the pass until it has read up to the final size. The others
            // set behind to the size they last saw, so they stop soon after Done.
            while (!content->Done() || behind < content->Size()) {
                const std::uint64_t size = content->Size();
                if (size < last) wrong = true;
                last = size;
                if (size == 0) continue;
                const std::uint64_t offset = r == 0 ? behind : random() % size;
                std::string out(65536, '\0');
                const std::size_t n = content->ReadAt(offset, out.data(), out.size());
                // The size is asked for again because the pass may have moved on since the loop's
                // start: a read may return more than the older size allowed, but not more than the
                // present one.
                if (offset + n > content->Size() || text.compare(offset, n, out, 0, n) != 0)
                    wrong = true;
                behind = r == 0 ? behind + n : size;
            }
        });
    }
    // Started after the readers, so that they can meet the empty content as well as the growing
    // one.
    content->Start();
    content->WaitDone();
    for (auto& reader : readers) reader.join();
    EXPECT_FALSE(wrong);
    EXPECT_EQ(content->Size(), text.size());
    expectReadsMatch(*content, text, 50);
}

TEST_F(GzipContentTest, FewerPointsThanAskedKeepTheIndexBoundedAndReadsRight) {
    const std::string text = decode_test::sampleText(6 << 20);
    GzipContent::Options options;
    // Over 6 MiB this span would ask for about 96 points, far above the 8 allowed, so the limit
    // has to take effect.
    options.span = 64 * 1024;
    options.maxPoints = 8;
    const auto content = open(gzip(text), options);
    content->RunPass({});
    EXPECT_LE(content->PointCount(), 8u);
    // At most 264192 bytes in all, however long the text is.
    EXPECT_LE(content->IndexBytes(), 8u * (32768 + 256));
    expectReadsMatch(*content, text, 60);
}

TEST_F(GzipContentTest, ACutArchiveShowsWhatDecodedAndSaysItIsCut) {
    const std::string text = decode_test::sampleText(4 << 20);
    const std::string whole = readFile(gzip(text));
    // Half of the packed bytes, so the stream breaks off before its end and the text must come out
    // shorter.
    const auto content = open(m_dir.write("cut.gz", whole.substr(0, whole.size() / 2)));
    content->RunPass({});
    EXPECT_EQ(content->Failure(), DecodeFailure::truncated);
    EXPECT_GT(content->Size(), 0u);
    EXPECT_LT(content->Size(), text.size());
    expectReadsMatch(*content, text, 40);
}

TEST_F(GzipContentTest, ADamagedArchiveKeepsTheTextBeforeTheDamage) {
    const std::string text = decode_test::sampleText(4 << 20);
    std::string packed = readFile(gzip(text));
    // XOR with 0x55 flips four bits of a byte, so all 64 bytes surely change.
    for (std::size_t i = packed.size() / 2; i < packed.size() / 2 + 64; ++i) packed[i] ^= 0x55;
    const auto content = open(m_dir.write("damaged.gz", packed));
    content->RunPass({});
    EXPECT_EQ(content->Failure(), DecodeFailure::corrupt);
    EXPECT_LT(content->Size(), text.size());
    ASSERT_GT(content->Size(), 1u << 20);
    // Only the first MiB is compared, well ahead of the damage in the middle: what decodes between
    // the damage and its discovery may be wrong.
    EXPECT_TRUE(read(*content, 0, 1 << 20) == text.substr(0, 1 << 20));
}

TEST_F(GzipContentTest, BytesAfterTheLastMemberAreTrailing) {
    const std::string text = decode_test::sampleText(1 << 20);
    // The added bytes do not begin with the gzip magic, so they are no further member; the text
    // before them must still be whole.
    const auto content = open(m_dir.write("trailing.gz", readFile(gzip(text)) + "garbage\n"));
    content->RunPass({});
    EXPECT_EQ(content->Failure(), DecodeFailure::trailing);
    EXPECT_EQ(content->Size(), text.size());
}

TEST_F(GzipContentTest, ABombStopsAtTheBudget) {
    const std::string path = (m_dir.path() / "zeros.gz").string();
    shell("head -c 256M /dev/zero | gzip -c > '" + path + "'");
    GzipContent::Options options;
    options.budget = 3 << 20;
    const auto content = open(path, options);
    content->RunPass({});
    EXPECT_EQ(content->Failure(), DecodeFailure::budget);
    // Exactly the budget, 3145728 bytes: the pass neither stops short of it nor keeps anything
    // beyond it.
    EXPECT_EQ(content->Size(), options.budget);
    EXPECT_EQ(read(*content, options.budget - 10, 100), std::string(10, '\0'));
}

TEST_F(GzipContentTest, AFileThatIsNoGzipShowsNothing) {
    const auto plain = open(m_dir.write("plain.gz", "just text\n"));
    plain->RunPass({});
    // Bytes that cannot start a gzip header are corrupt, while an empty file, below, merely ends
    // too early.
    EXPECT_EQ(plain->Failure(), DecodeFailure::corrupt);
    EXPECT_EQ(plain->Size(), 0u);
    const auto empty = open(m_dir.write("empty.gz", ""));
    empty->RunPass({});
    EXPECT_EQ(empty->Failure(), DecodeFailure::truncated);
    EXPECT_EQ(empty->Size(), 0u);
}

TEST_F(GzipContentTest, AStopEndsThePassWhereItIs) {
    const std::string path = (m_dir.path() / "zeros.gz").string();
    // A whole GiB, so that the pass is still at work when the stop arrives.
    shell("head -c 1G /dev/zero | gzip -1 -c > '" + path + "'");
    const auto content = open(path);
    std::stop_source stop;
    // RunPass blocks its caller, so it needs a thread of its own for the stop to be requested
    // meanwhile.
    std::thread pass([&] { content->RunPass(stop.get_token()); });
    while (content->Size() == 0) std::this_thread::yield();
    stop.request_stop();
    pass.join();
    EXPECT_TRUE(content->Done());
    // A requested stop counts as done but not as a failure; only the size shows that text is left.
    EXPECT_EQ(content->Failure(), DecodeFailure::none);
    EXPECT_LT(content->Size(), std::uint64_t{1} << 30);

    // The same stop, from the destructor of a content whose own thread runs the pass.
    std::atomic<bool> told{false};
    // The callback writes to told from the content's thread, so told is declared first and
    // outlives the content.
    auto running = open(path);
    running->Start([&] { told = true; });
    while (!told) std::this_thread::yield();
    EXPECT_FALSE(running->Done());
    // Destroying the content in mid-pass has to end its thread, or the test would hang or crash
    // here.
    running.reset();
}

}  // namespace
