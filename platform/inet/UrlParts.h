#pragma once

#include <optional>
#include <string>
#include <string_view>

// The kinds of address the session tells apart; every other scheme is none.
enum class UrlKind { none, ftp, gopher, http, https, file, news, mailto };

// An address split by libcurl's URL parser, with no escaping or unescaping.
struct UrlParts {
    UrlKind kind = UrlKind::none;
    std::string scheme;  // lower case
    std::string host;    // empty for a file address
    unsigned port = 0;   // the scheme's default port when none is given; 0 when unknown
    std::string path;    // the path part as typed: no query, no fragment; "/" at least
};

// Splits a text that holds a scheme; nullopt when libcurl cannot parse it as an address.
std::optional<UrlParts> ParseUrl(std::string_view text);

// The kind a scheme stands for, compared without regard to case.
UrlKind KindOfScheme(std::string_view scheme);

// The path part of a file address with its percent-escapes decoded; nullopt when the text is
// no file address or an escape stands for a control character.
std::optional<std::string> LocalPathOfFileUrl(std::string_view text);

// True when a gopher address's selector would carry a CR or LF (or anything else libcurl
// refuses to decode) into the request line, or when the text is no parseable address.
bool GopherSelectorIsUnsafe(std::string_view text);

// The address as typed, but with the password of a "user:password@" part shown as "****".
std::string HidePassword(std::string_view address);

// True when a redirect from an address of the first scheme may be followed to the second: only
// to http or https, and never from https down to http.
bool IsRedirectAllowed(std::string_view fromScheme, std::string_view toScheme);

// The address that a Location value leads to from base, as libcurl resolves it; nullopt when
// it cannot be resolved.
std::optional<std::string> ResolveLocation(std::string_view base, std::string_view location);

// The scheme of an address in lower case; empty when it cannot be parsed.
std::string SchemeOf(std::string_view text);
