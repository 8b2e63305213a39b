#include <QLineEdit>
#include <QTest>
#include <string>

#include "platform/file/HeldContent.h"
#include "platform/ui/Edit.h"
#include "platform/view/ContentView.h"

class EditTest : public QObject {
    Q_OBJECT

private slots:
    // A window text ends at its first NUL, as texts handed to windows do.
    void setWindowTextStopsAtNul() {
        QLineEdit line;
        CEdit edit;
        edit.Attach(&line);
        const std::string text("abc\0def", 7);
        edit.SetWindowText(text.c_str());
        QCOMPARE(line.text(), QStringLiteral("abc"));
    }

    void getWindowTextCutsToTheBuffer_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxCount");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("fits") << QStringLiteral("abc") << 255 << QByteArray("abc");
        QTest::newRow("cut to maxCount - 1") << QStringLiteral("abcdef") << 4 << QByteArray("abc");
        QTest::newRow("room for the terminator only") << QStringLiteral("abc") << 1 << QByteArray();
        QTest::newRow("empty") << QString() << 10 << QByteArray();
        QTest::newRow("a character is never cut in two")
            << QStringLiteral("h\u00e9llo") << 3 << QByteArray("h");
        QTest::newRow("a whole character that fits")
            << QStringLiteral("h\u00e9llo") << 4 << QByteArray("h\xc3\xa9");
    }
    void getWindowTextCutsToTheBuffer() {
        QFETCH(QString, text);
        QFETCH(int, maxCount);
        QFETCH(QByteArray, expected);
        QLineEdit line(text);
        CEdit edit;
        edit.Attach(&line);
        char buf[300];
        std::fill(std::begin(buf), std::end(buf), 'x');
        const int n = edit.GetWindowText(buf, maxCount);
        QCOMPARE(n, expected.size());
        QCOMPARE(QByteArray(buf), expected);  // terminated right after the copied bytes
        QCOMPARE(line.text(), text);
    }

    // A multi-line box reads CR LF and LF as line breaks, each given back as CR LF; a lone CR
    // is text, never shown, and given back as it is.
    void multiLineBoxReadsLineBreaksAsCrLf_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("CR LF and LF")
            << QByteArray("one\r\ntwo\nthree") << QByteArray("one\r\ntwo\r\nthree");
        QTest::newRow("lone CR") << QByteArray("a\rb") << QByteArray("a\rb");
        QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << QByteArray("a\r\r\nb");
        QTest::newRow("up to the first NUL") << QByteArray("ab\0cd", 5) << QByteArray("ab");
        QTest::newRow("a line that is no UTF-8 reads as Windows-1252")
            << QByteArray("caf\xe9 \x80\nd\xc3\xa9j\xc3\xa0")
            << QByteArray("caf\xc3\xa9 \xe2\x82\xac\r\nd\xc3\xa9j\xc3\xa0");
    }
    void multiLineBoxReadsLineBreaksAsCrLf() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        ContentView box;
        CEdit edit;
        edit.Attach(&box);
        edit.SetWindowText(text.constData());
        QCOMPARE(QByteArray::fromStdString(edit.GetWindowText()), expected);
    }

    // The box shows a content handed over whole; a one-line box has no use for one.
    void setContentShowsTheContent() {
        ContentView box;
        CEdit multi;
        multi.Attach(&box);
        multi.SetWindowText("old");
        multi.SetContent(std::make_unique<HeldContent>("new\ntext"));
        QCOMPARE(box.toPlainText(), QStringLiteral("new\ntext"));
        QLineEdit line(QStringLiteral("kept"));
        CEdit single;
        single.Attach(&line);
        single.SetContent(std::make_unique<HeldContent>("ignored"));
        QCOMPARE(line.text(), QStringLiteral("kept"));
    }
};

QTEST_MAIN(EditTest)
#include "EditTest.moc"
