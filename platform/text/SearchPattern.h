#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/LineScanner.h"
#include "platform/text/LiteralFinder.h"

namespace re2 {
class RE2;
}

// What a person asks to find: a string or a regular expression, in UTF-8.
struct SearchQuery {
    std::string text;
    bool matchCase = false;
    bool regex = false;
};

// What is known of a window's bytes: false when it surely holds no CR, or no byte of 0x80 or
// more.
struct WindowBytes {
    bool carriageReturns = true;
    bool highBytes = true;
};

// A query made ready to run over windows of whole lines, as the box shows them: each line
// decoded as UTF-8 when it is valid UTF-8, else as Windows-1252; a CR before a LF is part of the
// line break; a match is never empty and never spans lines. Regular expressions are RE2's: their
// time is linear in the text. Once made, any number of threads may use it at once.
class SearchPattern {
public:
    struct Span {
        std::size_t start;
        std::size_t end;
    };

    // Which engines a regular expression may use: the scanner on large windows of ASCII bytes
    // with RE2 on the lines it tells (the default), RE2 alone, or the scanner on every window
    // it can answer for, however small (the last two for tests).
    enum class Engines { Fastest, Re2Only, ScannerWherever };

    explicit SearchPattern(const SearchQuery& query, Engines engines = Engines::Fastest);
    ~SearchPattern();
    SearchPattern(const SearchPattern&) = delete;
    SearchPattern& operator=(const SearchPattern&) = delete;

    // False for a query that cannot run: an empty one, or a pattern RE2 refuses, whose reason
    // Error() gives.
    bool Ok() const { return m_ok; }
    const std::string& Error() const { return m_error; }
    // The length of the query's text in bytes: a literal match reaches that far.
    std::size_t QueryBytes() const { return m_queryBytes; }

    // window holds whole lines (the first starts at window[0]; the last ends at a LF or where
    // the text ends) and may be rewritten in place. Finds the first match that starts in
    // [from, to), or with last the last one. Gives up early, with nothing, once cancel is set.
    std::optional<Span> Find(char* window, std::size_t size, std::size_t from, std::size_t to,
                             bool last, const std::atomic<bool>& cancel,
                             WindowBytes bytes = {}) const;

private:
    struct Line {
        std::size_t start;
        std::size_t end;
    };

    std::optional<Span> findLiteral(const char* window, std::size_t size, std::size_t from,
                                    std::size_t to, bool last) const;
    const LineScanner* scannerFor(const char* window, std::size_t size) const;
    bool findScanned(const LineScanner& scanner, const char* window, std::size_t size,
                     std::size_t from, std::size_t to, bool last, const std::atomic<bool>& cancel,
                     std::optional<Span>& found) const;
    std::optional<Span> findInLine(const char* window, const Line& line, std::size_t from,
                                   std::size_t to, bool last,
                                   const std::atomic<bool>& cancel) const;
    std::optional<Span> findRegexInLinesWithAtom(const char* window, std::size_t size,
                                                 std::size_t from, std::size_t to, bool last,
                                                 const std::vector<Line>& skip,
                                                 const std::atomic<bool>& cancel) const;
    std::optional<Span> findRegex(const char* text, std::size_t size, std::size_t from,
                                  std::size_t to, bool last, const std::vector<Line>& skip,
                                  const std::atomic<bool>& cancel) const;
    std::optional<Span> findInDecodedLine(const char* window, const Line& line, std::size_t from,
                                          std::size_t to, bool last,
                                          const std::atomic<bool>& cancel) const;

    bool m_ok = false;
    std::string m_error;
    std::size_t m_queryBytes;
    // A string of ASCII bytes needs no decoding: its bytes mean the same in both encodings.
    std::unique_ptr<LiteralFinder> m_literal;
    std::unique_ptr<re2::RE2> m_re2;  // for everything else
    // Strings of ASCII bytes, in either case, one of which every match holds: only lines that
    // hold one are given to RE2, until such lines are found to be everywhere.
    std::vector<std::unique_ptr<LiteralFinder>> m_atoms;
    // The scanner, made on the first window that wants it (on a searching thread, not the
    // window's), for a pattern it can answer for.
    Engines m_engines;
    std::string m_scanned;  // the pattern it is made of; empty when none can be
    bool m_anyCase = true;
    bool m_scanNeedsNoVt = false;  // its \s takes in a vertical tab, which RE2's does not
    mutable std::once_flag m_scannerMade;
    mutable std::unique_ptr<LineScanner> m_scanner;
};
