#include "platform/inet/AnswerWatch.h"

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

}  // namespace

AnswerWatch::AnswerWatch(std::string url) : m_url(std::move(url)), m_scheme(SchemeOf(m_url)) {}

AnswerWatch::Verdict AnswerWatch::OnHeaderLine(std::string_view line) {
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

AnswerWatch::Verdict AnswerWatch::onHttpLine(std::string_view line) {
    if (startsWith(line, "HTTP/")) {
        m_status = statusOf(line);
        m_location.clear();
        return Verdict::waiting;
    }
    if (trimmed(line).empty()) return onHttpHeadersEnd();
    // libcurl follows the first non-empty Location of any 3xx answer.
    if (m_status / 100 == 3 && m_location.empty() && startsWithNoCase(line, "Location:"))
        m_location = trimmed(line.substr(9));
    return Verdict::waiting;
}

AnswerWatch::Verdict AnswerWatch::onHttpHeadersEnd() {
    if (m_status / 100 == 1) return Verdict::waiting;
    if (m_status / 100 != 3 || m_location.empty()) return Verdict::begun;
    // A redirect that libcurl is about to follow: allow it only to http or https, and never
    // from https down to http, whatever the address was typed as.
    const std::optional<std::string> target = ResolveLocation(m_url, m_location);
    if (!target) return Verdict::refused;
    const std::string targetScheme = SchemeOf(*target);
    if (!IsRedirectAllowed(m_scheme, targetScheme)) return Verdict::refused;
    m_url = *target;
    m_scheme = targetScheme;
    m_status = 0;
    m_location.clear();
    return Verdict::waiting;
}
