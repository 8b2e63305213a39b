#include "platform/text/SearchPattern.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstring>

#include "platform/text/LineDecoding.h"

namespace {

// How many empty matches a regular expression may give in a row before the cancel flag is
// looked at again.
constexpr unsigned kEmptyMatchesPerCheck = 4096;

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

void foldAscii(char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) data[i] = foldAscii(data[i]);
}

// The CR of each CR LF pair becomes a LF: it is part of the line break, so no match takes it in
// and `$` matches before it. The empty line this makes can only give empty matches, which are
// never taken.
void breakCrLf(char* data, std::size_t size) {
    for (std::size_t i = 0; i + 1 < size; ++i) {
        if (data[i] == '\r' && data[i + 1] == '\n') data[i] = '\n';
    }
}

std::size_t lineStartBefore(const char* data, std::size_t pos) {
    while (pos > 0 && data[pos - 1] != '\n') --pos;
    return pos;
}

std::size_t lineEndFrom(const char* data, std::size_t size, std::size_t pos) {
    const void* lf = std::memchr(data + pos, '\n', size - pos);
    return lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : size;
}

bool hasHighByte(const char* data, std::size_t size) {
    unsigned char any = 0;
    for (std::size_t i = 0; i < size; ++i) any |= static_cast<unsigned char>(data[i]);
    return (any & 0x80) != 0;
}

}  // namespace

SearchPattern::SearchPattern(const SearchQuery& query)
    : m_queryBytes(query.text.size()), m_foldCase(!query.matchCase) {
    if (query.text.empty()) return;
    const bool plain = query.text.find_first_of("\r\n") == std::string::npos;
    if (!query.regex && plain && isAscii(query.text)) {
        m_asciiLiteral = true;
        m_needle = query.text;
        if (m_foldCase) foldAscii(m_needle.data(), m_needle.size());
        m_ok = true;
        return;
    }
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingUTF8);
    options.set_log_errors(false);
    options.set_never_nl(true);
    options.set_case_sensitive(query.matchCase);
    options.set_literal(!query.regex);
    // Checked as typed first, so that the reason given names only what the person wrote.
    RE2 typed(query.text, options);
    if (!typed.ok()) {
        m_error = typed.error();
        return;
    }
    // A window holds many lines: ^ and $ are a line's ends.
    m_re2 = std::make_unique<RE2>(query.regex ? "(?m)" + query.text : query.text, options);
    m_ok = m_re2->ok();
    if (!m_ok) m_error = m_re2->error();
}

SearchPattern::~SearchPattern() = default;

std::optional<SearchPattern::Span> SearchPattern::Find(char* window, std::size_t size,
                                                       std::size_t from, std::size_t to, bool last,
                                                       const std::atomic<bool>& cancel) const {
    to = std::min(to, size);
    if (!m_ok || from >= to) return std::nullopt;
    if (m_asciiLiteral) {
        if (m_foldCase) foldAscii(window, size);
        return findLiteral(window, size, from, to, last);
    }
    breakCrLf(window, size);
    // Lines that are not valid UTF-8 show as Windows-1252: found in their decoded form only.
    std::vector<Line> foreign;
    if (hasHighByte(window, size)) {
        std::size_t at = 0;
        while (at < size) {
            const std::size_t end = lineEndFrom(window, size, at);
            if (!IsValidUtf8(std::string_view(window + at, end - at))) foreign.push_back({at, end});
            at = end + 1;
        }
    }
    std::optional<Span> best = findRegex(window, size, from, to, last, foreign, cancel);
    for (const Line& line : foreign) {
        if (line.end < from || line.start >= to) continue;
        if (!last && best && line.start > best->start) break;
        const std::optional<Span> found = findInDecodedLine(window, line, from, to, last, cancel);
        if (found && (!best || (last ? found->start > best->start : found->start < best->start)))
            best = found;
    }
    return best;
}

std::optional<SearchPattern::Span> SearchPattern::findLiteral(const char* window, std::size_t size,
                                                              std::size_t from, std::size_t to,
                                                              bool last) const {
    const std::size_t n = m_needle.size();
    // Matches are enumerated from the window's start, a line's start, so that a match is the
    // same whichever window it is found in.
    std::size_t at = last ? 0 : from;
    std::optional<Span> found;
    const std::size_t limit = std::min(size, to + n - 1);
    while (at < limit) {
        const void* hit = ::memmem(window + at, limit - at, m_needle.data(), n);
        if (hit == nullptr) break;
        const auto start = static_cast<std::size_t>(static_cast<const char*>(hit) - window);
        if (start >= to) break;
        if (start >= from) {
            found = Span{start, start + n};
            if (!last) break;
        }
        at = start + n;
    }
    return found;
}

std::optional<SearchPattern::Span> SearchPattern::findRegex(const char* text, std::size_t size,
                                                            std::size_t from, std::size_t to,
                                                            bool last,
                                                            const std::vector<Line>& skip,
                                                            const std::atomic<bool>& cancel) const {
    const re2::StringPiece whole(text, size);
    std::size_t at = last ? lineStartBefore(text, from) : from;
    std::optional<Span> found;
    unsigned empties = 0;
    while (at < to) {
        re2::StringPiece match;
        if (!m_re2->Match(whole, at, size, RE2::UNANCHORED, &match, 1)) break;
        const auto start = static_cast<std::size_t>(match.data() - text);
        if (start >= to) break;
        if (match.empty()) {
            at = start + 1;
            if (++empties % kEmptyMatchesPerCheck == 0 && cancel.load()) return std::nullopt;
            continue;
        }
        auto in = std::upper_bound(skip.begin(), skip.end(), start,
                                   [](std::size_t s, const Line& l) { return s < l.start; });
        if (in != skip.begin() && start < std::prev(in)->end) {
            at = std::prev(in)->end;  // that line is found in its decoded form
            continue;
        }
        const std::size_t end = start + match.size();
        if (start >= from) {
            found = Span{start, end};
            if (!last) break;
        }
        at = end;
    }
    return found;
}

std::optional<SearchPattern::Span> SearchPattern::findInDecodedLine(
    const char* window, const Line& line, std::size_t from, std::size_t to, bool last,
    const std::atomic<bool>& cancel) const {
    std::vector<std::uint32_t> starts;
    const std::string decoded =
        Windows1252ToUtf8(std::string_view(window + line.start, line.end - line.start), &starts);
    const auto rawOf = [&](std::size_t d) {
        return line.start + (d < starts.size() ? starts[d] : line.end - line.start);
    };
    // The decoded offset of the first byte at or after a window offset.
    const auto decodedOf = [&](std::size_t raw) {
        if (raw <= line.start) return std::size_t{0};
        const auto offset = static_cast<std::uint32_t>(raw - line.start);
        return static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), offset) -
                                        starts.begin());
    };
    const std::vector<Line> none;
    const std::size_t dFrom = decodedOf(from);
    const std::size_t dTo = to >= line.end ? decoded.size() + 1 : decodedOf(to);
    const auto found = findRegex(decoded.data(), decoded.size(), dFrom, dTo, last, none, cancel);
    if (!found) return std::nullopt;
    return Span{rawOf(found->start), rawOf(found->end)};
}
