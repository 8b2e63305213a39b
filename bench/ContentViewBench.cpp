// The content box on large contents. Each figure is measured beside its anchor in the same
// iteration, so the ratio holds however busy the machine is.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractSlider>
#include <QAccessible>
#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/Anchors.h"
#include "bench/ContentViewBenchSupport.h"
#include "bench/MemoryProbe.h"
#include "bench/QtBenchmarkMain.h"
#include "platform/file/FileContent.h"
#include "platform/file/HeldContent.h"
#include "platform/view/ContentView.h"

namespace {

using namespace view_bench;
// Anchor: read the file's first 64 KiB and find its line breaks.
double firstBlockMs(const std::string& path) {
    const auto start = Clock::now();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string buffer(64 * 1024, '\0');
    const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), 0);
    // A short read counts just the bytes it got, and a failed one, -1, is raised to 0 so that the
    // range is empty. DoNotOptimize keeps the compiler from dropping a count that nothing uses.
    benchmark::DoNotOptimize(
        std::count(buffer.begin(), buffer.begin() + std::max<ssize_t>(n, 0), '\n'));
    ::close(fd);
    return msSince(start);
}

// Anchor: `wc -l` on the file, as a process of its own.
double wcMs(const std::string& path) {
    const auto start = Clock::now();
    // The redirection hands wc an open descriptor, and the time takes in the shell that
    // std::system starts as well as wc itself.
    const std::string command = "wc -l < '" + path + "' > /dev/null";
    if (std::system(command.c_str()) != 0) return -1;
    return msSince(start);
}

// Anchor: count the line breaks in a loop of 64 KiB reads.
double lineBreakLoopMs(const std::string& path) {
    const auto start = Clock::now();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string buffer(64 * 1024, '\0');
    std::uint64_t lines = 0;
    ssize_t n = 0;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
        lines += static_cast<std::uint64_t>(std::count(buffer.data(), buffer.data() + n, '\n'));
    }
    benchmark::DoNotOptimize(lines);
    ::close(fd);
    return msSince(start);
}

// Times handing the box the 1 GB file and painting it once, without waiting for the index. The
// path is asked for before the loop because the first call to bigFile writes the file. The box is
// kept between iterations, so each later one also replaces the content of the one before.
void BM_FirstScreen1GB(benchmark::State& state) {
    const std::string path = bigFile().path();
    Box box;
    double worstRatio = 0, lessMs = 0, blockMs = 0, viewMs = 0;
    for (auto _ : state) {
        blockMs = firstBlockMs(path);
        lessMs = bench::LessFirstScreenMs(path);
        const auto start = Clock::now();
        box.view.setContent(openBigFile());
        paint(box.view);
        viewMs = msSince(start);
        state.SetIterationTime(viewMs / 1000);
        worstRatio = std::max(worstRatio, viewMs / lessMs);
    }
    // These three are the last iteration's figures; the ratio below them is the worst of all the
    // iterations.
    state.counters["less_ms"] = lessMs;
    state.counters["first_64KiB_ms"] = blockMs;
    state.counters["view_ms"] = viewMs;
    state.counters["worst_view_per_less"] = worstRatio;
}
// The time reported is the one given to SetIterationTime, so the anchors run in the same iteration
// are left out of it. The min statistic is taken over the three repetitions.
BENCHMARK(BM_FirstScreen1GB)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(3)
    ->ComputeStatistics("min", minOf)
    ->Unit(benchmark::kMillisecond);

void BM_IndexComplete1GB(benchmark::State& state) {
    const std::string path = bigFile().path();
    Box box;
    double worstRatio = 0, wc = 0, loop = 0, viewMs = 0, peak = 0;
    for (auto _ : state) {
        wc = wcMs(path);
        loop = lineBreakLoopMs(path);
        // Empty content first puts the last iteration's file out of the box, and the wait lets the
        // box settle, before the probe is made and the clock starts.
        box.view.setContent(std::make_unique<HeldContent>());
        waitIndexed(box.view);
        MemoryProbe probe;
        const auto start = Clock::now();
        box.view.setContent(openBigFile());
        // The paint comes first because it asks for the pass that waitIndexed then waits for.
        paint(box.view);
        waitIndexed(box.view);
        viewMs = msSince(start);
        peak = std::max(peak, static_cast<double>(probe.peakGrowth()) / kMiB);
        state.SetIterationTime(viewMs / 1000);
        worstRatio = std::max(worstRatio, viewMs / wc);
    }
    state.counters["wc_l_ms"] = wc;
    state.counters["lf_loop_ms"] = loop;
    state.counters["view_ms"] = viewMs;
    state.counters["worst_view_per_wc"] = worstRatio;
    state.counters["peak_added_MiB"] = peak;
    // The rows the box counted, to see the pass went through: the file has 15625000 lines.
    state.counters["rows"] =
        box.view.verticalScrollBar()->maximum() + box.view.verticalScrollBar()->pageStep();
}
BENCHMARK(BM_IndexComplete1GB)
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(3)
    ->ComputeStatistics("min", minOf)
    ->Unit(benchmark::kMillisecond);

// Follows memory while 100 MB of content is built, shown, indexed and scrolled to its end. It sets
// no manual time, so its milliseconds cover the whole loop body. The box is made before the probe
// and the content after it.
void BM_HeldContent100MBMemory(benchmark::State& state) {
    double peak = 0, body = 0;
    for (auto _ : state) {
        Box box;
        MemoryProbe probe;
        auto content = std::make_unique<HeldContent>();
        const std::string block = std::string(kLineBytes - 1, 'h') + "\n";
        std::string chunk;
        while (chunk.size() < (1 << 20)) chunk += block;
        // The chunk is 16384 lines of 64 bytes, 1048576 bytes in all. 95 of them make 99614720,
        // and the 96th append is cut to the 385280 that remain.
        for (std::uint64_t n = 0; n < kHeldSize; n += chunk.size()) {
            content->Append(chunk.data(), std::min<std::uint64_t>(chunk.size(), kHeldSize - n));
        }
        // Size is read before the move, after which content is null.
        body = static_cast<double>(content->Size()) / kMiB;
        box.view.setContent(std::move(content));
        paint(box.view);
        waitIndexed(box.view);
        press(box.view, Qt::Key_End, Qt::ControlModifier);
        paint(box.view);
        peak = std::max(peak, static_cast<double>(probe.peakGrowth()) / kMiB);
    }
    state.counters["body_MiB"] = body;
    state.counters["peak_MiB"] = peak;
    // A tenth over the body plus 32 MiB: a body of 95.4 MiB gives 136.9. It is reported beside the
    // peak, and nothing here compares the two.
    state.counters["limit_MiB"] = 1.1 * body + 32;
}
BENCHMARK(BM_HeldContent100MBMemory)->Iterations(2)->Unit(benchmark::kMillisecond);

// Boxes shared by the benchmarks of steps a person takes, gone before the application.
std::unique_ptr<Box> theBigBox;
std::unique_ptr<Box> theLongLineBox;

// A box holding the 1 GB file, indexed.
Box& bigBox() {
    // Built by whichever benchmark asks first and kept for the later ones, so edits and the
    // caret's position carry over from one to the next. The wait means that the first indexing
    // pass is over before a caller starts its clock.
    if (!theBigBox) {
        theBigBox = std::make_unique<Box>();
        theBigBox->view.setContent(openBigFile());
        paint(theBigBox->view);
        waitIndexed(theBigBox->view);
    }
    return *theBigBox;
}

void BM_CtrlEndAndPaint1GB(benchmark::State& state) {
    ContentView& view = bigBox().view;
    for (auto _ : state) {
        // Going back to the start is painted but not timed, so each Ctrl+End crosses the whole
        // file and starts with that paint already done.
        press(view, Qt::Key_Home, Qt::ControlModifier);
        paint(view);
        const auto start = Clock::now();
        press(view, Qt::Key_End, Qt::ControlModifier);
        paint(view);
        state.SetIterationTime(msSince(start) / 1000);
    }
}
BENCHMARK(BM_CtrlEndAndPaint1GB)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

enum class Step { Move, Type };

// One key (Left and Right in turn, or a typed x) and the paint it causes, from a position.
void keyAndPaint(benchmark::State& state, ContentView& view, std::uint64_t position, Step step) {
    view.setCursorPosition(position);
    paint(view);
    int n = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (step == Step::Move) {
            // n starts at 0, so the first key is Left and the next Right: the caret swings between
            // position - 1 and position and does not drift.
            press(view, (n++ % 2) ? Qt::Key_Right : Qt::Key_Left);
        } else {
            // The event carries the text as well as the key, as one from a keyboard does. The
            // letters are not undone here, so they stay in the shared box.
            press(view, Qt::Key_X, {}, QStringLiteral("x"));
        }
        paint(view);
        state.SetIterationTime(msSince(start) / 1000);
    }
}

void BM_CaretMove1GB(benchmark::State& state) {
    ContentView& view = bigBox().view;
    keyAndPaint(state, view, view.size() / 2, Step::Move);
}
BENCHMARK(BM_CaretMove1GB)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_Type1GB(benchmark::State& state) {
    ContentView& view = bigBox().view;
    keyAndPaint(state, view, view.size() / 2, Step::Type);
}
BENCHMARK(BM_Type1GB)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

// A screen reader on 1 GB: its first count of all characters, after an edit at the start has
// dropped what was counted, beside `cat` of the file into a pipe; then a second count, the
// line at the end, and the caret put at an offset near the end.
void BM_ScreenReader1GB(benchmark::State& state) {
    ContentView& view = bigBox().view;
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&view)->textInterface();
    double firstMs = 0, againMs = 0, lineMs = 0, caretMs = 0, catMs = 0;
    for (auto _ : state) {
        catMs = catIntoPipeMs(bigFile().path());
        view.setCursorPosition(0);
        // The x goes in at offset 0, ahead of everything counted, and Ctrl+Z takes it out again,
        // so the text is the same in each iteration while the count has to start afresh.
        press(view, Qt::Key_X, {}, QStringLiteral("x"));
        press(view, Qt::Key_Z, Qt::ControlModifier);
        auto start = Clock::now();
        // An int is wide enough: the file has 1000000000 characters, all ASCII, and the limit is
        // 2147483647.
        const int count = text->characterCount();
        firstMs = msSince(start);
        start = Clock::now();
        benchmark::DoNotOptimize(text->characterCount());
        againMs = msSince(start);
        int from = 0, to = 0;
        start = Clock::now();
        // The last line is 64 characters with its line break, so 10 back from the end is inside it
        // and not on the empty row after it.
        benchmark::DoNotOptimize(
            text->textAtOffset(count - 10, QAccessible::LineBoundary, &from, &to));
        lineMs = msSince(start);
        start = Clock::now();
        text->setCursorPosition(count - 1000);
        caretMs = msSince(start);
        state.SetIterationTime(firstMs / 1000);
    }
    state.counters["first_count_ms"] = firstMs;
    state.counters["cat_pipe_ms"] = catMs;
    state.counters["first_count_per_cat"] = firstMs / catMs;
    state.counters["again_ms"] = againMs;
    state.counters["line_at_end_ms"] = lineMs;
    state.counters["caret_at_offset_ms"] = caretMs;
}
BENCHMARK(BM_ScreenReader1GB)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

// A box holding 100 MB with no line break.
Box& longLineBox() {
    if (!theLongLineBox) {
        theLongLineBox = std::make_unique<Box>();
        auto content = std::make_unique<HeldContent>();
        std::string chunk(1 << 20, '\0');
        for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>('a' + i % 26);
        for (std::uint64_t n = 0; n < kHeldSize; n += chunk.size()) {
            content->Append(chunk.data(), std::min<std::uint64_t>(chunk.size(), kHeldSize - n));
        }
        theLongLineBox->view.setContent(std::move(content));
        paint(theLongLineBox->view);
        waitIndexed(theLongLineBox->view);
    }
    return *theLongLineBox;
}

void BM_CaretMove100MBLine(benchmark::State& state) {
    ContentView& view = longLineBox().view;
    keyAndPaint(state, view, view.size() / 2, Step::Move);
}
BENCHMARK(BM_CaretMove100MBLine)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_Type100MBLine(benchmark::State& state) {
    ContentView& view = longLineBox().view;
    keyAndPaint(state, view, view.size() / 2, Step::Type);
}
BENCHMARK(BM_Type100MBLine)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

// 1 GiB with no line break, from a file: every step on it, once, beside the same on the file of
// lines above.
void BM_OneGiBLine(benchmark::State& state) {
    // linePath writes the file on first use, so it is called before the clock starts.
    const std::string path = bigFile().linePath();
    double firstScreen = 0, index = 0, ctrlEnd = 0, move = 0, type = 0, sideways = 0, peak = 0;
    for (auto _ : state) {
        Box box;
        MemoryProbe probe;
        auto start = Clock::now();
        box.view.setContent(
            std::make_unique<FileContent>(::open(path.c_str(), O_RDONLY | O_CLOEXEC), 0));
        paint(box.view);
        firstScreen = msSince(start);
        waitIndexed(box.view);
        // start is not reset after the first screen, so this time includes it.
        index = msSince(start);
        start = Clock::now();
        press(box.view, Qt::Key_End, Qt::ControlModifier);
        paint(box.view);
        ctrlEnd = msSince(start);
        start = Clock::now();
        // Each step begins where the last one left the box: Left moves from the end, the x goes in
        // one place before it, and the page sideways starts from where those steps had scrolled.
        press(box.view, Qt::Key_Left);
        paint(box.view);
        move = msSince(start);
        start = Clock::now();
        press(box.view, Qt::Key_X, {}, QStringLiteral("x"));
        paint(box.view);
        type = msSince(start);
        start = Clock::now();
        box.view.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
        paint(box.view);
        sideways = msSince(start);
        // Read after all the steps, so it covers the edit and the scrolling as well as the index.
        peak = static_cast<double>(probe.peakGrowth()) / kMiB;
        state.SetIterationTime(index / 1000);
    }
    state.counters["first_screen_ms"] = firstScreen;
    state.counters["index_ms"] = index;
    state.counters["ctrl_end_paint_ms"] = ctrlEnd;
    state.counters["caret_move_ms"] = move;
    state.counters["type_ms"] = type;
    state.counters["sideways_page_ms"] = sideways;
    state.counters["peak_added_MiB"] = peak;
}
BENCHMARK(BM_OneGiBLine)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// With word wrap on: the 1 GB file's first screen beside `less`'s, then Ctrl+End.
void BM_Wrap1GB(benchmark::State& state) {
    const std::string path = bigFile().path();
    Box box;
    // Set before any content, so the first layout timed is a wrapped one.
    box.view.setWordWrap(true);
    double lessMs = 0, firstScreen = 0, ctrlEnd = 0, worstRatio = 0;
    for (auto _ : state) {
        lessMs = bench::LessFirstScreenMs(path);
        auto start = Clock::now();
        box.view.setContent(openBigFile());
        paint(box.view);
        firstScreen = msSince(start);
        start = Clock::now();
        // Nothing waits for the index in between, so Ctrl+End may come while the pass is still
        // under way.
        press(box.view, Qt::Key_End, Qt::ControlModifier);
        paint(box.view);
        ctrlEnd = msSince(start);
        state.SetIterationTime(firstScreen / 1000);
        worstRatio = std::max(worstRatio, firstScreen / lessMs);
    }
    state.counters["less_ms"] = lessMs;
    state.counters["first_screen_ms"] = firstScreen;
    state.counters["ctrl_end_paint_ms"] = ctrlEnd;
    state.counters["worst_first_screen_per_less"] = worstRatio;
}
BENCHMARK(BM_Wrap1GB)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(3)
    ->ComputeStatistics("min", minOf)
    ->Unit(benchmark::kMillisecond);

// With word wrap on: PageDown and its paint in the 100 MB line, beside the same on the file of
// lines.
void BM_WrapPageDown100MBLine(benchmark::State& state) {
    ContentView& view = longLineBox().view;
    view.setWordWrap(true);
    // From the middle, 50 pages of a 640 x 380 box stay far from the end, so each press has a full
    // page to go.
    view.setCursorPosition(view.size() / 2);
    paint(view);
    for (auto _ : state) {
        const auto start = Clock::now();
        press(view, Qt::Key_PageDown);
        paint(view);
        state.SetIterationTime(msSince(start) / 1000);
    }
    // The box is shared, and a benchmark that uses it without wrapping would otherwise find it
    // wrapped.
    view.setWordWrap(false);
}
BENCHMARK(BM_WrapPageDown100MBLine)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The boxes are widgets and must go while the QApplication exists. As globals they would
    // otherwise be destroyed after main returns, too late for that.
    return bench::RunQtBenchmarks(argc, argv, true, [] {
        theBigBox.reset();
        theLongLineBox.reset();
    });
}
