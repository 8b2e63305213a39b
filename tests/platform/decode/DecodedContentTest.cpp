#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/decode/DecodedContent.h"
#include "platform/text/TextDecoder.h"
#include "tests/platform/decode/DecodeTestSupport.h"

namespace {

using decode_test::shell;

constexpr std::uint64_t kRoom = 1 << 20;

// A spill file in dir whose disk has kRoom bytes left above its reserve.
std::unique_ptr<SpillFile> smallDisk(const TempDir& dir) {
    SpillFile::Options options;
    options.folders = {dir.path().string()};
    options.inMemory = [](const std::string&) { return false; };
    // What the spill file holds is no longer free.
    options.roomOf = [](int fd) {
        struct stat info {};
        ::fstat(fd, &info);
        const auto used = static_cast<std::uint64_t>(info.st_size);
        return SpillFile::DiskRoom{SpillFile::kDiskReserveBytes + kRoom - std::min(used, kRoom),
                                   std::uint64_t{10} << 30};
    };
    return SpillFile::Create(options);
}

void waitDone(const DecodedContent& content) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!content.Done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(content.Done());
}

// A few kilobytes that unpack to 64 MB stop at the disk's bound, saying so.
TEST(DecodedContent, BombStopsAtTheDiskBound) {
    const TempDir dir;
    const std::string bomb = (dir.path() / "bomb.zst").string();
    shell("head -c 64M /dev/zero | tr '\\0' a | zstd -q -c > '" + bomb + "'");
    std::atomic<int> told{0};
    DecodeFailure said = DecodeFailure::none;
    DecodedContent content(::open(bomb.c_str(), O_RDONLY | O_CLOEXEC),
                           MakeStreamDecoder(Compression::zstd), smallDisk(dir),
                           [&](DecodeFailure failure) {
                               said = failure;
                               ++told;
                           });
    waitDone(content);
    EXPECT_EQ(content.Failure(), DecodeFailure::budget);
    EXPECT_EQ(said, DecodeFailure::budget);
    EXPECT_EQ(told.load(), 1);
    EXPECT_EQ(content.Size(), kRoom);
    EXPECT_FALSE(content.MayGrow());
    std::string head(16, '\0');
    ASSERT_EQ(content.ReadAt(kRoom - 16, head.data(), head.size()), head.size());
    EXPECT_EQ(head, std::string(16, 'a'));
}

// A source that, as a body's last block does, grows and ends while its reader finds nothing
// more: during the first read that comes back empty.
class EndingWhileRead : public Content {
public:
    std::uint64_t Size() const override { return m_text.size(); }
    std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t count) const override {
        if (offset >= m_text.size() && !m_ended) {
            m_ended = true;
            m_text += "tail of the body\n";
            return 0;
        }
        const std::size_t n =
            offset < m_text.size() ? std::min<std::size_t>(count, m_text.size() - offset) : 0;
        std::copy_n(m_text.data() + offset, n, out);
        return n;
    }
    bool MayGrow() const override { return !m_ended; }

private:
    // Only the decoding thread reads it once the content is made.
    mutable std::string m_text = "head of the body\n";
    mutable bool m_ended = false;
};

// Following a source, the decoding takes every byte the source had when it ended.
TEST(DecodedContent, SourceEndingDuringAReadLosesNothing) {
    const TempDir dir;
    SpillFile::Options options;
    options.folders = {dir.path().string()};
    DecodedContent content(std::make_shared<EndingWhileRead>(),
                           MakeTextDecoder(text_decoder::Encoding::windows1252),
                           SpillFile::Create(options));
    waitDone(content);
    EXPECT_EQ(content.Failure(), DecodeFailure::none);
    std::string text(64, '\0');
    text.resize(content.ReadAt(0, text.data(), text.size()));
    EXPECT_EQ(text, "head of the body\ntail of the body\n");
}

}  // namespace
