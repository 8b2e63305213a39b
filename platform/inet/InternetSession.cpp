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

// libcurl's global start, once per process; it is never undone, as sessions come and go.
void StartInternetClient() {
    static const CURLcode started = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (started != CURLE_OK) throw CInternetException(started);
}

namespace {

// A file address goes through the same local open as a typed name.
std::unique_ptr<CStdioFile> openLocalFile(const UrlParts& parts) {
    const std::optional<std::string> path = LocalPathOfFileUrl(parts.url.get());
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
    try {
        StartInternetClient();
    } catch (const CInternetException& e) {
        throw CInternetException(e.m_dwError, context);
    }
}

CInternetSession::~CInternetSession() { Close(); }

std::unique_ptr<CStdioFile> CInternetSession::OpenURL(const char* url, unsigned long context,
                                                      unsigned long flags) {
    if (!m_bOpen) throw CInternetException(CURLE_FAILED_INIT, m_dwContext);
    // The address is parsed here once; every check below and libcurl itself use that parse.
    std::optional<UrlParts> parts = ParseUrl(url != nullptr ? url : "");
    // Without a scheme libcurl would guess http and look up whatever the text starts with.
    if (!parts) throw CInternetException(CURLE_UNSUPPORTED_PROTOCOL, m_dwContext);
    const UrlKind parsedKind = parts->kind;
    std::unique_ptr<CStdioFile> file;
    if (parsedKind == UrlKind::file) {
        file = openLocalFile(*parts);
        file->SetStepControl(m_pControl);
        return file;
    }
    // libcurl 7.88 would send such a selector through, letting the address inject lines.
    if (parsedKind == UrlKind::gopher && GopherSelectorIsUnsafe(parts->url.get()))
        throw CInternetException(CURLE_URL_MALFORMAT, m_dwContext);

    TransferSettings settings;
    settings.agent = m_strAgent;
    settings.stallTimeout = m_stallTimeout;
    settings.openTimeout = m_openTimeout;
    settings.textMode = (flags & INTERNET_FLAG_TRANSFER_ASCII) != 0;
    auto transfer = std::make_unique<CurlTransfer>(std::move(parts->url), settings, context);
    transfer->SetStepControl(m_pControl);
    transfer->Open();

    std::string path = std::move(parts->path);
    std::string host = std::move(parts->host);
    switch (parsedKind) {
        case UrlKind::ftp:
            file = std::make_unique<CInternetFile>(std::move(transfer), std::move(path),
                                                   std::move(host), context);
            break;
        case UrlKind::gopher:
            file = std::make_unique<CGopherFile>(std::move(transfer), std::move(host), context);
            break;
        case UrlKind::http:
        case UrlKind::https:
            file = std::make_unique<CHttpFile>(std::move(transfer), std::move(path),
                                               std::move(host), context);
            break;
        default:
            return nullptr;
    }
    file->SetStepControl(m_pControl);
    return file;
}

void CInternetSession::Close() { m_bOpen = false; }
