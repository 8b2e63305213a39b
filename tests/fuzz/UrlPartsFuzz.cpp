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
#include "tests/support/ParsedUrl.h"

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
    const std::string shownCut = HidePasswordOfPrefix(text, cut);
    const std::size_t start = userPartStart(text);
    const std::size_t at = start == std::string::npos ? std::string::npos : text.rfind('@');
    std::size_t secret = std::string::npos;
    for (std::size_t i = start; at != std::string::npos && at >= start && i < at; ++i) {
        if (text[i] == ':') {
            secret = i + 1;
        } else if ((text.compare(i, 3, "%3A") == 0 || text.compare(i, 3, "%3a") == 0) &&
                   i + 3 <= at) {
            secret = i + 3;
        }
        if (secret != std::string::npos) break;
    }
    const std::string prefix = text.substr(0, cut);
    if (secret == std::string::npos) {
        if (shown != text || shownCut != prefix) std::abort();
        return;
    }
    if (shown != text.substr(0, secret) + "****" + text.substr(at)) std::abort();
    const std::string expectedCut =
        secret > prefix.size()
            ? prefix
            : prefix.substr(0, secret) + "****" + (cut > at ? prefix.substr(at) : "");
    if (shownCut != expectedCut) std::abort();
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
    checkMaskedAsTyped(text, size == 0 ? 0 : data[0] % size);
    const std::optional<std::string> secret = sentPasswordOf(text);
    if (secret && !secret->empty() && *secret != "****") {
        const std::optional<std::string> left = sentPasswordOf(shown);
        if (left && !left->empty() && *left != "****") std::abort();
    }

    const UrlHandle url = ParsedUrl(text);
    if (const std::optional<std::string> path =
            url ? LocalPathOfFileUrl(url.get()) : std::nullopt) {
        for (const char c : *path) {
            if (static_cast<unsigned char>(c) < 0x20) std::abort();
        }
    }

    if (url) GopherSelectorIsUnsafe(url.get());
    const std::size_t split = text.find('\n');
    if (split != std::string::npos) {
        const UrlHandle base = ParsedUrl(text.substr(0, split));
        if (base && ResolveLocationIn(base.get(), text.substr(split + 1))) UrlText(base.get());
    }
    return 0;
}
