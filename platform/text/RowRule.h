#pragma once

#include <cstdint>

#include "platform/text/Document.h"

// Where a row of the box starts and ends. A row is a line, however long: up to a LF, which it
// does not show, or to the text's end. Its bounds are found by reading near the position, and
// otherwise from the line counts, which the index knows up to where its pass has been; none of
// this reads more than kNearBytes on each side, so a row costs the same before the pass ends as
// after it. Where neither tells a long line's bounds (the pass has not been past its end), the
// line is broken provisionally at multiples of kGridBytes until the pass gets there.
class RowRule {
public:
    static constexpr std::uint64_t kNearBytes = 64 * 1024;
    static constexpr std::uint64_t kGridBytes = kNearBytes;

    struct Row {
        std::uint64_t start = 0;
        std::uint64_t end = 0;   // at its LF, or where the text ends
        std::uint64_t next = 0;  // where the row after it starts (past the LF)
        bool last = true;        // no row follows
        // Its end may move: a provisional break, or the last row of a text that may grow.
        bool provisional = false;
        // It starts at a provisional break, not at a line's start.
        bool cut = false;
        bool operator==(const Row&) const = default;
        // A whole line, bounded by line breaks (or the text's start): what the line counts
        // learn never moves it, nor does an edit after its line break.
        bool Settled() const { return !provisional && !cut && !last; }
    };

    // document, borrowed, must outlive the rule.
    explicit RowRule(const Document& document) : m_document(document) {}

    Row RowAt(std::uint64_t position) const;
    // The row before row (row itself if it is the first).
    Row Previous(const Row& row) const;
    // The row after row (row itself if it is the last).
    Row Next(const Row& row) const;

private:
    struct Start {
        std::uint64_t at = 0;
        bool cut = false;
    };
    Start startAt(std::uint64_t position) const;
    Row rowFrom(std::uint64_t start, bool cut) const;
    Row rowFromStart(std::uint64_t start) const;
    // Where the line after start's line starts, when the counts know it.
    std::optional<std::uint64_t> knownLineEnd(std::uint64_t line) const;
    Row lastRow(std::uint64_t start, std::uint64_t end) const;

    const Document& m_document;
};
