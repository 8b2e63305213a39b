/*
 * Presents a CurlTransfer, which it owns, as a file. Calls are forwarded while the transfer
 * exists; after Close, or when built with null, reads give 0 and AtEnd is true.
 */
#include "platform/inet/InternetFile.h"

#include <utility>

#include "platform/file/PathName.h"
#include "platform/inet/CurlTransfer.h"
#include "platform/inet/InternetLimits.h"

CInternetFile::CInternetFile(std::unique_ptr<CurlTransfer> transfer, std::string fileName,
                             std::string serverName, unsigned long context)
    : m_transfer(std::move(transfer)),
      m_strFileName(std::move(fileName)),
      m_strServerName(std::move(serverName)),
      m_dwContext(context) {}

CInternetFile::~CInternetFile() { CInternetFile::Close(); }

std::string CInternetFile::GetFileName() const {
    // The stored name is cut before the file name is looked for, so a name beyond that limit is
    // not found.
    const std::string_view stored =
        std::string_view(m_strFileName).substr(0, inet_limits::kStoredNameLimit);
    return std::string(FindFileName(stored).substr(0, inet_limits::kFileNameLimit));
}

bool CInternetFile::Open(const char*, unsigned, CFileException*) { return false; }

// Counts only bytes received and not yet read, unlike GetExpectedSize.
std::uint64_t CInternetFile::GetLength() const { return m_transfer ? m_transfer->Available() : 0; }

unsigned CInternetFile::Read(void* buf, unsigned count) {
    if (!m_transfer) return 0;
    return static_cast<unsigned>(m_transfer->Read(static_cast<char*>(buf), count));
}

bool CInternetFile::AtEnd() { return !m_transfer || m_transfer->AtEnd(); }

void CInternetFile::SetStepControl(StepControl* control) {
    if (m_transfer) m_transfer->SetStepControl(control);
}

std::uint64_t CInternetFile::GetExpectedSize() const {
    return m_transfer ? m_transfer->ExpectedSize() : 0;
}

// Destroying the transfer ends it at once; a second call does nothing.
void CInternetFile::Close() { m_transfer.reset(); }
