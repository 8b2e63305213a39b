/*
 * Drives a text view's find bar, highlights and go-to-line dialog with simulated keys, and checks
 * the selection, the status text and the bytes read. Each test builds a Box, which puts a content
 * behind a view, hangs the finder on it and shows it, so no state passes between tests. Searches
 * run off the window's thread, so a test starts one and then lets the event loop turn until it has
 * ended. Where timing matters, ProbeContent holds the other threads' reads back, while the
 * window's own reads go through. A hold therefore has to be set before the search starts and
 * lifted before its end is awaited.
 */
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "platform/file/HeldContent.h"
#include "platform/view/ContentFinder.h"
#include "platform/view/ContentView.h"
#include "platform/view/ContentViewPrivate.h"
#include "tests/platform/view/FinderTexts.h"

namespace {

// A content far larger than a search gets through while a test waits, read slowly.
class SlowContent : public Content {
public:
    // 2^36 bytes are 64 GiB; at 2 ms a read, neither a search nor a line count gets to the end
    // within a test.
    std::uint64_t Size() const override { return std::uint64_t{1} << 36; }
    // The bytes are x with a line feed at the end of each read, so there are lines to count but
    // never a match for "absent". Such a search ends only by being cancelled.
    std::size_t ReadAt(std::uint64_t, char* out, std::size_t count) const override {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::memset(out, 'x', count);
        if (count > 0) out[count - 1] = '\n';
        return count;
    }
};

// Lines of a given length, each starting with NEEDLE, made as they are read. What the window's
// thread reads is counted; reads can be cut short (the file cut under the box), held back on
// other threads (a search kept waiting), or made to fail there; more lines can come.
class ProbeContent : public Content {
public:
    // Thrown only on threads other than the window's, so painting and typing go on while a search
    // fails.
    enum class Failure { none, memory, other };

    ProbeContent(std::uint64_t lineBytes, std::uint64_t lines)
        : m_lineBytes(lineBytes), m_size(lineBytes * lines) {}

    std::uint64_t Size() const override { return m_size; }
    bool MayGrow() const override { return growing; }
    // Makes the bytes from the offset alone, so any thread can read any range in any order and get
    // the same text. Other threads first pass the failure and hold checks; the window's thread
    // skips both, because it is the one that lifts the hold and would otherwise wait for itself.
    std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t count) const override {
        const bool window = QThread::currentThread() == QCoreApplication::instance()->thread();
        if (!window) {
            if (failure == Failure::memory) throw std::bad_alloc();
            if (failure == Failure::other) throw std::runtime_error("read failed");
            std::unique_lock lock(m_mutex);
            // A read waits while everything is held, while it ends past heldPast, or while its
            // range takes in heldAt. With heldPast at 1 MiB, a read ending exactly there goes on
            // and one ending a byte later waits. UINT64_MAX in both lets reads through, since no
            // range ends past it.
            m_opened.wait(lock, [&] {
                return !held && offset + count <= heldPast &&
                       !(offset <= heldAt && heldAt < offset + count);
            });
            // Set after the wait, so a read that is still held back does not count as done.
            if (offset <= watched && watched < offset + count) watchedRead = true;
        }
        // Taken once, because grow may raise the size on another thread between the end check and
        // the subtraction below.
        const std::uint64_t size = m_size;
        if (cut || offset >= size) return 0;
        // Cut to what is left only after the end check, so the subtraction cannot wrap below zero.
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size - offset));
        if (window) windowBytes += count;
        static constexpr std::string_view kNeedle = "NEEDLE";
        std::memset(out, 'a', count);
        for (std::uint64_t line = offset / m_lineBytes * m_lineBytes; line < offset + count;
             line += m_lineBytes) {
            for (std::size_t k = 0; k < kNeedle.size(); ++k) {
                if (line + k >= offset && line + k < offset + count) {
                    out[line + k - offset] = kNeedle[k];
                }
            }
            // The line feed is part of the line's length: a 64-byte line is NEEDLE, 57 times a,
            // and the line feed.
            const std::uint64_t lf = line + m_lineBytes - 1;
            if (lf >= offset && lf < offset + count) out[lf - offset] = '\n';
        }
        return count;
    }

    void hold(bool on) {
        {
            // The flag changes under the mutex the readers wait with; otherwise a reader could
            // test it, miss the notification and sleep on.
            std::lock_guard lock(m_mutex);
            held = on;
        }
        m_opened.notify_all();
    }

    // Holds back other threads' reads that go past past, or that take in at.
    void holdReads(std::uint64_t past, std::uint64_t at) {
        {
            // Both bounds change under one lock, so a waiting read never tests a new one against
            // an old one.
            std::lock_guard lock(m_mutex);
            heldPast = past;
            heldAt = at;
        }
        m_opened.notify_all();
    }

    // Adds whole lines, so the size stays a multiple of the line length. The view is not told: the
    // caller calls contentGrew on it afterwards.
    void grow(std::uint64_t lines) { m_size += lines * m_lineBytes; }
    // Set once another thread has read the byte at watched.
    std::uint64_t watched = UINT64_MAX;
    // Mutable, as windowBytes is, because ReadAt is const and has to record what it was asked.
    mutable std::atomic<bool> watchedRead{false};
    std::atomic<bool> cut{false};
    std::atomic<bool> growing{false};
    std::atomic<Failure> failure{Failure::none};
    mutable std::atomic<std::uint64_t> windowBytes{0};

private:
    std::uint64_t m_lineBytes;
    std::atomic<std::uint64_t> m_size;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_opened;
    // This and the two bounds below are plain fields guarded by m_mutex; the public switches are
    // atomics, since ReadAt looks at them without the lock.
    bool held = false;
    std::uint64_t heldPast = UINT64_MAX;
    std::uint64_t heldAt = UINT64_MAX;
};

// A box with its finder, shown and indexed.
struct Box {
    // Does not wait for the line count, so it suits a content whose count never ends or is held
    // back. The wait's result is kept in exposed for the test to check, as a failed check in a
    // constructor would leave only the constructor.
    explicit Box(std::unique_ptr<Content> content) {
        view.resize(600, 300);
        view.setContent(std::move(content));
        finder = new ContentFinder(&view, testFinderTexts());
        view.show();
        view.activateWindow();
        view.setFocus();
        exposed = QTest::qWaitForWindowActive(&view);
    }
    // For short texts: the line count is awaited here, so line numbers are settled when the test
    // begins.
    explicit Box(const std::string& text) : Box(std::make_unique<HeldContent>(text)) {
        QTRY_VERIFY(view.isIndexed());
    }
    // A box over probe, which the box owns from then on.
    Box(std::unique_ptr<ProbeContent> content, ProbeContent*& probe, bool wrap = false) {
        // Taken before the move empties the pointer; it stays good only while the view keeps this
        // content.
        probe = content.get();
        view.setWordWrap(wrap);
        view.resize(600, 300);
        view.setContent(std::move(content));
        finder = new ContentFinder(&view, testFinderTexts());
        view.show();
        view.activateWindow();
        view.setFocus();
        exposed = QTest::qWaitForWindowActive(&view);
        // The largest content here is 128 MiB, so the count gets 20 seconds instead of the usual
        // five.
        QTRY_VERIFY_WITH_TIMEOUT(view.isIndexed(), 20000);
    }
    std::span<const Highlights::Range> highlights() const {
        return ContentViewPrivate::get(view).highlights();
    }

    // Returns as soon as Return is pressed, with the search possibly still running. A failed check
    // in here leaves only this helper, not the calling test.
    void find(const QString& text, bool backward = false) {
        QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier);
        auto* field = view.findChild<QLineEdit*>("findField");
        QVERIFY(field && field->hasFocus());
        // With the old query selected, the typed keys replace it instead of adding to it on a
        // second find.
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return, backward ? Qt::ShiftModifier : Qt::NoModifier);
    }
    // Without a label it gives an empty text, the same as a label with nothing to say.
    QString status() const {
        auto* label = view.findChild<QLabel*>("findStatus");
        return label ? label->text() : QString();
    }

    // Finds, and waits until the search has ended.
    void findAndWait(const QString& text, bool backward = false) {
        // The retry turns the event loop, which lets a result from the other thread arrive.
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
    // Offsets are bytes, and CR LF counts as two: the matches for alpha are at 0, 12 and 24, beta
    // is at 6 and gamma at 18. Letter case does not matter, as the first row expects ALPHA.
    void findsFromTheCaret_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("backward");
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("status");
        // "alpha beta\r\nALPHA gamma\nalpha\n"
        QTest::newRow("the next match") << "alpha" << false << 1 << 12 << 17 << "";
        // The caret stands inside gamma, whose start at 18 is behind it, so the search goes round
        // and comes back to the same word.
        QTest::newRow("round the end") << "gamma" << false << 20 << 18 << 23 << "From the start";
        // The alpha at 24 begins at the caret and does not count as previous; the one at 12 does.
        QTest::newRow("the previous match") << "alpha" << true << 24 << 12 << 17 << "";
        QTest::newRow("round the start") << "beta" << true << 2 << 6 << 10 << "From the end";
        // Equal start and end mean that the row says nothing about the selection.
        QTest::newRow("not found") << "delta" << false << 0 << 0 << 0 << "Not found";
        QTest::newRow("a refused pattern") << "(?P<" << false << 0 << 0 << 0 << "Refused";
    }

    void findsFromTheCaret() {
        QFETCH(QString, query);
        QFETCH(bool, backward);
        QFETCH(int, caret);
        Box box("alpha beta\r\nALPHA gamma\nalpha\n");
        box.view.setSelection(static_cast<std::uint64_t>(caret), static_cast<std::uint64_t>(caret));
        // A query that begins with a bracket is meant as a pattern. The bar is opened first so
        // that the switch can be set before the search; find then presses Ctrl+F once more.
        if (query.startsWith('(')) {
            QTest::keyClick(&box.view, Qt::Key_F, Qt::ControlModifier);
            box.view.findChild<QWidget*>("findRegex")->setProperty("checked", true);
        }
        box.findAndWait(query, backward);
        QFETCH(QString, status);
        // An empty expectation is compared in full, because every text starts with an empty one
        // and the check would prove nothing.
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
        // The end is compared because a start of 0 would also fit a caret that never moved.
        QCOMPARE(box.view.selectionEnd(), std::uint64_t{3});
        QTest::keyClick(box.view.findChild<QLineEdit*>("findField"), Qt::Key_Escape);
        QVERIFY(!box.view.findChild<QWidget*>("findBar")->isVisible());
        QVERIFY(box.view.hasFocus());
        QTest::keyClick(&box.view, Qt::Key_F3);
        // The matches lie at 0, 8 and 16: F3 goes from the first to the second, and Shift+F3 back
        // again. Both are awaited, as each starts a new search.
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
        // Checked without a retry: the finder stops counting as searching within the key press,
        // even if the worker is still in a read.
        QVERIFY(!box.finder->IsSearching());
        // The worker sees the cancel at its next read and ends.
        QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    }

    void typingCancelsTheSearch() {
        Box box(std::make_unique<SlowContent>());
        QVERIFY(box.exposed);
        box.find("absent");
        QVERIFY(box.finder->IsSearching());
        // Any change of the query makes the running search pointless; the added x is enough to end
        // it.
        QTest::keyClick(box.view.findChild<QLineEdit*>("findField"), Qt::Key_X);
        QVERIFY(!box.finder->IsSearching());
        QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    }

    // Highlights look at what is on screen only: a short line costs itself, a long one a few
    // KiB however long it is; a file cut under the box leaves nothing to highlight, and no
    // read before or past what came.
    void highlightsReadOnlyTheScreen_data() {
        QTest::addColumn<qint64>("lineBytes");
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<bool>("cut");
        QTest::newRow("64-byte lines") << qint64{64} << false << false;
        QTest::newRow("16 KiB lines") << qint64{16 * 1024} << false << false;
        QTest::newRow("a 1 MiB line") << qint64{1} * 1024 * 1024 << false << false;
        QTest::newRow("a 32 MiB line") << qint64{32} * 1024 * 1024 << false << false;
        QTest::newRow("a cut file") << qint64{64} << false << true;
        QTest::newRow("a cut file wrapped") << qint64{64} << true << true;
    }

    void highlightsReadOnlyTheScreen() {
        QFETCH(qint64, lineBytes);
        QFETCH(bool, wrap);
        QFETCH(bool, cut);
        const auto bytes = static_cast<std::uint64_t>(lineBytes);
        // About 4 MiB of text, but at least four lines: 65,536 lines of 64 bytes, 256 of 16 KiB,
        // and four of 32 MiB, where the division gives 0.
        const std::uint64_t lines = std::max<std::uint64_t>(4, (4u << 20) / bytes);
        ProbeContent* probe = nullptr;
        Box box(std::make_unique<ProbeContent>(bytes, lines), probe, wrap);
        QVERIFY(box.exposed);
        // Away from the top, where a look before the screen can go wrong.
        const std::uint64_t middle = lines / 2 * bytes;
        // The middle is a line's start: 2 MiB in for lines up to 1 MiB, 64 MiB in for the longest.
        box.view.setSelection(middle, middle);
        box.view.scrollToPosition(middle, true);
        QTest::keyClick(&box.view, Qt::Key_F, Qt::ControlModifier);
        // Reset after scrolling and opening the bar, so their reads up to here are not charged to
        // the typed keys.
        probe->windowBytes = 0;
        auto* field = box.view.findChild<QLineEdit*>("findField");
        QTest::keyClicks(field, "NEEDLE");
        if (cut) {
            // Highlights have to be there before the cut, or finding none afterwards would prove
            // nothing.
            QTRY_VERIFY(!box.highlights().empty());
            probe->cut = true;
            // Taking the last E away and typing it again brings back the same query, but makes the
            // finder look at the screen anew, now with reads that give 0 bytes.
            QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClicks(field, "E");
            QTRY_VERIFY(box.highlights().empty());
            return;
        }
        QTRY_VERIFY(!box.highlights().empty());
        for (const auto& [start, end] : box.highlights()) {
            QCOMPARE(start % bytes, std::uint64_t{0});
            QCOMPARE(end - start, std::uint64_t{6});
        }
        // Two rows more than fit, for those partly seen at the top and the bottom.
        const int rows = box.view.viewport()->height() / box.view.fontMetrics().height() + 2;
        // Six keys, each a look at the screen.
        const std::uint64_t screen = bytes <= 16 * 1024 ? static_cast<std::uint64_t>(rows) * bytes
                                                        : std::uint64_t{64} * 1024;
        // With 20 rows of 64 bytes a look may cost 1,280 bytes, and six looks 7,680; for lines
        // over 16 KiB the limit is 384 KiB in all, whatever their length.
        QVERIFY2(probe->windowBytes <= 6 * screen,
                 qPrintable(QString::number(probe->windowBytes.load())));
    }

    // The search's offsets are those of the text it was given: an edit while it runs must not
    // select other bytes.
    void anEditDuringASearchSelectsNothingElse() {
        ProbeContent* probe = nullptr;
        Box box(std::make_unique<ProbeContent>(64, 2000), probe);
        QVERIFY(box.exposed);
        box.view.setSelection(64 * 1000 + 10, 64 * 1000 + 10);
        // Held before the search starts, so it cannot finish before the edit is made.
        probe->hold(true);
        box.find("NEEDLE");
        QVERIFY(box.finder->IsSearching());
        box.view.setFocus();
        QTest::keyClick(&box.view, Qt::Key_Home, Qt::ControlModifier);
        // Ten bytes at the front move the match from 64,064 to 64,074. Selecting the old offsets
        // would now give "aaaaaa" from the line before.
        QTest::keyClicks(&box.view, "0123456789");
        probe->hold(false);
        QTRY_VERIFY(!box.finder->IsSearching());
        QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
        // Delivers what the worker may have posted just before it ended, so a late selection would
        // still be caught below.
        QCoreApplication::processEvents();
        const QString selected = box.view.selectedText();
        // Both outcomes are good: the result dropped, or the match selected where it now stands.
        QVERIFY2(selected.isEmpty() || selected == "NEEDLE", qPrintable(selected));
        QVERIFY(box.view.toPlainText().startsWith("0123456789NEEDLE"));
    }

    // Lines that come at the end while a search runs leave its offsets good: it selects its
    // match.
    void moreLinesDuringASearchKeepItsMatch() {
        auto content = std::make_unique<ProbeContent>(64, 2000);
        // Set before the box takes the content, so the view finds a content that may grow from the
        // start.
        content->growing = true;
        ProbeContent* probe = nullptr;
        Box box(std::move(content), probe);
        QVERIFY(box.exposed);
        box.view.setSelection(64 * 1000 + 10, 64 * 1000 + 10);
        probe->hold(true);
        box.find("NEEDLE");
        QVERIFY(box.finder->IsSearching());
        // The content grows first and the view is told next, so that it finds the new size of
        // 2,100 lines, or 134,400 bytes.
        probe->grow(100);
        box.view.contentGrew();
        QCOMPARE(box.view.size(), std::uint64_t{64} * 2100);
        probe->hold(false);
        QTRY_VERIFY(!box.finder->IsSearching());
        // The match is still at 64,064, as nothing before it has moved.
        QCOMPARE(box.view.selectionStart(), std::uint64_t{64} * 1001);
        QCOMPARE(box.view.selectedText(), QStringLiteral("NEEDLE"));
    }

    // The line pass that ends while a search runs counts lines and moves no byte: the search
    // selects its match.
    void theLinePassEndingDuringASearchKeepsItsMatch() {
        constexpr std::uint64_t kLine = 64;
        auto content = std::make_unique<ProbeContent>(kLine, 40000);
        const std::uint64_t caret = kLine * 1000 + 10;
        // Set before the box exists: watched is a plain field, and other threads read it once the
        // view has the content.
        content->watched = caret;
        // The pass stops before the end, past the caret's line: the text is not counted yet.
        content->holdReads(std::uint64_t{1} << 20, UINT64_MAX);
        ProbeContent* probe = content.get();
        // The constructor that hands out the probe would wait here for a count that the hold keeps
        // from ending.
        Box box(std::move(content));
        QVERIFY(box.exposed);
        // The pass has to be through the caret's byte before that byte is held below; otherwise
        // the hold would stop the pass as well as the search.
        QTRY_VERIFY(probe->watchedRead);
        QVERIFY(!box.view.isIndexed());
        // The search is held where it begins, and the pass goes to the end meanwhile.
        probe->holdReads(std::uint64_t{1} << 20, caret);
        box.view.setSelection(caret, caret);
        box.find("NEEDLE");
        QVERIFY(box.finder->IsSearching());
        // Lifts the bound at 1 MiB but keeps the caret's byte held: the pass runs on to the end at
        // 2,560,000 bytes, while the search, which needs that byte, waits.
        probe->holdReads(UINT64_MAX, caret);
        QTRY_VERIFY_WITH_TIMEOUT(box.view.isIndexed(), 20000);
        // Shows that the count really ended in the middle of the search and not after it.
        QVERIFY(box.finder->IsSearching());
        probe->holdReads(UINT64_MAX, UINT64_MAX);
        QTRY_VERIFY(!box.finder->IsSearching());
        QCOMPARE(box.view.selectionStart(), kLine * 1001);
        QCOMPARE(box.view.selectedText(), QStringLiteral("NEEDLE"));
    }

    // A search that fails says so in the program's words, and the box goes on.
    void aFailedSearchSaysWhy_data() {
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("status");
        QTest::newRow("out of memory") << int(ProbeContent::Failure::memory) << "Out of memory";
        QTest::newRow("a read that fails") << int(ProbeContent::Failure::other) << "Failed";
    }

    void aFailedSearchSaysWhy() {
        QFETCH(int, failure);
        QFETCH(QString, status);
        ProbeContent* probe = nullptr;
        Box box(std::make_unique<ProbeContent>(64, 200), probe);
        QVERIFY(box.exposed);
        // Set only once the lines are counted, so it is the search that meets the failure and not
        // the line pass.
        probe->failure = static_cast<ProbeContent::Failure>(failure);
        box.findAndWait("absent");
        QTRY_COMPARE(box.status(), status);
        probe->failure = ProbeContent::Failure::none;
        // A second search after the failure shows that the finder was not left stuck in it.
        box.findAndWait("NEEDLE");
        QCOMPARE(box.view.selectedText(), QString("NEEDLE"));
    }

    // The four lines start at 0, 4, 8 and 12, and the last has no line feed. Numbers count from 1,
    // and those outside the range go to the nearest end: 0 to the first line, 99 to the last.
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
        // The key press returns with the dialog still open, so the test can look for it among the
        // view's children and fill it in.
        QTRY_VERIFY((dialog = box.view.findChild<GoToLineDialog*>()) != nullptr);
        QCOMPARE(dialog->findChild<QLabel*>("goToLineLabel")->text(), QString("Line (1 to 4):"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        QCOMPARE(buttons->button(QDialogButtonBox::Ok)->text(), QString("Go"));
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QString("Stay"));
        QFETCH(QString, typed);
        QTest::keyClicks(dialog->findChild<QLineEdit*>("goToLineField"), typed);
        dialog->accept();
        QFETCH(int, caret);
        QCOMPARE(box.view.cursorPosition(), static_cast<std::uint64_t>(caret));
    }

    // A target off screen comes to the middle of the screen, as many rows above it as below.
    void bringsAnOffScreenTargetToTheMiddle_data() {
        QTest::addColumn<bool>("find");
        QTest::newRow("find") << true;
        QTest::newRow("go to line") << false;
    }

    void bringsAnOffScreenTargetToTheMiddle() {
        QFETCH(bool, find);
        std::string text;
        for (int i = 0; i < 3000; ++i) text += "row " + std::to_string(i) + "\n";
        Box box(text);
        QVERIFY(box.exposed);
        box.view.setSelection(0, 0);
        if (find) {
            // Only one row holds this text, since the numbers stop at 2999 and none has a fifth
            // digit.
            box.findAndWait("row 1500");
        } else {
            // Lines count from 1 here and from 0 in lineOfPosition, so 1501 is the row that reads
            // 1500.
            box.finder->GoToLine(1501);
        }
        QCOMPARE(box.view.lineOfPosition(box.view.cursorPosition()), 1500u);
        const auto [first, last] = box.view.visibleRange();
        const std::uint64_t above = 1500 - box.view.lineOfPosition(first);
        const std::uint64_t below = box.view.lineOfPosition(last) - 1500;
        // Up to two rows of difference pass: 8 above and 10 below do, 8 and 11 do not. The 2 is
        // added rather than the counts subtracted, because they are unsigned and a negative
        // difference would wrap.
        QVERIFY2(above + 2 >= below && below + 2 >= above,
                 qPrintable(QString("%1 above, %2 below").arg(above).arg(below)));
    }

    // Closing the bar gives its room back to the text.
    void closingTheBarGivesItsRoomBack() {
        Box box("text\n");
        QVERIFY(box.exposed);
        const int height = box.view.viewport()->height();
        QTest::keyClick(&box.view, Qt::Key_F, Qt::ControlModifier);
        // Retried, because the new height may come only with a later layout.
        QTRY_VERIFY(box.view.viewport()->height() < height);
        QTest::keyClick(box.view.findChild<QLineEdit*>("findField"), Qt::Key_Escape);
        QTRY_COMPARE(box.view.viewport()->height(), height);
        // Opened a second time to show that the room is taken again after having been given back.
        QTest::keyClick(&box.view, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(box.view.viewport()->height() < height);
    }

    // The range is grouped by thousands, as the program writes its counts.
    void theLineRangeIsGrouped_data() {
        QTest::addColumn<qulonglong>("lines");
        QTest::addColumn<QString>("label");
        QTest::newRow("under a thousand") << 999ull << "Line (1 to 999):";
        QTest::newRow("a thousand") << 1000ull << "Line (1 to 1,000):";
        QTest::newRow("millions") << 1168876ull << "Line (1 to 1,168,876):";
    }

    void theLineRangeIsGrouped() {
        QFETCH(qulonglong, lines);
        QFETCH(QString, label);
        // The dialog is made without a box or a finder, so a million lines need no text behind
        // them.
        GoToLineDialog dialog(testFinderTexts().goToLine, nullptr);
        dialog.SetLineCount(lines);
        QCOMPARE(dialog.findChild<QLabel*>("goToLineLabel")->text(), label);
    }

    void theMenuOffersFindAndGoToLine() {
        Box box("text\n");
        QMenu menu;
        // Sends the view's signal by hand, so the entries are added without a menu opening on
        // screen and waiting for a choice.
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
