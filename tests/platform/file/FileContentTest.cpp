#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/file/FileContent.h"
#include "tests/support/ReadContent.h"
#include "tests/support/TempDir.h"

namespace {

std::unique_ptr<FileContent> openContent(const std::string& path, std::uint64_t start) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<FileContent>(fd, start);
}

// What the box is given: the bytes from start on, up to the first byte 26. CR LF pairs stay
// raw: the box never shows a CR, so they show as the line breaks the stream reads them as.
std::string modelShown(const std::string& bytes, std::size_t start) {
    const std::string from = bytes.substr(std::min(start, bytes.size()));
    return from.substr(0, from.find('\x1a'));
}

struct ShownCase {
    std::string label;
    std::string bytes;
    std::uint64_t start;
};

TEST(FileContentTest, ShowsTheBytesFromStartUpToByte26) {
    const std::vector<ShownCase> cases = {
        {"empty", "", 0},
        {"plain lines", "one\ntwo\n", 0},
        {"CR LF kept raw", "a\r\nb\r\n", 0},
        {"lone CR kept", "a\rb", 0},
        {"byte 26 ends the data",
         "abc\x1a"
         "def",
         0},
        {"byte 26 first",
         "\x1a"
         "abc",
         0},
        {"start past the first bytes", "skip me\nshown", 8},
        {"start inside a CR LF pair", "a\r\nb", 2},
        {"start at the end", "abc", 3},
        {"start past the end", "abc", 10},
        {"byte 26 before start is no end",
         "\x1a"
         "abc",
         1},
    };
    TempDir dir;
    for (const ShownCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.write("f.txt", c.bytes);
        const std::string expected = modelShown(c.bytes, c.start);
        for (const std::size_t chunk : {1u, 2u, 7u, 4096u}) {
            auto content = openContent(path, c.start);
            ASSERT_NE(content, nullptr);
            EXPECT_EQ(ReadContent(*content, chunk), expected) << "reads of " << chunk;
            EXPECT_EQ(content->Size(), expected.size());
        }
    }
}

// A read anywhere past byte 26 gives nothing once the content has met it.
TEST(FileContentTest, SizeShrinksWhenAReadMeetsByte26) {
    TempDir dir;
    const std::string bytes = std::string(100, 'x') + "\x1a" + std::string(100, 'y');
    auto content = openContent(dir.write("f.txt", bytes), 0);
    EXPECT_EQ(content->Size(), bytes.size());  // not known before reading there
    char buf[16];
    EXPECT_EQ(content->ReadAt(95, buf, sizeof buf), 5u);
    EXPECT_EQ(content->Size(), 100u);
    EXPECT_EQ(content->ReadAt(150, buf, sizeof buf), 0u);
}

// A file cut short while shown shows less: no crash, no stale bytes.
TEST(FileContentTest, FileCutShortShowsLess) {
    TempDir dir;
    const std::string path = dir.write("f.txt", std::string(10000, 'a'));
    auto content = openContent(path, 0);
    ASSERT_EQ(content->Size(), 10000u);
    ASSERT_EQ(::truncate(path.c_str(), 300), 0);
    EXPECT_EQ(ReadContent(*content, 4096), std::string(300, 'a'));
    EXPECT_EQ(content->Size(), 300u);
    char buf[8];
    EXPECT_EQ(content->ReadAt(5000, buf, sizeof buf), 0u);
}

// The content owns its descriptor and closes it.
TEST(FileContentTest, ClosesItsDescriptor) {
    TempDir dir;
    const int fd = ::open(dir.write("f.txt", "x").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    { FileContent content(fd, 0); }
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

}  // namespace
