/*
 * Checks two ways of shortening text that is too wide: ElideLines bounds each line, while
 * ElideLongWords bounds each word and leaves the sentence around it alone. One data-driven test
 * sends both through the helper cut() and compares only the ends of the resulting lines, since the
 * number of letters kept in between depends on the font. Another test checks the width that a
 * window's screen allows.
 */
#include <QApplication>
#include <QFontMetrics>
#include <QTest>

#include "platform/ui/ElideText.h"

namespace {

enum class Cut { Lines, Words };

QString cut(Cut how, const QString& text, const QFont& font, int width) {
    return how == Cut::Lines ? ElideLines(text, font, width) : ElideLongWords(text, font, width);
}

// It has 313 characters and no space, so it counts as a single word, far wider than the 300 pixels
// that the test allows.
const QString kLongPath = QStringLiteral("/tmp/") + QString(300, QLatin1Char('a')) + "/end.txt";

}  // namespace

// Lets Cut be a column of test data; the macro has to stand outside the namespace.
Q_DECLARE_METATYPE(Cut)

class ElideTextTest : public QObject {
    Q_OBJECT

private slots:
    void longNamesAreCutInTheMiddle_data() {
        QTest::addColumn<Cut>("how");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");  // what each line starts and ends with, in pairs
        QTest::addColumn<bool>("cut");
        QTest::newRow("short lines stay whole")
            << Cut::Lines << "Lecture de /tmp/a.txt\n12 octets"
            << QStringList{"Lecture de /tmp/a.txt", "", "12 octets", ""} << false;
        QTest::newRow("a long line keeps both ends, the next line stays")
            << Cut::Lines << "Ouverture de " + kLongPath + "\n1 200 octets"
            << QStringList{"Ouverture de /tmp/aaa", "aaa/end.txt", "1 200 octets", ""} << true;
        QTest::newRow("short words stay whole")
            << Cut::Words << "Jle trouve pas ton fichier"
            << QStringList{"Jle trouve pas ton fichier", ""} << false;
        QTest::newRow("only the long word is cut, the sentence stays")
            << Cut::Words << "Jsais pas comment aller chercher ca sur le web: " + kLongPath
            << QStringList{"Jsais pas comment aller chercher ca sur le web: /tmp/aaa",
                           "aaa/end.txt"}
            << true;
        QTest::newRow("a long word on its own line")
            << Cut::Words << kLongPath + " was not found.\nEncore"
            << QStringList{"/tmp/aaa", "aaa/end.txt was not found.", "Encore", ""} << true;
    }
    void longNamesAreCutInTheMiddle() {
        QFETCH(Cut, how);
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QFETCH(bool, cut);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(11);
        const QFontMetrics metrics(font);
        const int width = 300;
        // The fetched bool named cut hides the helper function, hence the leading colons.
        const QString shown = ::cut(how, text, font, width);
        QCOMPARE(shown.contains(QChar(0x2026)), cut);
        if (!cut) QCOMPARE(shown, text);
        const QStringList shownLines = shown.split('\n');
        // This also keeps the indexes 2 * i and 2 * i + 1 below inside the list. Where only the
        // start of a line matters, its end is given as an empty string, which matches any line.
        QCOMPARE(shownLines.size() * 2, lines.size());
        for (qsizetype i = 0; i < shownLines.size(); ++i) {
            const QString& line = shownLines[i];
            QVERIFY2(line.startsWith(lines[2 * i]) && line.endsWith(lines[2 * i + 1]),
                     qPrintable(line));
            for (const QString& word : line.split(' ')) {
                QVERIFY2(metrics.horizontalAdvance(word) <= width, qPrintable(word));
            }
            // In Words mode a line may stay wider than the limit, as only its single words are
            // bounded.
            if (how == Cut::Lines) QVERIFY(metrics.horizontalAdvance(line) <= width);
        }
    }

    // The room is a share of the screen the window stands on.
    void widestLineIsHalfTheScreen() {
        QWidget window;
        QCOMPARE(WidestLineOnScreen(window), window.screen()->availableGeometry().width() / 2);
        // A screen width of 0 would pass the check above, so this one rules it out.
        QVERIFY(WidestLineOnScreen(window) > 0);
    }
};

QTEST_MAIN(ElideTextTest)
#include "ElideTextTest.moc"
