#include "platform/inet/InternetSession.h"

#include <curl/curl.h>

#include <optional>
#include <utility>

#include "platform/AppName.h"
#include "platform/file/FileException.h"
#include "platform/inet/CurlTransfer.h"
#include "platform/inet/GopherFile.h"
#include "platform/inet/HttpFile.h"
#include "platform/inet/InternetException.h"
#include "platform/inet/UrlParts.h"

namespace {

constexpr std::chrono::milliseconds kConnectTimeout{30'000};

// libcurl's global start, once per process; it is never undone, as sessions come and go.
void startInternetClient(unsigned long context) {
    static const CURLcode started = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (started != CURLE_OK) throw CInternetException(started, context);
}

// A file address goes through the same local open as a typed name.
std::unique_ptr<CStdioFile> openLocalFile(const std::string& address, const UrlParts& parts) {
    const std::optional<std::string> path = LocalPathOfFileUrl(address);
    if (!path) throw CFileException(CFileException::badPath, -1, parts.path);
    auto file = std::make_unique<CStdioFile>();
    CFileException record;
    if (!file->Open(path->c_str(), 0, &record)) {
        // A path refused before the system was asked leaves the record saying "no error".
        if (record.m_cause == CFileException::none)
            record = CFileException(CFileException::badPath, -1, *path);
        throw record;
    }
    return file;
}

}  // namespace

CInternetSession::CInternetSession(const char* agent, unsigned long context)
    : m_strAgent(agent != nullptr && *agent != '\0' ? agent : ApplicationName()),
      m_dwContext(context) {
    startInternetClient(context);
}

CInternetSession::~CInternetSession() { Close(); }

std::unique_ptr<CStdioFile> CInternetSession::OpenURL(const char* url, unsigned long context,
                                                      unsigned long flags) {
    if (!m_bOpen) throw CInternetException(CURLE_FAILED_INIT, m_dwContext);
    const std::string address = url != nullptr ? url : "";
    const std::optional<UrlParts> parts = ParseUrl(address);
    // Without a scheme libcurl would guess http and look up whatever the text starts with.
    if (!parts) throw CInternetException(CURLE_UNSUPPORTED_PROTOCOL, m_dwContext);
    const UrlKind parsedKind = parts->kind;
    if (parsedKind == UrlKind::file) return openLocalFile(address, *parts);
    // libcurl 7.88 would send such a selector through, letting the address inject lines.
    if (parsedKind == UrlKind::gopher && GopherSelectorIsUnsafe(address))
        throw CInternetException(CURLE_URL_MALFORMAT, m_dwContext);

    const TransferSettings settings{m_strAgent, kConnectTimeout, m_stallTimeout,
                                    (flags & INTERNET_FLAG_TRANSFER_ASCII) != 0};
    auto transfer = std::make_unique<CurlTransfer>(address, settings, context);
    transfer->Open();

    std::string path = parts->path;
    std::string host = parts->host;
    switch (parsedKind) {
        case UrlKind::ftp:
            return std::make_unique<CInternetFile>(std::move(transfer), std::move(path),
                                                   std::move(host), context);
        case UrlKind::gopher:
            return std::make_unique<CGopherFile>(std::move(transfer), std::move(host), context);
        case UrlKind::http:
        case UrlKind::https:
            return std::make_unique<CHttpFile>(std::move(transfer), std::move(path),
                                               std::move(host), context);
        default:
            return nullptr;
    }
}

void CInternetSession::Close() { m_bOpen = false; }
