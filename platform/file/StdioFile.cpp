#include "platform/file/StdioFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEndOfData = 26;

// Length of the leading run of bytes that pass through unchanged.
std::size_t plainRun(const char* p, std::size_t n) {
    const void* cr = std::memchr(p, kCr, n);
    const std::size_t limit = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - p) : n;
    const void* end = std::memchr(p, kEndOfData, limit);
    return end ? static_cast<std::size_t>(static_cast<const char*>(end) - p) : limit;
}

}  // namespace

CStdioFile::CStdioFile() = default;

CStdioFile::~CStdioFile() { CStdioFile::Close(); }

bool CStdioFile::Open(const char* name, unsigned flags, CFileException* pError) {
    Close();
    if (!CFile::Open(name, flags, pError)) return false;
    m_buffer = std::make_unique<char[]>(kBufferSize);
    return true;
}

unsigned CStdioFile::Read(void* buf, unsigned count) {
    char* out = static_cast<char*>(buf);
    std::size_t done = 0;
    while (done < count && !m_ended) {
        if (m_pos == m_len && !Refill()) break;
        const char* p = m_buffer.get() + m_pos;
        const std::size_t want = std::min(m_len - m_pos, count - done);
        const std::size_t run = plainRun(p, want);
        std::memcpy(out + done, p, run);
        done += run;
        m_pos += run;
        if (run == want) continue;

        if (p[run] == kEndOfData) {
            m_ended = true;
        } else if (m_pos + 1 < m_len) {
            const bool crLf = m_buffer[m_pos + 1] == kLf;
            out[done++] = crLf ? kLf : kCr;
            m_pos += crLf ? 2 : 1;
        } else if (!ExtendAfterCr()) {
            // A carriage return as the file's last byte is delivered unchanged.
            out[done++] = kCr;
            ++m_pos;
        }
    }
    return static_cast<unsigned>(done);
}

bool CStdioFile::AtEnd() {
    if (m_ended) return true;
    if (m_pos == m_len && !Refill()) return true;
    if (m_buffer[m_pos] != kEndOfData) return false;
    m_ended = true;
    return true;
}

std::optional<CStdioFile::Rest> CStdioFile::TakeRest() {
    if (m_fd < 0) return std::nullopt;
    if (m_ended) return Rest{-1, 0};
    const off_t position = ::lseek(m_fd, 0, SEEK_CUR);
    if (position < 0) throw CFileException(CFileException::badSeek, errno, m_strFilePath);
    const int fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) throw CFileException(CFileException::tooManyOpenFiles, errno, m_strFilePath);
    // What the buffer holds was read from the file but not delivered yet.
    const std::uint64_t offset = static_cast<std::uint64_t>(position) - (m_len - m_pos);
    m_pos = m_len = 0;
    m_ended = true;
    return Rest{fd, offset};
}

void CStdioFile::Close() {
    CFile::Close();
    m_buffer.reset();
    m_pos = m_len = 0;
    m_ended = false;
}

bool CStdioFile::Refill() {
    // A closed or unopened stream has no buffer, and its read fails before touching one.
    m_pos = m_len = 0;  // nothing stale stays readable if the read fails
    m_len = CFile::Read(m_buffer.get(), kBufferSize);
    return m_len > 0;
}

// The buffer ends in a carriage return: keep it and read on, to see whether a line feed
// follows. Returns false at the end of the file.
bool CStdioFile::ExtendAfterCr() {
    m_buffer[0] = kCr;
    m_pos = 0;
    m_len = 1;  // the CR alone stays readable if the read fails
    const unsigned n = CFile::Read(m_buffer.get() + 1, kBufferSize - 1);
    m_len += n;
    return n > 0;
}
