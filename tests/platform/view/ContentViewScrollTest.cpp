// The vertical bar with wrap on over long lines: the thumb says where the screen is in a line.
#include <QApplication>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/text/Content.h"
#include "platform/view/ContentView.h"

namespace {

// Holds every read from a byte on but the window's, so that the line pass stops there.
struct PassGate {
    explicit PassGate(std::uint64_t heldFrom) : from(heldFrom) {}
    void wait(std::uint64_t offset) {
        if (offset < from || std::this_thread::get_id() == window) return;
        std::unique_lock lock(mutex);
        held = true;
        changed.wait(lock, [this] { return open; });
    }
    void release() {
        const std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    const std::uint64_t from;
    const std::thread::id window = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    std::atomic<bool> held{false};
};
// Opens the gate before the box, declared earlier, goes and joins its threads.
struct GateOpener {
    PassGate& gate;
    ~GateOpener() { gate.release(); }
};

// A long line of words between two held texts, made as it is read: no test holds its bytes.
class LongLineContent : public Content {
public:
    LongLineContent(std::string before, std::uint64_t lineBytes, std::string after,
                    PassGate* gate = nullptr)
        : m_before(std::move(before)),
          m_lineBytes(lineBytes),
          m_after(std::move(after)),
          m_gate(gate) {}
    std::uint64_t Size() const override { return m_before.size() + m_lineBytes + m_after.size(); }
    std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t count) const override {
        if (m_gate != nullptr) m_gate->wait(offset);
        const std::uint64_t lineEnd = m_before.size() + m_lineBytes;
        std::size_t done = 0;
        for (; done < count && offset + done < Size(); ++done) {
            const std::uint64_t at = offset + done;
            out[done] = at < m_before.size() ? m_before[at]
                        : at < lineEnd       ? kWords[(at - m_before.size()) % kWords.size()]
                                             : m_after[at - lineEnd];
        }
        return done;
    }

private:
    static constexpr std::string_view kWords =
        "lorem ipsum dolor sit amet, consectetur adipiscing elit; sed do eiusmod tempor ";
    std::string m_before;
    std::uint64_t m_lineBytes;
    std::string m_after;
    PassGate* m_gate;
};

std::string shortLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

// A box with wrap on, shown, its lines counted.
struct WrappedView {
    explicit WrappedView(std::unique_ptr<Content> content) {
        view.resize(400, 200);
        view.setWordWrap(true);
        view.setContent(std::move(content));
        view.show();
    }
    bool ready() {
        return QTest::qWaitForWindowExposed(&view) &&
               QTest::qWaitFor([this] { return view.isIndexed(); });
    }
    // The first and the last byte the rows on screen show.
    std::pair<std::uint64_t, std::uint64_t> shown() const {
        const QWidget* viewport = view.viewport();
        return {view.firstVisiblePosition(),
                view.positionAt(QPoint(viewport->width() - 1, viewport->height() - 1))};
    }
    QScrollBar& bar() { return *view.verticalScrollBar(); }
    ContentView view{true};
};

QString moved(int by, int page) {
    return QStringLiteral("moved %1 for a page of %2").arg(by).arg(page);
}

}  // namespace

class ContentViewScrollTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setCursorFlashTime(0); }

    // A line wraps into about its bytes over the bytes a row holds (about 60 here).
    void lineLengths_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::newRow("20 KB") << qint64{20'000};
        QTest::newRow("1 MB") << qint64{1'000'000};
        QTest::newRow("20 MB") << qint64{20'000'000};
    }

    // The thumb covers a page of the line's rows, not the whole track: a 20 KB line already
    // wraps into over 300 rows. The rows are about its bytes over the characters of average
    // width a row holds; half or one and a half times as many would be a fault.
    void thumbIsAPageOfTheRows_data() { lineLengths_data(); }
    void thumbIsAPageOfTheRows() {
        QFETCH(qint64, bytes);
        WrappedView wrapped(std::make_unique<LongLineContent>("", bytes, ""));
        QVERIFY(wrapped.ready());
        const int page = wrapped.bar().pageStep();
        const double share = static_cast<double>(page) / (wrapped.bar().maximum() + page);
        const double rowBytes = wrapped.view.viewport()->width() /
                                QFontMetricsF(wrapped.view.font()).averageCharWidth();
        const double rows = static_cast<double>(bytes) / rowBytes;
        QVERIFY2(share > page / rows / 1.5 && share < page / rows * 1.5,
                 qPrintable(QStringLiteral("%1 for %2 rows").arg(share).arg(rows)));
    }

    // The thumb in the middle of its track shows the middle of the line. The bar maps a long
    // line's bytes to rows in proportion, so only the snap to a row's start (some 60 bytes) and
    // the estimate's error over the page on screen (some 800 bytes, 4 % of the shortest line)
    // part them: the middle of what is shown is within 2 % of the line's middle.
    void middleOfTheTrackShowsTheMiddle_data() { lineLengths_data(); }
    void middleOfTheTrackShowsTheMiddle() {
        QFETCH(qint64, bytes);
        WrappedView wrapped(std::make_unique<LongLineContent>("", bytes, ""));
        QVERIFY(wrapped.ready());
        wrapped.bar().setValue(wrapped.bar().maximum() / 2);
        const auto [first, last] = wrapped.shown();
        const double middle = static_cast<double>(first + last) / 2 / static_cast<double>(bytes);
        QVERIFY2(std::abs(middle - 0.5) < 0.02, qPrintable(QString::number(middle)));
    }

    // The keys move the thumb with the screen: PageDown a page of its steps, Ctrl+End to its
    // end, PageUp a page back; a page within what the estimate of a row's bytes may be off by.
    // The thumb dragged to the end shows the last page.
    void keysMoveTheThumb_data() { lineLengths_data(); }
    void keysMoveTheThumb() {
        QFETCH(qint64, bytes);
        WrappedView wrapped(std::make_unique<LongLineContent>("", bytes, ""));
        QVERIFY(wrapped.ready());
        QScrollBar& bar = wrapped.bar();
        const int page = bar.pageStep();
        QTest::keyClick(&wrapped.view, Qt::Key_PageDown);
        QVERIFY2(bar.value() >= page * 2 / 3 && bar.value() <= page * 3 / 2,
                 qPrintable(moved(bar.value(), page)));
        QTest::keyClick(&wrapped.view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(wrapped.shown().second, wrapped.view.size());
        QCOMPARE(bar.value(), bar.maximum());
        QTest::keyClick(&wrapped.view, Qt::Key_PageUp);
        const int back = bar.maximum() - bar.value();
        QVERIFY2(back >= page * 2 / 3 && back <= page * 3 / 2, qPrintable(moved(back, page)));
        bar.setValue(0);
        QCOMPARE(wrapped.view.firstVisiblePosition(), std::uint64_t{0});
        bar.setValue(bar.maximum());
        QCOMPARE(wrapped.shown().second, wrapped.view.size());
    }

    // Before the pass has read a long line through, the line already counts as the rows its
    // bytes make, the rest of it taken to be like what was read; the thumb keeps its place
    // once the pass is through.
    void longLineCountsItsRowsWhileThePassRuns() {
        const std::uint64_t lineBytes = 20'000'000;
        PassGate gate(std::uint64_t{8} << 20);
        WrappedView wrapped(std::make_unique<LongLineContent>("", lineBytes, "", &gate));
        const GateOpener opener{gate};
        QVERIFY(QTest::qWaitForWindowExposed(&wrapped.view));
        QVERIFY(QTest::qWaitFor([&gate] { return gate.held.load(); }));
        QScrollBar& bar = wrapped.bar();
        QTest::keyClick(&wrapped.view, Qt::Key_Home, Qt::ControlModifier);
        const int page = bar.pageStep();
        const double share = static_cast<double>(page) / (bar.maximum() + page);
        QVERIFY2(share < 0.05, qPrintable(QString::number(share)));
        bar.setValue(bar.maximum() / 2);
        const auto [first, last] = wrapped.shown();
        const double middle =
            static_cast<double>(first + last) / 2 / static_cast<double>(lineBytes);
        QVERIFY2(std::abs(middle - 0.5) < 0.02, qPrintable(QString::number(middle)));
        QVERIFY(!wrapped.view.isIndexed());
        gate.release();
        QVERIFY(QTest::qWaitFor([&wrapped] { return wrapped.view.isIndexed(); }));
        QCOMPARE(wrapped.view.firstVisiblePosition(), first);
        const int maximum = bar.maximum();
        QVERIFY2(std::abs(bar.value() - maximum / 2) <= 1,
                 qPrintable(QStringLiteral("%1 of %2").arg(bar.value()).arg(maximum)));
    }

    // Lines typed before a long line count a row each: the thumb at the top shows them, and
    // its middle is still the middle of all the rows.
    void linesTypedBeforeALongLine() {
        const std::uint64_t lineBytes = 200'000;
        WrappedView wrapped(std::make_unique<LongLineContent>("", lineBytes, ""));
        QVERIFY(wrapped.ready());
        for (int i = 0; i < 20; ++i) {
            QTest::keyClicks(&wrapped.view, QStringLiteral("typed"));
            QTest::keyClick(&wrapped.view, Qt::Key_Return);
        }
        const std::uint64_t typed = wrapped.view.size() - lineBytes;
        QScrollBar& bar = wrapped.bar();
        bar.setValue(bar.maximum());
        bar.setValue(0);
        QCOMPARE(wrapped.view.firstVisiblePosition(), std::uint64_t{0});
        bar.setValue(bar.maximum());
        bar.setValue(10);
        QCOMPARE(wrapped.view.lineOfPosition(wrapped.view.firstVisiblePosition()),
                 std::uint64_t{10});
        // Half the rows, less the 20 typed ones, into the long line.
        const int rows = bar.maximum() + bar.pageStep();
        bar.setValue(bar.maximum() / 2);
        const double into = static_cast<double>(wrapped.view.firstVisiblePosition() - typed) /
                            static_cast<double>(lineBytes);
        const double expected = static_cast<double>(bar.maximum() / 2 - 20) / (rows - 20);
        QVERIFY2(std::abs(into - expected) < 0.01,
                 qPrintable(QStringLiteral("%1 for %2").arg(into).arg(expected)));
        QTest::keyClick(&wrapped.view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(bar.value(), bar.maximum());
        // Dragged from the top to any place past the typed lines, the thumb shows the long
        // line further in the further it went.
        std::uint64_t last = typed;
        for (int value = 60; value < bar.maximum(); value += 10) {
            bar.setValue(0);
            bar.setValue(value);
            const std::uint64_t top = wrapped.view.firstVisiblePosition();
            QVERIFY2(top >= last, qPrintable(QStringLiteral("%1 at %2").arg(top).arg(value)));
            last = top;
        }
    }

    // Around a long line, lines of ordinary length count one step each, as without one: the
    // thumb shows them line by line, and the long line's rows fill the rest of the track.
    void shortLinesCountALineEach() {
        const std::string before = shortLines(1000);
        const std::uint64_t lineBytes = 20'000'000;
        WrappedView wrapped(
            std::make_unique<LongLineContent>(before, lineBytes, "\n" + shortLines(1000)));
        QVERIFY(wrapped.ready());
        QScrollBar& bar = wrapped.bar();
        bar.setValue(500);
        QCOMPARE(wrapped.view.lineOfPosition(wrapped.view.firstVisiblePosition()),
                 std::uint64_t{500});
        bar.setValue(1000);
        QCOMPARE(wrapped.view.firstVisiblePosition(), std::uint64_t{before.size()});
        // The long line's middle is the track's: its 2,000 short lines are under 1 % of the
        // rows.
        bar.setValue(bar.maximum() / 2);
        const auto [first, last] = wrapped.shown();
        const double middle =
            (static_cast<double>(first + last) / 2 - static_cast<double>(before.size())) /
            static_cast<double>(lineBytes);
        QVERIFY2(std::abs(middle - 0.5) < 0.02, qPrintable(QString::number(middle)));
        // The last short lines, a step each, end the track.
        QTest::keyClick(&wrapped.view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(bar.value(), bar.maximum());
        bar.setValue(bar.maximum() - 500);
        QCOMPARE(wrapped.view.lineOfPosition(wrapped.view.firstVisiblePosition()),
                 wrapped.view.lineCount() - 500 - static_cast<std::uint64_t>(bar.pageStep()));
    }
};

QTEST_MAIN(ContentViewScrollTest)
#include "ContentViewScrollTest.moc"
