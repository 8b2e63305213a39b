#include "platform/file/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>

#include "platform/file/PathName.h"

namespace {

constexpr std::size_t kMaxFileNameText = 255;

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

}  // namespace

CFile::CFile() = default;

CFile::~CFile() { CFile::Close(); }

std::string CFile::GetFileName() const {
    return std::string(FindFileName(m_strFilePath).substr(0, kMaxFileNameText));
}

bool CFile::Open(const char* name, unsigned /*flags*/, CFileException* pError) {
    Close();
    if (name == nullptr) return false;
    const std::string_view nameText(name);

    // Names that cannot be a local path fail before the file system is asked, leaving the
    // record untouched, so that the caller can try them as web addresses.
    if (nameText.size() >= kMaxName || HasUrlScheme(nameText)) return false;
    std::string fullPath =
        ResolveLexically(nameText.front() == '/' ? std::string() : currentDirectory(), nameText);
    if (fullPath.empty() || fullPath.size() >= PATH_MAX) return false;
    m_strFilePath = std::move(fullPath);

    // Non-blocking so that a FIFO without a writer cannot hang the open; only regular files
    // are read, since devices, FIFOs and sockets could hang a read or never end.
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        fillRecord(pError, errno, name);
        return false;
    }
    struct stat st {};
    int refusal = 0;
    if (::fstat(fd, &st) != 0) {
        refusal = errno;
    } else if (S_ISDIR(st.st_mode)) {
        refusal = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
        refusal = EACCES;
    }
    if (refusal != 0) {
        ::close(fd);
        fillRecord(pError, refusal, name);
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
