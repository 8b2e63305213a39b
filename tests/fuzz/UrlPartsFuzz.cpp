// Feeds arbitrary texts to the internet layer's address parsing and checks what it promises:
// no crash, a kind that matches the scheme, a password never left readable in what is shown
// (neither the one libcurl finds nor whatever the text as typed holds between the user part's
// ':' and the last '@'), no control byte in a decoded local path.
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

// The password libcurl finds in an address; nullopt when there is none or no address.
std::optional<std::string> passwordOf(const std::string& text) {
    if (text.find('\0') != std::string::npos) return std::nullopt;
    const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME))
        return std::nullopt;
    char* raw = nullptr;
    if (curl_url_get(url.get(), CURLUPART_PASSWORD, &raw, 0) != CURLUE_OK) return std::nullopt;
    std::string password(raw);
    curl_free(raw);
    return password;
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

// The text as typed hides nothing between the user part's first ':' and its last '@': all of
// it is shown as "****", the rest kept.
void checkMaskedAsTyped(const std::string& text, const std::string& shown) {
    const std::size_t start = userPartStart(text);
    const std::size_t at = start == std::string::npos ? std::string::npos : text.rfind('@');
    const std::size_t colon =
        at == std::string::npos || at < start ? std::string::npos : text.find(':', start);
    if (colon == std::string::npos || colon > at) {
        if (shown != text) std::abort();
        return;
    }
    if (shown != text.substr(0, colon + 1) + "****" + text.substr(at)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    if (const std::optional<UrlParts> parts = ParseUrl(text)) {
        if (parts->kind != KindOfScheme(parts->scheme)) std::abort();
        if (parts->path.empty()) std::abort();
    }

    const std::string shown = HidePassword(text);
    if (text.find('@') == std::string::npos && shown != text) std::abort();
    checkMaskedAsTyped(text, shown);
    const std::optional<std::string> secret = passwordOf(text);
    if (secret && !secret->empty() && *secret != "****") {
        const std::optional<std::string> left = passwordOf(shown);
        if (left && *left != "****") std::abort();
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
