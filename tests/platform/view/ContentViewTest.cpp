/*
 * Drives a ContentView with key, mouse, wheel, input method, menu and accessibility events and
 * checks what it then holds, selects and shows. A test gives the view its bytes, through a
 * ShownView or by handing a Content to setContent, waits for exposure where it needs a real
 * window, acts, and compares the results. Table tests take their rows from the function of the
 * same name ending in _data. Positions are byte offsets, while selected and plain text come back
 * as QString, so the tests with non-ASCII text also check the way between the two. Tests that look
 * at the bar or the far end of a large text wait for isIndexed first.
 */
#include <fcntl.h>
#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "platform/file/FileContent.h"
#include "platform/file/HeldContent.h"
#include "platform/view/ContentView.h"
#include "tests/platform/view/ContentViewSupport.h"
#include "tests/support/TempDir.h"

using namespace content_view_test;

namespace {

// Empty lines, as many as its size, made as they are read.
class NewlinesContent : public Content {
public:
    explicit NewlinesContent(std::uint64_t size) : m_size(size) {}
    std::uint64_t Size() const override { return m_size; }
    // The bytes are made on demand from the size alone, so a text of over two billion lines takes
    // no memory, and reads share no changing state.
    std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t count) const override {
        // This must come before the subtraction below, which is unsigned and would wrap to a huge
        // count for an offset past the end.
        if (offset >= m_size) return 0;
        // The minimum is taken in 64 bits and narrowed afterwards, when it can be no larger than
        // the count asked for. With size 10, offset 8 and count 100, the result is 2.
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_size - offset));
        std::memset(out, '\n', count);
        return count;
    }

private:
    std::uint64_t m_size;
};

// A content that ends between two of the box's looks at it: the size read right after the box
// was told it may grow is the last one before its last bytes come and it ends.
class EndingBetweenLooks : public Content {
public:
    // The thread that constructs this counts as the window's thread, so it must be made on the
    // thread the view lives on. At first only the leading bytes, as many as shown says, are
    // reported.
    EndingBetweenLooks(std::string bytes, std::uint64_t shown)
        : m_bytes(std::move(bytes)), m_shown(shown), m_windowThread(std::this_thread::get_id()) {}

    // Returns the size loaded before the switch below, so the call that ends the content still
    // gives the old size. With 1000 bytes shown out of 100011, the armed call returns 1000 and the
    // next one 100011.
    std::uint64_t Size() const override {
        const std::uint64_t now = m_shown.load();
        if (onWindowThread()) {
            // Fires only when the window's thread asked MayGrow after its last Size call, which is
            // the gap this class is made to hit. Calls from other threads neither set it off nor
            // use it up.
            if (m_armed && m_askedMayGrow) {
                m_armed = false;
                // The full size is stored before the end is announced, so a thread that sees
                // MayGrow return false also finds the last bytes in Size.
                m_shown = m_bytes.size();
                m_ended = true;
            }
            // Each Size call on the window's thread uses up the question, so a MayGrow from an
            // earlier look can't set off the end in a later one.
            m_askedMayGrow = false;
        }
        return now;
    }
    std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t count) const override {
        // Loaded once, so that the test and the subtraction use the same end even if the size
        // grows in between.
        const std::uint64_t end = m_shown.load();
        if (offset >= end) return 0;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, end - offset));
        // The bytes don't change after construction, so a read from another thread needs no lock;
        // only the reported end moves.
        std::memcpy(out, m_bytes.data() + offset, n);
        return n;
    }
    bool MayGrow() const override {
        // Remembers the question for the next Size call. Other threads may ask too, but must not
        // write this plain bool.
        if (onWindowThread()) m_askedMayGrow = true;
        return !m_ended.load();
    }
    // The next look ends it.
    void arm() { m_armed = true; }

private:
    // Guards the two plain flags below: the const methods touch them only when this holds, so they
    // need not be atomic.
    bool onWindowThread() const { return std::this_thread::get_id() == m_windowThread; }

    // The whole text from the start, including what Size does not report yet.
    std::string m_bytes;
    // Mutable because the const Size moves it, and atomic because a thread other than the window's
    // may be reading meanwhile.
    mutable std::atomic<std::uint64_t> m_shown;
    mutable std::atomic<bool> m_ended{false};
    const std::thread::id m_windowThread;
    mutable bool m_armed = false;         // the window's thread's alone
    mutable bool m_askedMayGrow = false;  // likewise
};

}  // namespace

// Qt Test runs the private slots: initTestCase once before the rest, and a _data slot before the
// test it feeds. Each test makes its own view, but the clipboard is common to them all, so a test
// that depends on it fills or clears it first.
class ContentViewTest : public QObject {
    Q_OBJECT

private slots:
    // A steady caret, so that two paints differ only by what a test did.
    void initTestCase() { QApplication::setCursorFlashTime(0); }

    // A growing content that ends right after a look found it still growing shows its last
    // bytes all the same: the look after takes them in.
    void aContentEndingBetweenLooksShowsItsEnd() {
        std::string text;
        while (text.size() < 100'000) text += "a line that came\n";
        // 5883 lines of 17 bytes make 100011 bytes, of which the view may see 1000 at first.
        auto owned = std::make_unique<EndingBetweenLooks>(text, 1000);
        // The view takes ownership below, so this pointer holds only as long as the view keeps
        // this content.
        EndingBetweenLooks* content = owned.get();
        ContentView view;
        view.resize(400, 200);
        view.setContent(std::move(owned));
        // Checked before arming: armed any earlier, the content could end during setContent, and
        // the later look would go untested.
        QCOMPARE(view.size(), 1000u);
        content->arm();
        // The content sends no signal when it ends, so the view has to look again by itself while
        // this wait runs the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(view.size(), static_cast<std::uint64_t>(text.size()), 2000);
    }

    // Each line shows as UTF-8 when it is valid UTF-8, else byte by byte as Windows-1252; a CR
    // is never shown and a CR LF pair reads as LF.
    void textReadsAsShown_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTF-8") << QByteArray("d\xc3\xa9j\xc3\xa0 \xf0\x9f\x98\x80")
                               << QStringLiteral("d\u00e9j\u00e0 \U0001F600");
        // Byte E9 opens a three-byte UTF-8 sequence, and nothing follows it, so the line is not
        // valid UTF-8.
        QTest::newRow("Latin-1") << QByteArray("caf\xe9") << QStringLiteral("caf\u00e9");
        // 80 and 93 are the euro sign and a left quote in Windows-1252; 81 has no character there
        // and comes through as the code point of the same number.
        QTest::newRow("Windows-1252 specials")
            << QByteArray("\x80\x93\x81") << QStringLiteral("\u20ac\u201c\u0081");
        // The encoding is chosen line by line: C3 A9 in the first line and E9 in the second both
        // read as e acute, and neither line changes how the other reads.
        QTest::newRow("mixed lines")
            << QByteArray("caf\xc3\xa9\ncaf\xe9\n") << QStringLiteral("caf\u00e9\ncaf\u00e9\n");
        // The first two bytes alone would be a valid e acute, but the lone C3 at the end turns the
        // whole line, so C3 A9 reads as two characters.
        QTest::newRow("a cut UTF-8 sequence makes the line Windows-1252")
            << QByteArray("\xc3\xa9\xc3") << QStringLiteral("\u00c3\u00a9\u00c3");
        // A lone CR is hidden on the screen only; the plain text and the selection still carry it.
        QTest::newRow("CR LF and a lone CR")
            << QByteArray("a\r\nb\rc") << QStringLiteral("a\nb\rc");
        // The length is given because QByteArray would otherwise stop at the NUL itself, and the
        // test would prove nothing.
        QTest::newRow("the text ends at the first NUL")
            << QByteArray("ab\ncd\0ef", 8) << QStringLiteral("ab\ncd");
    }
    void textReadsAsShown() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        ShownView shown(bytes.toStdString());
        QVERIFY(shown.exposed());
        QCOMPARE(shown.view.toPlainText(), text);
        // What the keys select is what is shown.
        QTest::keyClick(&shown.view, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(shown.view.selectedText(), text);
    }

    // A web page's CR CR LF lines show single-spaced, and the caret steps over hidden CRs.
    void hiddenCrsBreakNothing() {
        ShownView shown("one\r\r\ntwo\rtwo\r\nthree");
        QVERIFY(shown.exposed());
        // Goes to the second row, which starts at byte 6. Shift+End then stops before the CR LF,
        // so the selection holds the lone CR inside the row but not the one at its end.
        QTest::keyClick(&shown.view, Qt::Key_Down);
        QTest::keyClick(&shown.view, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(shown.view.selectedText(), QStringLiteral("two\rtwo"));
        QTest::keyClick(&shown.view, Qt::Key_Down);
        QTest::keyClick(&shown.view, Qt::Key_Home);
        // From the start of "three", byte 15, one Left must pass both LF and CR and reach byte 13.
        // If it stopped between them, the Shift+Left below would select a CR instead of the "o".
        QTest::keyClick(&shown.view, Qt::Key_Left);
        QTest::keyClick(&shown.view, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(shown.view.selectedText(), QStringLiteral("o"));
        // One line per row: the third row starts three rows down.
        QCOMPARE(shown.view.cursorRect(0).top() + 2 * (shown.view.cursorRect(0).height()),
                 shown.view.cursorRect(shown.view.size()).top());
    }

    void keysEditTheText_data() {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QString>("keys");  // letters typed; other steps as below
        QTest::addColumn<QString>("expected");
        // Steps as in kSteps; any other letter is typed.
        QTest::newRow("type at the start") << QByteArray("abc") << "xy"
                                           << "xyabc";
        QTest::newRow("type at the end") << QByteArray("abc") << "Exy"
                                         << "abcxy";
        // If only the LF went, the CR would stay behind and the text would read as "ab", CR, "cd".
        QTest::newRow("backspace joins lines") << QByteArray("ab\r\ncd") << "vHB"
                                               << "abcd";
        QTest::newRow("delete at a line's end takes CR LF") << QByteArray("ab\r\ncd") << "ED"
                                                            << "abcd";
        // Both bytes of the e acute must go. A C3 left alone would turn the line into Windows-1252
        // and show as a capital A with tilde.
        QTest::newRow("backspace takes a whole character") << QByteArray("d\xc3\xa9") << "EB"
                                                           << "d";
        QTest::newRow("typing replaces the selection") << QByteArray("abc") << "SSx"
                                                       << "xc";
        // One undo takes back all three letters, since letters typed in a row count as one edit.
        QTest::newRow("undo takes back the typing") << QByteArray("abc") << "xyzZ"
                                                    << "abc";
        QTest::newRow("undo takes back a delete") << QByteArray("abc") << "DZ"
                                                  << "abc";
        // The cut takes "a" and leaves "bc"; the paste at the end then gives "bca".
        QTest::newRow("cut and paste") << QByteArray("abc") << "SXEV"
                                       << "bca";
        QTest::newRow("copy and paste over all") << QByteArray("abc") << "SCAV"
                                                 << "a";
        // From column 3 the caret passes through a line of one letter. It must remember the 3 and
        // not the 1 it was held to there, so the x lands before the d of the last line.
        QTest::newRow("up and down keep the column") << QByteArray("abcd\nx\nabcd") << ">>>vvx"
                                                     << "abcd\nx\nabcxd";
        QTest::newRow("Enter is the dialog's") << QByteArray("ab") << ">R"
                                               << "ab";
        // One step passes the comma and the space as well as the word, from 0 to 4.
        QTest::newRow("word right lands on the next word") << QByteArray("ab, cd") << "Wx"
                                                           << "ab, xcd";
        // The caret stands at 5, inside "cde", and goes to that word's start at 3, not to the word
        // before.
        QTest::newRow("word left from a word's inside") << QByteArray("ab cde") << "E<wy"
                                                        << "ab ycde";
        // Two word steps reach byte 8, before "three". The step back deletes "two " and the step
        // forward deletes "three", which leaves "one " with its space.
        QTest::newRow("Ctrl+Backspace and Ctrl+Delete take words")
            << QByteArray("one two three") << "WWbd"
            << "one ";
        QTest::newRow("word right at a line's end goes to the next line")
            << QByteArray("ab\ncd") << "EWx"
            << "ab\nxcd";
        QTest::newRow("Ctrl+Y redoes") << QByteArray("abc") << "xyZY"
                                       << "xyabc";
        QTest::newRow("Ctrl+Shift+Z redoes") << QByteArray("abc") << "DZU"
                                             << "bc";
        // Typing q after the undo leaves nothing to redo, so the last step must not bring the x
        // back.
        QTest::newRow("an edit after undo drops the redo") << QByteArray("abc") << "xZqY"
                                                           << "qabc";
    }
    void keysEditTheText() {
        QFETCH(QByteArray, start);
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        ShownView shown(start.toStdString());
        QVERIFY(shown.exposed());
        pressSteps(shown.view, keys);
        QCOMPARE(shown.view.toPlainText(), expected);
    }

    // The caret, the selection and clicks move by what a person sees as one character: never
    // between a base and its marks, inside a surrogate pair or inside an emoji sequence.
    void caretMovesByCharactersSeen_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("keys");  // as in kSteps; q is typed
        QTest::addColumn<QString>("expected");
        // Two steps right pass the x and then the e with its accent, so the q goes before the y
        // and not between letter and mark.
        QTest::newRow("a combining accent stays on its letter")
            << QStringLiteral("xe\u0301y") << "H>>q" << QStringLiteral("xe\u0301qy");
        QTest::newRow("Left steps back over letter and accent")
            << QStringLiteral("ae\u0301") << "E<q" << QStringLiteral("aqe\u0301");
        QTest::newRow("a surrogate pair is one character")
            << QStringLiteral("\U0001F600a") << "H>q" << QStringLiteral("\U0001F600qa");
        // Hand and skin tone are two code points of four UTF-8 bytes each; one step must select
        // all eight for the cut to leave just "!".
        QTest::newRow("Shift+Right takes a skin tone with its hand")
            << QStringLiteral("\U0001F44D\U0001F3FD!") << "HSX" << QStringLiteral("!");
        QTest::newRow("Shift+Left takes the whole of it too")
            << QStringLiteral("a\U0001F44D\U0001F3FD") << "EsB" << QStringLiteral("a");
        // One step passes three people and the two joiners between them, 18 bytes in UTF-8.
        QTest::newRow("a ZWJ family is one character")
            << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467x") << "H>q"
            << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467qx");
        QTest::newRow("a flag is one character") << QStringLiteral("\U0001F1EB\U0001F1F7x") << "H>q"
                                                 << QStringLiteral("\U0001F1EB\U0001F1F7qx");
        QTest::newRow("Delete takes letter and accent")
            << QStringLiteral("e\u0301x") << "HD" << QStringLiteral("x");
    }
    void caretMovesByCharactersSeen() {
        QFETCH(QString, start);
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        ShownView shown(start.toStdString());
        QVERIFY(shown.exposed());
        pressSteps(shown.view, keys);
        QCOMPARE(shown.view.toPlainText(), expected);
        // A click anywhere on the first character lands before or after all of it.
        for (int dx = 0; dx < 12; ++dx) {
            // The clicks go from the caret's place at the start to 11 pixels right of it, on the
            // text as the steps above left it.
            const QPoint point = shown.view.cursorRect(0).center() + QPoint(dx, 0);
            QTest::mouseClick(shown.view.viewport(), Qt::LeftButton, {}, point);
            const std::uint64_t at = shown.view.cursorPosition();
            // Inside a character, a step there and back would not come back.
            const bool atEnd = at == shown.view.size();
            // From inside a character, a step right would go to its end and the step back to its
            // start, not to where the click landed. At the text's end there is nothing to the
            // right, so the pair runs the other way round.
            QTest::keyClick(&shown.view, atEnd ? Qt::Key_Left : Qt::Key_Right);
            QTest::keyClick(&shown.view, atEnd ? Qt::Key_Right : Qt::Key_Left);
            QCOMPARE(shown.view.cursorPosition(), at);
        }
    }

    // The other names of the clipboard keys, and the box's own word for a "want return" box.
    void clipboardKeysAndWantReturn() {
        // With true as the second argument a plain Enter breaks the line, as the last check shows.
        ShownView shown("abc", true);
        QVERIFY(shown.exposed());
        QTest::keyClick(&shown.view, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(&shown.view, Qt::Key_Insert, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a"));
        // Shift+Delete cuts the "a" still selected, leaving "bc". Shift+Insert then puts it back
        // at the end, and Return adds the line break.
        QTest::keyClick(&shown.view, Qt::Key_Delete, Qt::ShiftModifier);
        QCOMPARE(shown.view.toPlainText(), QStringLiteral("bc"));
        QTest::keyClick(&shown.view, Qt::Key_End);
        QTest::keyClick(&shown.view, Qt::Key_Insert, Qt::ShiftModifier);
        QTest::keyClick(&shown.view, Qt::Key_Return);
        QCOMPARE(shown.view.toPlainText(), QStringLiteral("bca\n"));
    }

    // In a dialog's box Enter and Escape are the dialog's; Ctrl+Enter breaks the line.
    void ctrlEnterBreaksTheLineInADialog() {
        ShownView shown("ab", false);
        QVERIFY(shown.exposed());
        QTest::keyClick(&shown.view, Qt::Key_End);
        // The event is built by hand because the test needs its accepted flag afterwards: a key
        // press left ignored is what Qt passes on to the parent, here the dialog's cue. The "\r"
        // and escape texts also show that the box doesn't type them.
        const auto press = [&shown](Qt::Key key, Qt::KeyboardModifiers modifiers) {
            QKeyEvent event(QEvent::KeyPress, key, modifiers,
                            key == Qt::Key_Escape ? "\x1b" : "\r");
            QApplication::sendEvent(&shown.view, &event);
            return event.isAccepted();
        };
        QVERIFY(!press(Qt::Key_Return, Qt::NoModifier));
        // The keypad's Enter has its own key code and modifier, so it needs a check apart from
        // Return.
        QVERIFY(!press(Qt::Key_Enter, Qt::KeypadModifier));
        QVERIFY(!press(Qt::Key_Escape, Qt::NoModifier));
        QCOMPARE(shown.view.toPlainText(), QStringLiteral("ab"));
        QVERIFY(press(Qt::Key_Return, Qt::ControlModifier));
        QCOMPARE(shown.view.toPlainText(), QStringLiteral("ab\n"));
    }

    // Typed text goes into a line in the encoding the line reads in, where it has the
    // characters; where it has not, the line stays as it was.
    void typingKeepsTheLineEncoding_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("typed");
        // The bytes the view should hold, checked apart from how they read, because the same text
        // could come from bytes in another encoding.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reads");
        const QByteArray latin("caf\xe9 cr\xe8me");
        QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9") << QStringLiteral("\u00e9")
                               << QByteArray("caf\xc3\xa9\xc3\xa9")
                               << QStringLiteral("caf\u00e9\u00e9");
        // Plain ASCII is valid UTF-8 too, so nothing ties the line to Windows-1252 and the letter
        // goes in as D0 9A.
        QTest::newRow("ASCII takes UTF-8")
            << QByteArray("cafe") << QStringLiteral("\u041a") << QByteArray("cafe\xd0\x9a")
            << QStringLiteral("cafe\u041a");
        // The letter goes in as the single byte E9. As C3 A9 it would read as two wrong
        // characters, because the line's other bytes keep it Windows-1252.
        QTest::newRow("Windows-1252, e acute")
            << latin << QStringLiteral("\u00e9") << latin + "\xe9"
            << QStringLiteral("caf\u00e9 cr\u00e8me\u00e9");
        QTest::newRow("Windows-1252, euro sign")
            << latin << QStringLiteral("\u20ac") << latin + "\x80"
            << QStringLiteral("caf\u00e9 cr\u00e8me\u20ac");
        // Windows-1252 has no byte for this letter, so the key must leave both bytes and text
        // untouched.
        QTest::newRow("Windows-1252, Cyrillic Ka: refused")
            << latin << QStringLiteral("\u041a") << latin << QStringLiteral("caf\u00e9 cr\u00e8me");
        // The caret's own line decides: the ligature goes in as 9C although the line above is
        // UTF-8.
        QTest::newRow("Windows-1252 beside a UTF-8 line")
            << QByteArray("na\xc3\xafve\n") + latin << QStringLiteral("\u0153")
            << QByteArray("na\xc3\xafve\n") + latin + "\x9c"
            << QStringLiteral("na\u00efve\ncaf\u00e9 cr\u00e8me\u0153");
    }

    void typingKeepsTheLineEncoding() {
        QFETCH(QByteArray, line);
        QFETCH(QString, typed);
        ShownView shown(std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
        QVERIFY(shown.exposed());
        QTest::keyClick(&shown.view, Qt::Key_End, Qt::ControlModifier);
        // The character travels in the event's text, with no key code that means it, so the view
        // has to type from the text.
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
        QApplication::sendEvent(&shown.view, &key);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reads);
        const auto text = shown.view.snapshot();
        std::string held(static_cast<std::size_t>(text->Size()), '\0');
        // ReadAt may give fewer bytes than asked for; cutting the string to the count keeps filler
        // zeros out of the comparison.
        held.resize(text->ReadAt(0, held.data(), held.size()));
        QCOMPARE(QByteArray::fromStdString(held), bytes);
        QCOMPARE(shown.view.toPlainText(), reads);
    }

    // Past 2^31 lines the bar's steps stand for several lines each: its end is the text's end
    // and its middle the middle.
    void theBarSpansMoreLinesThanItCounts() {
        ContentView view;
        view.resize(400, 200);
        // 2148532224 lines, past the 2147483647 that a QScrollBar's int can count, so one step per
        // line can't work.
        view.setContent(std::make_unique<NewlinesContent>((std::uint64_t{1} << 31) + (1 << 20)));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY_WITH_TIMEOUT(view.isIndexed(), 120000);
        QScrollBar* bar = view.verticalScrollBar();
        bar->setValue(bar->maximum());
        QCOMPARE(view.visibleRange().second, view.size());
        bar->setValue(bar->maximum() / 2);
        // Each line is one byte here, so the share of bytes above the view is also the share of
        // lines. One percent either way allows for the page height and the rounding of steps.
        const double middle =
            static_cast<double>(view.firstVisiblePosition()) / static_cast<double>(view.size());
        QVERIFY2(middle > 0.49 && middle < 0.51, qPrintable(QString::number(middle)));
        QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(bar->value(), bar->maximum());
    }

    // A row is as tall as the fonts it shows: a fallback font's glyphs (CJK here) rise and
    // fall further than the box's own font's, and no row cuts them.
    void rowsHoldTheirFallbackFonts() {
        const QString text = QStringLiteral("CJK: \u6f22\u5b57 Devanagari \u0926\u0947\u0935");
        ShownView shown(text.toStdString() + "\nplain\n");
        QVERIFY(shown.exposed());
        // Lays the same text out with Qt alone, to learn how tall the fallback fonts on this
        // machine make the line.
        QTextLayout layout(text, shown.view.font());
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        const QFontMetricsF metrics(shown.view.font());
        // Rise and fall are taken apart, since one font may reach higher and another lower. With
        // 12 and 4 for the box's font and 14 and 3 for the line, the row needs 14 + 4 = 18, more
        // than either font's own 16 or 17.
        const qreal needed =
            std::max(line.ascent(), metrics.ascent()) + std::max(line.descent(), metrics.descent());
        // Without a taller fallback font, a row that ignored such fonts would pass as well, so the
        // test skips itself.
        if (needed <= std::ceil(metrics.height())) {
            QSKIP("no fallback font here is taller than the box's own");
        }
        shown.paint();
        QTRY_VERIFY2(
            shown.view.cursorRect(0).height() >= needed,
            qPrintable(QString("%1 < %2").arg(shown.view.cursorRect(0).height()).arg(needed)));
        // The row below starts below all of it.
        const auto second = static_cast<std::uint64_t>(text.toStdString().size() + 1);
        QVERIFY(shown.view.cursorRect(second).top() >= shown.view.cursorRect(0).top() + needed);
    }

    // What an input method composes shows at the caret and becomes text once committed.
    void inputMethodComposesThenCommits() {
        ShownView shown("ac");
        QVERIFY(shown.exposed());
        QTest::keyClick(&shown.view, Qt::Key_Right);
        const QImage before = shown.paint();
        // Composing text is not part of the content: it changes preeditText and the picture, while
        // the plain text stays "ac".
        QInputMethodEvent composing(QStringLiteral("s"), {});
        QApplication::sendEvent(&shown.view, &composing);
        QCOMPARE(shown.view.preeditText(), QStringLiteral("s"));
        QCOMPARE(shown.view.toPlainText(), QStringLiteral("ac"));
        QVERIFY(shown.paint() != before);
        // An event with an empty preedit ends the composing and its commit string goes in at the
        // caret, so the "s" must vanish and not stay beside the new letter.
        QInputMethodEvent committed;
        committed.setCommitString(QStringLiteral("\u00df"));
        QApplication::sendEvent(&shown.view, &committed);
        QCOMPARE(shown.view.preeditText(), QString());
        QCOMPARE(shown.view.toPlainText(), QStringLiteral("a\u00dfc"));
    }

    void mouseSelects() {
        ShownView shown("alpha beta\ngamma delta\n");
        QVERIFY(shown.exposed());
        QWidget* viewport = shown.view.viewport();
        // Byte 11 is the start of "gamma", after ten letters and a line break. The places are
        // measured before the first click, so they rest on the unscrolled view.
        const QRect second = shown.view.cursorRect(11);
        const QRect third = shown.view.cursorRect(shown.view.size());
        // The drag goes from byte 6, the b of "beta", to 11 at the next row's start, so it takes
        // the line break with it.
        QTest::mousePress(viewport, Qt::LeftButton, {}, shown.view.cursorRect(6).center());
        QTest::mouseMove(viewport, second.center() + QPoint(0, 0));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, second.center());
        QCOMPARE(shown.view.selectedText(), QStringLiteral("beta\n"));
        QTest::mouseDClick(viewport, Qt::LeftButton, {},
                           shown.view.cursorRect(14).center() + QPoint(1, 0));
        QCOMPARE(shown.view.selectedText(), QStringLiteral("gamma"));
        // The last row is empty, so a click 50 pixels to the right of its start must still land at
        // its only position, the end.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, third.center() + QPoint(50, 0));
        QCOMPARE(shown.view.cursorPosition(), shown.view.size());
    }

    // Ctrl+End reaches the end of a long text and shows it; Ctrl+Home the start.
    void scrollsToTheEnd() {
        const QString text = lines(50000) + QStringLiteral("last");
        ShownView shown(text.toStdString());
        QVERIFY(shown.exposed());
        QTRY_VERIFY_WITH_TIMEOUT(shown.view.isIndexed(), 5000);
        const QImage top = shown.paint();
        QTest::keyClick(&shown.view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(shown.view.cursorPosition(), shown.view.size());
        QVERIFY(!shown.view.cursorRect(shown.view.size()).isNull());
        QScrollBar* bar = shown.view.verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(shown.paint() != top);
        QTest::keyClick(&shown.view, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(shown.view.firstVisiblePosition(), 0u);
        QCOMPARE(bar->value(), 0);
        // The wheel scrolls by rows.
        QWheelEvent wheel(QPointF(20, 20), shown.view.viewport()->mapToGlobal(QPointF(20, 20)),
                          QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // The angle counts eighths of a degree, so -120 is one notch of a common wheel, downwards.
        // How many rows that moves can vary, so the check below asks just for some.
        QApplication::sendEvent(shown.view.viewport(), &wheel);
        QVERIFY(bar->value() > 0);
        QCOMPARE(shown.view.textOf(shown.view.firstVisiblePosition(),
                                   shown.view.firstVisiblePosition() + 5),
                 QStringLiteral("line "));
        // The bar's value is the number of the top row. The text of that many lines is as long as
        // the offset of the row after them, since each of its characters is one byte.
        QCOMPARE(shown.view.firstVisiblePosition(),
                 static_cast<std::uint64_t>(lines(bar->value()).size()));
        // The bar's middle shows the rows about the middle.
        bar->setValue(25000);
        QCOMPARE(shown.view.textOf(shown.view.firstVisiblePosition(),
                                   shown.view.firstVisiblePosition() + 10),
                 QStringLiteral("line 25000"));
        // The keys go on from a click on the rows shown.
        QTest::mouseClick(shown.view.viewport(), Qt::LeftButton, {}, QPoint(10, 10));
        // Ctrl+Home left the caret at the start of the text. The click brings it to the rows on
        // show; without it, Page Down would go on from the top and scroll back there.
        QTest::keyClick(&shown.view, Qt::Key_PageDown);
        QVERIFY(bar->value() > 25000);
        QVERIFY(shown.view.cursorPosition() > shown.view.firstVisiblePosition());
    }

    // A line with no break at all is one row, to its very end.
    void endlessLineScrollsToItsEnd() {
        const std::string line(3 << 20, 'w');
        // A line of 3145728 one-byte letters, then a letter of two bytes, so that the end is also
        // a place where a character could be cut.
        ShownView shown(line + "\xc3\xa9");
        QVERIFY(shown.exposed());
        QTest::keyClick(&shown.view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(shown.view.cursorPosition(), shown.view.size());
        // Selects both bytes of the last letter. The z then replaces them, so the size ends at the
        // line's length plus one and not plus two.
        QTest::keyClick(&shown.view, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(shown.view.selectedText(), QStringLiteral("\u00e9"));
        QTest::keyClicks(&shown.view, QStringLiteral("z"));
        QCOMPARE(shown.view.size(), line.size() + 1);
        QCOMPARE(shown.view.textOf(line.size() - 1, shown.view.size()), QStringLiteral("wz"));
        shown.paint();
    }

    // The caret steps one character at a time along a long line and over line ends.
    void caretWalksAlongLongLines_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("characters");
        const QByteArray e("\xc3\xa9");
        // The leading "a" puts each two-byte character at an odd offset, so a boundary at any even
        // offset inside the line would cut one.
        QTest::newRow("two-byte characters") << "a" + e.repeated(1500) << 1501;
        // The characters start two bytes off the multiples of four, so reading in pieces of a
        // round size would split one.
        QTest::newRow("four-byte characters")
            << "ab" + QByteArray("\xf0\x9f\x98\x80").repeated(700) << 702;
        // None of these lead bytes has its continuation, so the whole line is Windows-1252 and
        // each byte is one step.
        QTest::newRow("Windows-1252 bytes") << QByteArray("\xe9").repeated(2500) << 2500;
        // 1024 letters, one step over CR LF and 10 letters make 1035; the pair sits at bytes 1024
        // and 1025.
        QTest::newRow("CR LF ending a long line")
            << QByteArray(1024, 'x') + "\r\n" + QByteArray(10, 'y') << 1035;
    }
    void caretWalksAlongLongLines() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, characters);
        ShownView shown(bytes.toStdString());
        QVERIFY(shown.exposed());
        int steps = 0;
        for (std::uint64_t last = 0;; ++steps) {
            QTest::keyClick(&shown.view, Qt::Key_Right);
            // A press that moves nothing means the end. Leaving here skips the increment, so that
            // last press isn't counted.
            if (shown.view.cursorPosition() == last) break;
            // The caret must go forward on every press; one that jumped back could keep this loop
            // running for good.
            QVERIFY(shown.view.cursorPosition() > last);
            last = shown.view.cursorPosition();
        }
        QCOMPARE(steps, characters);
        QCOMPARE(shown.view.cursorPosition(), shown.view.size());
        for (steps = 0; shown.view.cursorPosition() > 0; ++steps) {
            QTest::keyClick(&shown.view, Qt::Key_Left);
            // Stops the walk if the caret gets stuck on the way back. The count is then one too
            // high, so the comparison below fails instead of the test hanging.
            if (steps > characters) break;
        }
        QCOMPARE(steps, characters);
        // Every character once in the selection, none cut in two.
        QTest::keyClick(&shown.view, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(shown.view.selectedText(), shown.view.toPlainText());
    }

    // A file cut short while shown shows less, whatever the box is asked to do.
    void fileCutShortWhileShown() {
        TempDir dir;
        const std::string path = dir.write("cut.txt", lines(200000).toStdString());
        ContentView view;
        view.resize(300, 200);
        view.setContent(std::make_unique<FileContent>(::open(path.c_str(), O_RDONLY), 0));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The whole file has been indexed before the cut, so what the view knows of its length and
        // lines is out of date from then on.
        QTRY_VERIFY_WITH_TIMEOUT(view.isIndexed(), 5000);
        QVERIFY(::truncate(path.c_str(), 100) == 0);
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
        // Forces a paint now, which has to cope with rows whose bytes are gone.
        view.viewport()->grab();
        // The view may show less than what is left of the file, but nothing past it; caret and
        // text are then held to whatever size it reports.
        QVERIFY2(view.size() <= 100, std::to_string(view.size()).c_str());
        QCOMPARE(view.cursorPosition(), view.size());
        // The text is plain ASCII, so a size in bytes also serves as a count of characters.
        QCOMPARE(view.toPlainText(), lines(200000).left(static_cast<int>(view.size())));
    }

    // A NUL far into a large content ends the text once the pass through it gets there.
    void farNulEndsTheText() {
        const std::string head = lines(200000).toStdString();
        // The NUL is added as a string of its own, since one inside a literal would end the
        // conversion to std::string there.
        ShownView shown(head + std::string(1, '\0') + "never shown\n");
        QVERIFY(shown.exposed());
        // The NUL comes after 200000 lines, so the right size is certain only when the pass has
        // reached it.
        QTRY_VERIFY_WITH_TIMEOUT(shown.view.isIndexed(), 5000);
        QCOMPARE(shown.view.size(), head.size());
        QTest::keyClick(&shown.view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(shown.view.cursorPosition(), head.size());
        QScrollBar* bar = shown.view.verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());
        // 200000 lines that each end in a break, plus the empty row after the last. The bar's
        // maximum is the top row of the last page, so adding one page gives the number of rows.
        QCOMPARE(bar->maximum() + bar->pageStep(), 200001);
    }

    // Byte 26 ends a file's data: nothing from it on shows.
    void fileEndsAtByte26() {
        TempDir dir;
        const std::string path = dir.write("eof.txt",
                                           "shown\r\nhere\x1a"
                                           "hidden");
        ContentView view;
        view.setContent(std::make_unique<FileContent>(::open(path.c_str(), O_RDONLY), 0));
        // The ending byte itself must be gone too, and the CR LF before it reads as LF. The view
        // is never shown: the text can be read without a window.
        QCOMPARE(view.toPlainText(), QStringLiteral("shown\nhere"));
    }

    void contextMenuOffersTheEditCommands() {
        ShownView shown("abc");
        QVERIFY(shown.exposed());
        // Selects the "a", so that the commands that need a selection are enabled.
        QTest::keyClick(&shown.view, Qt::Key_Right, Qt::ShiftModifier);
        // An earlier test may have left text behind; with the clipboard empty, no Paste can be
        // among the enabled items.
        QGuiApplication::clipboard()->clear();
        QStringList enabled;
        QTimer poll;
        poll.setInterval(5);
        // The menu may hold up sendEvent until it closes, so this timer works on it from inside
        // the menu's event loop. Ticks before it opens find no popup and do nothing.
        connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) return;
            for (QAction* action : menu->actions()) {
                // The enabled items are noted in a loop of their own, before Cut is triggered,
                // because the cut changes the text and the selection they depend on.
                if (!action->isSeparator() && action->isEnabled()) enabled << action->text();
            }
            for (QAction* action : menu->actions()) {
                // The ampersand marks the shortcut letter, so "Cu&t" has to lose it before it can
                // match.
                if (action->text().remove(QLatin1Char('&')) == QStringLiteral("Cut")) {
                    action->trigger();
                }
            }
            // Ends the menu's event loop so that the test goes on to its checks.
            menu->close();
        });
        poll.start();
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                shown.view.viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(shown.view.viewport(), &event);
        QCOMPARE(enabled, (QStringList{"Cu&t", "&Copy", "Delete", "Select All"}));
        QCOMPARE(shown.view.toPlainText(), QStringLiteral("bc"));
    }

    // A screen reader reads the parts it asks for.
    void screenReaderReadsTheText() {
        ShownView shown("first\nsecond");
        QVERIFY(shown.exposed());
        // Qt keeps the interface and owns it, so the test must not delete it.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&shown.view);
        QVERIFY(accessible != nullptr);
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        QVERIFY(!accessible->text(QAccessible::Name).isEmpty());
        QAccessibleTextInterface* text = accessible->textInterface();
        QVERIFY(text != nullptr);
        QCOMPARE(text->characterCount(), 12);
        QCOMPARE(text->text(6, 12), QStringLiteral("second"));
        // The first argument is the number of the selection, then come its start and its end. The
        // end is not included, and the caret goes there.
        text->setSelection(0, 0, 5);
        QCOMPARE(shown.view.selectedText(), QStringLiteral("first"));
        QCOMPARE(text->cursorPosition(), 5);
    }

    // A screen reader counts characters as Qt does (UTF-16 units), not bytes.
    void screenReaderCountsCharacters() {
        ShownView shown("d\xc3\xa9j\xc3\xa0 \xf0\x9f\x98\x80 vu");
        QVERIFY(shown.exposed());
        QAccessibleTextInterface* text =
            QAccessible::queryAccessibleInterface(&shown.view)->textInterface();
        // Five units up to the first space, two for the emoji, then a space and two letters make
        // 10, though the text takes 14 bytes.
        QCOMPARE(text->characterCount(), 10);
        QCOMPARE(text->text(5, 7), QStringLiteral("\U0001F600"));
        text->setSelection(0, 8, 10);
        QCOMPARE(shown.view.selectedText(), QStringLiteral("vu"));
        // The view is given byte 14 and the reader must be told 10, so positions are converted on
        // the way out as well as on the way in.
        shown.view.setCursorPosition(shown.view.size());
        QCOMPARE(text->cursorPosition(), 10);
    }

    // Replacing the content drops the edits and goes back to the top.
    void setContentStartsAfresh() {
        ShownView shown(lines(500).toStdString());
        QVERIFY(shown.exposed());
        // Scrolls away from the top and makes an edit, so that caret, bar and undo all have
        // something to lose.
        QTest::keyClick(&shown.view, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(&shown.view, QStringLiteral("typed"));
        shown.view.setContent(std::make_unique<HeldContent>("fresh"));
        QCOMPARE(shown.view.cursorPosition(), 0u);
        QCOMPARE(shown.view.firstVisiblePosition(), 0u);
        QCOMPARE(shown.view.verticalScrollBar()->value(), 0);
        // An undo kept from the old content would now act on text it was never made for; "fresh"
        // has to stay as it is.
        QTest::keyClick(&shown.view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(shown.view.toPlainText(), QStringLiteral("fresh"));
    }
};

// Makes the QApplication, which the widgets need, and runs the tests. The moc output is included
// below because a class with Q_OBJECT in a source file has its generated code compiled along with
// it.
QTEST_MAIN(ContentViewTest)
#include "ContentViewTest.moc"
