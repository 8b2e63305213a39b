#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <string>

#include "platform/ui/Edit.h"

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

    // A multi-line box shows CR LF, LF and a lone CR as line breaks and reads them as CR LF.
    void multiLineBoxReadsLineBreaksAsCrLf() {
        QPlainTextEdit box;
        CEdit edit;
        edit.Attach(&box);
        edit.SetWindowText("one\r\ntwo\nthree");
        QCOMPARE(box.blockCount(), 3);
        QCOMPARE(edit.GetWindowText(), std::string("one\r\ntwo\r\nthree"));
    }
};

QTEST_MAIN(EditTest)
#include "EditTest.moc"
