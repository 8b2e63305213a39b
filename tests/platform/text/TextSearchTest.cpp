/*
 * Checks FindInText on whole contents against slower searches that are simple enough to trust by
 * reading. Most cases go to a model that splits the text into lines, decodes each to wide
 * characters, lists the matches as byte ranges and then picks one by start and direction; patterns
 * planted around a block's edge go to RE2, run line by line. The model is itself checked against
 * answers written by hand. The remaining tests cover edited text, refused patterns, cancelling and
 * the progress counts.
 */
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <locale>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/file/HeldContent.h"
#include "platform/text/Document.h"
#include "platform/text/TextDecoder.h"
#include "platform/text/TextSearch.h"

namespace {

constexpr std::uint64_t kBlock = 256 * 1024;  // the search's block, to put matches across edges

// A half-open range of byte offsets in the raw text, not of characters: "caf\xe9" at the start is
// {0, 4}, while its UTF-8 form would be {0, 5}.
struct Found {
    std::uint64_t start;
    std::uint64_t end;
    bool operator==(const Found&) const = default;
};

// A line as the box shows it, one wide character per code point, with the offset in the line
// of the byte each comes from: UTF-8 when the line is valid UTF-8, else Windows-1252.
struct WideLine {
    std::wstring text;
    // Holds one entry more than text, the line's length in bytes, so that the end of a match
    // reaching the line's last character can be looked up as well.
    std::vector<std::size_t> starts;
};

WideLine decoded(const std::string& raw) {
    WideLine line;
    if (!text_decoder::IsValidUtf8(raw)) {
        text_decoder::Decoded shown;  // as the box shows it
        text_decoder::AppendShown(raw, 0, false, shown);
        line.text.assign(shown.units.begin(), shown.units.end());
        line.starts.assign(shown.starts.begin(), shown.starts.end());
        line.starts.push_back(raw.size());
        return line;
    }
    // The line is known to be valid here, so the lead byte alone gives the length and the bytes
    // after it need no check. For c3 a9, n is 2 and the code is (3 << 6) | 0x29 = 0xE9.
    for (std::size_t i = 0; i < raw.size();) {
        const auto c = static_cast<unsigned char>(raw[i]);
        line.starts.push_back(i);
        const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t code = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < n; ++k) code = (code << 6) | (raw[i + k] & 0x3F);
        // Takes a wchar_t wide enough for any code point, as on Linux; with 16 bits, those above
        // U+FFFF would be cut.
        line.text += static_cast<wchar_t>(code);
        i += n;
    }
    line.starts.push_back(raw.size());
    return line;
}

const std::locale& unicode() {
    // Throws if the system has no such locale, which fails the test that first asks for it.
    static const std::locale locale("C.UTF-8");
    return locale;
}

// Turns one character into one character, so the indices into WideLine::starts still hold after
// folding.
std::wstring folded(std::wstring text) {
    for (wchar_t& c : text) c = std::tolower(c, unicode());
    return text;
}

// Every match in the text, written out plainly: the text ends at its first NUL; each line (its
// CR LF's CR left out) is decoded as the box does, and a match is one that starts at a given
// character of a line: std::wstring::compare for a string, std::wregex anchored there for a
// pattern.
std::vector<Found> modelMatches(const std::string& bytes, const SearchQuery& query) {
    const std::string text = bytes.substr(0, bytes.find('\0'));
    std::vector<Found> matches;
    std::wregex re;
    // Must come before assign: a pattern is compiled under the locale set at that time, and imbue
    // drops whatever was compiled before.
    re.imbue(unicode());
    // The query is decoded like a line, so an é typed as UTF-8 meets the single byte e9 of a
    // Windows-1252 line as the same character.
    const std::wstring wide = decoded(query.text).text;
    if (query.regex) {
        re.assign(wide, query.matchCase ? std::regex::ECMAScript
                                        : std::regex::ECMAScript | std::regex::icase);
    }
    const std::wstring needle = query.matchCase ? wide : folded(wide);
    std::size_t lineStart = 0;
    // With <=, the empty line after a final LF gets its turn, harmlessly. A last line without LF
    // sets lf to the size, and lineStart then passes it and ends the loop.
    while (lineStart <= text.size()) {
        const std::size_t lf = std::min(text.find('\n', lineStart), text.size());
        std::string raw = text.substr(lineStart, lf - lineStart);
        // A CR goes only when an LF follows it; one at the very end of the text stays part of the
        // line. Since it is the last byte dropped, the offsets before it do not move.
        if (lf < text.size() && !raw.empty() && raw.back() == '\r') raw.pop_back();
        const WideLine line = decoded(raw);
        const std::wstring shown = query.matchCase || query.regex ? line.text : folded(line.text);
        for (std::size_t q = 0; q < shown.size(); ++q) {
            std::size_t length = 0;
            if (query.regex) {
                std::wsmatch m;
                auto mode = std::regex_constants::match_continuous;
                // Tells the regex that a character stands before q: without it ^ would match at
                // any q, and \b would take q for the start of the text.
                if (q > 0) mode |= std::regex_constants::match_prev_avail;
                if (std::regex_search(shown.cbegin() + static_cast<std::ptrdiff_t>(q), shown.cend(),
                                      m, re, mode)) {
                    length = static_cast<std::size_t>(m.length(0));
                }
            } else if (shown.compare(q, needle.size(), needle) == 0) {
                length = needle.size();
            }
            // Empty matches are dropped, so a pattern such as x* counts only where it takes a
            // character. Matches may overlap, and they are added in rising order of start, which
            // modelFind relies on.
            if (length > 0) {
                matches.push_back(
                    {lineStart + line.starts[q], lineStart + line.starts[q + length]});
            }
        }
        lineStart = lf + 1;
    }
    return matches;
}

struct Expected {
    std::optional<Found> found;
    bool wrapped = false;
};

// Only starts are compared with from: at or after it going forward, strictly before it going
// backward. With "world" at 6 and 18, forward from 7 gives 18, though 7 lies inside the first.
// Backward from 12, a "hello" starting at 12 is passed over for the one at 0. When none is left on
// that side, the search wraps to the first or the last match of the whole text.
Expected modelFind(const std::string& bytes, const SearchQuery& query, std::uint64_t from,
                   bool backward) {
    const std::vector<Found> all = modelMatches(bytes, query);
    if (all.empty()) return {};
    if (!backward) {
        for (const Found& f : all) {
            if (f.start >= from) return {f, false};
        }
        return {all.front(), true};
    }
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (it->start < from) return {*it, false};
    }
    return {all.back(), true};
}

struct SearchCase {
    std::string label;
    std::string text;
    SearchQuery query;
    std::uint64_t from;
    bool backward;
};

// The lines are numbered, so they differ and give number patterns something to match. The cut to
// size may fall inside a line, even between its CR and LF.
std::string filler(std::size_t size) {
    std::string text;
    std::size_t n = 0;
    while (text.size() < size) text += "line " + std::to_string(n++) + " of the filler\r\n";
    text.resize(size);
    return text;
}

// Overwrites instead of inserting, so the length and the places of the block edges stay put; what
// must fit before the end.
std::string placed(std::string text, std::size_t at, const std::string& what) {
    text.replace(at, what.size(), what);
    return text;
}

std::vector<SearchCase> searchCases() {
    const std::string small = "Hello world\nhello WORLD\r\nHELLO there\nno greeting\n";
    const std::string big = filler(3 * kBlock + 5000);
    // The encoding changes from line to line, so it has to be settled per line and not for the
    // whole text. The lines start at 0, 11 and 27.
    const std::string french =
        "caf\xe9 cr\xe8me\n"             // Windows-1252
        "un caf\xc3\xa9 cr\xc3\xa8me\n"  // UTF-8
        "CAF\xc9 \xab noir \xbb\r\n";    // Windows-1252
    const SearchQuery hello{"hello"};
    // The cases carry no expected answer, as modelFind works it out from the same text and query.
    // NEEDLE at kBlock - 3 has three bytes on either side of the edge. In the two cases with a NUL
    // at 1000 the needle stands beyond it, so the right answer is that nothing is found, from
    // either direction.
    return {
        {"first match from the start", small, hello, 0, false},
        {"case does not matter by default", small, hello, 1, false},
        {"case matters when asked", small, {"hello", true}, 1, false},
        {"from the middle of a match", small, {"world"}, 7, false},
        {"wraps round the end", small, {"there"}, 40, false},
        {"backward from the end", small, hello, 50, true},
        {"backward from a match's start skips it", small, hello, 12, true},
        {"backward wraps round the start", small, {"greeting"}, 3, true},
        {"not found", small, {"goodbye"}, 0, false},
        {"a match never spans a CR LF", small, {"WORLD\\s*HELLO", false, true}, 0, false},
        {"$ stands before a CR LF", small, {"world$", false, true}, 12, false},
        {"^ is a line's start", small, {"^hello", true, true}, 3, false},
        {"a regular expression", big, {"line [0-9]+7 of", false, true}, 100, false},
        {"a date",
         placed(big, 2 * kBlock + 10, "2026-12-15T13"),
         {"[0-9]{4}-[0-9]{2}-[0-9]{2}T", false, true},
         0,
         false},
        {"across a block edge", placed(big, kBlock - 3, "NEEDLE"), {"needle"}, 0, false},
        {"across a block edge, backward",
         placed(big, big.size() - kBlock - 2, "NEEDLE"),
         {"needle"},
         big.size(),
         true},
        {"across a block edge, a regex",
         placed(big, kBlock - 3, "NEEDLE"),
         {"ne+dle", false, true},
         0,
         false},
        {"forward into the last block",
         placed(big, big.size() - 10, "NEEDLE"),
         {"needle"},
         7,
         false},
        {"wraps into the first block", placed(big, 5, "NEEDLE"), {"needle"}, 2 * kBlock, false},
        {"a Windows-1252 line", french, {"caf\xc3\xa9"}, 0, false},
        {"a Windows-1252 line, found again", french, {"caf\xc3\xa9"}, 1, false},
        {"a capital in a Windows-1252 line", french, {"caf\xc3\xa9 \xc2\xab"}, 0, false},
        {"a regex over a Windows-1252 line", french, {"cr.me$", false, true}, 0, false},
        {"a regex backward over both encodings", french, {"caf.", false, true}, 40, true},
        {"case matters in a Windows-1252 line", french, {"CAF\xc3\x89", true}, 0, false},
        {"a pattern that needs no string", small, {"^[a-z ]+$", false, true}, 1, false},
        {"a Kelvin sign folds to k", "5 \xe2\x84\xaa\n", {"5 k", false, true}, 0, false},
        {"a NUL ends the text before later blocks",
         placed(placed(big, 1000, std::string(1, '\0')), 2 * kBlock, "NEEDLE"),
         {"needle"},
         0,
         false},
        {"a NUL ends the text, backward round the start",
         placed(placed(big, 1000, std::string(1, '\0')), 2 * kBlock, "NEEDLE"),
         {"needle"},
         500,
         true},
        {"ends at the first NUL", placed(small, 20, std::string(1, '\0')), {"there"}, 0, false},
    };
}

TEST(TextSearchTest, FindsWhatAPlainSearchOfTheDecodedLinesFinds) {
    for (const SearchCase& c : searchCases()) {
        SCOPED_TRACE(c.label);
        const HeldContent content(c.text);
        const SearchPattern pattern(c.query);
        ASSERT_TRUE(pattern.Ok()) << pattern.Error();
        SearchControl control;
        const SearchResult result = FindInText(content, pattern, c.from, c.backward, control);
        const Expected expected = modelFind(c.text, c.query, c.from, c.backward);
        // Stops here when only one side has a match, as there are then no ranges to compare; any
        // outcome other than Found counts as no match.
        ASSERT_EQ(result.outcome == SearchResult::Outcome::Found, expected.found.has_value());
        if (expected.found) {
            EXPECT_EQ((Found{result.start, result.end}), *expected.found);
            EXPECT_EQ(result.wrapped, expected.wrapped);
        }
    }
}

// A regular expression's first match, by plain RE2 over each line in turn (its CR LF's CR left
// out), as {start, end} in the text.
std::optional<Found> firstByPlainRe2(const std::string& text, const std::string& pattern) {
    RE2::Options options;
    options.set_never_nl(true);
    // The added parentheses make the whole match the first group, the one PartialMatch hands back;
    // groups inside the pattern come after it. Case matters here, so the search compared with it
    // must ask for that too.
    const RE2 re("(" + pattern + ")", options);
    std::size_t lineStart = 0;
    while (lineStart <= text.size()) {
        const std::size_t lf = std::min(text.find('\n', lineStart), text.size());
        std::string_view line(text.data() + lineStart, lf - lineStart);
        if (lf < text.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        re2::StringPiece match;
        if (RE2::PartialMatch(line, re, &match)) {
            // The match is a view into the line, itself a view into text, so the distance between
            // the pointers is the offset within the line.
            const auto start = lineStart + static_cast<std::size_t>(match.data() - line.data());
            return Found{start, start + match.size()};
        }
        lineStart = lf + 1;
    }
    return std::nullopt;
}

// The patterns a person runs on logs, each with a line that it matches, found wherever the
// match stands against a block's edge: among near misses of it on every line, which make the
// search read whole blocks, and among lines with nothing like it, which it skips.
TEST(TextSearchTest, FindsARegexAcrossABlockEdgeAsPlainRe2Does) {
    struct Pattern {
        std::string pattern;
        std::string match;  // what it matches in the planted line
    };
    // One line serves all six patterns, each matching at its own offset in it, so the match and
    // not the line has to be lined up with the edge.
    const std::string planted =
        "host-7 WARN 2026-12-15T13:17:05 ERROR upstream timeout from 192.168.10.254 code "
        "XKQ7731 deadlock";
    const std::vector<Pattern> patterns = {
        {"[0-9]{4}-[0-9]{2}-[0-9]{2}T", "2026-12-15T"},
        {"[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}", "192.168.10.254"},
        {"ERROR.*timeout", "ERROR upstream timeout"},
        {"\\b[A-Z]{3}[0-9]{4}\\b", "XKQ7731"},
        {"deadlock|segfault|overflow|panicked|starvation", "deadlock"},
        {"^\\S+ WARN", "host-7 WARN"},
    };
    struct Text {
        std::string label;
        std::string line;
    };
    const std::vector<Text> texts = {
        {"near misses on every line",
         "2026-12-15 13:17:05 WARN svc-a-1 ver=1.2.3 sku=ABC12345 dead lock, retry after "
         "timeout\r\n"
         "2026-12-15 13:17:06 ERROR svc-b-2 seg fault overflo panicke starvatio\n"},
        {"nothing like them", "the quick brown fox jumps over the lazy dog\n"},
    };
    for (const Text& t : texts) {
        std::string filler;
        while (filler.size() < kBlock + 4000) filler += t.line;
        for (const Pattern& p : patterns) {
            const std::size_t into = planted.find(p.match);
            // Covers 64 starts, from 32 bytes before the edge to 31 after it, so that the longer
            // matches straddle it in many ways.
            for (std::uint64_t at = kBlock - 32; at < kBlock + 32; ++at) {
                SCOPED_TRACE(t.label + ", " + p.pattern + " at " + std::to_string(at));
                // The LF goes one byte before the planted line, so the match lands on at. For the
                // date, into is 12: the LF is at at - 13 and the line starts at at - 12. The LF on
                // either side keeps it a line of its own, which ^ needs.
                const std::string text = placed(filler, at - into - 1, "\n" + planted + "\n");
                const auto expected = firstByPlainRe2(text, p.pattern);
                ASSERT_TRUE(expected.has_value());
                // Guards the setup: a filler line that matched by itself would be found earlier,
                // and the edge would go untested.
                ASSERT_EQ(expected->start, at);
                const HeldContent content(text);
                const SearchPattern pattern({p.pattern, true, true});
                SearchControl control;
                const SearchResult result = FindInText(content, pattern, 0, false, control);
                ASSERT_EQ(result.outcome, SearchResult::Outcome::Found);
                EXPECT_EQ((Found{result.start, result.end}), *expected);
            }
        }
    }
}

// The model's answers themselves, for a few cases where a wrong model would hide a fault.
TEST(TextSearchTest, TheModelFindsWhatAPersonWould) {
    const std::string french = "caf\xe9\nun caf\xc3\xa9\n";
    const auto all = modelMatches(french, {"CAF\xc3\x89"});
    // The sizes are asserted first, since the lines below index into the list.
    ASSERT_EQ(all.size(), 2u);
    // The second line starts at byte 5 and its match at the fourth character, so 5 + 3 = 8; the
    // match ends with the line, 8 bytes long, so 5 + 8 = 13.
    EXPECT_EQ(all[0], (Found{0, 4}));
    EXPECT_EQ(all[1], (Found{8, 13}));
    // One match before the CR LF and one at the end of the text, which has no LF.
    EXPECT_EQ(modelMatches("ab\r\nab", {"b$", false, true}).size(), 2u);
}

// The text as edited, through the snapshot the box hands a search.
TEST(TextSearchTest, FindsAMatchThatAnEditMade) {
    Document document(std::make_shared<HeldContent>(filler(kBlock + 100)), nullptr);
    // "find" made of two insertions, across a block edge, with an erasure after it.
    document.Replace(kBlock - 2, kBlock - 2, "fi", {}, false);
    // Lands right behind the "fi" just inserted, so "find" covers kBlock - 2 to kBlock + 2 and is
    // whole in neither insertion. The order matters: the offsets are those of the text after the
    // edit before.
    document.Replace(kBlock, kBlock, "nd", {}, false);
    document.Replace(kBlock + 50, kBlock + 60, "", {}, false);
    const std::shared_ptr<const Content> snapshot = document.Snapshot();
    std::string whole(static_cast<std::size_t>(snapshot->Size()), '\0');
    // Shortened to what was read, so the model sees the same bytes as the search and no zero
    // padding, which it would take for the end of the text.
    whole.resize(snapshot->ReadAt(0, whole.data(), whole.size()));
    const SearchQuery query{"fIND"};
    const SearchPattern pattern(query);
    SearchControl control;
    const SearchResult result = FindInText(*snapshot, pattern, 0, false, control);
    const Expected expected = modelFind(whole, query, 0, false);
    ASSERT_TRUE(expected.found);
    // Pins the place by hand as well, so that the model and the search cannot agree on some other
    // match.
    EXPECT_EQ(expected.found->start, kBlock - 2);
    ASSERT_EQ(result.outcome, SearchResult::Outcome::Found);
    EXPECT_EQ((Found{result.start, result.end}), *expected.found);
}

TEST(TextSearchTest, NamesWhatItCannotRun) {
    struct Case {
        std::string label;
        SearchQuery query;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"nothing to find", {""}, ""},
        {"a parenthesis left open", {"a(b", false, true}, "missing ): a(b"},
        {"a repeat of nothing", {"*a", false, true}, "no argument for repetition operator: *"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const SearchPattern pattern(c.query);
        EXPECT_FALSE(pattern.Ok());
        // An empty query is refused with an empty message, so Ok() and not Error() tells whether a
        // pattern can run.
        EXPECT_EQ(pattern.Error(), c.error);
    }
    const SearchPattern literal({"a(b"});  // as a string, nothing is refused
    EXPECT_TRUE(literal.Ok());
}

TEST(TextSearchTest, StopsWhenCancelled) {
    const HeldContent content(filler(8 * kBlock));
    const SearchPattern pattern({"absent"});
    SearchControl control;
    // Set before the search begins, so the outcome does not hang on timing.
    control.cancel = true;
    const SearchResult result = FindInText(content, pattern, 0, false, control);
    EXPECT_EQ(result.outcome, SearchResult::Outcome::Cancelled);
    // Being strictly less, this also needs total to be set, above zero, even in a search that was
    // cancelled at once.
    EXPECT_LT(control.searched.load(), control.total.load());
}

TEST(TextSearchTest, CountsWhatItSearched) {
    const std::string text = filler(5 * kBlock + 7);
    const HeldContent content(text);
    const SearchPattern pattern({"absent"});
    SearchControl control;
    // Starts three bytes into the second block, so the search has to wrap to cover the text. The
    // count must still come to the exact size, with nothing around the starting point counted
    // twice or left out.
    const SearchResult result = FindInText(content, pattern, kBlock + 3, false, control);
    EXPECT_EQ(result.outcome, SearchResult::Outcome::NotFound);
    EXPECT_EQ(control.total.load(), text.size());
    EXPECT_EQ(control.searched.load(), text.size());
}

}  // namespace
