/*
 * Draws the same laid-out line twice, once through QTextLayout's own drawing and once through the
 * ink, and compares the two images pixel by pixel. The layout, the font and the drawing come from
 * shared helpers, so the two images of a case differ in nothing but the drawing route. Two more
 * tests hold the ink to reusing its masks across rows and to leaving the image untouched when it
 * declines a painter. The ink reports by its return value whether it drew, and a test has to check
 * that before it trusts the pixels.
 */
#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QTextLayout>
#include <algorithm>
#include <memory>

#include "platform/view/GlyphInk.h"

namespace {

// Big enough for three rows 13 pixels high, which end at 39, and the bound of the pixel loops
// through the images' own size.
constexpr QSize kSurface(420, 40);

std::unique_ptr<QTextLayout> laidOut(const QString& text, const QFont& font) {
    auto layout = std::make_unique<QTextLayout>(text, font);
    // Left alignment matters with the huge line width below: centred or right-aligned text would
    // land far outside the image. AlignAbsolute keeps it left for right-to-left text too.
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(80);
    layout->setTextOption(option);
    layout->beginLayout();
    // One line takes the whole text, so lineAt(0) is all there is to draw.
    layout->createLine().setLineWidth(1e9);
    layout->endLayout();
    return layout;
}

// The line drawn by the paint engine, or by the ink, clipped to row, on background.
QImage drawn(const QTextLayout& layout, QPointF origin, const QRect& row, const QColor& colour,
             const QColor& background, GlyphInk* ink, bool* served = nullptr,
             QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
    QImage image(kSurface, format);
    // A new QImage holds uninitialised pixels; without the fill, two images could differ where
    // nothing was drawn.
    image.fill(background);
    QPainter painter(&image);
    painter.setClipRect(row);
    // The engine takes its colour from the pen, while the ink is handed it as an argument.
    painter.setPen(colour);
    if (ink != nullptr) {
        const bool inked = ink->draw(painter, layout.lineAt(0), origin, row, colour);
        if (served != nullptr) *served = inked;
    } else {
        layout.draw(&painter, origin, {}, row);
    }
    return image;
}

// The largest difference of a channel between two images, and how many pixels differ at all.
std::pair<int, int> differences(const QImage& a, const QImage& b) {
    // Reads pixels as stored, so both images must have the same size and a 32-bit format. A pixel
    // of 255, 255, 255 against 254, 255, 250 counts once and gives a difference of 5, the largest
    // of its channels rather than their sum.
    int largest = 0, pixels = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::max(
                {std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                 std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
            largest = std::max(largest, d);
            pixels += d > 0 ? 1 : 0;
        }
    }
    return {largest, pixels};
}

// Compares exactly, which suits an opaque background: its colour reads back from the image
// unchanged.
int inkedPixels(const QImage& image, const QColor& background) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != background.rgba() ? 1 : 0;
    return n;
}

QFont plainFont(int pixelSize, bool shaped) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    // Qt then skips shaping, kerning included, for scripts that do not need it.
    if (!shaped) font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

}  // namespace

// Qt Test runs a slot once for each row of the function of the same name ending in _data, and once
// if there is none.
class GlyphInkTest : public QObject {
    Q_OBJECT

private slots:
    // What the ink draws is what the engine draws: glyph for glyph at every offset within a
    // pixel, in any colour, on any background, clipped to the row. Where glyphs overlap, the two
    // ways round differently by a level at most.
    void drawsAsTheEngineDraws_data() {
        // Each row streams its values in the order of these columns, and QFETCH finds them by name
        // and exact type, so a change here has to be made in all three places.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("shaped");
        QTest::addColumn<QPointF>("origin");
        QTest::addColumn<QRect>("row");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QImage::Format>("format");
        const QString log = QStringLiteral(
            "2026-11-03T10:15:42.118Z WARN  svc-payments req=7f3a status=504 took=1093ms");
        const QRect whole(0, 0, kSurface.width(), kSurface.height());
        const QColor black(Qt::black), white(Qt::white);
        const QImage::Format argb = QImage::Format_ARGB32_Premultiplied;
        QTest::newRow("a log line")
            << log << 11 << false << QPointF(2, 4) << whole << black << white << argb;
        // Moves the pen from 2.2 to 2.99, the last almost a whole pixel on.
        for (const double x : {0.2, 0.45, 0.6, 0.99}) {
            QTest::addRow("pen %.2f past a pixel", x)
                << log << 11 << false << QPointF(2 + x, 4) << whole << black << white << argb;
        }
        QTest::newRow("baseline between pixels")
            << log << 11 << false << QPointF(2, 4.4) << whole << black << white << argb;
        QTest::newRow("kerned and shaped")
            << QStringLiteral("AVAWAY To. Tj LT fi ffl") << 13 << true << QPointF(1, 4) << whole
            << black << white << argb;
        QTest::newRow("accents, Greek, Cyrillic")
            << QStringLiteral("déjà vu, Straße, λόγος, Съешь же ещё") << 12 << false
            << QPointF(3, 4) << whole << black << white << argb;
        // With stops 80 pixels apart, the four pieces start at 2, 82, 162 and 242, all within the
        // surface.
        QTest::newRow("tabs") << QStringLiteral("a\tbb\tccc\td") << 11 << false << QPointF(2, 4)
                              << whole << black << white << argb;
        QTest::newRow("large") << QStringLiteral("Large type gq") << 30 << false << QPointF(1.3, 2)
                               << whole << black << white << argb;
        QTest::newRow("light on dark") << log << 11 << false << QPointF(2.3, 4) << whole
                                       << QColor(230, 230, 200) << QColor(30, 30, 40) << argb;
        QTest::newRow("coloured, translucent") << log << 11 << false << QPointF(2, 4) << whole
                                               << QColor(200, 20, 60, 160) << white << argb;
        // The text starts left of the row and the row is 9 pixels high, so glyphs are cut at its
        // edges; anything drawn outside x 15 to 214 or y 6 to 14 would show as a difference.
        QTest::newRow("clipped to a row") << log << 11 << false << QPointF(-37.6, 0)
                                          << QRect(15, 6, 200, 9) << black << white << argb;
        QTest::newRow("on an opaque surface, as a window's")
            << log << 11 << false << QPointF(2.6, 4) << whole << black << white
            << QImage::Format_RGB32;
        // Starts above and left of the surface, and is doubled to run past the right edge as well.
        QTest::newRow("clipped at the surface's edges")
            << log + log << 11 << false << QPointF(-5.25, -3) << whole << black << white << argb;
    }
    void drawsAsTheEngineDraws() {
        QFETCH(QString, text);
        QFETCH(int, pixelSize);
        QFETCH(bool, shaped);
        QFETCH(QPointF, origin);
        QFETCH(QRect, row);
        QFETCH(QColor, colour);
        QFETCH(QColor, background);
        QFETCH(QImage::Format, format);
        const auto layout = laidOut(text, plainFont(pixelSize, shaped));
        GlyphInk ink;
        bool served = false;
        const QImage engine =
            drawn(*layout, origin, row, colour, background, nullptr, nullptr, format);
        const QImage ours = drawn(*layout, origin, row, colour, background, &ink, &served, format);
        QVERIFY(served);
        // Two blank images would match perfectly, so the engine must first have left visible text.
        QVERIFY(inkedPixels(engine, background) > 20);
        const auto [largest, pixels] = differences(engine, ours);
        QVERIFY2(
            largest <= 1,
            qPrintable(QStringLiteral("%1 pixels differ, by up to %2").arg(pixels).arg(largest)));
        // Drawn again from the masks kept, the same.
        const std::size_t masks = ink.maskCount();
        // Exact this time, with no level of tolerance: the same ink must repeat itself, and the
        // unchanged count shows that it made no new masks.
        QCOMPARE(drawn(*layout, origin, row, colour, background, &ink, nullptr, format), ours);
        QCOMPARE(ink.maskCount(), masks);
    }

    // A screen of text keeps a mask for each glyph and offset met, not one for each glyph drawn.
    void masksAreSharedByTheGlyphsOfAScreen() {
        const QString line = QStringLiteral("the quick brown fox jumps over the lazy dog ");
        const auto layout = laidOut(line.repeated(4), plainFont(11, false));
        GlyphInk ink;
        QImage image(kSurface, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        for (int y = 0; y < 3; ++y) {
            // Rows start at 0, 13 and 26 with the pen at 0, 0.3 and 0.6, so the same letters come
            // back at other offsets within a pixel.
            const QRect row(0, y * 13, kSurface.width(), 13);
            QVERIFY(ink.draw(painter, layout->lineAt(0), QPointF(y * 0.3, y * 13), row, Qt::black));
        }
        const int distinct = 27;  // the letters and the space
        QVERIFY(ink.maskCount() > 0);
        // The three lines hold 528 characters, 44 times 4 in each, while the bound is 27 times 5,
        // or 135: one mask for each glyph laid out would far exceed it.
        QVERIFY2(ink.maskCount() <= static_cast<std::size_t>(distinct * 5),
                 qPrintable(QString::number(ink.maskCount())));
    }

    // A painter that scales or turns what it draws is left to the engine: nothing is drawn.
    void refusesATransformedPainter_data() {
        QTest::addColumn<QTransform>("transform");
        QTest::newRow("scaled") << QTransform::fromScale(2, 2);
        QTest::newRow("turned") << QTransform().rotate(10);
        // A fraction in the painter's transform is declined, although the same fraction in the
        // origin is accepted.
        QTest::newRow("moved by a fraction") << QTransform::fromTranslate(0.5, 0);
    }
    void refusesATransformedPainter() {
        QFETCH(QTransform, transform);
        const auto layout = laidOut(QStringLiteral("some text"), plainFont(11, false));
        QImage image(kSurface, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        // Shares its pixels until the painter writes to the image, which then detaches, so this
        // copy stays white.
        const QImage before = image;
        GlyphInk ink;
        {
            // The inner block ends the painter before the image is compared.
            QPainter painter(&image);
            painter.setTransform(transform);
            QVERIFY(!ink.draw(painter, layout->lineAt(0), QPointF(2, 2), QRect(0, 0, 200, 20),
                              Qt::black));
        }
        QCOMPARE(image, before);
    }
};

// Supplies main() with the application object that fonts need; the moc file is included below
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(GlyphInkTest)
#include "GlyphInkTest.moc"
