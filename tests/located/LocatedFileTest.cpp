/*
 * Pins down what LocatedFile makes of path names and disk files: which names make the constructor
 * throw, which go on to the remote step and end as neither kind, and which texts an opened file
 * gives. Content is compared with prepared text-mode cases and with a separate read through
 * CStdioFile, one byte at a time. GetContent uses up the stream, so a test builds a new object for
 * each file it reads in full.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "located/LocatedFile.h"
#include "platform/MessageBox.h"
#include "platform/file/FileException.h"
#include "platform/file/StdioFile.h"
#include "tests/support/ExpandLineFeeds.h"
#include "tests/support/RecordedMessages.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextModeCases.h"

namespace {

// The content text as reading one byte at a time and expanding each byte gives it.
std::string byteAtATimeContent(const std::string& path) {
    CStdioFile file;
    // This text makes a failed open show up as a mismatch instead of passing for an empty file.
    if (!file.Open(path.c_str(), 0)) return "<open failed>";
    std::string bytes;
    char c;
    while (file.Read(&c, 1) == 1) bytes += c;
    return ExpandLineFeeds(bytes);
}

// True only for the exact text "Starting Over". Another thrown string gives false, and other
// exception types pass through to the test.
bool startsOver(const std::string& name) {
    try {
        LocatedFile located(name);
    } catch (const char* signal) {
        return std::strcmp(signal, "Starting Over") == 0;
    }
    return false;
}

TEST(LocatedFile, NamesTheFileSystemRefusesStartOver) {
    TempDir dir;
    const std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty name", ""},
        {"missing file", (dir.path() / "missing.txt").string()},
        {"missing relative file", "no-such-file-here.txt"},
        {"directory", dir.path().string()},
        {"FIFO", fifo},
        {"device", "/dev/zero"},
    };
    // Outlives all the cases, so one check at the end proves that none of them showed a message.
    RecordedMessages messages;
    for (const auto& [label, name] : cases) EXPECT_TRUE(startsOver(name)) << label;
    EXPECT_TRUE(messages.messages.empty());
}

// A short path to a missing file starts over, but this one of 260 characters (a slash and 259
// letters) goes on to the remote step.
TEST(LocatedFile, NamesThatAreNoLocalPathGoToTheRemoteStep) {
    RecordedMessages messages;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"address of an unknown scheme", "zz-unknown://nowhere/x"},
        {"260 characters", "/" + std::string(259, 'n')},
    };
    for (const auto& [label, name] : cases) {
        // Builds and drops one object first, so a throw fails the case here before the second
        // object is inspected.
        ASSERT_FALSE(startsOver(name)) << label;
        LocatedFile located(name);
        EXPECT_FALSE(located.IsLocal()) << label;
        EXPECT_FALSE(located.IsRemote()) << label;
        EXPECT_EQ(located.GetSizeText(), "") << label;
        EXPECT_EQ(located.GetFileNameText(), "") << label;
        EXPECT_EQ(located.GetContent(), "") << label;
    }
}

TEST(LocatedFile, LocalFileGivesSizeAndFileNameTexts) {
    TempDir dir;
    // An empty file gives "0"; the empty text is left for objects that found nothing.
    const std::vector<std::pair<std::size_t, std::string>> cases = {{1234, "1234"}, {0, "0"}};
    for (const auto& [size, text] : cases) {
        LocatedFile located(dir.write("data.bin", std::string(size, 'q')));
        EXPECT_TRUE(located.IsLocal());
        EXPECT_FALSE(located.IsRemote());
        EXPECT_EQ(located.GetSizeText(), text);
        EXPECT_EQ(located.GetFileNameText(), "data.bin");
    }
}

TEST(LocatedFile, SizeTextOfFilesOf2GiBAndMoreIsTheFullSize) {
    TempDir dir;
    const std::string path = dir.write("sparse.bin", "");
    // Extends the empty file without writing its bytes. The size is above 4,294,967,296, so a
    // count cut to 32 bits would give 705032704.
    ASSERT_EQ(::truncate(path.c_str(), 5'000'000'000), 0);
    LocatedFile located(path);
    EXPECT_EQ(located.GetSizeText(), "5000000000");
}

TEST(LocatedFile, FileNameTextThroughARelativePath) {
    TempDir dir;
    dir.write("a/b/notes.v2.txt", "x");
    const std::filesystem::path relative =
        std::filesystem::relative(dir.path() / "a" / "." / "b" / ".." / "b" / "notes.v2.txt");
    LocatedFile located(relative.string());
    ASSERT_TRUE(located.IsLocal());
    EXPECT_EQ(located.GetFileNameText(), "notes.v2.txt");
}

// The stream's text mode, then each LF as CR LF; NUL bytes and what follows them kept.
TEST(LocatedFile, ContentIsDisplayText) {
    TempDir dir;
    for (const TextModeCase& c : TextModeCases()) {
        LocatedFile located(dir.write("c.txt", c.bytes));
        // Counts the bytes on disk, not the delivered text: "a\r\nb" would count as 4 although it
        // is read as three characters.
        EXPECT_EQ(located.GetSizeText(), std::to_string(c.bytes.size())) << c.label;
        EXPECT_EQ(located.GetContent(), ExpandLineFeeds(c.delivered)) << c.label;
        EXPECT_EQ(located.GetContent(), "") << c.label << ": the stream was read to its end";
    }
}

TEST(LocatedFile, BlockReadingGivesWhatReadingByteByByteGives) {
    // Random files rich in CR, LF and byte 26 (rarely), across buffer edges.
    std::mt19937 random(20041);
    // The explicit length keeps the NUL and the byte after it. Four of the eight entries are CR or
    // LF, so about half of each file is line-end bytes.
    const std::string alphabet = std::string("ab\r\n\r\n\0\xff", 8);
    TempDir dir;
    for (int round = 0; round < 12; ++round) {
        std::string bytes(std::uniform_int_distribution<int>(0, 200'000)(random), 'x');
        for (char& c : bytes) c = alphabet[random() % alphabet.size()];
        // Only rounds 0, 3, 6 and 9 get this byte, and just one, because it ends the text and what
        // follows is not compared.
        if (round % 3 == 0 && !bytes.empty()) bytes[random() % bytes.size()] = 26;
        const std::string path = dir.write("r" + std::to_string(round), bytes);
        LocatedFile located(path);
        ASSERT_EQ(located.GetContent(), byteAtATimeContent(path)) << "round " << round;
    }
}

TEST(LocatedFile, ContentReadFailureLeavesGetContentAsThrown) {
    // This file opens, but reading it from offset 0 fails, so the error arises in GetContent and
    // not in the constructor.
    LocatedFile located("/proc/self/mem");
    ASSERT_TRUE(located.IsLocal());
    EXPECT_THROW(located.GetContent(), CFileException);
}

}  // namespace
