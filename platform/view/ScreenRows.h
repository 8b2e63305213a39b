#pragma once

#include <QPoint>
#include <QRect>
#include <QtGlobal>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/text/Document.h"
#include "platform/text/RowRule.h"
#include "platform/view/RowLayout.h"

class QAbstractScrollArea;

// The rows of the content box's screen and where the screen stands among them. A row of the
// screen is a line of the text; with wrap, a line of the layout of a wrap part of a line (a
// long line wraps part by part, so that none is laid out whole). Rows are laid out only when
// asked, in the area's font and for its viewport's width, and memoised: moving, painting and
// scrolling lay out the same rows again and again.
class ScreenRows {
public:
    using Row = RowRule::Row;
    struct ScreenRow {
        Row row;
        std::uint64_t part = 0;  // where the wrap part starts
        int line = 0;
        bool operator==(const ScreenRow&) const = default;
    };
    // A row's stretch placed on screen: x is where the stretch's left edge stands, from the
    // row's start, in the coordinates the horizontal scroll moves through.
    struct Placed {
        std::shared_ptr<const RowLayout> layout;
        qreal x = 0;
    };
    // The old box's document margin, around the text.
    static constexpr int kMargin = 4;
    // A row up to this size is laid out whole; a longer one only around what is on screen.
    static constexpr std::uint64_t kWholeRowBytes = 16 * 1024;

    // Over a document and its rule, both kept by the box as long as this; at the top.
    ScreenRows(const QAbstractScrollArea& area, const Document& document, const RowRule& rule,
               bool wordWrap);
    ~ScreenRows();
    ScreenRows(const ScreenRows&) = delete;
    ScreenRows& operator=(const ScreenRows&) = delete;

    // The layouts go with a change of font; the rows with what the line pass learns.
    void forgetLayouts();
    void forgetRows();
    // Only the rows the line counts may still move: those cut on the grid, or ending there.
    void forgetMovableRows();

    bool wordWrap() const { return m_wordWrap; }
    // Keeps the top row's line at the top.
    void setWordWrap(bool wrap);

    qreal charWidth() const;
    // A row is as tall as the tallest font its rows have shown, a fallback one included; its
    // baseline lies this far below its top.
    int lineHeight() const;
    qreal baseline() const;
    int pageRows() const;
    // About the bytes a wrapped row of a long line holds, a byte taken at a character's average
    // width, without laying one out.
    double wrappedRowBytes() const;

    // The rule's rows, memoised: finding a long row's ends asks the line counts.
    Row rowAt(std::uint64_t position) const;
    Row nextRow(const Row& row) const;
    Row previousRow(const Row& row) const;
    bool isLong(const Row& row) const;
    std::uint64_t partEnd(const Row& row, std::uint64_t part) const;

    // The stretch of a screen row's row that is laid out, placed; with what an input method
    // composes, if given.
    Placed place(const ScreenRow& row, const RowLayout::Preedit* preedit = nullptr) const;
    Placed placeAround(const Row& row, std::uint64_t position) const;
    qreal xOf(std::uint64_t position) const;
    std::uint64_t positionAtX(const ScreenRow& row, qreal x) const;

    ScreenRow screenRowAt(std::uint64_t position) const;
    ScreenRow nextScreenRow(const ScreenRow& row) const;
    ScreenRow previousScreenRow(const ScreenRow& row) const;
    bool isLastScreenRow(const ScreenRow& row) const;
    // Whether the last row of the text is on screen, within the rows a page holds.
    bool showsLastRow() const;
    std::uint64_t screenRowStart(const ScreenRow& row) const;

    // The top row on screen and where it starts; the horizontal scroll, in pixels.
    const ScreenRow& top() const { return m_topRow; }
    std::uint64_t topPosition() const { return m_top; }
    qreal left() const { return m_left; }
    void setTop(const ScreenRow& row);
    // The top at position's row, once rows are known better: wrapped, at its screen row, so
    // that the screen keeps its place in a long line whose pieces joined.
    void setTopAt(std::uint64_t position);
    void setLeft(qreal left);
    void scrollRows(std::int64_t count);
    // Brings position's row on screen; centreIfOffScreen puts it in the middle if it was not.
    void bringOnScreen(std::uint64_t position, bool centreIfOffScreen);
    // Sideways: keeps position a third of the screen from the edge it left by (a caret), or
    // puts it in the middle if it is off screen.
    void followSideways(std::uint64_t position);
    void centreSideways(std::uint64_t position);

    // The first and last bytes on screen.
    std::pair<std::uint64_t, std::uint64_t> visibleRange() const;
    // What each row on screen shows, in order, one entry a stretch: a short row whole, of a
    // long one only the stretch laid out, so that a look at it costs what the screen does.
    struct Stretch {
        Row row;
        std::uint64_t from = 0;
        std::uint64_t to = 0;
    };
    std::vector<Stretch> shownStretches() const;
    // The rectangle, in viewport coordinates, of a caret at a position on screen.
    QRect cursorRect(std::uint64_t position) const;
    // The position nearest a point of the viewport.
    std::uint64_t positionAt(QPoint point) const;

private:
    qreal wrapWidth() const;
    std::uint64_t partOf(const Row& row, std::uint64_t position) const;
    std::uint64_t wrapPartStart(const Row& row, std::uint64_t k) const;
    std::uint64_t wrapPartIndex(const Row& row, std::uint64_t part) const;
    std::shared_ptr<const RowLayout> layOut(const Row& row, std::uint64_t from, std::uint64_t to,
                                            const RowLayout::Preedit* preedit) const;
    std::uint64_t screenBytes() const;
    std::shared_ptr<const RowLayout> layOutAround(const Row& row, std::uint64_t spot,
                                                  std::uint64_t lead, std::uint64_t beyond,
                                                  const RowLayout::Preedit* preedit) const;

    const QAbstractScrollArea& m_area;
    const Document& m_document;
    const RowRule& m_rule;
    bool m_wordWrap;
    ScreenRow m_topRow;
    std::uint64_t m_top = 0;
    qreal m_left = 0;

    struct Memo {
        Row row;
        std::uint64_t from = 0;
        std::uint64_t to = 0;
        bool wrap = false;
        int width = 0;
        std::uint64_t revision = 0;
        std::shared_ptr<const RowLayout> layout;
    };
    bool unchangedSince(const Memo& memo, std::uint64_t revision) const;
    mutable std::vector<Memo> m_memo;  // the latest last
    mutable std::vector<Row> m_rowMemo;
    // The most any laid-out line rose above and fell below its baseline, since the last font.
    mutable qreal m_ascent = 0;
    mutable qreal m_descent = 0;
    mutable std::uint64_t m_rowMemoRevision = 0;
};
