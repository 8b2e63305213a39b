#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <string>
#include <utility>
#include <vector>

#include "platform/view/ContentView.h"
#include "platform/view/ContentViewAccessible.h"
#include "tests/platform/view/ContentViewSupport.h"

using namespace content_view_test;

namespace {

// Over a MiB of lines, each as its bytes and as it reads out: UTF-8 of one to four bytes a
// character, a Windows-1252 line with CR LF, a lone CR; the target line far in.
struct Fixture {
    std::string bytes;
    QString text;
    std::uint64_t targetByte = 0;
    int targetOffset = 0;

    void add(const std::string& line, const QString& read) {
        bytes += line;
        text += read;
    }
};

Fixture farText() {
    Fixture f;
    for (int i = 0; f.bytes.size() < (1u << 20) + 300'000; ++i) {
        const std::string n = std::to_string(i);
        f.add("ligne " + n + " d\xc3\xa9j\xc3\xa0 vu \xe2\x82\xac \xf0\x9f\x98\x80. Fin.\n",
              QStringLiteral("ligne ") + QString::fromStdString(n) +
                  QStringLiteral(" d\u00e9j\u00e0 vu \u20ac \U0001F600. Fin.\n"));
        if (i % 100 == 0) f.add("caf\xe9 au lait\r\n", QStringLiteral("caf\u00e9 au lait\n"));
        if (i % 150 == 0) f.add("a\rb\n", QStringLiteral("a\rb\n"));
    }
    f.targetByte = f.bytes.size() + 3;
    f.targetOffset = static_cast<int>(f.text.size()) + 3;
    f.add("la cible est ici\n", QStringLiteral("la cible est ici\n"));
    f.add("derni\xc3\xa8re", QStringLiteral("derni\u00e8re"));
    return f;
}

// The box shown and indexed, as a screen reader finds it; none if it never gets there.
QAccessibleTextInterface* readerOf(ShownView& shown) {
    if (!shown.exposed() || !QTest::qWaitFor([&shown] { return shown.view.isIndexed(); }, 10000)) {
        return nullptr;
    }
    return QAccessible::queryAccessibleInterface(&shown.view)->textInterface();
}

// Types text as one key giving it, as an input method does for what is not ASCII.
void typeText(QWidget& widget, const QString& text) {
    QKeyEvent event(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(&widget, &event);
}

}  // namespace

class ContentViewAccessibleTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setCursorFlashTime(0); }

    // Far past the first MiB, offsets are the text's own characters, both ways, and what is
    // read around an offset is what Qt reads from the whole text.
    void offsetsAreExactFarIn() {
        const Fixture f = farText();
        ShownView shown(f.bytes);
        QAccessibleTextInterface* text = readerOf(shown);
        QVERIFY(text != nullptr);
        QCOMPARE(text->characterCount(), static_cast<int>(f.text.size()));
        QCOMPARE(text->text(f.targetOffset, f.targetOffset + 5), QStringLiteral("cible"));
        shown.view.setCursorPosition(f.targetByte);
        QCOMPARE(text->cursorPosition(), f.targetOffset);
        text->setCursorPosition(f.targetOffset + 3);
        QCOMPARE(shown.view.cursorPosition(), f.targetByte + 3);

        // What the box must answer: Qt's own reading of the whole text.
        const AccessibleStringText whole(f.text);
        const int last = static_cast<int>(f.text.size());
        using Reading = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType,
                                                              int*, int*) const;
        const std::vector<std::pair<const char*, Reading>> readings = {
            {"at", &QAccessibleTextInterface::textAtOffset},
            {"before", &QAccessibleTextInterface::textBeforeOffset},
            {"after", &QAccessibleTextInterface::textAfterOffset}};
        const std::vector<std::pair<const char*, QAccessible::TextBoundaryType>> boundaries = {
            {"character", QAccessible::CharBoundary},
            {"word", QAccessible::WordBoundary},
            {"sentence", QAccessible::SentenceBoundary},
            {"line", QAccessible::LineBoundary}};
        // The text's start, a pair in the first line, the target, the lines at the end.
        for (const int at : {0, 22, f.targetOffset, f.targetOffset + 6, last - 3, last}) {
            for (const auto& [readingName, reading] : readings) {
                for (const auto& [boundaryName, boundary] : boundaries) {
                    const QByteArray label = QByteArray(readingName) + ' ' + boundaryName + " at " +
                                             QByteArray::number(at);
                    int start = 0, end = 0, wantStart = -1, wantEnd = -1;
                    const QString got = (text->*reading)(at, boundary, &start, &end);
                    // There Qt's own reading of the whole text never returns; nothing is
                    // there.
                    const bool endless = at == last &&
                                         reading == &QAccessibleTextInterface::textAtOffset &&
                                         (boundary == QAccessible::WordBoundary ||
                                          boundary == QAccessible::SentenceBoundary);
                    const QString want =
                        endless ? QString() : (whole.*reading)(at, boundary, &wantStart, &wantEnd);
                    QVERIFY2(got == want, label.constData());
                    QVERIFY2(start == wantStart && end == wantEnd, label.constData());
                }
            }
        }
    }

    // Edits before and after what was counted keep the offsets exact.
    void offsetsFollowEdits() {
        const Fixture f = farText();
        ShownView shown(f.bytes);
        QAccessibleTextInterface* text = readerOf(shown);
        QVERIFY(text != nullptr);
        QCOMPARE(text->characterCount(), static_cast<int>(f.text.size()));
        // Far in first, so that the count is kept, then near the start, then undone.
        shown.view.setCursorPosition(f.bytes.size());
        typeText(shown.view, QStringLiteral("\U0001F600"));
        QCOMPARE(text->characterCount(), static_cast<int>(f.text.size()) + 2);
        shown.view.setCursorPosition(3);
        typeText(shown.view, QStringLiteral("\u00e9"));
        QCOMPARE(text->text(f.targetOffset + 1, f.targetOffset + 6), QStringLiteral("cible"));
        QCOMPARE(text->characterCount(), static_cast<int>(f.text.size()) + 3);
        QTest::keyClick(&shown.view, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(text->text(f.targetOffset, f.targetOffset + 5), QStringLiteral("cible"));
        QCOMPARE(text->characterCount(), static_cast<int>(f.text.size()) + 2);
    }
};

QTEST_MAIN(ContentViewAccessibleTest)
#include "ContentViewAccessibleTest.moc"
