#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/file/SpillFile.h"
#include "platform/text/Document.h"
#include "platform/text/LineIndex.h"
#include "tests/platform/text/PassWaiter.h"
#include "tests/support/ReadContent.h"
#include "tests/support/TempDir.h"

namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

bool isEmpty(const std::filesystem::path& folder) {
    return std::filesystem::directory_iterator(folder) == std::filesystem::directory_iterator();
}

// A spill file in folder, on a disk that had room free bytes above its reserve before the
// file, less what the file now holds.
std::unique_ptr<SpillFile> spillIn(const TempDir& dir, std::uint64_t room,
                                   std::uint64_t pastNulLimit = 1 << 20,
                                   std::uint64_t total = 10 * kGiB) {
    SpillFile::Options options;
    options.folders = {dir.path().string()};
    options.roomOf = [room, total](int fd) {
        const std::uint64_t reserve = std::max<std::uint64_t>(
            SpillFile::kDiskReserveBytes,
            static_cast<std::uint64_t>(static_cast<double>(total) * SpillFile::kDiskReserveShare));
        struct stat file {};
        ::fstat(fd, &file);
        return SpillFile::DiskRoom{reserve + room - static_cast<std::uint64_t>(file.st_size),
                                   total};
    };
    options.inMemory = [](const std::string&) { return false; };
    options.pastNulLimit = pastNulLimit;
    return SpillFile::Create(std::move(options));
}

// One thread writes a body in pieces of every size while another reads what is committed:
// every byte read is the byte written there, and the whole body reads back once finished.
TEST(SpillFileTest, AReaderSeesWhatTheWriterCommitted) {
    TempDir dir;
    auto spill = spillIn(dir, kGiB);
    ASSERT_NE(spill, nullptr);
    std::string body(6 << 20, '\0');
    std::mt19937 random(5);
    for (char& c : body) c = static_cast<char>('a' + random() % 26);
    for (std::size_t i = 80; i < body.size(); i += 81) body[i] = '\n';

    std::thread writer([&] {
        std::mt19937 sizes(9);
        for (std::size_t at = 0; at < body.size();) {
            const std::size_t n = std::min<std::size_t>(1 + sizes() % 100000, body.size() - at);
            ASSERT_TRUE(spill->Append(body.data() + at, n));
            at += n;
        }
        spill->Finish();
    });
    std::string seen;
    std::vector<char> buffer(64 * 1024);
    while (spill->MayGrow() || seen.size() < spill->Size()) {
        const std::size_t n = spill->ReadAt(seen.size(), buffer.data(), buffer.size());
        ASSERT_LE(seen.size() + n, spill->Size());
        seen.append(buffer.data(), n);
        if (n == 0) std::this_thread::yield();
    }
    writer.join();
    EXPECT_TRUE(seen == body) << "read " << seen.size() << " bytes";
    EXPECT_EQ(spill->Taken(), body.size());
    EXPECT_EQ(spill->StopReason(), SpillFile::Stop::none);
}

// A body shown while it arrives: the line pass follows the committed bytes, and the text takes
// each growth in, until the whole body is shown and counted.
TEST(SpillFileTest, ABodyIsFollowedAsItArrives) {
    TempDir dir;
    std::shared_ptr<SpillFile> spill = spillIn(dir, kGiB);
    ASSERT_NE(spill, nullptr);
    std::string body;
    for (int i = 0; body.size() < (3 << 20); ++i) body += "line " + std::to_string(i) + "\n";
    body += "no break yet";
    PassWaiter waiter;
    LineIndex index(*spill, waiter.Notify());
    Document document(spill, &index);
    index.Start();
    std::thread writer([&] {
        for (std::size_t at = 0; at < body.size(); at += 50000) {
            ASSERT_TRUE(
                spill->Append(body.data() + at, std::min<std::size_t>(50000, body.size() - at)));
        }
        spill->Finish();
    });
    // What the box does on each progress notice of the pass, and on a timer while the body
    // arrives: the pass goes on to the bytes committed, the text takes them in.
    bool more = true;
    while (more) {
        more = spill->MayGrow();
        index.Extend();
        ASSERT_TRUE(waiter.WaitDone(index));
        document.TakeInGrowth(index.End());
    }
    writer.join();
    index.Extend();
    ASSERT_TRUE(waiter.WaitDone(index));
    document.TakeInGrowth(index.End());
    document.TakeInIndex();
    EXPECT_TRUE(document.Text().Text(0, document.Size()) == body);
    bool exact = false;
    EXPECT_EQ(document.LineCount(&exact),
              static_cast<std::uint64_t>(std::count(body.begin(), body.end(), '\n')) + 1);
    EXPECT_TRUE(exact);
    EXPECT_FALSE(document.EndMayMove());
}

struct BoundCase {
    std::string label;
    std::uint64_t room;   // free bytes above the reserve
    std::uint64_t total;  // the disk's size
    std::vector<std::size_t> writes;
    std::uint64_t kept;
    bool tooBig;
};

// The disk's free space never falls under the larger of 1 GiB and 5 % of the disk: what fits
// is kept, and the file says it is too big only when something was cut.
TEST(SpillFileTest, StopsBeforeTheDiskFallsUnderItsReserve) {
    const std::vector<BoundCase> cases = {
        {"fits", 1000, 10 * kGiB, {400, 600}, 1000, false},
        {"one byte too many", 1000, 10 * kGiB, {400, 601}, 1000, true},
        {"nothing after the stop", 10, 10 * kGiB, {20, 5}, 10, true},
        {"5 % of a large disk is the reserve", 100, 100 * kGiB, {60, 60}, 100, true},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        auto spill = spillIn(dir, c.room, 1 << 20, c.total);
        ASSERT_NE(spill, nullptr);
        bool more = true;
        for (const std::size_t n : c.writes) more = spill->Append(std::string(n, 'x').data(), n);
        EXPECT_EQ(more, !c.tooBig);
        EXPECT_EQ(spill->MayGrow(), !c.tooBig);
        EXPECT_EQ(spill->Size(), c.kept);
        EXPECT_EQ(ReadContent(*spill), std::string(c.kept, 'x'));
        EXPECT_EQ(spill->StopReason(), c.tooBig ? SpillFile::Stop::tooBig : SpillFile::Stop::none);
    }
}

// No disk at hand (a memory file system, or no room above the reserve): no spill file, and
// the body is held in memory as before. A disk after a memory one is taken.
TEST(SpillFileTest, ADiskOrNothing) {
    TempDir memory;
    TempDir disk;
    SpillFile::Options options;
    options.folders = {memory.path().string(), disk.path().string()};
    options.roomOf = [](int) { return SpillFile::DiskRoom{100 * kGiB, 100 * kGiB}; };
    options.inMemory = [&](const std::string& folder) { return folder == memory.path().string(); };
    const auto spill = SpillFile::Create(options);
    ASSERT_NE(spill, nullptr);
    EXPECT_EQ(spill->Folder(), disk.path().string());

    options.folders = {memory.path().string()};
    EXPECT_EQ(SpillFile::Create(options), nullptr) << "only a memory file system";
    TempDir dir;
    EXPECT_EQ(spillIn(dir, 0), nullptr) << "a disk without room above its reserve";
}

// Nothing past the first NUL is written (a disk with room for the bytes before it takes a
// body of any length); what follows counts against the memory bound, so an endless stream of
// NULs ends as too big there.
TEST(SpillFileTest, NothingPastTheFirstNulIsWritten) {
    TempDir dir;
    auto spill = spillIn(dir, 5, 1000);
    ASSERT_NE(spill, nullptr);
    const std::string head = std::string("abc") + '\0' + std::string(500, 'z');
    EXPECT_TRUE(spill->Append(head.data(), head.size()));
    EXPECT_TRUE(spill->Append(std::string(496, '\0').data(), 496));
    EXPECT_EQ(spill->Size(), 3u);
    EXPECT_EQ(ReadContent(*spill), "abc");
    EXPECT_EQ(spill->Taken(), 1000u);
    EXPECT_FALSE(spill->Append(std::string(4, '\0').data(), 4));
    EXPECT_EQ(spill->StopReason(), SpillFile::Stop::tooBig);
    EXPECT_EQ(spill->Taken(), 1003u);
}

// The file has no name at any moment a crash could leave it behind: the folder stays empty
// while it is written and after it goes.
TEST(SpillFileTest, LeavesNothingInTheFolder) {
    TempDir dir;
    {
        auto spill = spillIn(dir, kGiB);
        ASSERT_NE(spill, nullptr);
        EXPECT_TRUE(isEmpty(dir.path()));
        ASSERT_TRUE(spill->Append(std::string(100000, 'x').data(), 100000));
        EXPECT_TRUE(isEmpty(dir.path()));
        EXPECT_EQ(spill->Size(), 100000u);
    }
    EXPECT_TRUE(isEmpty(dir.path()));
}

}  // namespace
