// Feeds arbitrary texts to the internet layer's address parsing and checks what it promises:
// no crash, a kind that matches the scheme, a password never left readable in what is shown
// (what libcurl would send; in a text libcurl refuses, whatever lies between the user part's
// first ':', typed or encoded, and the last '@'), the host asked shown as it is, a cut of the
// name shown as the same cut of the whole, no control byte in a decoded local path.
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

using Url = std::unique_ptr<CURLU, UrlDeleter>;

// The text as libcurl parses what the session opens; null when it refuses it.
Url parsed(const std::string& text) {
    if (text.find('\0') != std::string::npos) return nullptr;
    Url url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME))
        return nullptr;
    return url;
}

std::optional<std::string> partOf(CURLU* url, CURLUPart which, unsigned flags = 0) {
    char* raw = nullptr;
    if (curl_url_get(url, which, &raw, flags) != CURLUE_OK) return std::nullopt;
    std::string value(raw);
    curl_free(raw);
    return value;
}

// What a server reads as the password libcurl sends for an address: the decoded user part
// after its first ':' (then ':' and the decoded password, if any), when the user part holds a
// ':' once decoded; else the decoded password. nullopt when there is none or no address.
std::optional<std::string> sentPasswordOf(const std::string& text) {
    const Url url = parsed(text);
    if (!url) return std::nullopt;
    const std::optional<std::string> user = partOf(url.get(), CURLUPART_USER, CURLU_URLDECODE);
    const std::optional<std::string> password =
        partOf(url.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
    const std::size_t colon = user ? user->find(':') : std::string::npos;
    if (colon == std::string::npos) return password;
    return user->substr(colon + 1) + (password ? ":" + *password : "");
}

// The parts that say what is asked, and of whom.
bool asksTheSame(CURLU* a, CURLU* b) {
    for (const CURLUPart which : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT, CURLUPART_PATH,
                                  CURLUPART_QUERY, CURLUPART_FRAGMENT}) {
        if (partOf(a, which) != partOf(b, which)) return false;
    }
    return true;
}

// Where the text as typed may hold "user:password@": after the first ':' and any slashes or
// backslashes; npos when there is no ':'.
std::size_t userPartStart(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) return std::string::npos;
    const std::size_t start = text.find_first_not_of("/\\", colon + 1);
    return start == std::string::npos ? text.size() : start;
}

// A text libcurl refuses: between the first ':' of the user part as typed or as "%3A", and the
// last '@', all is shown as "****".
void checkRefusedMaskedAsTyped(const std::string& text, const std::string& shown) {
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
    if (secret == std::string::npos) {
        if (shown != text) std::abort();
        return;
    }
    if (shown != text.substr(0, secret) + "****" + text.substr(at)) std::abort();
}

// A parsed text: the password sent is hidden, and the shown text asks the same of the same host.
// Where the user part holds neither a ':' nor an encoded one, nothing at all is hidden.
void checkParsedMasked(CURLU* url, const std::string& text, const std::string& shown) {
    const std::string user = partOf(url, CURLUPART_USER).value_or("");
    const bool encodedColon =
        user.find("%3A") != std::string::npos || user.find("%3a") != std::string::npos;
    if (!partOf(url, CURLUPART_PASSWORD) && !encodedColon) {
        if (shown != text) std::abort();
        return;
    }
    const Url shownUrl = parsed(shown);
    if (!shownUrl || !asksTheSame(url, shownUrl.get())) std::abort();
    const std::optional<std::string> secret = sentPasswordOf(text);
    const std::optional<std::string> left = sentPasswordOf(shown);
    if (secret && !secret->empty() && *secret != "****" && left && !left->empty() &&
        *left != "****")
        std::abort();
}

// A cut of the name shows as the same cut of the whole: the text before the hidden part, then
// "****" once the cut reaches it, then what follows the hidden part up to the cut.
bool cutShownAsTheWhole(const std::string& text, const std::string& shown, std::size_t cut,
                        const std::string& shownCut) {
    // A password of stars shows as itself: then either form may be the one meant.
    if (shown == text && shownCut == text.substr(0, cut)) return true;
    for (std::size_t first = 0; first + 4 <= shown.size() && first <= text.size(); ++first) {
        if (first > 0 && shown[first - 1] != text[first - 1]) break;
        if (shown.compare(first, 4, "****") != 0) continue;
        const std::string tail = shown.substr(first + 4);
        if (tail.size() > text.size() - first) continue;
        const std::size_t end = text.size() - tail.size();
        if (text.compare(end, std::string::npos, tail) != 0) continue;
        const std::string expected = cut < first  ? text.substr(0, cut)
                                     : cut <= end ? shown.substr(0, first + 4)
                                                  : shown.substr(0, first + 4 + (cut - end));
        if (shownCut == expected) return true;
    }
    return false;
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
    if (const Url url = parsed(text)) {
        checkParsedMasked(url.get(), text, shown);
    } else {
        checkRefusedMaskedAsTyped(text, shown);
    }
    const std::size_t cut = size == 0 ? 0 : data[0] % size;
    if (!cutShownAsTheWhole(text, shown, cut, HidePasswordOfPrefix(text, cut))) std::abort();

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
