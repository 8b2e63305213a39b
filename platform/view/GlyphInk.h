#pragma once

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QTextLine>
#include <memory>

// Draws a laid-out line of plain text in one colour from coverage masks it keeps, one for each
// glyph at each quarter-pixel offset. The paint engine looks up and blends every glyph on its
// own, pixel by pixel; this lays the masks into the row's coverage eight pixels at a time and
// colours the row once. What it draws matches the engine's to one level of a channel.
//
// It serves only what it can draw the same: greyscale coverage on a painter at one device pixel
// per pixel. A colour glyph, sub-pixel (LCD) text, or a scaled painter make draw() return false,
// having drawn nothing, so that the caller draws the line itself.
class GlyphInk {
public:
    GlyphInk();
    ~GlyphInk();
    GlyphInk(const GlyphInk&) = delete;
    GlyphInk& operator=(const GlyphInk&) = delete;

    // The glyphs of line, laid out at origin, drawn in colour within row (in painter's
    // coordinates, which are the device's but for a translation).
    bool draw(QPainter& painter, const QTextLine& line, QPointF origin, const QRect& row,
              const QColor& colour);

    // Makes now the masks line's glyphs take at origin (in a row's coordinates), drawn by a
    // painter with hints: an idle moment's work, so that a first screen need not wait for it.
    void prepare(const QTextLine& line, QPointF origin, QPainter::RenderHints hints);

    // Masks kept, for tests: a screen of text must not make one per glyph drawn.
    std::size_t maskCount() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
