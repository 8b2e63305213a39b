#include <gtest/gtest.h>

#include <string>

#include "platform/file/FileException.h"

namespace {

// What the located file relies on: a failure that came from the file system names the file, so
// that a refused name starts over; "no error" names none, so that the web is tried.
TEST(FileException, EveryFailureNamesTheFileAndNoErrorNamesNone) {
    const std::string name = "some dir/a.txt";
    EXPECT_EQ(CFileException(CFileException::none, 0, name).GetErrorMessage(),
              "No error occurred.");
    for (int cause = CFileException::generic; cause <= CFileException::endOfFile; ++cause) {
        const std::string message = CFileException(cause, 0, name).GetErrorMessage();
        EXPECT_NE(message.find(name), std::string::npos) << "cause " << cause << ": " << message;
        EXPECT_EQ(message.find("%1"), std::string::npos) << "cause " << cause << ": " << message;
    }
    EXPECT_EQ(CFileException(CFileException::fileNotFound, 0, name).GetErrorMessage(),
              name + " was not found.");
}

TEST(FileException, CausesOutsideTheTableReadAsTheGenericOne) {
    const std::string generic =
        CFileException(CFileException::generic, 0, "a.txt").GetErrorMessage();
    for (const int cause : {CFileException::endOfFile + 1, -1}) {
        EXPECT_EQ(CFileException(cause, 0, "a.txt").GetErrorMessage(), generic) << cause;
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
