// The scanner that tells RE2 which lines to read, held against RE2 reading every line.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/file/HeldContent.h"
#include "platform/text/TextSearch.h"

namespace {

using Engines = SearchPattern::Engines;

constexpr std::uint64_t kBlock = 256 * 1024;  // the search's block, to put matches across edges

// The table of patterns a person runs on logs, then those where the scanner reads otherwise than
// RE2 unless it is kept from it, and one the scanner refuses.
const std::vector<std::string>& patterns() {
    static const std::vector<std::string> all = {
        "[0-9]{4}-[0-9]{2}-[0-9]{2}T",
        "[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}",
        "ERROR.*timeout",
        "\\b[A-Z]{3}[0-9]{4}\\b",
        "deadlock|segfault|overflow|panicked|starvation",
        "^\\S+ WARN",
        "^warn",
        "peer$",
        "\\bfé\\b|\\bok\\b",
        "caf.$",
        "^caf.",
        "[^x]ar",
        "^[^x]+$",
        "\\S+$",
        "5 k",
        "stop",
        "bar|baz|\\d+ms",
        "(?U)err.+r",  // the scanner refuses (?U)
        "a\\z",
        "\\pL+ms",
    };
    return all;
}

struct Fixture {
    std::string label;
    std::string text;
};

const std::vector<Fixture>& fixtures() {
    using std::string_literals::operator""s;
    static const std::vector<Fixture> all = {
        {"LF lines",
         "WARN 2026-12-15T13:17:05 from 10.0.0.1\nERROR retry, timeout bar\n"
         "warn ABC1234 ok\nrefused by peer\nfoo bar baz 12ms\nstarving seven\n"},
        {"CR LF lines",
         "WARN 2026-12-15T13:17:05\r\nrefused by peer\r\nwarn x\r\ncafe\r\nbar\r\n"
         "ERROR timeout\r\n"},
        {"a lone CR", "by peer\rnext\r\nwarn\rcafe\r\n"},
        {"a NUL", "bar 10.1.1.1\nwarn\0 ABC1234 peer\nbaz\n"s},
        {"UTF-8", "un caf\xc3\xa9\nwarn 5 \xe2\x84\xaa\nla f\xc3\xa9 \xc5\xbftop\nok\n"},
        {"Windows-1252", "caf\xe9\nwarn 5 k\nf\xe9 ok\n\xab peer\n"},
        {"a vertical tab", "a\vb WARN\nx\vpeer\nwarn\v\n"},
    };
    return all;
}

struct Outcome {
    SearchResult::Outcome outcome;
    std::uint64_t start;
    std::uint64_t end;
    bool wrapped;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << static_cast<int>(o.outcome) << " [" << o.start << ", " << o.end << ")"
               << (o.wrapped ? " wrapped" : "");
}

Outcome find(const Content& text, const SearchPattern& pattern, std::uint64_t from, bool backward) {
    SearchControl control;
    const SearchResult r = FindInText(text, pattern, from, backward, control);
    return {r.outcome, r.start, r.end, r.wrapped};
}

// Every pattern, either case, from many places, forward and backward, on small texts: the
// scanner is made to read them all, however small.
TEST(RegexScanTest, FindsWhatRe2AloneFinds) {
    for (const Fixture& f : fixtures()) {
        const HeldContent content(f.text);
        // Every third place, at and past line starts alike, and the end.
        std::vector<std::uint64_t> places;
        for (std::uint64_t at = 0; at < f.text.size(); at += 3) places.push_back(at);
        places.push_back(f.text.size());
        for (const std::string& p : patterns()) {
            for (const bool matchCase : {false, true}) {
                const SearchQuery query{p, matchCase, true};
                const SearchPattern scanned(query, Engines::ScannerWherever);
                const SearchPattern plain(query, Engines::Re2Only);
                ASSERT_TRUE(plain.Ok()) << p;
                for (const std::uint64_t from : places) {
                    for (const bool backward : {false, true}) {
                        SCOPED_TRACE(f.label + ", `" + p + "`" + (matchCase ? " in case" : "") +
                                     " from " + std::to_string(from) +
                                     (backward ? " backward" : ""));
                        EXPECT_EQ(find(content, scanned, from, backward),
                                  find(content, plain, from, backward));
                    }
                }
            }
        }
    }
}

// The cases above that the scanner could miss, found: the table above cannot pass by finding
// nothing.
TEST(RegexScanTest, FindsWhereBytesAreNotCharacters) {
    struct Case {
        std::string label;
        std::string text;
        std::string pattern;
        std::uint64_t start;
    };
    const std::vector<Case> cases = {
        {"$ before a CR LF", "refused by peer\r\n", "peer$", 11},
        {"a character of two bytes", "un caf\xc3\xa9\n", "caf.$", 3},
        {"a Windows-1252 character", "x\ncaf\xe9\n", "^caf.", 2},
        {"a Kelvin sign", "warn 5 \xe2\x84\xaa\n", "5 k", 5},
        {"a long s", "\xc5\xbftop\n", "stop", 0},
        {"a vertical tab", "a\vb WARN\n", "^\\S+ WARN", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const HeldContent content(c.text);
        const SearchPattern pattern({c.pattern, false, true}, Engines::ScannerWherever);
        const Outcome found = find(content, pattern, 0, false);
        EXPECT_EQ(found.outcome, SearchResult::Outcome::Found);
        EXPECT_EQ(found.start, c.start);
    }
}

// Patterns and texts made at random from the pieces where the two readings could part: the
// first and the last match of each, from each window's start, as RE2 alone finds them.
TEST(RegexScanTest, RandomPatternsFindWhatRe2AloneFinds) {
    const std::vector<std::string> pieces = {
        "a", "b", "k",    "s",     "A", " ", ".", "\\s",   "\\S", "\\w", "\\W", "\\d", "\\b",
        "^", "$", "[^a]", "[a-c]", "*", "+", "?", "{1,2}", "|",   "(",   ")",   "\\.", "-"};
    // A vertical tab keeps \s from the scanner: in a third of the texts only.
    const std::string withTab = "abks AB1\t\v.-";
    const std::string letters = "abks AB1\t.-";
    std::mt19937 random(7);
    const auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    int run = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string pattern;
        for (std::size_t n = 1 + below(6); n > 0; --n) pattern += pieces[below(pieces.size())];
        const std::string& alphabet = round % 3 == 0 ? withTab : letters;
        std::string text;
        for (std::size_t n = below(60); n > 0; --n) {
            const std::size_t r = below(alphabet.size() + 2);
            text += r < alphabet.size()    ? std::string(1, alphabet[r])
                    : r == alphabet.size() ? "\n"
                                           : "\r\n";
        }
        const SearchQuery query{pattern, round % 2 == 0, true};
        const SearchPattern scanned(query, Engines::ScannerWherever);
        const SearchPattern plain(query, Engines::Re2Only);
        if (!plain.Ok()) continue;
        ++run;
        const std::size_t start = below(text.size() + 1);
        for (const bool last : {false, true}) {
            SCOPED_TRACE("`" + pattern + "` in \"" + text + "\" from " + std::to_string(start) +
                         (last ? " last" : ""));
            std::string a = text;
            std::string b = text;
            const std::atomic<bool> never{false};
            const auto x = scanned.Find(a.data(), a.size(), start, a.size(), last, never);
            const auto y = plain.Find(b.data(), b.size(), start, b.size(), last, never);
            ASSERT_EQ(x.has_value(), y.has_value());
            if (x) {
                EXPECT_EQ(x->start, y->start);
                EXPECT_EQ(x->end, y->end);
            }
        }
    }
    EXPECT_GT(run, 1000);  // most patterns made are valid
}

// Lines as in a log, with near misses of every pattern, LF or CR LF: the scanner tells many
// lines, and RE2 reads the rest whole.
std::string logFiller(std::size_t size) {
    std::string text;
    for (std::size_t n = 0; text.size() < size; ++n) {
        text += "2026-12-15 13:17:" + std::to_string(n % 60) + " WARN svc-" +
                std::to_string(n % 7) + " ver=1.2." + std::to_string(n % 10) + " sku=AB" +
                std::to_string(1000 + n % 9000) + " retry after timeout";
        text += n % 3 == 0 ? "\r\n" : "\n";
    }
    text.resize(size);
    return text;
}

// Words as in a licence: the scanner tells few lines.
std::string proseFiller(std::size_t size) {
    std::string text;
    while (text.size() < size) {
        text += "the licensee may copy and distribute verbatim copies of the program\n";
    }
    text.resize(size);
    return text;
}

// A match planted at every place of a window around a block's edge, found forward from the start
// and backward from the end as RE2 alone finds it, in large windows that the scanner reads as it
// does in a search through a file.
TEST(RegexScanTest, FindsAcrossABlockEdgeAsRe2AloneDoes) {
    struct Planted {
        std::string pattern;
        std::string line;
    };
    const std::vector<Planted> planted = {
        {"[0-9]{4}-[0-9]{2}-[0-9]{2}T", "at 2026-12-15T13:17"},
        {"[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}", "from 192.168.10.254 on"},
        {"ERROR.*timeout", "an ERROR upstream timeout"},
        {"\\b[A-Z]{3}[0-9]{4}\\b", "code XKQ7731 here"},
        {"deadlock|segfault|overflow|panicked|starvation", "a deadlock"},
        {"^\\S+ WARN", "host-7 WARN"},
    };
    for (const auto& filler : {logFiller(2 * kBlock + 3000), proseFiller(2 * kBlock + 3000)}) {
        for (const Planted& p : planted) {
            const SearchQuery query{p.pattern, true, true};
            const SearchPattern fastest(query);
            const SearchPattern plain(query, Engines::Re2Only);
            for (std::uint64_t at = kBlock - 12; at < kBlock + 12; ++at) {
                std::string text = filler;
                text.replace(at, p.line.size() + 2, "\n" + p.line + "\n");
                const HeldContent content(text);
                for (const bool backward : {false, true}) {
                    SCOPED_TRACE("`" + p.pattern + "` at " + std::to_string(at) +
                                 (backward ? " backward" : ""));
                    const std::uint64_t from = backward ? text.size() : 0;
                    const Outcome expected = find(content, plain, from, backward);
                    ASSERT_EQ(expected.outcome, SearchResult::Outcome::Found);
                    EXPECT_EQ(find(content, fastest, from, backward), expected);
                }
            }
        }
    }
}

// A scan told to stop gives nothing, though the window holds a match.
TEST(RegexScanTest, StopsWhenCancelled) {
    std::string text = proseFiller(4 * kBlock);
    text.replace(2 * kBlock, 12, "\n2026-12-15T");
    const SearchPattern pattern({"[0-9]{4}-[0-9]{2}-[0-9]{2}T", false, true});
    const std::atomic<bool> cancelled{true};
    const std::atomic<bool> running{false};
    EXPECT_FALSE(
        pattern.Find(text.data(), text.size(), 0, text.size(), false, cancelled, {false, false}));
    EXPECT_FALSE(
        pattern.Find(text.data(), text.size(), 0, text.size(), true, cancelled, {false, false}));
    EXPECT_TRUE(
        pattern.Find(text.data(), text.size(), 0, text.size(), false, running, {false, false}));
    const HeldContent content(text);
    SearchControl control;
    control.cancel = true;
    EXPECT_EQ(FindInText(content, pattern, 0, false, control).outcome,
              SearchResult::Outcome::Cancelled);
}

}  // namespace
