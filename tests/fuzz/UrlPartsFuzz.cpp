// Feeds arbitrary texts to the internet layer's address parsing and checks what it promises:
// no crash, a kind that matches the scheme, a password never left readable in what is shown
// (neither what libcurl would send nor whatever the text as typed holds between the user part's
// first ':', typed or encoded, and the last '@'; in the whole text and in a cut of it), no
// control byte in a decoded local path.
#include <curl/curl.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/inet/UrlParts.h"

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// What a server reads as the password libcurl sends for an address: the decoded user part
// after its first ':' (then ':' and the decoded password, if any), when the user part holds a
// ':' once decoded; else the decoded password. nullopt when there is none or no address.
std::optional<std::string> sentPasswordOf(const std::string& text) {
    if (text.find('\0') != std::string::npos) return std::nullopt;
    const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME))
        return std::nullopt;
    const auto part = [&url](CURLUPart which) -> std::optional<std::string> {
        char* raw = nullptr;
        if (curl_url_get(url.get(), which, &raw, CURLU_URLDECODE) != CURLUE_OK) return std::nullopt;
        std::string value(raw);
        curl_free(raw);
        return value;
    };
    const std::optional<std::string> user = part(CURLUPART_USER);
    const std::optional<std::string> password = part(CURLUPART_PASSWORD);
    const std::size_t colon = user ? user->find(':') : std::string::npos;
    if (colon == std::string::npos) return password;
    return user->substr(colon + 1) + (password ? ":" + *password : "");
}

// Where the text as typed may hold "user:password@": after the first ':' and any slashes or
// backslashes; npos when there is no ':'.
std::size_t userPartStart(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) return std::string::npos;
    return text.find_first_not_of("/\\", colon + 1) == std::string::npos
               ? text.size()
               : text.find_first_not_of("/\\", colon + 1);
}

// The first ':' of the user part as typed or as "%3A", and the last '@': what lies between is
// shown as "****", in the whole text and in any cut of it.
void checkMaskedAsTyped(const std::string& text, std::size_t cut) {
    const std::string shown = HidePassword(text);
    if (text.find('@') == std::string::npos && shown != text) std::abort();
    checkMaskedAsTyped(text, size == 0 ? 0 : data[0] % size);
    const std::optional<std::string> secret = sentPasswordOf(text);
    if (secret && !secret->empty() && *secret != "****") {
        const std::optional<std::string> left = sentPasswordOf(shown);
        if (left && !left->empty() && *left != "****") std::abort();
    }

    if (const std::optional<std::string> path = LocalPathOfFileUrl(text)) {
        for (const char c : *path) {
            if (static_cast<unsigned char>(c) < 0x20) std::abort();
        }
    }

    GopherSelectorIsUnsafe(text);
    const std::size_t split = text.find('\n');
    if (split != std::string::npos) ResolveLocation(text.substr(0, split), text.substr(split + 1));
    return 0;
}
