#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file/FileException.h"

namespace {

struct MessageCase {
    int cause;
    std::string expected;  // with the name "a.txt"
};

TEST(FileException, EveryCauseHasItsSentenceWithTheName) {
    const std::vector<MessageCase> cases = {
        {0, "No error occurred."},
        {1, "An unknown error occurred while accessing a.txt."},
        {2, "a.txt was not found."},
        {3, "a.txt contains an invalid path."},
        {4, "a.txt could not be opened because there are too many open files."},
        {5, "Access to a.txt was denied."},
        {6, "An invalid file handle was associated with a.txt."},
        {7, "a.txt could not be removed because it is the current directory."},
        {8, "a.txt could not be created because the directory is full."},
        {9, "Seek failed on a.txt"},
        {10, "A hardware I/O error was reported while accessing a.txt."},
        {11, "A sharing violation occurred while accessing a.txt."},
        {12, "A locking violation occurred while accessing a.txt."},
        {13, "Disk full while accessing a.txt."},
        {14, "An attempt was made to access a.txt past its end."},
        // Causes outside the table read as the generic one.
        {15, "An unknown error occurred while accessing a.txt."},
        {-1, "An unknown error occurred while accessing a.txt."},
    };
    for (const MessageCase& c : cases) {
        EXPECT_EQ(CFileException(c.cause, 0, "a.txt").GetErrorMessage(), c.expected)
            << "cause " << c.cause;
    }
}

TEST(FileException, UnnamedRecordSaysAnUnnamedFile) {
    EXPECT_EQ(CFileException(CFileException::fileNotFound).GetErrorMessage(),
              "an unnamed file was not found.");
}

TEST(FileException, NameIsInsertedAsDataNotAsFormat) {
    EXPECT_EQ(CFileException(CFileException::accessDenied, 0, "%1%s%n").GetErrorMessage(),
              "Access to %1%s%n was denied.");
}

TEST(FileException, BufferedMessageIsCutAndTerminated) {
    char buf[8];
    ASSERT_TRUE(CFileException(CFileException::none).GetErrorMessage(buf, sizeof buf));
    EXPECT_STREQ(buf, "No erro");
}

}  // namespace
