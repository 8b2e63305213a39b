#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/inet/UrlParts.h"

// A text parsed as the session parses what it opens; null when it is no address.
inline UrlHandle ParsedUrl(std::string_view text) {
    std::optional<UrlParts> parts = ParseUrl(text);
    return parts ? std::move(parts->url) : UrlHandle();
}

// The scheme of a text, as the session sees it; empty when it is no address.
inline std::string SchemeOfText(std::string_view text) {
    const UrlHandle url = ParsedUrl(text);
    return url ? SchemeOf(url.get()) : std::string();
}
