#include "platform/view/GlyphInk.h"

#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QPaintEngine>
#include <QPainter>
#include <QRawFont>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A glyph is kept at these horizontal offsets within a pixel, as the paint engine places it.
constexpr int kQuarters = 4;
// The offsets a glyph may take: a quarter past the last is the next whole pixel.
constexpr int kOffsets = kQuarters + 1;
// Around a glyph's outline where it is first drawn: hinting and antialiasing reach past it.
constexpr int kPad = 2;
// A glyph larger than this is left to the engine, which draws such glyphs as paths.
constexpr int kLargestCell = 256;
// Columns past a row's end, so that eight-pixel steps may overrun it.
constexpr int kSlack = 8;
// Then the masks start over, rather than grow without end with fonts and sizes met.
constexpr std::size_t kMostMaskBytes = std::size_t{8} << 20;
constexpr std::size_t kMostFonts = 16;
constexpr std::uint32_t kHighestGlyph = 1u << 16;  // a font's glyphs are numbered in 16 bits

constexpr std::int32_t kUnknown = -1;
constexpr std::int32_t kRefused = -2;
constexpr std::int32_t kWanted = -3;  // to be made with the others a line wants

struct Mask {
    int left = 0;  // from the pen's whole pixel
    int top = 0;   // from the baseline's whole pixel
    int width = 0;
    int height = 0;
    int stride = 0;  // past width, at least seven zero columns: the eight-pixel steps read them
    std::size_t at = 0;
};

// The engine places glyphs in 64ths of a pixel: a line's origin cut to them, toward zero, and
// each glyph whole 64ths from it.
std::int64_t sixtyFourths(qreal v) {
    return static_cast<std::int64_t>(v * 64 + (v < 0 ? -0.5 : 0.5));
}
std::int64_t originSixtyFourths(qreal v) { return static_cast<std::int64_t>(v * 64); }
std::int64_t wholeOf(std::int64_t v) { return v >= 0 ? v / 64 : -((-v + 63) / 64); }

// Which of a glyph's offsets the engine draws for a pen 64ths past a whole pixel.
int offsetOf(int fraction) { return ((fraction + 1) * kQuarters) >> 6; }

// x * a / 255, rounded as the paint engine rounds, for x and a up to 255.
constexpr std::uint32_t byteMul(std::uint32_t x, std::uint32_t a) {
    const std::uint32_t t = x * a;
    return (t + (t >> 8) + 0x80) >> 8;
}

#if defined(__SSE2__)
__m128i byteMul8(__m128i x, __m128i a) {
    __m128i t = _mm_mullo_epi16(x, a);
    t = _mm_add_epi16(t, _mm_srli_epi16(t, 8));
    t = _mm_add_epi16(t, _mm_set1_epi16(0x80));
    return _mm_srli_epi16(t, 8);
}
#endif

// Eight coverages of a glyph laid over those of the row: a glyph covers what is left uncovered
// by the ones before, as the engine lays glyph over glyph.
void cover8(std::uint8_t* row, const std::uint8_t* glyph) {
    std::uint64_t added, had;
    std::memcpy(&added, glyph, sizeof added);
    if (added == 0) return;
    std::memcpy(&had, row, sizeof had);
    if (had == 0) {
        std::memcpy(row, glyph, sizeof added);
        return;
    }
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i a =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(glyph)), zero);
    const __m128i h =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row)), zero);
    const __m128i out = _mm_add_epi16(a, byteMul8(h, _mm_sub_epi16(_mm_set1_epi16(255), a)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(row), _mm_packus_epi16(out, zero));
#else
    for (int i = 0; i < 8; ++i)
        row[i] = static_cast<std::uint8_t>(glyph[i] + byteMul(row[i], 255u - glyph[i]));
#endif
}

// Coverages made pixels of the colour, premultiplied: the engine's colour at each coverage.
void colourise(std::uint32_t* out, const std::uint8_t* coverage, int n, std::uint32_t colour) {
    int i = 0;
    if (colour == 0xff000000u) {
        for (; i < n; ++i) out[i] = std::uint32_t{coverage[i]} << 24;
        return;
    }
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i pen = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), zero);
    for (; i + 4 <= n; i += 4) {
        std::uint32_t four;
        std::memcpy(&four, coverage + i, sizeof four);
        __m128i a = _mm_cvtsi32_si128(static_cast<int>(four));
        a = _mm_unpacklo_epi8(a, a);
        a = _mm_unpacklo_epi16(a, a);
        const __m128i lo = byteMul8(pen, _mm_unpacklo_epi8(a, zero));
        const __m128i hi = byteMul8(pen, _mm_unpackhi_epi8(a, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < n; ++i) {
        const std::uint32_t c = coverage[i];
        out[i] = byteMul(colour >> 24, c) << 24 | byteMul((colour >> 16) & 0xff, c) << 16 |
                 byteMul((colour >> 8) & 0xff, c) << 8 | byteMul(colour & 0xff, c);
    }
}

// The masks of one font at one vertical offset: rows of a screen share their baseline's.
struct FontMasks {
    QRawFont font;
    int yFraction = 0;
    bool antialiased = true;
    std::vector<std::int32_t> table;  // glyph * kOffsets + offset: a mask, or unknown, or refused

    std::int32_t& slot(std::uint32_t glyph, int offset) {
        const std::size_t at = std::size_t{glyph} * kOffsets + static_cast<std::size_t>(offset);
        if (at >= table.size()) table.resize(at + 1 + kOffsets * 64, kUnknown);
        return table[at];
    }
};

struct Want {
    std::uint32_t glyph;
    int offset;
};

// Where a glyph of a line goes, and the mask it takes.
struct Placed {
    int offset;
    int x;
    int y;
    std::int32_t mask = kUnknown;
};

}  // namespace

struct GlyphInk::Private {
    std::vector<FontMasks> fonts;
    std::vector<Mask> masks;
    std::vector<std::uint8_t> bytes;
    // A glyph's cell read back, and which of its columns hold ink.
    std::vector<std::uint8_t> cellCoverage;
    std::vector<std::uint8_t> cellColumns;
    // The row being inked: what its glyphs cover, kept clear between rows, and the pixels that
    // makes.
    std::vector<std::uint8_t> coverage;
    std::vector<std::uint32_t> pixels;
    int rowStride = 0;
    int rowHeight = 0;

    std::vector<Placed> placed;
    std::vector<Want> wanted;

    FontMasks& fontFor(const QRawFont& font, int yFraction, bool antialiased) {
        for (FontMasks& f : fonts) {
            if (f.yFraction == yFraction && f.antialiased == antialiased && f.font == font)
                return f;
        }
        fonts.push_back({font, yFraction, antialiased, {}});
        return fonts.back();
    }

    // Where line's glyphs go, its origin ox, oy 64ths from the row's corner, into placed, each
    // with its mask, made now if it was not kept; false when one cannot be drawn here.
    bool resolve(const QTextLine& line, std::int64_t ox, std::int64_t oy,
                 QPainter::RenderHints hints);

    void forgetAll() {
        fonts.clear();
        masks.clear();
        bytes.clear();
    }

    void make(FontMasks& f, const std::vector<Want>& wants, QPainter::RenderHints hints);
    // mask at x, y of the row's coverage, clipped to clip from its corner; the columns written
    // join [minX, maxX).
    void blit(const Mask& mask, int x, int y, QSize clip, int& minX, int& maxX);
};

// Draws the glyphs wanted once, side by side, in black on white, each at its offset, as the
// engine draws them anywhere; each one's coverage is then read back.
void GlyphInk::Private::make(FontMasks& f, const std::vector<Want>& wants,
                             QPainter::RenderHints hints) {
    struct Cell {
        int x;      // where the cell starts
        int pen;    // the pen's whole pixel
        int width;  // of the cell
    };
    std::vector<Cell> cells;
    cells.reserve(wants.size());
    int x = 0, above = 0, below = 0;
    for (const Want& want : wants) {
        const QRectF bounds = f.font.boundingRect(want.glyph);
        const int left = static_cast<int>(std::floor(bounds.left())) - kPad;
        const int right = static_cast<int>(std::ceil(bounds.right())) + kPad + 1;
        const int top = static_cast<int>(std::floor(bounds.top())) - kPad;
        const int bottom = static_cast<int>(std::ceil(bounds.bottom())) + kPad + 1;
        if (right - left > kLargestCell || bottom - top > kLargestCell) {
            cells.push_back({x, 0, -1});
            continue;
        }
        cells.push_back({x, x - left, right - left});
        x += right - left;
        above = std::max(above, -top);
        below = std::max(below, bottom);
    }
    const int height = above + below;
    QImage sheet;
    if (x > 0 && height > 0) {
        sheet = QImage(x, height, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        QList<quint32> glyphs;
        QList<QPointF> positions;
        for (std::size_t i = 0; i < wants.size(); ++i) {
            if (cells[i].width < 0) continue;
            glyphs.append(wants[i].glyph);
            positions.append(QPointF(cells[i].pen + static_cast<qreal>(wants[i].offset) / kQuarters,
                                     above + static_cast<qreal>(f.yFraction) / 64));
        }
        QGlyphRun run;
        run.setRawFont(f.font);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        QPainter painter(&sheet);
        painter.setRenderHints(hints);
        painter.setPen(Qt::black);
        painter.drawGlyphRun(QPointF(0, 0), run);
    }
    for (std::size_t i = 0; i < wants.size(); ++i) {
        std::int32_t& slot = f.slot(wants[i].glyph, wants[i].offset);
        const Cell& cell = cells[i];
        if (cell.width < 0) {
            slot = kRefused;
            continue;
        }
        // The inked part of the cell; a pixel not grey is a colour glyph or sub-pixel text.
        const auto* sheetAt = reinterpret_cast<const std::uint32_t*>(sheet.constBits()) + cell.x;
        const qsizetype sheetStride = sheet.bytesPerLine() / 4;
        const auto width = static_cast<std::size_t>(cell.width);
        cellCoverage.resize(width * static_cast<std::size_t>(height));
        cellColumns.assign(width, 0);
        std::uint32_t notGrey = 0;
        int y0 = height, y1 = -1;
        for (int y = 0; y < height; ++y) {
            const std::uint32_t* line = sheetAt + y * sheetStride;
            std::uint8_t* out = cellCoverage.data() + static_cast<std::size_t>(y) * width;
            std::uint8_t any = 0;
            for (std::size_t c = 0; c < width; ++c) {
                const std::uint32_t p = line[c];
                notGrey |= (p ^ (p >> 8)) & 0xffffu;
                const auto v = static_cast<std::uint8_t>(255 - (p & 0xffu));
                out[c] = v;
                any |= v;
                cellColumns[c] |= v;
            }
            if (any != 0) {
                y0 = std::min(y0, y);
                y1 = y;
            }
        }
        if (notGrey != 0) {
            slot = kRefused;
            continue;
        }
        Mask mask;
        if (y1 >= y0) {
            int x0 = 0, x1 = cell.width - 1;
            while (cellColumns[static_cast<std::size_t>(x0)] == 0) ++x0;
            while (cellColumns[static_cast<std::size_t>(x1)] == 0) --x1;
            mask.width = x1 - x0 + 1;
            mask.height = y1 - y0 + 1;
            mask.stride = (mask.width + 7 + 7) & ~7;
            mask.left = x0 - (cell.pen - cell.x);
            mask.top = y0 - above;
            mask.at = bytes.size();
            bytes.resize(bytes.size() + static_cast<std::size_t>(mask.stride) *
                                            static_cast<std::size_t>(mask.height),
                         0);
            for (int y = 0; y < mask.height; ++y) {
                std::memcpy(bytes.data() + mask.at + static_cast<std::size_t>(y) * mask.stride,
                            cellCoverage.data() + static_cast<std::size_t>(y0 + y) * width + x0,
                            static_cast<std::size_t>(mask.width));
            }
        }
        slot = static_cast<std::int32_t>(masks.size());
        masks.push_back(mask);
    }
}

void GlyphInk::Private::blit(const Mask& mask, int x, int y, QSize clip, int& minX, int& maxX) {
    const int c0 = std::max(0, -x);
    const int c1 = std::min(mask.width, clip.width() - x);
    const int r0 = std::max(0, -y);
    const int r1 = std::min(mask.height, clip.height() - y);
    if (c0 >= c1 || r0 >= r1) return;
    const std::uint8_t* from = bytes.data() + mask.at;
    for (int r = r0; r < r1; ++r) {
        std::uint8_t* line = coverage.data() + static_cast<std::size_t>(y + r) * rowStride + x;
        const std::uint8_t* glyph = from + static_cast<std::size_t>(r) * mask.stride;
        for (int c = c0; c < c1; c += 8) cover8(line + c, glyph + c);
    }
    minX = std::min(minX, x + c0);
    maxX = std::max(maxX, x + c0 + ((c1 - c0 + 7) & ~7));
}

bool GlyphInk::Private::resolve(const QTextLine& line, std::int64_t ox, std::int64_t oy,
                                QPainter::RenderHints hints) {
    if (bytes.size() > kMostMaskBytes || fonts.size() > kMostFonts) forgetAll();
    placed.clear();
    const bool antialiased = hints.testFlag(QPainter::TextAntialiasing);
    const QList<QGlyphRun> runs = line.glyphRuns();
    for (const QGlyphRun& run : runs) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        if (glyphs.isEmpty()) continue;
        const std::int64_t baseline = oy + sixtyFourths(positions.front().y());
        const int yWhole = static_cast<int>(wholeOf(baseline));
        const int yFraction = static_cast<int>(baseline - std::int64_t{yWhole} * 64);
        FontMasks& f = fontFor(run.rawFont(), yFraction, antialiased);
        const std::size_t first = placed.size();
        wanted.clear();
        bool servable = true;
        for (qsizetype i = 0; i < glyphs.size() && servable; ++i) {
            const std::int64_t x = ox + sixtyFourths(positions[i].x());
            const std::int64_t whole = wholeOf(x);
            const int offset = offsetOf(static_cast<int>(x - whole * 64));
            // A mark raised or lowered off the baseline is left to the engine.
            servable = glyphs[i] < kHighestGlyph && oy + sixtyFourths(positions[i].y()) == baseline;
            if (!servable) break;
            const std::int32_t slot = f.slot(glyphs[i], offset);
            servable = slot != kRefused;
            if (slot == kUnknown) {
                wanted.push_back({glyphs[i], offset});
                f.slot(glyphs[i], offset) = kWanted;
            }
            placed.push_back({offset, static_cast<int>(whole), yWhole});
        }
        if (!servable) {
            for (const Want& want : wanted) f.slot(want.glyph, want.offset) = kUnknown;
            return false;
        }
        if (!wanted.empty()) make(f, wanted, hints);
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            Placed& p = placed[first + static_cast<std::size_t>(i)];
            p.mask = f.slot(glyphs[i], p.offset);
            if (p.mask < 0) return false;
        }
    }
    return true;
}

GlyphInk::GlyphInk() : d(std::make_unique<Private>()) {}
GlyphInk::~GlyphInk() = default;

std::size_t GlyphInk::maskCount() const { return d->masks.size(); }

void GlyphInk::prepare(const QTextLine& line, QPointF origin, QPainter::RenderHints hints) {
    d->resolve(line, originSixtyFourths(origin.x()), originSixtyFourths(origin.y()), hints);
}

bool GlyphInk::draw(QPainter& painter, const QTextLine& line, QPointF origin, const QRect& row,
                    const QColor& colour) {
    // Only where a pixel of ours is a pixel of the device, blended as the engine blends.
    const QPaintEngine* engine = painter.paintEngine();
    const QTransform& toDevice = painter.deviceTransform();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster ||
        painter.device()->devicePixelRatio() != 1 || toDevice.type() > QTransform::TxTranslate ||
        toDevice.dx() != std::round(toDevice.dx()) || toDevice.dy() != std::round(toDevice.dy()) ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        painter.opacity() != 1 || row.isEmpty())
        return false;

    std::vector<Placed>& placed = d->placed;
    if (!d->resolve(line, originSixtyFourths(origin.x()) - std::int64_t{row.left()} * 64,
                    originSixtyFourths(origin.y()) - std::int64_t{row.top()} * 64,
                    painter.renderHints()))
        return false;
    if (placed.empty()) return true;

    if (d->rowStride < row.width() + kSlack || d->rowHeight < row.height()) {
        d->rowStride = std::max(d->rowStride, row.width() + kSlack);
        d->rowHeight = std::max(d->rowHeight, row.height());
        d->coverage.assign(static_cast<std::size_t>(d->rowStride) * d->rowHeight, 0);
        d->pixels.assign(d->coverage.size(), 0);
    }
    int minX = row.width(), maxX = 0;
    for (const Placed& p : placed) {
        const Mask& mask = d->masks[static_cast<std::size_t>(p.mask)];
        if (mask.width > 0) d->blit(mask, p.x + mask.left, p.y + mask.top, row.size(), minX, maxX);
    }
    if (maxX <= minX) return true;
    const int shown = std::min(maxX, row.width()) - minX;
    const std::uint32_t pen = qPremultiply(colour.rgba());
    for (int y = 0; y < row.height(); ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * d->rowStride + minX;
        colourise(d->pixels.data() + at, d->coverage.data() + at, shown, pen);
        // Clear again for the next row, overrun columns too.
        std::memset(d->coverage.data() + at, 0, static_cast<std::size_t>(maxX - minX));
    }
    const QImage inked(reinterpret_cast<const uchar*>(d->pixels.data() + minX), shown, row.height(),
                       qsizetype{d->rowStride} * 4, QImage::Format_ARGB32_Premultiplied);
    painter.drawImage(QPoint(row.left() + minX, row.top()), inked);
    return true;
}
