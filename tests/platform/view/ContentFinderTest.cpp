#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/file/HeldContent.h"
#include "platform/view/ContentFinder.h"
#include "platform/view/ContentView.h"
#include "tests/platform/view/FinderTexts.h"

namespace {

// A content far larger than a search gets through while a test waits, read slowly.
class SlowContent : public Content {
public:
    std::uint64_t Size() const override { return std::uint64_t{1} << 36; }
    std::size_t ReadAt(std::uint64_t, char* out, std::size_t count) const override {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::memset(out, 'x', count);
        if (count > 0) out[count - 1] = '\n';
        return count;
    }
};

// A box with its finder, shown and indexed.
struct Box {
    explicit Box(std::unique_ptr<Content> content) {
        view.resize(600, 300);
        view.setContent(std::move(content));
        finder = new ContentFinder(&view, testFinderTexts());
        view.show();
        view.activateWindow();
        view.setFocus();
        exposed = QTest::qWaitForWindowActive(&view);
    }
    explicit Box(const std::string& text) : Box(std::make_unique<HeldContent>(text)) {
        QTRY_VERIFY(view.isIndexed());
    }

    void find(const QString& text, bool backward = false) {
        QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier);
        auto* field = view.findChild<QLineEdit*>("findField");
        QVERIFY(field && field->hasFocus());
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return, backward ? Qt::ShiftModifier : Qt::NoModifier);
    }
    QString status() const {
        auto* label = view.findChild<QLabel*>("findStatus");
        return label ? label->text() : QString();
    }

    // Finds, and waits until the search has ended.
    void findAndWait(const QString& text, bool backward = false) {
        find(text, backward);
        QTRY_VERIFY(!finder->IsSearching());
    }

    ContentView view;
    ContentFinder* finder = nullptr;  // owned by the view
    bool exposed = false;
};

}  // namespace

class ContentFinderTest : public QObject {
    Q_OBJECT

private slots:
    void findsFromTheCaret_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("backward");
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("status");
        // "alpha beta\r\nALPHA gamma\nalpha\n"
        QTest::newRow("the next match") << "alpha" << false << 1 << 12 << 17 << "";
        QTest::newRow("round the end") << "gamma" << false << 20 << 18 << 23 << "From the start";
        QTest::newRow("the previous match") << "alpha" << true << 24 << 12 << 17 << "";
        QTest::newRow("round the start") << "beta" << true << 2 << 6 << 10 << "From the end";
        QTest::newRow("not found") << "delta" << false << 0 << 0 << 0 << "Not found";
        QTest::newRow("a refused pattern") << "(?P<" << false << 0 << 0 << 0 << "Refused";
    }

    void findsFromTheCaret() {
        QFETCH(QString, query);
        QFETCH(bool, backward);
        QFETCH(int, caret);
        Box box("alpha beta\r\nALPHA gamma\nalpha\n");
        box.view.setSelection(static_cast<std::uint64_t>(caret), static_cast<std::uint64_t>(caret));
        if (query.startsWith('(')) {
            QTest::keyClick(&box.view, Qt::Key_F, Qt::ControlModifier);
            box.view.findChild<QWidget*>("findRegex")->setProperty("checked", true);
        }
        box.findAndWait(query, backward);
        QFETCH(QString, status);
        QVERIFY2(status.isEmpty() ? box.status().isEmpty() : box.status().startsWith(status),
                 qPrintable(box.status()));
        QFETCH(int, start);
        QFETCH(int, end);
        if (start != end) {
            QCOMPARE(box.view.selectionStart(), static_cast<std::uint64_t>(start));
            QCOMPARE(box.view.selectionEnd(), static_cast<std::uint64_t>(end));
        }
        QVERIFY(box.view.findChild<QWidget*>("findBar")->isVisible());
    }

    void F3FindsAgainWithTheBarClosed() {
        Box box("one two one two one\n");
        box.findAndWait("one");
        QCOMPARE(box.view.selectionEnd(), std::uint64_t{3});
        QTest::keyClick(box.view.findChild<QLineEdit*>("findField"), Qt::Key_Escape);
        QVERIFY(!box.view.findChild<QWidget*>("findBar")->isVisible());
        QVERIFY(box.view.hasFocus());
        QTest::keyClick(&box.view, Qt::Key_F3);
        QTRY_COMPARE(box.view.selectionStart(), std::uint64_t{8});
        QTest::keyClick(&box.view, Qt::Key_F3, Qt::ShiftModifier);
        QTRY_COMPARE(box.view.selectionStart(), std::uint64_t{0});
    }

    void showsProgressAndCancels() {
        Box box(std::make_unique<SlowContent>());
        QVERIFY(box.exposed);
        box.find("absent");
        QTRY_VERIFY(box.status().startsWith("Searching"));
        QVERIFY(box.finder->IsSearching());
        QTest::keyClick(box.view.findChild<QLineEdit*>("findField"), Qt::Key_Escape);
        QVERIFY(!box.finder->IsSearching());
        // The worker sees the cancel at its next read and ends.
        QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    }

    void typingCancelsTheSearch() {
        Box box(std::make_unique<SlowContent>());
        QVERIFY(box.exposed);
        box.find("absent");
        QVERIFY(box.finder->IsSearching());
        QTest::keyClick(box.view.findChild<QLineEdit*>("findField"), Qt::Key_X);
        QVERIFY(!box.finder->IsSearching());
        QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    }

    void goesToALine_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("caret");
        QTest::newRow("a line") << "3" << 8;
        QTest::newRow("the first") << "1" << 0;
        QTest::newRow("past the end: the last") << "99" << 12;
        QTest::newRow("line 0: the first") << "0" << 0;
    }

    void goesToALine() {
        Box box("one\ntwo\nsix\nend");
        QTest::keyClick(&box.view, Qt::Key_G, Qt::ControlModifier);
        GoToLineDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = box.view.findChild<GoToLineDialog*>()) != nullptr);
        QCOMPARE(dialog->findChild<QLabel*>("goToLineLabel")->text(), QString("Line (1 to 4):"));
        QFETCH(QString, typed);
        QTest::keyClicks(dialog->findChild<QLineEdit*>("goToLineField"), typed);
        dialog->accept();
        QFETCH(int, caret);
        QCOMPARE(box.view.cursorPosition(), static_cast<std::uint64_t>(caret));
    }

    void theMenuOffersFindAndGoToLine() {
        Box box("text\n");
        QMenu menu;
        emit box.view.aboutToShowMenu(&menu);
        auto* find = menu.findChild<QAction*>("findEntry");
        QVERIFY(find);
        QCOMPARE(find->text(), QString("Find..."));
        QVERIFY(menu.findChild<QAction*>("goToLineEntry"));
        find->trigger();
        QVERIFY(box.view.findChild<QWidget*>("findBar")->isVisible());
    }

    void showsWhereTheCaretIs() {
        Box box("first\nsecond line\n");
        box.view.setSelection(9, 9);
        QTest::keyClick(&box.view, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(box.view.findChild<QLabel*>("findPosition")->text(), QString("Line 2, column 4"));
    }
};

QTEST_MAIN(ContentFinderTest)
#include "ContentFinderTest.moc"
