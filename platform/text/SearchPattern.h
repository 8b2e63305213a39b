#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

    explicit SearchPattern(const SearchQuery& query);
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
};
