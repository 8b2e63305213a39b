#include "platform/inet/BodyStartWatch.h"

#include <cctype>
#include <optional>
#include <utility>

#include "platform/inet/UrlParts.h"

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// "HTTP/1.1 200 OK" and "HTTP/2 200" give 200; 0 when no code follows the version.
int statusOf(std::string_view statusLine) {
    const std::size_t space = statusLine.find(' ');
    if (space == std::string_view::npos) return 0;
    int status = 0;
    for (char c : statusLine.substr(space + 1, 3)) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
        status = status * 10 + (c - '0');
    }
    return status;
}

// An FTP reply line of the given code, single- or multi-line ("150 ..." or "150-...").
bool isReply(std::string_view line, std::string_view code) {
    return startsWith(line, code) && (line.size() == code.size() || line[code.size()] == ' ' ||
                                      line[code.size()] == '-' || line[code.size()] == '\r');
}

bool equalNoCase(std::string_view text, std::string_view other) {
    return text.size() == other.size() && startsWithNoCase(text, other);
}

}  // namespace

BodyStartWatch::BodyStartWatch(UrlHandle url)
    : m_url(std::move(url)), m_scheme(m_url ? SchemeOf(m_url.get()) : std::string()) {}

std::string BodyStartWatch::CurrentUrl() const { return m_url ? UrlText(m_url.get()) : ""; }

BodyStartWatch::Verdict BodyStartWatch::refuse(Refusal why) {
    m_refusal = why;
    return Verdict::refused;
}

BodyStartWatch::Verdict BodyStartWatch::OnHeaderLine(std::string_view line) {
    if (m_refusal != Refusal::none) return Verdict::refused;
    switch (KindOfScheme(m_scheme)) {
        case UrlKind::http:
        case UrlKind::https:
            return onHttpLine(line);
        case UrlKind::ftp:
            // The server accepted the download (or listing): the data connection is starting.
            return isReply(line, "150") || isReply(line, "125") ? Verdict::begun : Verdict::waiting;
        default:
            return Verdict::waiting;
    }
}

BodyStartWatch::Verdict BodyStartWatch::onHttpLine(std::string_view line) {
    const bool continuesTransferEncoding =
        m_lastWasTransferEncoding && (startsWith(line, " ") || startsWith(line, "\t"));
    m_lastWasTransferEncoding = false;
    if (startsWith(line, "HTTP/")) {
        m_status = statusOf(line);
        m_location.clear();
        m_sawTransferEncoding = false;
        return Verdict::waiting;
    }
    if (trimmed(line).empty()) return onHttpHeadersEnd();
    // A transfer coding other than chunked (once) was never asked for: refused before libcurl
    // could unpack it.
    if (continuesTransferEncoding) return refuse(Refusal::encoding);
    if (startsWithNoCase(line, "Transfer-Encoding:")) {
        if (m_sawTransferEncoding || !equalNoCase(trimmed(line.substr(18)), "chunked"))
            return refuse(Refusal::encoding);
        m_sawTransferEncoding = true;
        m_lastWasTransferEncoding = true;
    }
    // libcurl follows the first non-empty Location of any 3xx answer.
    if (m_status / 100 == 3 && m_location.empty() && startsWithNoCase(line, "Location:"))
        m_location = trimmed(line.substr(9));
    return Verdict::waiting;
}

BodyStartWatch::Verdict BodyStartWatch::onHttpHeadersEnd() {
    if (m_status / 100 == 1) return Verdict::waiting;
    if (m_status / 100 != 3 || m_location.empty()) return Verdict::begun;
    // A redirect that libcurl is about to follow: allow it only to http or https, and never
    // from https down to http, whatever the address was typed as.
    if (!m_url) return refuse(Refusal::redirect);
    UrlHandle target = CopyUrl(m_url.get());
    if (!target || !ResolveLocationIn(target.get(), m_location)) return refuse(Refusal::redirect);
    std::string targetScheme = SchemeOf(target.get());
    if (!IsRedirectAllowed(m_scheme, targetScheme)) return refuse(Refusal::redirect);
    m_url = std::move(target);
    m_scheme = std::move(targetScheme);
    m_status = 0;
    m_location.clear();
    return Verdict::waiting;
}
