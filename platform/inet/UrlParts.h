#pragma once

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
// An address parsed by libcurl, owned: what the checks look at is what the transfer sends.
using UrlHandle = std::unique_ptr<CURLU, CurlUrlDeleter>;

// The kinds of address the session tells apart; every other scheme is none.
enum class UrlKind { none, ftp, gopher, http, https, file, news, mailto };

// An address split by libcurl's URL parser, with no escaping or unescaping, and the parsed
// address itself.
struct UrlParts {
    UrlKind kind = UrlKind::none;
    std::string scheme;  // lower case
    std::string host;    // empty for a file address
    std::string path;    // the path part as typed: no query, no fragment; "/" at least
    UrlHandle url;       // never null in what ParseUrl returns
};

// Splits a text that holds a scheme; nullopt when libcurl cannot parse it as an address.
std::optional<UrlParts> ParseUrl(std::string_view text);

// A copy of a parsed address; null when memory runs out.
UrlHandle CopyUrl(CURLU* url);

// The whole of a parsed address as libcurl writes it out; empty when it cannot.
std::string UrlText(CURLU* url);

// The kind a scheme stands for, compared without regard to case.
UrlKind KindOfScheme(std::string_view scheme);

// The path part of a file address with its percent-escapes decoded; nullopt when the address
// is no file address or an escape stands for a control character.
std::optional<std::string> LocalPathOfFileUrl(CURLU* url);

// True when a gopher address's selector would carry a CR or LF (or anything else libcurl
// refuses to decode) into the request line.
bool GopherSelectorIsUnsafe(CURLU* url);

// The address as typed, with what libcurl would send as the password shown as "****": the
// password of its own parse, and what follows a "%3A" in the user name, which libcurl decodes
// to a ':' ("http://bob:s3@h:81/?to=a@b" -> "http://bob:****@h:81/?to=a@b",
// "http://bob%3As3@h/" -> "http://bob%3A****@h/"). The rest, the host asked included, is kept.
// A text libcurl cannot parse is sent nowhere, yet a password typed in it is hidden all the
// same, from the user part's first ':' (or "%3A") to the last '@', since it may hold a '#', '/'
// or '?' ("http://bob:s3#t@h/x" -> "http://bob:****@h/x").
std::string HidePassword(std::string_view address);

// The first length bytes of address, shown as HidePassword shows the whole: a password that
// begins within them is hidden even when the cut falls before its '@' ("http://bob:s3cret@h/"
// cut at 14 -> "http://bob:****").
std::string HidePasswordOfPrefix(std::string_view address, std::size_t length);

// True when a redirect from an address of the first scheme may be followed to the second: only
// to http or https, and never from https down to http.
bool IsRedirectAllowed(std::string_view fromScheme, std::string_view toScheme);

// Resolves a Location value against a parsed address, as libcurl does, which becomes the
// target; false (base unchanged or not) when the location cannot be resolved.
bool ResolveLocationIn(CURLU* base, std::string_view location);

// The scheme of a parsed address in lower case.
std::string SchemeOf(CURLU* url);
