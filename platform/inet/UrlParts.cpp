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

// Where the user part's password lies in the text as typed, [first, second): from after the
// first ':' that libcurl will decode (a ':' as typed, or "%3A") to the last '@'. libcurl takes
// "scheme:" followed by any number of slashes (even one, or backslashes) as the start of the
// authority, so the search starts where it would. The text is looked at as typed, not as
// parsed: a password may hold an unencoded '#', '/' or '?', which ends the authority for a
// parser, so the user part ends at the last '@' of all the rest.
std::optional<std::pair<std::size_t, std::size_t>> passwordSpan(std::string_view address) {
    const std::size_t schemeEnd = address.find(':');
    if (schemeEnd == std::string_view::npos) return std::nullopt;
    std::size_t authorityStart = schemeEnd + 1;
    while (authorityStart < address.size() &&
           (address[authorityStart] == '/' || address[authorityStart] == '\\'))
        ++authorityStart;
    const std::size_t at = address.rfind('@');
    if (at == std::string_view::npos || at < authorityStart) return std::nullopt;
    for (std::size_t i = authorityStart; i < at; ++i) {
        if (address[i] == ':') return std::pair{i + 1, at};
        if (address[i] == '%' && i + 2 < at && address[i + 1] == '3' &&
            (address[i + 2] == 'A' || address[i + 2] == 'a'))
            return std::pair{i + 3, at};
    }
    return std::nullopt;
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
