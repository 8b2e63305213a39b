#include "platform/inet/UrlParts.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <utility>

namespace {

struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

constexpr unsigned kParseFlags = CURLU_NON_SUPPORT_SCHEME;
// The flags libcurl itself resolves a Location with.
constexpr unsigned kFollowFlags = kParseFlags | CURLU_URLENCODE | CURLU_ALLOW_SPACE;

// libcurl takes NUL-terminated texts; a NUL inside the text would silently shorten it.
std::optional<UrlHandle> parse(std::string_view text, unsigned flags = kParseFlags) {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    UrlHandle url(curl_url());
    if (!url) return std::nullopt;
    if (curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), flags) != CURLUE_OK)
        return std::nullopt;
    return url;
}

// A part of the address, or nullopt when it is absent or cannot be given as asked.
std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
    char* raw = nullptr;
    if (curl_url_get(url, which, &raw, flags) != CURLUE_OK) return std::nullopt;
    const CurlText text(raw);
    return std::string(text.get());
}

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool containsLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

}  // namespace

UrlKind KindOfScheme(std::string_view scheme) {
    static constexpr std::array<std::pair<std::string_view, UrlKind>, 7> kKinds{{
        {"ftp", UrlKind::ftp},
        {"gopher", UrlKind::gopher},
        {"http", UrlKind::http},
        {"https", UrlKind::https},
        {"file", UrlKind::file},
        {"news", UrlKind::news},
        {"mailto", UrlKind::mailto},
    }};
    const std::string lower = lowerCase(scheme);
    for (const auto& [name, kind] : kKinds) {
        if (lower == name) return kind;
    }
    return UrlKind::none;
}

std::optional<UrlParts> ParseUrl(std::string_view text) {
    std::optional<UrlHandle> url = parse(text);
    if (!url) return std::nullopt;
    UrlParts parts;
    parts.scheme = SchemeOf(url->get());
    parts.kind = KindOfScheme(parts.scheme);
    parts.host = part(url->get(), CURLUPART_HOST).value_or("");
    parts.path = part(url->get(), CURLUPART_PATH).value_or("");
    // libcurl gives an empty path for texts such as "file:../".
    if (parts.path.empty()) parts.path.push_back('/');
    parts.url = std::move(*url);
    return parts;
}

UrlHandle CopyUrl(CURLU* url) { return UrlHandle(curl_url_dup(url)); }

std::string UrlText(CURLU* url) { return part(url, CURLUPART_URL).value_or(""); }

std::optional<std::string> LocalPathOfFileUrl(CURLU* url) {
    if (KindOfScheme(SchemeOf(url)) != UrlKind::file) return std::nullopt;
    return part(url, CURLUPART_PATH, CURLU_URLDECODE);
}

bool GopherSelectorIsUnsafe(CURLU* url) {
    // libcurl sends the decoded path and query as the selector line.
    const std::optional<std::string> path = part(url, CURLUPART_PATH, CURLU_URLDECODE);
    if (!path || containsLineBreak(*path)) return true;
    char* rawQuery = nullptr;
    const CURLUcode queryResult = curl_url_get(url, CURLUPART_QUERY, &rawQuery, CURLU_URLDECODE);
    const CurlText query(rawQuery);
    if (queryResult == CURLUE_NO_QUERY) return false;
    return queryResult != CURLUE_OK || containsLineBreak(query.get());
}

namespace {

using Span = std::pair<std::size_t, std::size_t>;

// Where "user:password@" may begin in the text as typed: after "scheme:" and the slashes that
// follow it. libcurl takes only '/' there; a text it refuses is searched past backslashes too.
std::optional<std::size_t> userPartStart(std::string_view address, std::string_view slashes) {
    const std::size_t schemeEnd = address.find(':');
    if (schemeEnd == std::string_view::npos) return std::nullopt;
    const std::size_t start = address.find_first_not_of(slashes, schemeEnd + 1);
    return start == std::string_view::npos ? address.size() : start;
}

std::size_t findEncodedColon(std::string_view text) {
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        if (text[i] == '%' && text[i + 1] == '3' && (text[i + 2] == 'A' || text[i + 2] == 'a'))
            return i;
    }
    return std::string_view::npos;
}

// For a text libcurl cannot parse, nothing is sent, yet what the person typed as a password is
// hidden all the same: from the user part's first ':' (typed, or "%3A") to the last '@' of all
// the rest, since a password may hold an unencoded '#', '/' or '?'.
std::optional<Span> typedPasswordSpan(std::string_view address) {
    const std::optional<std::size_t> start = userPartStart(address, "/\\");
    const std::size_t at = address.rfind('@');
    if (!start || at == std::string_view::npos || at < *start) return std::nullopt;
    const std::string_view userPart = address.substr(*start, at - *start);
    const std::size_t colon = userPart.find(':');
    const std::size_t encoded = findEncodedColon(userPart);
    if (colon == std::string_view::npos && encoded == std::string_view::npos) return std::nullopt;
    const std::size_t first = colon < encoded ? colon + 1 : encoded + 3;
    return Span{*start + first, at};
}

// What libcurl sends as the password of a parsed address, located in the text as typed: the
// password, and the part of the user name after a "%3A", which libcurl decodes to a ':' that
// the server reads as the start of the password.
std::optional<Span> sentPasswordSpan(std::string_view address, CURLU* url) {
    const std::optional<std::string> user = part(url, CURLUPART_USER);
    if (!user) return std::nullopt;
    const std::optional<std::string> password = part(url, CURLUPART_PASSWORD);
    const std::optional<std::size_t> start = userPartStart(address, "/");
    if (!start || address.compare(*start, user->size(), *user) != 0)
        return typedPasswordSpan(address);
    std::size_t end = *start + user->size();
    const std::size_t encoded = findEncodedColon(*user);
    std::optional<std::size_t> first;
    if (encoded != std::string::npos) first = *start + encoded + 3;
    if (password) {
        if (address.compare(end, 1 + password->size(), ":" + *password) != 0)
            return typedPasswordSpan(address);
        if (!first) first = end + 1;
        end += 1 + password->size();
    }
    if (!first || *first == end) return std::nullopt;
    return Span{*first, end};
}

std::optional<Span> passwordSpan(std::string_view address) {
    if (const std::optional<UrlHandle> url = parse(address))
        return sentPasswordSpan(address, url->get());
    return typedPasswordSpan(address);
}

}  // namespace

std::string HidePassword(std::string_view address) {
    return HidePasswordOfPrefix(address, address.size());
}

std::string HidePasswordOfPrefix(std::string_view address, std::size_t length) {
    const std::string_view prefix = address.substr(0, length);
    const auto span = passwordSpan(address);
    if (!span || span->first > prefix.size()) return std::string(prefix);
    std::string shown(prefix.substr(0, span->first));
    shown += "****";
    if (prefix.size() > span->second) shown += prefix.substr(span->second);
    return shown;
}

bool IsRedirectAllowed(std::string_view fromScheme, std::string_view toScheme) {
    const UrlKind from = KindOfScheme(fromScheme);
    const UrlKind to = KindOfScheme(toScheme);
    if (to != UrlKind::http && to != UrlKind::https) return false;
    return !(from == UrlKind::https && to == UrlKind::http);
}

bool ResolveLocationIn(CURLU* base, std::string_view location) {
    if (location.find('\0') != std::string_view::npos) return false;
    return curl_url_set(base, CURLUPART_URL, std::string(location).c_str(), kFollowFlags) ==
           CURLUE_OK;
}

std::string SchemeOf(CURLU* url) { return lowerCase(part(url, CURLUPART_SCHEME).value_or("")); }
