#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <string>

#include "platform/view/ContentView.h"
#include "platform/view/SnapshotMimeData.h"
#include "tests/platform/view/ContentViewSupport.h"

using namespace content_view_test;

class ContentViewClipboardTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setCursorFlashTime(0); }

    // Copy offers the text without making it; made when asked, it is the text as it was
    // copied, whatever was typed since, decoded as the box shows it.
    void copyOffersItsTextLazily_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTF-8 with CR LF")
            << QByteArray("d\xc3\xa9j\xc3\xa0\r\nvu") << QStringLiteral("d\u00e9j\u00e0\nvu");
        QTest::newRow("Windows-1252 and a lone CR")
            << QByteArray("caf\xe9\rx\n\x80") << QStringLiteral("caf\u00e9\rx\n\u20ac");
        // Large enough that its memory is faulted in on several threads before it is made.
        QByteArray large;
        while (large.size() < 70 << 20) large += "a line of a large copy, number 1234567\r\n";
        QByteArray largeText = large;
        largeText.replace("\r\n", "\n");
        QTest::newRow("70 MiB with CR LF") << large << QString::fromLatin1(largeText);
    }
    void copyOffersItsTextLazily() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        ShownView shown(bytes.toStdString());
        QVERIFY(shown.exposed());
        pressSteps(shown.view, "AC");
        const auto* offered =
            qobject_cast<const SnapshotMimeData*>(QGuiApplication::clipboard()->mimeData());
        QVERIFY(offered != nullptr);
        QVERIFY(!offered->made());
        pressSteps(shown.view, "Hqqq");
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        QVERIFY(offered->made());
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")),
                 text.toUtf8());
    }

    // A paste of the box's own copy gives the same text as a paste of its characters would,
    // the copied bytes kept as they are (a Windows-1252 line stays Windows-1252).
    void pasteOfOwnCopyKeepsTheBytes() {
        ShownView shown("caf\xe9 one\ntwo\r\nthree");
        QVERIFY(shown.exposed());
        pressSteps(shown.view, "SSSSSC");
        shown.view.setCursorPosition(shown.view.size());
        pressSteps(shown.view, "V");
        QCOMPARE(shown.view.size(), 24u);
        QCOMPARE(shown.view.textOf(19, 24), QStringLiteral("caf\u00e9 "));
        pressSteps(shown.view, "ZV");
        QCOMPARE(shown.view.toPlainText(), QStringLiteral("caf\u00e9 one\ntwo\nthreecaf\u00e9 "));
        // Cut and paste elsewhere moves the text.
        shown.view.setSelection(0, 4);
        pressSteps(shown.view, "XEV");
        QCOMPARE(shown.view.toPlainText(), QStringLiteral(" onecaf\u00e9\ntwo\nthreecaf\u00e9 "));
    }

    // Another program's text pastes as its characters in UTF-8, up to a NUL, with its line
    // breaks counted. The cases sit around the encoder's 32-unit steps.
    void pasteOfOtherText_data() {
        QTest::addColumn<QString>("pasted");
        // Every unit differs from its neighbours, so a unit out of place shows.
        QString ascii;
        for (int i = 0; i < 70; ++i) ascii += QLatin1Char(static_cast<char>('0' + i));
        const auto at = [](QString text, qsizetype i, QString part) {
            return text.replace(i, part.size(), part);
        };
        const QString pair = QStringLiteral("\U0001F44D");
        QTest::newRow("accents and a break") << QStringLiteral("\u00e9t\u00e9\nx");
        QTest::newRow("ASCII over three steps") << ascii + QStringLiteral("\nend\n");
        for (const qsizetype i : {0, 5, 31, 32, 33, 69}) {
            QTest::addRow("NUL at %d", int(i)) << at(ascii, i, QString(QChar(0)));
            QTest::addRow("two-byte at %d", int(i)) << at(ascii, i, QStringLiteral("\u00e9"));
            QTest::addRow("three-byte at %d", int(i)) << at(ascii, i, QStringLiteral("\u20ac"));
        }
        for (const qsizetype i : {0, 30, 31, 32, 68}) {
            QTest::addRow("surrogate pair at %d", int(i)) << at(ascii, i, pair);
        }
        QTest::newRow("lone high surrogate, then ASCII") << at(ascii, 31, QString(pair[0]));
        QTest::newRow("lone high surrogate last") << ascii + pair[0];
        QTest::newRow("lone low surrogate") << at(ascii, 40, QString(pair[1]));
        QTest::newRow("no ASCII at all") << QString(100, QChar(0x4E2D)) + QStringLiteral("\n");
        QTest::newRow("line breaks only") << QString(200, QLatin1Char('\n'));
        // Large texts are written a part of 32 Ki units at a time.
        QString large;
        while (large.size() < 80 * 1024) large += ascii + QLatin1Char('\n');
        QTest::newRow("three parts") << large;
        QTest::newRow("a pair across a part edge") << at(large, 32 * 1024 - 1, pair);
        QTest::newRow("a NUL in the second part") << at(large, 40 * 1024, QString(QChar(0)));
    }
    void pasteOfOtherText() {
        QFETCH(QString, pasted);
        ShownView shown("ab");
        QVERIFY(shown.exposed());
        QGuiApplication::clipboard()->setText(pasted);
        pressSteps(shown.view, "EV");
        const QString kept = pasted.left(pasted.indexOf(QChar(0)));
        const QByteArray expected = "ab" + kept.toUtf8();
        const std::shared_ptr<const Content> text = shown.view.snapshot();
        QByteArray bytes(static_cast<qsizetype>(text->Size()), '\0');
        QCOMPARE(text->ReadAt(0, bytes.data(), static_cast<std::size_t>(bytes.size())),
                 static_cast<std::size_t>(expected.size()));
        QCOMPARE(bytes, expected);
        QCOMPARE(shown.view.lineCount(), static_cast<std::uint64_t>(kept.count(u'\n') + 1));
        QCOMPARE(shown.view.cursorPosition(), static_cast<std::uint64_t>(expected.size()));
    }
};

QTEST_MAIN(ContentViewClipboardTest)
#include "ContentViewClipboardTest.moc"
