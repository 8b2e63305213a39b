// Following the file the box shows: appends, truncations and replacements, with and without
// wrap and edits; copies across a change of their source; go to line before the pass ends.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/file/FileContent.h"
#include "platform/file/HeldContent.h"
#include "platform/view/ContentFinder.h"
#include "platform/view/ContentView.h"
#include "platform/view/SnapshotMimeData.h"
#include "tests/platform/view/ContentViewSupport.h"
#include "tests/support/TempDir.h"

using namespace content_view_test;

namespace {

const QString kFileChanged = QStringLiteral("file changed");
const QString kCopyGone = QStringLiteral("copy gone");

// Lines long enough to wrap in the box: a word each few letters.
std::string wideLines(int from, int count, const char* word) {
    std::string text;
    for (int i = from; i < from + count; ++i) {
        text += word + std::string(" ") + std::to_string(1000 + i);
        for (int k = 0; k < 8; ++k) text += " lorem ipsum";
        text += '\n';
    }
    return text;
}

void writeFile(const std::string& path, const std::string& bytes, int flags = O_TRUNC) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | flags, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// A rewrite at the same size may come within the file system's clock tick: its time moves on
// as a later save's would.
void laterTime(const std::string& path) {
    struct stat info {};
    QVERIFY(::stat(path.c_str(), &info) == 0);
    timespec times[2] = {info.st_atim, info.st_mtim};
    times[1].tv_sec += 2;
    QVERIFY(::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0);
}

std::unique_ptr<Content> onDemand(const std::string& path) {
    return std::make_unique<FileContent>(::open(path.c_str(), O_RDONLY | O_CLOEXEC), 0);
}

int newlines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

QString noticeOf(const ContentView& view) {
    const auto* label = view.findChild<QLabel*>(QStringLiteral("noticeText"));
    const auto* bar = view.findChild<QWidget*>(QStringLiteral("noticeBar"));
    return label != nullptr && bar != nullptr && !bar->isHidden() ? label->text() : QString();
}

// Holds the line pass (the first thread besides the window's to read) and, until told, the
// seek (the second), so that a test acts while the pass has not got anywhere.
struct Gates {
    std::mutex mutex;
    std::condition_variable changed;
    std::thread::id window = std::this_thread::get_id();
    std::thread::id pass;
    std::atomic<bool> open{false};  // also read by the seek, which waits without the lock
    std::atomic<bool> seekOpen{false};
    std::atomic<bool> held{false};
    std::atomic<std::uint64_t> windowBytes{0};

    bool passHeld() const { return held.load(); }
    void wait(std::uint64_t count) {
        const std::thread::id self = std::this_thread::get_id();
        if (self == window) {
            windowBytes += count;
            return;
        }
        std::unique_lock lock(mutex);
        if (pass == std::thread::id()) pass = self;
        if (self == pass) {
            held = true;
            changed.wait(lock, [this] { return open.load(); });
            return;
        }
        lock.unlock();
        while (!seekOpen.load() && !open) std::this_thread::yield();
    }
    void release() {
        const std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};
// Opens the gates before the box, declared earlier, goes and joins its threads.
struct GateOpener {
    Gates& gates;
    ~GateOpener() { gates.release(); }
};

// 64 MiB of numbered lines, made as they are read.
class GatedLines : public Content {
public:
    static constexpr std::uint64_t kLineBytes = 16;
    static constexpr std::uint64_t kBytes = 64u << 20;
    explicit GatedLines(Gates& gates) : m_gates(gates) {}
    std::uint64_t Size() const override { return kBytes; }
    std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t count) const override {
        if (offset >= kBytes) return 0;
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, kBytes - offset));
        m_gates.wait(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t at = offset + i;
            const std::uint64_t line = at / kLineBytes;
            const std::uint64_t column = at % kLineBytes;
            char c = '\n';
            if (column < 5) {
                c = "line "[column];
            } else if (column < 15) {
                std::uint64_t digits = line;
                for (std::uint64_t k = column; k < 14; ++k) digits /= 10;
                c = static_cast<char>('0' + digits % 10);
            }
            out[i] = c;
        }
        return count;
    }

private:
    Gates& m_gates;
};

// A box over the gated lines, with its finder, shown and focused; the gates open before it goes.
struct GatedView {
    GatedView() {
        view.setNoticeTexts({QString(), QString(), QStringLiteral("seeking %1")});
        view.resize(300, 200);
        view.setContent(std::make_unique<GatedLines>(gates));
        view.show();
        view.activateWindow();
        view.setFocus();
    }
    // Shown, and the pass held at its first read.
    bool ready() {
        return QTest::qWaitForWindowExposed(&view) &&
               QTest::qWaitFor([this] { return gates.passHeld(); });
    }
    Gates gates;
    ContentView view;
    ContentFinder finder{&view, {}};
    GateOpener opener{gates};
};

struct FollowedView {
    FollowedView(const std::string& path, std::unique_ptr<Content> content, bool wrap) {
        view.resize(300, 200);
        view.setNoticeTexts({kFileChanged, kCopyGone, QStringLiteral("seeking %1")});
        view.setContent(std::move(content));
        view.setWordWrap(wrap);
        view.followFile(path);
        view.show();
        view.activateWindow();
        view.setFocus();
    }
    ContentView view;
};

}  // namespace

class ContentViewFollowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setCursorFlashTime(0); }

    // Each change of the file shown, met with the caret on line 50 and the screen a few lines
    // above it: the box shows the file as it now is, the caret on its line, the screen where
    // it was; once the text was edited, the edits stay and the box says the file changed.
    void followsEachChange_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<bool>("edited");
        for (const char* change : {"append", "truncate to 0", "copytruncate", "rename + create",
                                   "rm + create", "same-size rewrite"}) {
            for (const bool wrap : {false, true}) {
                for (const bool edited : {false, true}) {
                    QTest::addRow("%s%s%s", change, wrap ? ", wrap" : "", edited ? ", edited" : "")
                        << QString::fromLatin1(change) << wrap << edited;
                }
            }
        }
    }
    void followsEachChange() {
        QFETCH(QString, change);
        QFETCH(bool, wrap);
        QFETCH(bool, edited);
        TempDir dir;
        const std::string before = wideLines(0, 120, "line");
        const std::string path = dir.write("app.log", before);
        FollowedView followed(path, onDemand(path), wrap);
        ContentView& view = followed.view;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const std::uint64_t line50 = *view.lineStart(50);
        view.scrollToPosition(*view.lineStart(46), false);
        view.scrollToPosition(*view.lineStart(44), false);
        view.setCursorPosition(line50 + 5);
        const std::uint64_t topLine = view.lineOfPosition(view.firstVisiblePosition());
        QVERIFY(topLine > 0 && topLine < 50);
        if (edited) QTest::keyClicks(&view, QStringLiteral("X"));
        QString shownBefore = view.toPlainText();

        // What the file holds after the change, and what the name points to.
        std::string after;
        if (change == "append") {
            after = before + wideLines(120, 30, "more");
            writeFile(path, wideLines(120, 30, "more"), O_APPEND);
        } else if (change == "truncate to 0") {
            QVERIFY(::truncate(path.c_str(), 0) == 0);
        } else if (change == "copytruncate") {
            std::filesystem::copy_file(path, path + ".1");
            QVERIFY(::truncate(path.c_str(), 0) == 0);
            after = wideLines(0, 30, "new");
            writeFile(path, after, O_APPEND);
        } else if (change == "rename + create") {
            std::filesystem::rename(path, path + ".1");
            after = wideLines(0, 100, "next");
            writeFile(path, after);
        } else if (change == "rm + create") {
            std::filesystem::remove(path);
            after = wideLines(0, 100, "next");
            writeFile(path, after);
        } else {
            after = wideLines(0, 120, "LINE");
            QCOMPARE(after.size(), before.size());
            writeFile(path, after, 0);
            laterTime(path);
        }

        if (edited) {
            QTRY_COMPARE(noticeOf(view), kFileChanged);
            QVERIFY(view.toPlainText().contains(QLatin1Char('X')));
            // Where the bytes typed over are still there, nothing else moved.
            if (change == "append" || change.contains("create")) {
                QCOMPARE(view.toPlainText(), shownBefore);
                QCOMPARE(view.lineOfPosition(view.cursorPosition()), 50u);
            }
            // Later changes are no longer taken in.
            writeFile(path, "later\n", O_APPEND);
            return;
        }
        QTRY_COMPARE(view.toPlainText(), QString::fromStdString(after));
        QCOMPARE(noticeOf(view), QString());
        const auto caretLine = static_cast<std::uint64_t>(std::min(50, newlines(after)));
        QCOMPARE(view.lineOfPosition(view.cursorPosition()), caretLine);
        if (newlines(after) >= 50) {
            // The screen stays where it was: it was not at the end.
            QCOMPARE(view.lineOfPosition(view.firstVisiblePosition()), topLine);
            QCOMPARE(view.cursorPosition(), *view.lineStart(50) + 5);
        }
    }

    // Showing the end, the screen follows what is appended, as tail -f does; a last line
    // without its break is taken in as it is, and goes on when the rest of it comes.
    void followsTheEndOnly_data() {
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<bool>("held");
        QTest::newRow("read on demand") << false << false;
        QTest::newRow("read on demand, wrap") << true << false;
        QTest::newRow("held") << false << true;
        QTest::newRow("held, wrap") << true << true;
    }
    void followsTheEndOnly() {
        QFETCH(bool, wrap);
        QFETCH(bool, held);
        TempDir dir;
        std::string text = wideLines(0, 80, "line");
        const std::string path = dir.write("app.log", text);
        FollowedView followed(path, held ? std::make_unique<HeldContent>(text) : onDemand(path),
                              wrap);
        ContentView& view = followed.view;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(view.visibleRange().second, view.size());

        for (const std::string& more :
             {wideLines(80, 20, "more"), std::string("half a"), std::string(" line\nnext\n")}) {
            text += more;
            writeFile(path, more, O_APPEND);
            QTRY_COMPARE(view.size(), static_cast<std::uint64_t>(text.size()));
            QCOMPARE(view.toPlainText(), QString::fromStdString(text));
            QCOMPARE(view.visibleRange().second, view.size());
            QScrollBar* bar = view.verticalScrollBar();
            QCOMPARE(bar->value(), bar->maximum());
        }
        QCOMPARE(view.lineOfPosition(view.size()), static_cast<std::uint64_t>(newlines(text)));
        QVERIFY(view.toPlainText().endsWith(QStringLiteral("half a line\nnext\n")));

        // Away from the end, it stays put.
        QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
        text += wideLines(100, 20, "last");
        writeFile(path, wideLines(100, 20, "last"), O_APPEND);
        QTRY_COMPARE(view.size(), static_cast<std::uint64_t>(text.size()));
        QCOMPARE(view.firstVisiblePosition(), 0u);
        QCOMPARE(view.cursorPosition(), 0u);
    }

    // Another content ends the following: the file's changes no longer reach the box.
    void anotherContentEndsTheFollowing() {
        TempDir dir;
        const std::string path = dir.write("app.log", "first\n");
        FollowedView followed(path, onDemand(path), false);
        ContentView& view = followed.view;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        writeFile(path, "second\n", O_APPEND);
        QTRY_COMPARE(view.toPlainText(), QStringLiteral("first\nsecond\n"));
        view.setContent(std::make_unique<HeldContent>("other\n"));
        writeFile(path, "third\n", O_APPEND);
        // The file's next change would have been taken in by now: a marker file that the same
        // watching would have seen, followed by a fresh box, tells when.
        FollowedView witness(path, onDemand(path), false);
        QVERIFY(QTest::qWaitForWindowExposed(&witness.view));
        writeFile(path, "fourth\n", O_APPEND);
        QTRY_COMPARE(witness.view.toPlainText(), QStringLiteral("first\nsecond\nthird\nfourth\n"));
        QCOMPARE(view.toPlainText(), QStringLiteral("other\n"));
    }

    // A copy is what was copied, whatever its source does after: a small one holds its bytes;
    // a large one, lazy, gives nothing once its source changed, and the box says so.
    void copyStaysWhatWasCopied() {
        TempDir dir;
        const std::string text = wideLines(0, 40, "line");
        const std::string path = dir.write("small.log", text);
        FollowedView followed(path, onDemand(path), false);
        ContentView& view = followed.view;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setSelection(*view.lineStart(0), *view.lineStart(10));
        view.copy();
        const QString copied = view.selectedText();
        // The file is rewritten in place: what the copy named is gone.
        writeFile(path, wideLines(0, 40, "OTHE"), 0);
        laterTime(path);
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
        view.setContent(std::make_unique<HeldContent>(""));
        view.paste();
        QCOMPARE(view.toPlainText(), copied);
    }
    void largeCopyOfAChangedSourceGivesNothing() {
        TempDir dir;
        std::string text;
        while (text.size() <= 9u << 20) text += wideLines(static_cast<int>(text.size()), 200, "l");
        const std::string path = dir.write("large.log", text);
        ContentView view;
        view.setNoticeTexts({kFileChanged, kCopyGone, QString()});
        view.setContent(onDemand(path));
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.selectAll();
        view.copy();
        const auto* offered =
            qobject_cast<const SnapshotMimeData*>(QGuiApplication::clipboard()->mimeData());
        QVERIFY(offered != nullptr);
        std::string other = text;
        std::replace(other.begin(), other.end(), 'l', 'L');
        writeFile(path, other, 0);
        laterTime(path);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
        view.setCursorPosition(0);
        view.paste();
        QCOMPARE(noticeOf(view), kCopyGone);
        QCOMPARE(view.size(), static_cast<std::uint64_t>(text.size()));
    }

    // Go to line before the pass has got there: the seek finds the line itself, exactly.
    void goToLineBeforeThePassEnds() {
        GatedView gated;
        QVERIFY(gated.ready());
        gated.gates.seekOpen = true;
        gated.finder.GoToLine(1'000'001);
        ContentView& view = gated.view;
        QTRY_COMPARE(view.cursorPosition(), 1'000'000u * GatedLines::kLineBytes);
        QVERIFY(!view.isIndexed());
        QCOMPARE(view.textOf(view.cursorPosition(), view.cursorPosition() + 15),
                 QStringLiteral("line 0001000000"));
    }

    // A seek that takes long says how far it got, and Escape ends it where the caret was.
    void longSeekShowsProgressAndEscapeCancels() {
        GatedView gated;
        QVERIFY(gated.ready());
        ContentView& view = gated.view;
        gated.finder.GoToLine(3'000'001);
        QTRY_VERIFY(noticeOf(view).startsWith(QStringLiteral("seeking ")));
        QTest::keyClick(&view, Qt::Key_Escape);
        gated.gates.seekOpen = true;
        QTRY_COMPARE(noticeOf(view), QString());
        QCOMPARE(view.cursorPosition(), 0u);
    }

    // While the pass runs, keys and the scroll range read what the screen needs, not the text.
    void keysReadOnlyTheScreenWhileThePassRuns() {
        GatedView gated;
        QVERIFY(gated.ready());
        ContentView& view = gated.view;
        gated.gates.windowBytes = 0;
        for (const auto& [key, modifiers] :
             std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
                 {Qt::Key_PageDown, {}},
                 {Qt::Key_Down, {}},
                 {Qt::Key_End, Qt::ControlModifier},
                 {Qt::Key_Up, {}},
                 {Qt::Key_PageUp, {}},
                 {Qt::Key_X, {}}}) {
            QTest::keyClick(&view, key, modifiers);
            view.viewport()->grab();
        }
        QVERIFY(!view.isIndexed());
        QVERIFY2(gated.gates.windowBytes < 4u << 20,
                 std::to_string(gated.gates.windowBytes).c_str());
    }
};

QTEST_MAIN(ContentViewFollowTest)
#include "ContentViewFollowTest.moc"
