// Feeds arbitrary header lines to the watch for the start of the response body and checks what
// it promises: no crash; once refused, refused for good, and saying why; never a step down from
// https nor a move off http and https; an FTP or gopher transfer never refused; a
// Transfer-Encoding other than chunked never taken.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/inet/BodyStartWatch.h"
#include "platform/inet/UrlParts.h"
#include "tests/support/ParsedUrl.h"

namespace {

constexpr const char* kStarts[] = {"http://h/a", "https://h/a", "ftp://h/f", "gopher://h/"};

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string start = kStarts[data[0] % 4];
    const UrlKind startKind = KindOfScheme(SchemeOfText(start));
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    BodyStartWatch watch(ParsedUrl(start));
    bool refused = false;
    while (!rest.empty()) {
        // Lines as libcurl hands them over: each with its line end.
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end == std::string_view::npos ? end : end + 1);
        rest.remove_prefix(line.size());

        const BodyStartWatch::Verdict verdict = watch.OnHeaderLine(line);
        const bool isRefused = verdict == BodyStartWatch::Verdict::refused;
        if (refused && !isRefused) std::abort();
        refused = isRefused;
        if (refused != (watch.GetRefusal() != BodyStartWatch::Refusal::none)) std::abort();
        if (refused && startKind != UrlKind::http && startKind != UrlKind::https) std::abort();

        const std::string lower = lowerCase(line);
        if ((startKind == UrlKind::http || startKind == UrlKind::https) &&
            lower.rfind("transfer-encoding:", 0) == 0 &&
            trimmed(std::string_view(lower).substr(18)) != "chunked" && !refused)
            std::abort();

        const UrlKind now = KindOfScheme(SchemeOfText(watch.CurrentUrl()));
        if (startKind == UrlKind::https && now != UrlKind::https) std::abort();
        if (startKind == UrlKind::http && now != UrlKind::http && now != UrlKind::https)
            std::abort();
        if ((startKind == UrlKind::ftp || startKind == UrlKind::gopher) &&
            watch.CurrentUrl() != start)
            std::abort();
    }
    return 0;
}
