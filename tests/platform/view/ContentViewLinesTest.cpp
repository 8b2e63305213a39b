#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <string>

#include "platform/file/HeldContent.h"
#include "platform/view/ContentView.h"
#include "platform/view/ContentViewPrivate.h"
#include "tests/platform/view/ContentViewSupport.h"

using namespace content_view_test;

namespace {

// Two long lines of words and a short third, each long line lengthOf bytes.
std::string twoLongLines(int length) {
    std::string text;
    for (const char mark : {'a', 'b'}) {
        std::string line;
        while (static_cast<int>(line.size()) < length) line += std::string(1, mark) + "word ";
        line.resize(static_cast<std::size_t>(length));
        text += line + "\n";
    }
    return text + "end";
}

void wheel(QWidget* viewport, QPoint angle, Qt::KeyboardModifiers modifiers = {}) {
    QWheelEvent event(QPointF(20, 20), viewport->mapToGlobal(QPointF(20, 20)), QPoint(), angle,
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

}  // namespace

class ContentViewLinesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setCursorFlashTime(0); }

    // A long line is laid out only around what shows of it, yet its row fills the screen to the
    // right edge, where and however narrow its characters are.
    void longRowFillsTheScreen_data() {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("scrolled");  // a share of the horizontal bar
        QTest::newRow("words") << QStringLiteral("a word ") << 0.0;
        QTest::newRow("words, scrolled") << QStringLiteral("a word ") << 0.5;
        QTest::newRow("a letter in 20 zero-width spaces")
            << QStringLiteral("x") + QString(20, QChar(0x200B)) << 0.0;
        QTest::newRow("the same, scrolled")
            << QStringLiteral("x") + QString(20, QChar(0x200B)) << 0.5;
    }
    void longRowFillsTheScreen() {
        QFETCH(QString, unit);
        QFETCH(double, scrolled);
        const std::string bytes = unit.toStdString();
        std::string line;
        while (line.size() < 64 * 1024) line += bytes;
        ShownView shown(line + "\nend");
        QVERIFY(shown.exposed());
        QScrollBar* bar = shown.view.horizontalScrollBar();
        bar->setValue(static_cast<int>(bar->maximum() * scrolled));
        const QImage image = shown.paint();
        const QColor paper = image.pixelColor(1, 1);
        const int rowBottom = shown.view.cursorRect(0).bottom();
        // Ink in the last fifth of the first row, past the caret's spot.
        bool inked = false;
        for (int x = image.width() * 4 / 5; x < image.width() && !inked; ++x) {
            for (int y = 0; y <= rowBottom && !inked; ++y) inked = image.pixelColor(x, y) != paper;
        }
        QVERIFY(inked);
    }

    // With wrap on, every screen row of a wrapped line shows its own part of it, from the top
    // of the box down, wherever the box is paged to within the line.
    void wrappedRowsAreEachInked_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("pages");
        QTest::newRow("a line of 3,000 bytes") << 3000 << 0;
        QTest::newRow("the same, a page down") << 3000 << 1;
        QTest::newRow("a line of 100,000 bytes, laid out in parts") << 100'000 << 0;
        QTest::newRow("the same, 10 pages down") << 100'000 << 10;
    }
    void wrappedRowsAreEachInked() {
        QFETCH(int, length);
        QFETCH(int, pages);
        std::string line;
        while (line.size() < static_cast<std::size_t>(length)) line += "a word ";
        ShownView shown(line + "\nend");
        QVERIFY(shown.exposed());
        shown.view.setWordWrap(true);
        const int rowHeight = shown.view.cursorRect(0).height();
        QVERIFY(rowHeight > 0);
        for (int i = 0; i < pages; ++i) QTest::keyClick(&shown.view, Qt::Key_PageDown);
        // Still inside the line, past its start.
        const auto [first, last] = shown.view.visibleRange();
        QCOMPARE(first > 0, pages > 0);
        QVERIFY(last <= line.size());
        const QImage image = shown.paint();
        const QColor paper = image.pixelColor(image.width() - 1, image.height() - 1);
        const int rows = image.height() / rowHeight;
        QVERIFY(rows >= 3);
        for (int row = 0; row < rows; ++row) {
            bool inked = false;
            for (int y = row * rowHeight; y < (row + 1) * rowHeight && !inked; ++y) {
                for (int x = 0; x < image.width() / 2 && !inked; ++x) {
                    inked = image.pixelColor(x, y) != paper;
                }
            }
            QVERIFY2(inked, qPrintable(QStringLiteral("row %1 is blank").arg(row)));
        }
    }

    // While the box waits, it makes the glyph masks that plain letters take: its first screen of
    // them then makes few of its own.
    void firstScreenOfLettersFindsItsMasksMade() {
        ShownView shown("");
        QVERIFY(shown.exposed());
        const ContentViewPrivate& box = ContentViewPrivate::get(shown.view);
        QTRY_VERIFY(box.inkMasks() > 0);
        const std::size_t made = box.inkMasks();
        std::string text;
        for (int i = 0; i < 40; ++i)
            text += "Row " + std::to_string(i) + ": the QUICK brown fox, {jumps} over [12] dogs!\n";
        shown.view.setContent(std::make_unique<HeldContent>(text + "end"));
        shown.paint();
        QVERIFY2(
            box.inkMasks() - made < made / 10,
            qPrintable(QStringLiteral("%1 made before, %2 after").arg(made).arg(box.inkMasks())));
    }

    // A line is one row however long: End goes to its end, Down to the next line, typing
    // lands there, and the caret stays in sight. Any cut in a line would stop End or Down
    // short of where they go.
    void longLinesAreOneRow_data() {
        QTest::addColumn<int>("length");
        QTest::newRow("3,000 bytes") << 3000;
        QTest::newRow("5 MB") << 5'000'000;
    }
    void longLinesAreOneRow() {
        QFETCH(int, length);
        const auto n = static_cast<std::uint64_t>(length);
        ShownView shown(twoLongLines(length));
        QVERIFY(shown.exposed());
        QTRY_VERIFY_WITH_TIMEOUT(shown.view.isIndexed(), 10000);
        const int rowHeight = shown.view.cursorRect(0).height();
        QCOMPARE(shown.view.cursorRect(n + 1).top() - shown.view.cursorRect(0).top(), rowHeight);
        QCOMPARE(shown.view.lineCount(), 3u);

        const QRect area = shown.view.viewport()->rect();
        pressSteps(shown.view, "E");
        QCOMPARE(shown.view.cursorPosition(), n);
        QVERIFY(area.contains(shown.view.cursorRect(n).center()));
        QVERIFY(shown.view.horizontalScrollBar()->value() > 0);
        pressSteps(shown.view, "v");
        QCOMPARE(shown.view.lineOfPosition(shown.view.cursorPosition()), 1u);
        pressSteps(shown.view, "E");
        QCOMPARE(shown.view.cursorPosition(), 2 * n + 1);
        pressSteps(shown.view, "q");
        QCOMPARE(shown.view.cursorPosition(), 2 * n + 2);
        QCOMPARE(shown.view.textOf(2 * n + 1, 2 * n + 3), QStringLiteral("q\n"));
        QVERIFY(area.contains(shown.view.cursorRect(2 * n + 2).center()));
        pressSteps(shown.view, "H");
        QCOMPARE(shown.view.cursorPosition(), n + 1);
        QCOMPARE(shown.view.horizontalScrollBar()->value(), 0);
        pressSteps(shown.view, "^E");
        QCOMPARE(shown.view.cursorPosition(), n);
        // The row below shows the second line from its start, no part of the first.
        QCOMPARE(shown.view.cursorRect(n + 1).top() - shown.view.cursorRect(n).top(), rowHeight);
    }

    // With wrap on, a line breaks into rows at the box's width, at spaces; off, it is one row.
    void wordWrapBreaksAtTheWidth() {
        ShownView shown(twoLongLines(3000));
        QVERIFY(shown.exposed());
        QVERIFY(!shown.view.wordWrap());
        const int rowHeight = shown.view.cursorRect(0).height();
        shown.view.setWordWrap(true);
        // The second line starts many rows down; each row starts after a space.
        const QRect second = shown.view.cursorRect(3001);
        QVERIFY(second.isNull() || second.top() > 3 * rowHeight);
        const std::uint64_t rowStart = shown.view.positionAt(QPoint(5, 5 + rowHeight));
        QVERIFY(rowStart > 0 && rowStart < 3000);
        QCOMPARE(shown.view.textOf(rowStart - 1, rowStart), QStringLiteral(" "));
        QCOMPARE(shown.view.horizontalScrollBar()->maximum(), 0);
        // Down moves through wrapped rows, End to a wrapped row's end.
        pressSteps(shown.view, "v");
        QVERIFY(shown.view.cursorPosition() >= rowStart);
        QVERIFY(shown.view.cursorPosition() < 3000);
        shown.view.setWordWrap(false);
        QCOMPARE(shown.view.cursorRect(3001).top() - shown.view.cursorRect(0).top(), rowHeight);
    }

    // A line too long to lay out whole wraps a part at a time; the parts meet after a space,
    // so no row starts inside a word, and Down then Up comes back across a meeting.
    void wordWrapOfALongLineCutsNoWord() {
        // Words of six bytes: a cut every 4 KiB would fall inside one.
        const std::uint64_t n = 100 * 1024;
        ShownView shown(twoLongLines(static_cast<int>(n)));
        QVERIFY(shown.exposed());
        shown.view.setWordWrap(true);
        for (std::uint64_t grid = 4096; grid < n; grid += 4096) {
            for (const std::uint64_t position : {grid - 200, grid - 3, grid, grid + 3}) {
                shown.view.setCursorPosition(position);
                const QRect caret = shown.view.cursorRect(position);
                QVERIFY2(!caret.isNull(), qPrintable(QString::number(position)));
                const std::uint64_t rowStart = shown.view.positionAt(QPoint(1, caret.center().y()));
                QVERIFY(rowStart <= position);
                QCOMPARE(shown.view.textOf(rowStart - 1, rowStart), QStringLiteral(" "));
                const auto caretRowStart = [&shown] {
                    const QRect now = shown.view.cursorRect(shown.view.cursorPosition());
                    return shown.view.positionAt(QPoint(1, now.center().y()));
                };
                pressSteps(shown.view, "v");
                QVERIFY(caretRowStart() > rowStart);
                pressSteps(shown.view, "^");
                QCOMPARE(caretRowStart(), rowStart);
                pressSteps(shown.view, "^");
                QVERIFY(caretRowStart() < rowStart);
                pressSteps(shown.view, "v");
                QCOMPARE(caretRowStart(), rowStart);
            }
        }
    }

    // The menu's entry, given by the program, turns wrap on and off.
    void wordWrapFromTheMenu() {
        ShownView shown("some text");
        shown.view.setTexts({QStringLiteral("Retour \u00e0 la ligne automatique")});
        QVERIFY(shown.exposed());
        QStringList seen;
        connect(&shown.view, &ContentView::aboutToShowMenu, [&](QMenu* menu) {
            for (QAction* action : menu->actions()) {
                if (action->isCheckable()) {
                    seen << action->text();
                    action->trigger();
                }
            }
            QTimer::singleShot(0, menu, &QMenu::close);
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                shown.view.viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(shown.view.viewport(), &event);
        QCOMPARE(seen, QStringList{QStringLiteral("Retour \u00e0 la ligne automatique")});
        QVERIFY(shown.view.wordWrap());
    }

    // Select All keeps the view where it is.
    void selectAllKeepsTheView() {
        ShownView shown(lines(5000).toStdString());
        QVERIFY(shown.exposed());
        shown.view.verticalScrollBar()->setValue(2000);
        const std::uint64_t top = shown.view.firstVisiblePosition();
        pressSteps(shown.view, "A");
        QCOMPARE(shown.view.firstVisiblePosition(), top);
        QCOMPARE(shown.view.selectionEnd(), shown.view.size());
    }

    // Shift with the wheel, and a sideways wheel, scroll sideways; the wheel alone scrolls down.
    void wheelScrollsSideways_data() {
        QTest::addColumn<QPoint>("angle");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("sideways");
        QTest::newRow("wheel") << QPoint(0, -120) << 0 << false;
        QTest::newRow("Shift+wheel") << QPoint(0, -120) << int(Qt::ShiftModifier) << true;
        QTest::newRow("sideways wheel") << QPoint(-120, 0) << 0 << true;
    }
    void wheelScrollsSideways() {
        QFETCH(QPoint, angle);
        QFETCH(int, modifiers);
        QFETCH(bool, sideways);
        ShownView shown(twoLongLines(3000) + "\n" + lines(100).toStdString());
        QVERIFY(shown.exposed());
        wheel(shown.view.viewport(), angle, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(shown.view.horizontalScrollBar()->value() > 0, sideways);
        QCOMPARE(shown.view.verticalScrollBar()->value() > 0, !sideways);
    }

    // A drag held below the box keeps scrolling while the button is down, faster further off.
    void dragHeldBelowKeepsScrolling() {
        ShownView shown(lines(5000).toStdString());
        QVERIFY(shown.exposed());
        QWidget* viewport = shown.view.viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(viewport, QPoint(10, viewport->height() + 5));
        const int near = shown.view.verticalScrollBar()->value();
        QTRY_VERIFY(shown.view.verticalScrollBar()->value() > near + 5);
        QTest::mouseMove(viewport, QPoint(10, viewport->height() + 200));
        const int far = shown.view.verticalScrollBar()->value();
        QTRY_VERIFY(shown.view.verticalScrollBar()->value() > far + 50);
        // The drag scrolls on a timer of the box's: releasing the button ends it.
        const auto timers = [&shown] {
            return QAbstractEventDispatcher::instance()->registeredTimers(&shown.view).size();
        };
        const qsizetype whileHeld = timers();
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(10, viewport->height() + 200));
        QVERIFY(shown.view.selectionEnd() > shown.view.selectionStart());
        QCOMPARE(timers(), whileHeld - 1);
    }

    // What another part of the program uses: a selection set from outside, a position brought
    // into the middle of the screen, the range on screen, highlights, line numbers and a panel
    // at the bottom.
    void servesAFindBar() {
        ShownView shown(lines(3000).toStdString());
        QVERIFY(shown.exposed());
        QTRY_VERIFY(shown.view.isIndexed());
        const std::uint64_t target = static_cast<std::uint64_t>(lines(1500).size());
        int moved = 0;
        connect(&shown.view, &ContentView::cursorPositionChanged, [&] { ++moved; });
        shown.view.setSelection(target, target + 4);
        QVERIFY(moved > 0);
        QCOMPARE(shown.view.selectedText(), QStringLiteral("line"));
        const auto [first, last] = shown.view.visibleRange();
        QVERIFY(first <= target && target < last);
        shown.view.setCursorPosition(0);
        shown.view.scrollToPosition(target, true);
        const auto centred = shown.view.visibleRange();
        QVERIFY(centred.first < target && target < centred.second);
        QVERIFY(target - centred.first > 2 * (centred.second - target) / 3);
        QCOMPARE(shown.view.lineOfPosition(target), 1500u);
        QCOMPARE(shown.view.lineStart(1500), std::optional<std::uint64_t>(target));
        QCOMPARE(shown.view.lineCount(), 3001u);
        const QImage plain = shown.paint();
        ContentViewPrivate::get(shown.view).setHighlights({{target, target + 4}});
        QVERIFY(shown.paint() != plain);
        const int height = shown.view.viewport()->height();
        auto* panel = new QWidget;
        panel->setMinimumHeight(30);
        ContentViewPrivate::get(shown.view).setBottomPanel(panel);
        QVERIFY(shown.view.viewport()->height() <= height - 30);
        QCOMPARE(panel->parentWidget(), &shown.view);
    }
};

QTEST_MAIN(ContentViewLinesTest)
#include "ContentViewLinesTest.moc"
