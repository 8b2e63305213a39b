#include "platform/file/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <string_view>

#include "platform/file/PathName.h"

namespace {

std::string currentDirectory() {
    std::string buf(PATH_MAX, '\0');
    if (::getcwd(buf.data(), buf.size()) == nullptr) return {};
    buf.resize(std::char_traits<char>::length(buf.c_str()));
    return buf;
}

void fillRecord(CFileException* pError, int osError, const char* name) {
    if (pError == nullptr) return;
    pError->m_lOsError = osError;
    pError->m_cause = CFileException::OsErrorToCause(osError);
    pError->m_strFileName = name;
}

// A descriptor with no access of its own, released with its scope.
class PathHandle {
public:
    explicit PathHandle(int fd) : m_fd(fd) {}
    PathHandle(const PathHandle&) = delete;
    PathHandle& operator=(const PathHandle&) = delete;
    ~PathHandle() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens name for reading if it is a regular file; otherwise returns minus the errno that
// refuses it. The type is checked before anything is opened for reading: opening a FIFO for
// reading would wake a writer waiting in its own open, whose data would then be lost, and a
// device could hang a read or never end.
int openRegularFile(const char* name) {
    const PathHandle path(::open(name, O_PATH | O_CLOEXEC));
    if (path.get() < 0) return -errno;
    struct stat before {};
    if (::fstat(path.get(), &before) != 0) return -errno;
    if (S_ISDIR(before.st_mode)) return -EISDIR;
    if (!S_ISREG(before.st_mode)) return -EACCES;

    // Reopening the checked descriptor gives that very file, whatever the name points to now.
    const std::string self = "/proc/self/fd/" + std::to_string(path.get());
    constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = ::open(self.c_str(), kReadFlags);
    // Without /proc, the name again, then a check that it still names the same file. The
    // non-blocking flag keeps a FIFO swapped in meanwhile from hanging the open.
    if (fd < 0 && errno == ENOENT) fd = ::open(name, kReadFlags);
    if (fd < 0) return -errno;
    struct stat after {};
    if (::fstat(fd, &after) != 0 || !S_ISREG(after.st_mode) || !sameFile(before, after)) {
        ::close(fd);
        return -EACCES;
    }
    return fd;
}

}  // namespace

CFile::CFile() = default;

CFile::~CFile() { CFile::Close(); }

std::string CFile::GetFileName() const {
    return std::string(FindFileName(m_strFilePath).substr(0, kMaxFileName));
}

bool CFile::Open(const char* name, unsigned /*flags*/, CFileException* pError) {
    Close();
    if (name == nullptr) return false;
    const std::string_view nameText(name);

    // Names that cannot be a local path fail before the file system is asked, leaving the
    // record untouched, so that the caller can try them as web addresses.
    if (nameText.empty() || nameText.size() >= kMaxName || HasUrlScheme(nameText)) return false;
    std::string fullPath =
        ResolveLexically(nameText.front() == '/' ? std::string() : currentDirectory(), nameText);
    if (fullPath.empty() || fullPath.size() >= PATH_MAX) return false;
    m_strFilePath = std::move(fullPath);

    const int fd = openRegularFile(name);
    if (fd < 0) {
        fillRecord(pError, -fd, name);
        return false;
    }
    m_fd = fd;
    return true;
}

std::uint64_t CFile::GetLength() const {
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) {
        throw CFileException(CFileException::invalidFile, m_fd < 0 ? EBADF : errno, m_strFilePath);
    }
    return static_cast<std::uint64_t>(st.st_size);
}

unsigned CFile::Read(void* buf, unsigned count) {
    if (m_fd < 0) throw CFileException(CFileException::invalidFile, EBADF, m_strFilePath);
    for (;;) {
        const ssize_t n = ::read(m_fd, buf, count);
        if (n >= 0) return static_cast<unsigned>(n);
        if (errno != EINTR) throw CFileException(CFileException::generic, errno, m_strFilePath);
    }
}

std::uint64_t CFile::GetExpectedSize() const {
    struct stat st {};
    return m_fd >= 0 && ::fstat(m_fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

void CFile::Close() {
    if (m_fd >= 0) {
        // Nothing was written, so a failing close loses nothing.
        ::close(m_fd);
        m_fd = -1;
    }
}
