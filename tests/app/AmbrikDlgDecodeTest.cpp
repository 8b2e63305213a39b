/*
 * Checks the text that the content box shows for pages in many charsets, for packed local files,
 * and for bodies whose claimed coding cannot be undone. The tests share one path: TypeAndGo opens
 * a name, the Location field turning to Remote or Local tells that it was reached, and only then
 * does PressShowContent ask for the content. The content arrives later, so what it should become
 * is awaited with the QTRY macros. One loopback server, started before the first test, answers the
 * remote cases.
 */
#include <QTest>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/app/AppDialog.h"
#include "tests/servers/LoopbackServer.h"
#include "tests/support/RecordedMessages.h"
#include "tests/support/TempDir.h"

namespace {

// Runs a shell command and fails the test, quoting the command, when its status is not zero.
// QVERIFY2 returns from this helper, not from the test that called it. Callers put paths in single
// quotes, as the shell splits on spaces.
void shell(const std::string& command) {
    QVERIFY2(std::system(command.c_str()) == 0, command.c_str());
}

}  // namespace

// What a person sees of packed files, UTF-16 files and pages in a named charset: their text.
class AmbrikDlgDecodeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        m_server = std::make_unique<LoopbackServer>("http_server.py");
        m_closedPort = LoopbackServer::ClosedPort();
    }

    // The Content-Type's charset says how the page reads, whatever it is.
    void charsetOfThePageReadsItsText_data() {
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QString>("text");
        // Written as escapes, so the expected text does not depend on how this source file is
        // read.
        const QString japanese = QStringLiteral("\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8");
        const QString russian =
            QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440");
        QTest::newRow("Shift_JIS") << "Shift_JIS" << japanese;
        // This row and the next carry the same Russian text. The two charsets give Cyrillic
        // letters different bytes, so taking one for the other would show wrong letters.
        QTest::newRow("windows-1251") << "windows-1251" << russian;
        QTest::newRow("KOI8-R") << "KOI8-R" << russian;
        QTest::newRow("EUC-KR") << "EUC-KR" << QStringLiteral("\ud55c\uad6d\uc5b4");
        QTest::newRow("GB18030") << "GB18030" << QStringLiteral("\u4e2d\u6587");
        // The euro sign tells this charset from ISO-8859-1, which has another character at the
        // same byte.
        QTest::newRow("ISO-8859-15") << "ISO-8859-15" << QStringLiteral("10 \u20ac");
        QTest::newRow("UTF-16, its mark")
            << "UTF-16" << QStringLiteral("\u041a\u043d\u0438\u0433\u0430 ok");
        QTest::newRow("UTF-16BE") << "UTF-16BE"
                                  << QStringLiteral("\u041a\u043d\u0438\u0433\u0430 ok");
        QTest::newRow("UTF-16, its mark but no charset")
            << "unnamed:UTF-16" << QStringLiteral("\u041a\u043d\u0438\u0433\u0430 ok");
        QTest::newRow("none: UTF-8") << "none" << QStringLiteral("\u00e9t\u00e9");
    }
    void charsetOfThePageReadsItsText() {
        QFETCH(QString, charset);
        QFETCH(QString, text);
        AppDialog app(closedAddress());
        const QByteArray query = QUrl::toPercentEncoding(text);
        app.TypeAndGo(QString::fromStdString(m_server->Url(
            "http", "/charset/" + charset.toStdString() + "?" + query.toStdString())));
        // The content is asked for only once the page has been reached.
        QTRY_COMPARE(app.Location()->text(), QStringLiteral("Remote"));
        app.PressShowContent();
        QTRY_COMPARE(app.Content()->toPlainText(), text);
    }

    // A UTF-8 mark before a page is no text: the page shows from its first character.
    void aMarkBeforeThePageIsNoText_data() {
        QTest::addColumn<QString>("charset");
        QTest::newRow("no charset") << "none";
        QTest::newRow("UTF-8") << "UTF-8";
    }
    void aMarkBeforeThePageIsNoText() {
        QFETCH(QString, charset);
        // Ten characters but twelve bytes in UTF-8, as each of the two accented letters takes two.
        const QString text = QStringLiteral("\u00e9t\u00e9\nhiver\n");
        AppDialog app(closedAddress());
        // U+FEFF becomes the three bytes EF BB BF at the head of the body.
        const QByteArray query = QUrl::toPercentEncoding(QChar(0xFEFF) + text);
        app.TypeAndGo(QString::fromStdString(m_server->Url(
            "http", "/charset/" + charset.toStdString() + "?" + query.toStdString())));
        QTRY_COMPARE(app.Location()->text(), QStringLiteral("Remote"));
        app.PressShowContent();
        QTRY_COMPARE(app.Content()->toPlainText(), text);
        // The size leaves the mark out too: 12 bytes, not 15.
        QCOMPARE(app.Content()->size(), static_cast<std::uint64_t>(text.toUtf8().size()));
    }

    // A packed local file shows its text; its size is the file's own.
    void packedFileShowsItsText() {
        const TempDir dir;
        const std::string plain = dir.write("notes.txt", "premi\xC3\xA8re ligne\nseconde\n");
        // The option -k keeps notes.txt and puts notes.txt.xz beside it.
        shell("xz -k '" + plain + "'");
        AppDialog app(closedAddress());
        app.TypeAndGo(QString::fromStdString(plain + ".xz"));
        QTRY_COMPARE(app.Location()->text(), QStringLiteral("Local"));
        // The size shown is that of the packed file on disk, not of the text inside it.
        QCOMPARE(app.Size()->text().toULongLong(),
                 static_cast<qulonglong>(std::filesystem::file_size(plain + ".xz")));
        QCOMPARE(app.FileName()->text(), QStringLiteral("notes.txt.xz"));
        app.PressShowContent();
        QTRY_COMPARE(app.Content()->toPlainText(),
                     QStringLiteral("premi\u00e8re ligne\nseconde\n"));
    }

    // A cut archive shows what decoded, then says why it stopped.
    void cutArchiveSaysSo() {
        const TempDir dir;
        std::string text;
        // About 2.5 MB of text, so that even packed it is longer than the 100000 bytes it is cut
        // to.
        for (int i = 0; i < 200000; ++i) text += "ligne " + std::to_string(i) + "\n";
        const std::string plain = dir.write("big.txt", text);
        shell("gzip -k '" + plain + "' && truncate -s 100000 '" + plain + ".gz'");
        // In place before the dialog acts, so that the message is recorded for the test to read.
        RecordedMessages messages;
        AppDialog app(closedAddress());
        app.TypeAndGo(QString::fromStdString(plain + ".gz"));
        QTRY_COMPARE(app.Location()->text(), QStringLiteral("Local"));
        app.PressShowContent();
        // The message comes only when decoding reaches the cut, hence the longer wait of 20
        // seconds.
        QTRY_COMPARE_WITH_TIMEOUT(messages.Texts().size(), std::size_t{1}, 20000);
        const std::string said = messages.Texts().front();
        // The literal is split after \xA9 because the e that follows is a hexadecimal digit and
        // would be read as part of the escape.
        QVERIFY2(said.find("l'archive est coup\xC3\xA9"
                           "e avant sa fin") != std::string::npos,
                 said.c_str());
        const QString shown = app.Content()->toPlainText();
        // An empty text is the start of every text, so without this check the next one would pass
        // with nothing shown.
        QVERIFY(shown.size() > 1000);
        QVERIFY(QString::fromStdString(text).startsWith(shown));
    }

    // A body that claims a coding it is not in, or one not read here, shows as it came, and the
    // person is told why.
    void codingNotReadShowsTheBodyAsItCame_data() {
        QTest::addColumn<QString>("coding");
        QTest::addColumn<QString>("told");
        QTest::newRow("claimed falsely") << "gzip"
                                         << "Le serveur dit avoir compress\u00e9 le contenu en "
                                            "gzip, mais il ne l'est pas : je le montre tel quel";
        QTest::newRow("not read here")
            << "compress"
            << "Le serveur a compress\u00e9 le contenu en compress, que je ne sais pas lire : je "
               "le montre tel quel";
    }
    void codingNotReadShowsTheBodyAsItCame() {
        QFETCH(QString, coding);
        QFETCH(QString, told);
        // The same text that the server must send for /false-coding/, built here line by line; the
        // two have to be changed together.
        QString text;
        for (int i = 0; i < 20000; ++i)
            text += QStringLiteral("ligne %1 : \u00e9l\u00e8ve, na\u00efve\n").arg(i);
        RecordedMessages messages;
        AppDialog app(closedAddress());
        app.TypeAndGo(
            QString::fromStdString(m_server->Url("http", "/false-coding/" + coding.toStdString())));
        QTRY_COMPARE(app.Location()->text(), QStringLiteral("Remote"));
        app.PressShowContent();
        // The words come once the body has all come: slow under the sanitizers.
        QTRY_COMPARE_WITH_TIMEOUT(messages.Texts().size(), std::size_t{1}, 20000);
        // The message has to be the one for this coding, with its name in it.
        QCOMPARE(QString::fromStdString(messages.Texts().front()), told);
        QTRY_COMPARE_WITH_TIMEOUT(app.Content()->toPlainText(), text, 20000);
    }

private:
    // An address on this machine where nothing listens, handed to each dialog as it is made.
    std::string closedAddress() const {
        return "http://127.0.0.1:" + std::to_string(m_closedPort) + "/";
    }

    // Made in initTestCase rather than with the test object, and kept for all the tests.
    std::unique_ptr<LoopbackServer> m_server;
    int m_closedPort = 0;
};

QTEST_MAIN(AmbrikDlgDecodeTest)
#include "AmbrikDlgDecodeTest.moc"
