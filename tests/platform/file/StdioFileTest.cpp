/*
 * Checks how CStdioFile opens and reads local files, using real files, a FIFO, a socket and a
 * symlink loop made in a temporary directory. An open that fails returns false and fills the
 * caller's CFileException record only if the system was asked; a name refused before that leaves
 * the record untouched. After a successful open, reads deliver the data until one gives zero
 * bytes, and length and name can be asked along the way. One test changes a limit of the whole
 * process and relies on a scope object to put it back.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file/StdioFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextModeCases.h"

namespace {

// Reads the whole stream in reads of `chunk` bytes, asking before each whether it has ended
// when askAtEnd; that answer must match what the read then gives.
std::string readAll(CStdioFile& file, unsigned chunk, bool askAtEnd = false) {
    std::string out;
    std::string buf(chunk, '\0');
    for (;;) {
        // Asked before the read because the answer is a forecast: true must mean that the next
        // read gives nothing. Without askAtEnd, AtEnd is not called at all, so plain reading is
        // checked free of any effect it has on the stream.
        const bool atEnd = askAtEnd && file.AtEnd();
        const unsigned n = file.Read(buf.data(), chunk);
        if (askAtEnd) {
            EXPECT_EQ(atEnd, n == 0) << "after " << out.size() << " bytes";
        }
        // A short read is not the end; only zero bytes end the loop.
        if (n == 0) return out;
        out.append(buf.data(), n);
    }
}

TEST(StdioFile, TextModeDeliversBytesWhateverTheReadSize) {
    TempDir dir;
    for (const TextModeCase& c : TextModeCases()) {
        const std::string path = dir.write("case.txt", c.bytes);
        // Reads of one byte put a read boundary between any two bytes of a case, and larger ones
        // move the boundaries elsewhere. What is delivered must not depend on them.
        for (unsigned chunk : {1u, 3u, 4096u, 200000u}) {
            for (const bool askAtEnd : {false, true}) {
                CStdioFile file;
                ASSERT_TRUE(file.Open(path.c_str(), 0)) << c.label;
                EXPECT_EQ(readAll(file, chunk, askAtEnd), c.delivered)
                    << c.label << ", reads of " << chunk
                    << (askAtEnd ? ", asking for the end" : "");
                // The length counts the bytes in the file, which can differ from the number
                // delivered, and it can still be asked once the stream has been read to its end.
                EXPECT_EQ(file.GetLength(), c.bytes.size()) << c.label;
            }
        }
    }
}

// In text mode byte 26 ends the data: ab is delivered and cd is not. Later reads must keep giving
// zero and not carry on behind that byte.
TEST(StdioFile, EndOfDataStaysEndedAfterByte26) {
    TempDir dir;
    CStdioFile file;
    // The literal is split because c and d are hex digits: written in one piece, they would be
    // taken into the \x1a escape.
    ASSERT_TRUE(file.Open(dir.write("z.txt",
                                    "ab\x1a"
                                    "cd")
                              .c_str(),
                          0));
    char buf[16];
    EXPECT_EQ(file.Read(buf, sizeof buf), 2u);
    EXPECT_EQ(file.Read(buf, sizeof buf), 0u);
    EXPECT_EQ(file.Read(buf, sizeof buf), 0u);
}

// Four bytes are read before the length is asked, so the rest must start at the digit 4. Finding
// the length by moving the position without restoring it would show up here.
TEST(StdioFile, LengthLeavesTheReadPositionAlone) {
    TempDir dir;
    CStdioFile file;
    ASSERT_TRUE(file.Open(dir.write("f.txt", "0123456789").c_str(), 0));
    char buf[4];
    ASSERT_EQ(file.Read(buf, 4), 4u);
    EXPECT_EQ(file.GetLength(), 10u);
    EXPECT_EQ(readAll(file, 1), "456789");
}

TEST(StdioFile, FileNameIsTheLastComponentOfTheResolvedPath) {
    TempDir dir;
    dir.write("sub/report.final.txt", "x");
    // The name opened is relative to the current directory, yet GetFilePath must give the absolute
    // path, and GetFileName its last component with both dots kept.
    const std::filesystem::path relative =
        std::filesystem::relative(dir.path() / "sub" / ".." / "sub" / "report.final.txt");
    CStdioFile file;
    ASSERT_TRUE(file.Open(relative.c_str(), 0)) << relative;
    EXPECT_EQ(file.GetFileName(), "report.final.txt");
    EXPECT_EQ(file.GetFilePath(), (dir.path() / "sub" / "report.final.txt").string());
}

// A second Close is allowed and does nothing harmful. The read afterwards must throw, since a
// return of zero would look like the ordinary end of data.
TEST(StdioFile, ReadingAClosedFileFails) {
    TempDir dir;
    CStdioFile file;
    ASSERT_TRUE(file.Open(dir.write("f.txt", "abc").c_str(), 0));
    file.Close();
    file.Close();
    char c;
    EXPECT_THROW(file.Read(&c, 1), CFileException);
}

// Leaves a Unix socket file at path, as a server that bound it would; false when it cannot.
bool makeSocketFile(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path has a fixed size, so a name that would leave no room for its final NUL is turned
    // down. The NUL itself comes from the zeroed structure, as copy does not write one.
    if (path.size() >= sizeof address.sun_path) return false;
    path.copy(address.sun_path, path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    // Closing the descriptor does not remove the bound name, so the socket file stays in the
    // directory.
    return bound;
}

// Lowers the process's limit of open descriptors while it lives.
class DescriptorLimit {
public:
    // Only the soft limit is lowered. The hard limit stays as it was, which lets the destructor
    // raise the soft one again without special rights.
    explicit DescriptorLimit(rlim_t limit) {
        m_set = ::getrlimit(RLIMIT_NOFILE, &m_saved) == 0;
        rlimit lowered = m_saved;
        lowered.rlim_cur = limit;
        m_set = m_set && ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;
    ~DescriptorLimit() {
        // Skipped when the limit was not lowered: if it could not even be read, m_saved still
        // holds zeros.
        if (m_set) ::setrlimit(RLIMIT_NOFILE, &m_saved);
    }

    bool IsSet() const { return m_set; }

private:
    rlimit m_saved{};
    bool m_set = false;
};

struct OpenFailureCase {
    std::string label;
    std::string name;
    int cause;          // none: the record stays as it was
    bool namesTheFile;  // the record holds the given name
};

TEST(StdioFile, FailedOpensFillTheRecordOnlyWhenTheSystemWasAsked) {
    TempDir dir;
    const std::string base = dir.path().string();
    const std::string file = dir.write("plain.txt", "x");
    // An ordinary blocking open of a FIFO for reading waits for a writer, so this case also needs
    // Open to come back without one.
    ASSERT_EQ(::mkfifo((base + "/fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(base + "/loop", base + "/loop");
    ASSERT_TRUE(makeSocketFile(base + "/socket"));
    // Padded so that the whole path has exactly 259 characters. The case that adds one more m has
    // 260 and is refused without asking the system.
    const std::string longMissing = base + "/" + std::string(259 - base.size() - 1, 'm');

    const std::vector<OpenFailureCase> cases = {
        {"missing file", base + "/missing.txt", CFileException::fileNotFound, true},
        {"259 characters reach the system", longMissing, CFileException::fileNotFound, true},
        {"directory", base, CFileException::accessDenied, true},
        {"FIFO without a writer", base + "/fifo", CFileException::accessDenied, true},
        {"character device", "/dev/null", CFileException::accessDenied, true},
        {"file used as a directory", file + "/x", CFileException::badPath, true},
        {"symlink loop", base + "/loop", CFileException::badPath, true},
        {"socket", base + "/socket", CFileException::accessDenied, true},
        {"260 characters", longMissing + "m", CFileException::none, false},
        {"web address", "http://host.invalid/page.html", CFileException::none, false},
        {"empty name", "", CFileException::none, false},
    };
    for (const OpenFailureCase& c : cases) {
        CStdioFile stream;
        // The -1 is a marker: if it is still there after a failed open, the record was not written
        // to.
        CFileException record(CFileException::none, -1);
        EXPECT_FALSE(stream.Open(c.name.c_str(), 0, &record)) << c.label;
        EXPECT_EQ(record.m_cause, c.cause) << c.label;
        EXPECT_EQ(record.m_strFileName, c.namesTheFile ? c.name : "") << c.label;
        if (c.cause == CFileException::none) {
            EXPECT_EQ(record.m_lOsError, -1) << c.label;
        }
        EXPECT_FALSE(stream.IsOpen()) << c.label;
    }
}

TEST(StdioFile, OpeningPastTheDescriptorLimitSaysTooManyOpenFiles) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own past the limit";
#endif
    TempDir dir;
    const std::string path = dir.write("f.txt", "x");
    // The lowest free descriptor number as the limit leaves no room for another.
    const int lowestFree = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    // The limit is one above the highest number allowed. If 5 is the lowest free number, a limit
    // of 5 allows 0 to 4, which are all taken. Being declared after dir, this object restores the
    // old limit before dir is destroyed.
    const DescriptorLimit limit(static_cast<rlim_t>(lowestFree));
    ASSERT_TRUE(limit.IsSet());

    CStdioFile stream;
    CFileException record(CFileException::none, -1);
    EXPECT_FALSE(stream.Open(path.c_str(), 0, &record));
    EXPECT_EQ(record.m_cause, CFileException::tooManyOpenFiles);
    EXPECT_EQ(record.m_strFileName, path);
    // The program tells a refused name by its message naming the file.
    EXPECT_NE(record.GetErrorMessage().find(path), std::string::npos);
}

// These names would mean something to an option parser, a shell or a format string, or are not
// valid UTF-8. Each file holds its own name as data, so opening a different one would show.
TEST(StdioFile, NamesAreOnlyEverPaths) {
    TempDir dir;
    const std::vector<std::string> names = {"-rf", "line\nbreak", "\xff\xfe invalid", "$(touch x)",
                                            "%s%n"};
    for (const std::string& name : names) {
        const std::string path = dir.write(name, "data:" + name);
        CStdioFile file;
        ASSERT_TRUE(file.Open(path.c_str(), 0)) << name;
        EXPECT_EQ(readAll(file, 64), "data:" + name);
        EXPECT_EQ(file.GetFileName(), name);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x"));
}

}  // namespace
