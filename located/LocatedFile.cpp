#include "located/LocatedFile.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <utility>

#include "platform/file/StdioFile.h"
#include "platform/inet/InternetSession.h"

namespace {

constexpr const char* kStartingOver = "Starting Over";
constexpr std::size_t kMessageBufferSize = 1024;
constexpr unsigned kReadBlock = 64 * 1024;
// First guess at the content's size beyond the stream's length, for the CR added to each LF.
constexpr std::uint64_t kLineFeedAllowanceDivisor = 8;
constexpr std::uint64_t kMaxInitialReserve = std::uint64_t{1} << 30;

// Appends a block read from the stream, each LF as CR LF, as ExpandChar does byte by byte.
void appendExpanded(std::string& text, const char* p, std::size_t n) {
    const char* const end = p + n;
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
        const char* runEnd = lf ? lf : end;
        if (text.capacity() - text.size() < static_cast<std::size_t>(runEnd - p) + 2) {
            // Grow by half rather than double: the content can be as large as memory allows.
            text.reserve(text.size() + (runEnd - p) + 2 + text.size() / 2);
        }
        text.append(p, runEnd);
        if (lf == nullptr) break;
        text.append("\r\n", 2);
        p = lf + 1;
    }
}

}  // namespace

LocatedFile::LocatedFile(std::string name) : m_strName(std::move(name)) {
    try {
        m_pFile = std::make_unique<CStdioFile>();
        CFileException record(CFileException::none, -1);
        if (m_pFile->Open(m_strName.c_str(), CFile::modeRead | CFile::typeText, &record)) {
            ReadDetails();
            m_nLocation = locLocal;
            return;
        }
        char buffer[kMessageBufferSize];
        record.GetErrorMessage(buffer, sizeof buffer);
        const std::string message(buffer);
        if (message.find(m_strName) != std::string::npos) throw kStartingOver;
        OpenRemote();
    } catch (...) {
        // Members would go in reverse order; the stream must go before its session.
        ReleaseAll();
        throw;
    }
}

LocatedFile::~LocatedFile() { ReleaseAll(); }

void LocatedFile::ReleaseAll() noexcept {
    if (m_pFile) {
        m_pFile->Close();
        m_pFile.reset();
    }
    if (m_pSession) {
        m_pSession->Close();
        m_pSession.reset();
    }
}

bool LocatedFile::IsLocal() const { return m_nLocation == locLocal; }

bool LocatedFile::IsRemote() const { return m_nLocation == locRemote; }

bool LocatedFile::HasSession() const { return m_pSession != nullptr; }

std::string LocatedFile::GetSizeText() const { return m_strSize; }

std::string LocatedFile::GetFileNameText() const { return m_strFileName; }

std::string LocatedFile::GetContent() {
    std::string text;
    if (!m_pFile) return text;

    // The stream's length is only a hint (remote streams give what is at hand), and
    // local files may change while being read.
    const std::uint64_t hint = m_pFile->GetLength();
    text.reserve(static_cast<std::size_t>(
        std::min(hint + hint / kLineFeedAllowanceDivisor, kMaxInitialReserve)));

    const auto block = std::make_unique<char[]>(kReadBlock);
    for (;;) {
        const unsigned n = m_pFile->Read(block.get(), kReadBlock);
        if (n == 0) break;
        appendExpanded(text, block.get(), n);
    }
    return text;
}

void LocatedFile::ReadDetails() {
    if (!m_pFile) return;
    // The full size in decimal; no sign can appear, whatever the size.
    std::ostringstream size;
    size.imbue(std::locale::classic());
    size << m_pFile->GetLength();
    m_strSize = size.str();
    m_strFileName = m_pFile->GetFileName();
}

std::string LocatedFile::ExpandChar(char c) {
    return c == '\n' ? std::string("\r\n") : std::string(1, c);
}
