#pragma once

#include <cstdint>
#include <vector>

class Document;
class LineIndex;

// How many rows the text makes with wrap on, and where a position stands among them, as the
// vertical scroll bar counts. A line of ordinary length counts as one row, exactly; the bytes of
// long lines count as the rows they wrap into, estimated from their length and the bytes a row
// holds, so that the thumb of a wrapped long line says where the screen is in it. Nothing is
// laid out for it, and little read: the content is cut into a few hundred spans at most, each
// counting as rows or as lines, whose line counts come from the index's checkpoints at no read;
// only where a long line meets ordinary ones, and after an edit, a count reads up to a
// checkpoint's stride.
class ScreenRowsEstimate {
public:
    // Over a document and the index of its content, both borrowed and kept by the box as long
    // as this.
    ScreenRowsEstimate(const Document& document, const LineIndex& index);

    // Brings the spans up to date for rows of rowBytes bytes, if the index, the text's size or
    // the rows' width moved; returns whether the text has long lines, so that its rows are not
    // its lines.
    bool update(double rowBytes);

    // The rows before position (a row's start): lines, and the rows of the long lines' bytes
    // before it. Fractions are parts of a row.
    double rowsBefore(std::uint64_t position) const;
    // About where the row that many rows in starts (a line's start, or a byte of a long line).
    std::uint64_t positionAt(double rows) const;

private:
    // A span [start, next span's start) of the content, with its line breaks; a sparse one holds
    // long lines and counts its bytes as rows.
    struct Span {
        std::uint64_t start = 0;
        std::uint64_t bytes = 0;
        std::uint64_t lineBreaks = 0;
        std::uint64_t lineBefore = 0;  // the content's line at its start
        double extraBefore = 0;        // the long lines' rows beyond their lines, before it
        double extra = 0;              // the same in it
        bool sparse = false;
    };

    // Spans are this long, so that there are few of them.
    static std::uint64_t strideFor(std::uint64_t end);
    void measure(double rowBytes);
    static bool holdsLongLines(const Span& span);
    void splitAtLongLines(std::uint64_t known);
    const Span& spanOf(std::uint64_t original) const;
    // The rows before a sparse span's start, its lines counted in the text as it is now.
    double rowsAtStart(const Span& span) const;

    const Document& m_document;
    const LineIndex& m_index;
    std::vector<Span> m_spans;
    bool m_sparse = false;
    // What the spans were measured for.
    double m_rowBytes = 0;
    std::uint64_t m_reached = ~std::uint64_t{0};
    std::uint64_t m_end = 0;
    std::uint64_t m_sizeStep = 0;
    std::uint64_t m_guessedLines = 0;
    bool m_done = false;
};
