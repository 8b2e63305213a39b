#include "platform/text/SearchPattern.h"

#include <re2/filtered_re2.h>
#include <re2/re2.h>

#include <algorithm>
#include <cstring>

#include "platform/text/TextDecoder.h"

namespace {

// How many empty matches a regular expression may give in a row before the cancel flag is
// looked at again.
constexpr unsigned kEmptyMatchesPerCheck = 4096;
// Alternatives looked for each on its own, at most.
constexpr std::size_t kMostAtoms = 8;
// Where lines that hold a prefilter's string come closer together than this on average, RE2
// reads the rest of the window whole: one pass costs less than a call per line.
constexpr std::size_t kDenseLineBytes = 256;
// How many such lines tell that average.
constexpr std::size_t kLinesToJudge = 16;
// Windows smaller than this (those of the lines on screen) are left to RE2: the scanner is
// made only for a search through the text, on its own thread.
constexpr std::size_t kScannedWindowBytes = 32 * 1024;
// The scanner reads this many bytes of whole lines at a time, so that a match is confirmed
// soon after it is told and the cancel flag is looked at between reads.
constexpr std::size_t kSliceBytes = 64 * 1024;
// A larger pattern takes the scanner long to make: RE2 alone runs it.
constexpr int kMostScannedProgram = 2000;

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// How much a string that every match holds narrows the search: longer is better, and spaces
// and common letters count for less than digits, capitals and punctuation.
int worth(const std::string& atom) {
    int total = 0;
    for (const char c : atom) {
        total += c == ' ' ? 1 : std::strchr("etaoinsrhl", c) != nullptr ? 2 : 4;
    }
    return total;
}

// The parts of a string every match holds that are found as bytes: runs of ASCII, and when case
// does not matter, without the k and s that a Kelvin sign and a long s also fold to.
std::vector<std::string> searchableParts(const std::string& atom, bool anyCase) {
    std::vector<std::string> parts(1);
    for (const char c : atom) {
        const bool usable =
            static_cast<unsigned char>(c) < 0x80 && !(anyCase && (c == 'k' || c == 's'));
        if (usable) {
            parts.back() += c;
        } else if (!parts.back().empty()) {
            parts.emplace_back();
        }
    }
    if (parts.back().empty()) parts.pop_back();
    return parts;
}

// Strings a match cannot be without, found as bytes in either case: the best part of one that
// every match needs, if there is one; else, when no match can be had without one of the
// strings RE2's prefilter names, the best part of each (at most kMostAtoms of them); else none.
std::vector<std::string> prefilterAtoms(const std::string& pattern, const RE2::Options& options) {
    re2::FilteredRE2 filter(1);
    int id = 0;
    if (filter.Add(pattern, options, &id) != re2::RE2::NoError) return {};
    std::vector<std::string> atoms;
    filter.Compile(&atoms);
    const auto bestPart = [&](const std::string& atom) {
        std::optional<std::string> best;
        for (const std::string& part : searchableParts(atom, !options.case_sensitive())) {
            if (!best || worth(part) > worth(*best)) best = part;
        }
        return best;
    };
    std::optional<std::string> best;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        // Needed when the pattern cannot match with every other string there but this one.
        std::vector<int> others;
        for (std::size_t k = 0; k < atoms.size(); ++k) {
            if (k != i) others.push_back(static_cast<int>(k));
        }
        std::vector<int> potential;
        filter.AllPotentials(others, &potential);
        if (!potential.empty()) continue;
        const auto part = bestPart(atoms[i]);
        if (part && (!best || worth(*part) > worth(*best))) best = part;
    }
    if (best) return {*best};
    std::vector<int> potential;
    filter.AllPotentials({}, &potential);
    if (!potential.empty() || atoms.empty() || atoms.size() > kMostAtoms) return {};
    std::vector<std::string> parts;
    for (const std::string& atom : atoms) {
        const auto part = bestPart(atom);
        if (!part) return {};
        parts.push_back(*part);
    }
    return parts;
}

void appendUtf8(char32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A line that is not UTF-8, as the box shows it (Windows-1252, no CR), written out as UTF-8 for
// RE2; starts gets, for each byte written, the offset in the line of the byte it came from.
std::string shownAsUtf8(std::string_view line, std::vector<std::uint32_t>& starts) {
    text_decoder::Decoded shown;
    text_decoder::AppendShown(line, 0, false, shown);
    std::string out;
    out.reserve(line.size() + line.size() / 2);
    for (std::size_t i = 0; i < shown.units.size(); ++i) {
        const std::size_t before = out.size();
        appendUtf8(shown.units[i], out);  // Windows-1252 stays within one UTF-16 unit
        starts.insert(starts.end(), out.size() - before,
                      static_cast<std::uint32_t>(shown.starts[i]));
    }
    return out;
}

bool hasLetter(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; });
}

// The CR of each CR LF pair becomes a LF: it is part of the line break, so no match takes it in
// and `$` matches before it. The empty line this makes can only give empty matches, which are
// never taken.
void breakCrLf(char* data, std::size_t size) {
    char* end = data + size;
    for (char* cr = data; (cr = static_cast<char*>(std::memchr(cr, '\r', end - cr))); ++cr) {
        if (cr + 1 < end && cr[1] == '\n') *cr = '\n';
    }
}

std::size_t lineStartBefore(const char* data, std::size_t pos) {
    const void* lf = ::memrchr(data, '\n', pos);
    return lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1 : 0;
}

std::size_t lineEndFrom(const char* data, std::size_t size, std::size_t pos) {
    const void* lf = std::memchr(data + pos, '\n', size - pos);
    return lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : size;
}

// The letters of the pattern's escapes (x for \x): the scanner reads some of them otherwise
// than RE2.
std::string escapesOf(const std::string& pattern) {
    std::string letters;
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] == '\\') letters += pattern[++i];
    }
    return letters;
}

bool hasHighByte(const char* data, std::size_t size) {
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        any |= word;
    }
    for (; i < size; ++i) any |= static_cast<unsigned char>(data[i]);
    return (any & 0x8080808080808080ULL) != 0;
}

}  // namespace

SearchPattern::SearchPattern(const SearchQuery& query, Engines engines)
    : m_queryBytes(query.text.size()), m_engines(engines) {
    if (query.text.empty()) return;
    const bool plain = query.text.find_first_of("\r\n") == std::string::npos;
    if (!query.regex && plain && isAscii(query.text)) {
        m_literal = std::make_unique<LiteralFinder>(query.text, !query.matchCase);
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
    if (!m_ok) {
        m_error = m_re2->error();
        return;
    }
    // The prefilter's strings are lower case: found in either case, whatever the pattern's.
    for (const std::string& atom : prefilterAtoms(query.text, options)) {
        m_atoms.push_back(std::make_unique<LiteralFinder>(atom, hasLetter(atom)));
    }
    // The scanner reads bytes: a pattern of other characters (\p, or a letter of two bytes,
    // whose ? would bear on its last byte only) is left to RE2, and so is \z, the end of what RE2
    // is given.
    const std::string escapes = escapesOf(query.text);
    if (query.regex && engines != Engines::Re2Only && isAscii(query.text) &&
        escapes.find_first_of("pPz") == std::string::npos &&
        m_re2->ProgramSize() <= kMostScannedProgram) {
        m_scanned = query.text;
        m_anyCase = !query.matchCase;
        m_scanNeedsNoVt = escapes.find_first_of("sS") != std::string::npos;
    }
}

SearchPattern::~SearchPattern() = default;

std::optional<SearchPattern::Span> SearchPattern::Find(char* window, std::size_t size,
                                                       std::size_t from, std::size_t to, bool last,
                                                       const std::atomic<bool>& cancel,
                                                       WindowBytes bytes) const {
    to = std::min(to, size);
    if (!m_ok || from >= to) return std::nullopt;
    if (m_literal) return findLiteral(window, size, from, to, last);
    // Before the scanner too: its $ stands only before a LF.
    if (bytes.carriageReturns) breakCrLf(window, size);
    const bool high = bytes.highBytes && hasHighByte(window, size);
    // Where each byte is a character, the scanner's answer is sure.
    if (const LineScanner* scanner = high ? nullptr : scannerFor(window, size)) {
        std::optional<Span> found;
        if (findScanned(*scanner, window, size, from, to, last, cancel, found)) return found;
    }
    // Lines that are not valid UTF-8 show as Windows-1252: found in their decoded form only.
    std::vector<Line> foreign;
    if (high) {
        std::size_t at = 0;
        while (at < size) {
            const std::size_t end = lineEndFrom(window, size, at);
            if (!text_decoder::IsValidUtf8(std::string_view(window + at, end - at))) {
                foreign.push_back({at, end});
            }
            at = end + 1;
        }
    }
    std::optional<Span> best =
        !m_atoms.empty() ? findRegexInLinesWithAtom(window, size, from, to, last, foreign, cancel)
                         : findRegex(window, size, from, to, last, foreign, cancel);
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
    const std::size_t n = m_literal->Length();
    // Matches are enumerated from the window's start, a line's start, so that a match is the
    // same whichever window it is found in.
    std::size_t at = last ? 0 : from;
    std::optional<Span> found;
    const std::size_t limit = std::min(size, to + n - 1);
    while (at < limit) {
        const std::size_t start = m_literal->Find(window, limit, at);
        if (start >= to) break;
        if (start >= from) {
            found = Span{start, start + n};
            if (!last) break;
        }
        at = start + n;
    }
    return found;
}

const LineScanner* SearchPattern::scannerFor(const char* window, std::size_t size) const {
    if (m_scanned.empty()) return nullptr;
    if (m_engines == Engines::Fastest && size < kScannedWindowBytes) return nullptr;
    if (m_scanNeedsNoVt && std::memchr(window, '\v', size)) return nullptr;
    std::call_once(m_scannerMade, [this] { m_scanner = LineScanner::Make(m_scanned, m_anyCase); });
    return m_scanner.get();
}

// Searches through the lines the scanner tells, a slice at a time: forward, the first that RE2
// finds a match in; backward, the last. Where the scanner tells lines close together, RE2 reads
// the rest whole. False where the scanner failed: nothing is known then.
bool SearchPattern::findScanned(const LineScanner& scanner, const char* window, std::size_t size,
                                std::size_t from, std::size_t to, bool last,
                                const std::atomic<bool>& cancel, std::optional<Span>& found) const {
    found.reset();
    // The lines that matches starting in [from, to) are in.
    const std::size_t first = lineStartBefore(window, from);
    const std::size_t end = lineEndFrom(window, size, to - 1);
    std::vector<LineScanner::Line> lines;
    std::size_t s = last ? 0 : first;  // the slice, [s, e): whole lines
    std::size_t e = last ? end : 0;
    while (true) {
        if (last) {
            s = e - first <= kSliceBytes ? first : lineStartBefore(window, e - kSliceBytes);
        } else {
            e = end - s <= kSliceBytes ? end : lineEndFrom(window, end, s + kSliceBytes);
        }
        if (cancel.load(std::memory_order_relaxed)) return true;
        lines.clear();
        const std::size_t limit = std::max(kLinesToJudge, (e - s) / kDenseLineBytes);
        switch (scanner.Candidates(window + s, e - s, limit, lines, cancel)) {
            case LineScanner::Outcome::Done:
                break;
            case LineScanner::Outcome::Full: {
                // Lines close together: RE2 reads what is left whole.
                static const std::vector<Line> none;
                found = last ? findRegex(window, e, from, std::min(to, e + 1), true, none, cancel)
                             : findRegex(window, size, std::max(from, s), to, false, none, cancel);
                return true;
            }
            case LineScanner::Outcome::Cancelled:
                return true;
            case LineScanner::Outcome::Failed:
                return false;
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const LineScanner::Line& told = lines[last ? lines.size() - 1 - i : i];
            found = findInLine(window, {s + told.start, s + told.end}, from, to, last, cancel);
            if (found) return true;
        }
        if (last ? s == first : e == end) return true;
        if (last) {
            e = s - 1;
        } else {
            s = e + 1;
        }
    }
}

// A line alone, with what is before it still there for ^ and \b.
std::optional<SearchPattern::Span> SearchPattern::findInLine(
    const char* window, const Line& line, std::size_t from, std::size_t to, bool last,
    const std::atomic<bool>& cancel) const {
    static const std::vector<Line> none;
    return findRegex(window, line.end, std::max(from, line.start), std::min(to, line.end + 1), last,
                     none, cancel);
}

std::optional<SearchPattern::Span> SearchPattern::findRegexInLinesWithAtom(
    const char* window, std::size_t size, std::size_t from, std::size_t to, bool last,
    const std::vector<Line>& skip, const std::atomic<bool>& cancel) const {
    std::optional<Span> found;
    std::size_t at = lineStartBefore(window, from);
    const std::size_t first = at;
    // Where each string is next found at or after at: looked for again only once passed.
    std::vector<std::size_t> next(m_atoms.size());
    for (std::size_t i = 0; i < m_atoms.size(); ++i) next[i] = m_atoms[i]->Find(window, size, at);
    std::size_t lines = 0;
    while (at < to) {
        std::size_t hit = size;
        for (std::size_t i = 0; i < m_atoms.size(); ++i) {
            if (next[i] < at) next[i] = m_atoms[i]->Find(window, size, at);
            hit = std::min(hit, next[i]);
        }
        if (hit >= size) break;
        const std::size_t start = lineStartBefore(window, hit);
        if (start >= to) break;
        if (++lines == kLinesToJudge && (start - first) / lines < kDenseLineBytes) {
            // The strings are everywhere: RE2 reads the rest whole.
            const auto rest =
                findRegex(window, size, std::max(from, start), to, last, skip, cancel);
            return rest ? rest : found;
        }
        const std::size_t end = lineEndFrom(window, size, hit);
        const auto inLine = findRegex(window, end, std::max(from, start), std::min(to, end + 1),
                                      last, skip, cancel);
        if (inLine) {
            found = inLine;
            if (!last) break;
        }
        at = end + 1;
        if (cancel.load(std::memory_order_relaxed)) return std::nullopt;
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
        shownAsUtf8(std::string_view(window + line.start, line.end - line.start), starts);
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
