/*
 * Text that iconv has written in a known encoding goes into a box whose automatic reading gets it
 * wrong, and must read right once that encoding is picked from the context menu. The menu labels,
 * the submenu's entries and indexOf all follow the order of kEncodings, so one index serves for
 * the three. Going back to automatic must then restore the size of the raw bytes. The last test
 * sets an encoding directly and checks that new content drops it.
 */
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>

#include "platform/file/HeldContent.h"
#include "platform/text/TextDecoder.h"
#include "platform/view/ContentView.h"
#include "tests/platform/view/ContentViewSupport.h"
#include "tests/support/TempDir.h"

using namespace content_view_test;
using text_decoder::Encoding;

namespace {

// What iconv makes of UTF-8 text in another encoding: the bytes a file in it holds.
std::string iconvTo(const std::string& encoding, const QString& text) {
    const TempDir dir;
    const std::string in = dir.write("in", text.toStdString());
    const std::string out = (dir.path() / "out").string();
    const std::string command = "iconv -f UTF-8 -t " + encoding + " < '" + in + "' > '" + out + "'";
    // A failed conversion gives an empty string, which the caller rejects before showing anything.
    if (std::system(command.c_str()) != 0) return {};
    std::string bytes;
    if (FILE* f = std::fopen(out.c_str(), "rb")) {
        // Appending by count keeps the NUL bytes that UTF-16 text holds.
        char buf[4096];
        while (const std::size_t n = std::fread(buf, 1, sizeof buf, f)) bytes.append(buf, n);
        std::fclose(f);
    }
    return bytes;
}

ContentView::Texts menuTexts() {
    ContentView::Texts texts;
    texts.encodingMenu = QStringLiteral("Codage des caract\u00e8res");
    for (std::size_t i = 0; i < std::size(text_decoder::kEncodings); ++i)
        texts.encodings.push_back(QStringLiteral("codage %1").arg(i));
    return texts;
}

// Chooses the entry of the box's encoding submenu at index, as a person does.
void chooseFromMenu(ContentView& view, int index) {
    QStringList seen;
    // Connected before the event is sent, since the menu opens while it is handled, and
    // disconnected after, since the lambda refers to locals of this call.
    const auto connection =
        QObject::connect(&view, &ContentView::aboutToShowMenu, [&](QMenu* menu) {
            if (auto* sub = menu->findChild<QMenu*>(QStringLiteral("EncodingMenu"))) {
                for (QAction* action : sub->actions()) seen << action->text();
                sub->actions().at(index)->trigger();
            }
            // The close waits for the event loop, after this handler has returned, and is dropped
            // if the menu goes first.
            QTimer::singleShot(0, menu, &QMenu::close);
        });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            view.viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(view.viewport(), &event);
    QObject::disconnect(connection);
    // Fails too when the submenu was not found, as seen is then empty. A failure here returns from
    // this helper only, so the caller runs on.
    QCOMPARE(seen.size(), static_cast<int>(std::size(text_decoder::kEncodings)));
}

// Gives -1 for an encoding the table lacks, which chooseFromMenu must not be passed.
int indexOf(Encoding encoding) {
    for (std::size_t i = 0; i < std::size(text_decoder::kEncodings); ++i)
        if (text_decoder::kEncodings[i] == encoding) return static_cast<int>(i);
    return -1;
}

}  // namespace

class ContentViewEncodingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setCursorFlashTime(0); }

    // Text in each encoding, as iconv writes it, reads right once its encoding is chosen from
    // the menu: on screen, in a copy and for a screen reader alike.
    void chosenEncodingReadsTheText_data() {
        QTest::addColumn<QString>("iconvName");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QString>("text");
        const auto row = [](const char* label, const char* name, Encoding encoding,
                            const QString& text) {
            QTest::newRow(label) << QString::fromLatin1(name) << static_cast<int>(encoding) << text;
        };
        row("Shift_JIS", "SHIFT_JIS", Encoding::shiftJis,
            QStringLiteral("\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\n2\u884c\u76ee"));
        row("Windows-1251", "WINDOWS-1251", Encoding::windows1251,
            QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440\n"));
        row("KOI8-R", "KOI8-R", Encoding::koi8r,
            QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440\n"));
        // The euro is byte A4 here, which Windows-1252 reads as the currency sign.
        row("ISO-8859-15", "ISO-8859-15", Encoding::iso8859_15, QStringLiteral("10 \u20ac"));
        row("GB18030", "GB18030", Encoding::gb18030, QStringLiteral("\u4e2d\u6587\u6587\u672c"));
        row("EUC-KR", "EUC-KR", Encoding::eucKr, QStringLiteral("\ud55c\uad6d\uc5b4"));
        row("UTF-16LE, 'К' and all", "UTF-16LE", Encoding::utf16le,
            QStringLiteral("\u041a\u043d\u0438\u0433\u0430\nline 2"));
        row("UTF-16BE", "UTF-16BE", Encoding::utf16be, QStringLiteral("abc \u00e9\u00e8"));
    }
    void chosenEncodingReadsTheText() {
        QFETCH(QString, iconvName);
        QFETCH(int, encoding);
        QFETCH(QString, text);
        const std::string bytes = iconvTo(iconvName.toStdString(), text);
        QVERIFY(!bytes.empty());
        ShownView shown(bytes);
        shown.view.setTexts(menuTexts());
        QVERIFY(shown.exposed());
        // Were the text already right, the choice below would prove nothing.
        QVERIFY(shown.view.toPlainText() != text);
        chooseFromMenu(shown.view, indexOf(static_cast<Encoding>(encoding)));
        QCOMPARE(static_cast<int>(shown.view.encoding()), encoding);
        QTRY_COMPARE(shown.view.toPlainText(), text);
        QCOMPARE(shown.view.textOf(0, shown.view.size()), text);
        // Automatique gives the bytes back as they were read, up to a first NUL.
        chooseFromMenu(shown.view, indexOf(Encoding::automatic));
        // Without a NUL, find gives npos, the largest value, and min keeps the full size. The
        // UTF-16LE row has its first NUL in the line break, after five letters of two bytes and
        // 0A, so 11 bytes remain; the UTF-16BE row starts with a NUL, so none do.
        QTRY_COMPARE(shown.view.size(),
                     static_cast<std::uint64_t>(std::min(bytes.size(), bytes.find('\0'))));
    }

    // A choice holds for the content shown only: the next one is read by the rule again.
    void choiceEndsWithTheContent() {
        ShownView shown("abc");
        shown.view.setEncoding(Encoding::koi8r);
        QCOMPARE(shown.view.encoding(), Encoding::koi8r);
        shown.view.setContent(std::make_unique<HeldContent>("def"));
        // KOI8-R reads ASCII the same way, so only this check, not the text, shows that the choice
        // was dropped.
        QCOMPARE(shown.view.encoding(), Encoding::automatic);
        QCOMPARE(shown.view.toPlainText(), QStringLiteral("def"));
    }
};

QTEST_MAIN(ContentViewEncodingTest)
#include "ContentViewEncodingTest.moc"
