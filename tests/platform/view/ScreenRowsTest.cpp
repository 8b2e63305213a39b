#include <QAbstractScrollArea>
#include <QGlyphRun>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "platform/file/HeldContent.h"
#include "platform/text/Document.h"
#include "platform/text/RowRule.h"
#include "platform/view/ScreenRows.h"

namespace {

using ScreenRow = ScreenRows::ScreenRow;

// Words of a few letters between spaces, to length bytes.
std::string words(std::size_t length) {
    std::string text;
    // Seven words make 27 bytes, so the text is cut inside a word where needed: 40960 bytes hold
    // 1517 full rounds (40959 bytes) and a final "a".
    for (std::size_t i = 0; text.size() < length; ++i) text += i % 7 == 6 ? "wrapping " : "ab ";
    text.resize(length);
    return text;
}

// The rows of a text over a viewport of a given width, the text held whole.
struct Rows {
    Rows(const std::string& text, int width, bool wrap)
        : document(std::make_shared<HeldContent>(text), nullptr), rule(document) {
        area.viewport()->resize(width, 300);
        document.TakeInEnd(text.size());
        rows = std::make_unique<ScreenRows>(area, document, rule, wrap);
    }
    // Order matters: rule is built from document, and rows, built from the three members above it,
    // comes last so that it is destroyed first.
    QAbstractScrollArea area;
    Document document;
    RowRule rule;
    std::unique_ptr<ScreenRows> rows;
};

}  // namespace

class ScreenRowsTest : public QObject {
    Q_OBJECT

private slots:
    // Going down row by row and back up again meets the same rows, each found again from its
    // start, whatever the wrap parts of a long line snap to.
    void walkingDownAndUpMeetsTheSameRows_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wrap");
        const std::string longLine = words(40 * 1024);
        QTest::newRow("short lines") << QByteArray("one\ntwo\n\nthree") << 200 << true;
        QTest::newRow("a long line with spaces")
            << QByteArray::fromStdString("head\n" + longLine + "\ntail") << 300 << true;
        QTest::newRow("a long line without a space")
            << QByteArray::fromStdString("head\n" + std::string(20 * 1024, 'x') + "\ntail") << 300
            << true;
        QTest::newRow("spaces in runs")
            << QByteArray::fromStdString(std::string(9000, ' ') + "x" + words(12 * 1024)) << 250
            << true;
        QTest::newRow("a long line, no wrap")
            << QByteArray::fromStdString("head\n" + longLine + "\ntail") << 300 << false;
    }
    void walkingDownAndUpMeetsTheSameRows() {
        QFETCH(QByteArray, text);
        QFETCH(int, width);
        QFETCH(bool, wrap);
        Rows shown(text.toStdString(), width, wrap);
        const ScreenRows& rows = *shown.rows;
        std::vector<ScreenRow> down{rows.screenRowAt(0)};
        while (!rows.isLastScreenRow(down.back())) {
            const ScreenRow next = rows.nextScreenRow(down.back());
            // A row that does not start further on fails here, which also keeps this loop from
            // running forever.
            QVERIFY(rows.screenRowStart(next) > rows.screenRowStart(down.back()));
            down.push_back(next);
        }
        std::vector<ScreenRow> up{down.back()};
        // The first row is its own predecessor, and that ends the climb.
        for (ScreenRow row = up.back(); rows.previousScreenRow(row) != row;) {
            row = rows.previousScreenRow(row);
            up.push_back(row);
        }
        QCOMPARE(std::vector<ScreenRow>(up.rbegin(), up.rend()), down);
        for (const ScreenRow& row : down) {
            // A row's start belongs to that row, not to the end of the one before.
            QCOMPARE(rows.screenRowAt(rows.screenRowStart(row)), row);
        }
    }

    // Letters that shaping would only kern are laid out without it; a combining mark is still
    // shaped onto its letter, as the font composes them.
    void marksAreShapedOntoTheirLetters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("glyphs");
        QTest::newRow("composed") << QStringLiteral("caf\u00e9 ok") << 7;
        QTest::newRow("decomposed") << QStringLiteral("cafe\u0301 ok") << 7;
        QTest::newRow("plain letters") << QStringLiteral("AVA To") << 6;
    }
    void marksAreShapedOntoTheirLetters() {
        QFETCH(QString, text);
        QFETCH(int, glyphs);
        Rows shown(text.toStdString(), 400, false);
        const ScreenRows::Placed placed = shown.rows->place(shown.rows->top());
        int seen = 0;
        for (const QGlyphRun& run : placed.layout->layout().glyphRuns())
            seen += static_cast<int>(run.glyphIndexes().size());
        QCOMPARE(seen, glyphs);
    }
};

QTEST_MAIN(ScreenRowsTest)
#include "ScreenRowsTest.moc"
