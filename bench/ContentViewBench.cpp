// The content box on large contents. Each figure is measured beside its anchor in the same
// iteration, so the ratio holds however busy the machine is.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

#include "bench/MemoryProbe.h"
#include "platform/file/FileContent.h"
#include "platform/file/HeldContent.h"
#include "platform/ui/ContentView.h"

namespace {

constexpr std::uint64_t kFileSize = 1'000'000'000;  // of 64-byte lines
constexpr std::size_t kLineBytes = 64;
constexpr std::uint64_t kHeldSize = 100'000'000;
constexpr double kMiB = 1024.0 * 1024.0;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The 1 GB file, made once per run in a temporary folder of its own and removed at exit.
class BigFile {
public:
    BigFile() {
        m_dir = std::filesystem::temp_directory_path() /
                ("ambrik-view-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        std::ofstream out(path(), std::ios::binary);
        std::string block;
        std::uint64_t written = 0;
        std::uint64_t line = 0;
        while (written < kFileSize) {
            block.clear();
            while (block.size() < (1 << 20)) {
                char text[kLineBytes + 1];
                std::snprintf(text, sizeof text, "%012llu %-50.50s\n",
                              static_cast<unsigned long long>(line++),
                              "the quick brown fox jumps over the lazy dog again");
                block.append(text, kLineBytes);
            }
            const auto n = std::min<std::uint64_t>(block.size(), kFileSize - written);
            out.write(block.data(), static_cast<std::streamsize>(n));
            written += n;
        }
    }
    ~BigFile() { std::filesystem::remove_all(m_dir); }
    std::string path() const { return (m_dir / "lines.txt").string(); }

    // 1 GiB with no line break, made on first use.
    std::string linePath() const {
        const std::filesystem::path path = m_dir / "line.txt";
        if (!std::filesystem::exists(path)) {
            std::ofstream out(path, std::ios::binary);
            std::string block(1 << 20, '\0');
            for (std::size_t i = 0; i < block.size(); ++i) {
                block[i] = static_cast<char>('a' + i % 26);
            }
            for (int i = 0; i < 1024; ++i)
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        return path.string();
    }

private:
    std::filesystem::path m_dir;
};

const BigFile& bigFile() {
    static const BigFile file;
    return file;
}

std::unique_ptr<FileContent> openBigFile() {
    return std::make_unique<FileContent>(::open(bigFile().path().c_str(), O_RDONLY | O_CLOEXEC), 0);
}

void paint(ContentView& view) {
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view.viewport()->render(&image);
}

void waitIndexed(ContentView& view) {
    QEventLoop loop;
    QObject::connect(&view, &ContentView::indexed, &loop, &QEventLoop::quit);
    QCoreApplication::processEvents();  // starts the pass the first paint asked for
    if (!view.isIndexed()) loop.exec();
}

void press(ContentView& view, int key, Qt::KeyboardModifiers mods = {}, const QString& text = {}) {
    QKeyEvent event(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(&view, &event);
}

// The box as a dialog holds it: shown, with the focus, of the program's size.
struct Box {
    Box() {
        view.resize(640, 380);
        view.show();
        view.setFocus();
        QCoreApplication::processEvents();
    }
    ContentView view;
};

// Anchor: read the file's first 64 KiB and find its line breaks.
double firstBlockMs(const std::string& path) {
    const auto start = Clock::now();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string buffer(64 * 1024, '\0');
    const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), 0);
    benchmark::DoNotOptimize(
        std::count(buffer.begin(), buffer.begin() + std::max<ssize_t>(n, 0), '\n'));
    ::close(fd);
    return msSince(start);
}

// Anchor: `less` in a terminal of 80 x 24, until its first screen has come out.
double lessFirstScreenMs(const std::string& path) {
    char lastLine[32];
    std::snprintf(lastLine, sizeof lastLine, "%012d", 22);  // the 23rd line, the screen's last
    const auto start = Clock::now();
    int master = -1;
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = 80;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        ::setenv("TERM", "xterm", 1);
        ::setenv("LESS", "", 1);
        ::execlp("less", "less", path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string seen;
    char buf[4096];
    while (seen.find(lastLine) == std::string::npos) {
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, static_cast<std::size_t>(n));
    }
    const double ms = msSince(start);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    ::close(master);
    return ms;
}

// Anchor: `wc -l` on the file, as a process of its own.
double wcMs(const std::string& path) {
    const auto start = Clock::now();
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

void BM_FirstScreen1GB(benchmark::State& state) {
    const std::string path = bigFile().path();
    Box box;
    double worstRatio = 0, lessMs = 0, blockMs = 0, viewMs = 0;
    for (auto _ : state) {
        blockMs = firstBlockMs(path);
        lessMs = lessFirstScreenMs(path);
        const auto start = Clock::now();
        box.view.SetContent(openBigFile());
        paint(box.view);
        viewMs = msSince(start);
        state.SetIterationTime(viewMs / 1000);
        worstRatio = std::max(worstRatio, viewMs / lessMs);
    }
    state.counters["less_ms"] = lessMs;
    state.counters["first_64KiB_ms"] = blockMs;
    state.counters["view_ms"] = viewMs;
    state.counters["worst_view_per_less"] = worstRatio;
}
// Three runs of the two measures set beside an anchor, so that ratios can be read off their
// minimums and medians.
double minOf(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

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
        box.view.SetContent(std::make_unique<HeldContent>());
        waitIndexed(box.view);
        MemoryProbe probe;
        const auto start = Clock::now();
        box.view.SetContent(openBigFile());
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

void BM_HeldContent100MBMemory(benchmark::State& state) {
    double peak = 0, body = 0;
    for (auto _ : state) {
        Box box;
        MemoryProbe probe;
        auto content = std::make_unique<HeldContent>();
        const std::string block = std::string(kLineBytes - 1, 'h') + "\n";
        std::string chunk;
        while (chunk.size() < (1 << 20)) chunk += block;
        for (std::uint64_t n = 0; n < kHeldSize; n += chunk.size()) {
            content->Append(chunk.data(), std::min<std::uint64_t>(chunk.size(), kHeldSize - n));
        }
        body = static_cast<double>(content->Size()) / kMiB;
        box.view.SetContent(std::move(content));
        paint(box.view);
        waitIndexed(box.view);
        press(box.view, Qt::Key_End, Qt::ControlModifier);
        paint(box.view);
        peak = std::max(peak, static_cast<double>(probe.peakGrowth()) / kMiB);
    }
    state.counters["body_MiB"] = body;
    state.counters["peak_MiB"] = peak;
    state.counters["limit_MiB"] = 1.1 * body + 32;
}
BENCHMARK(BM_HeldContent100MBMemory)->Iterations(2)->Unit(benchmark::kMillisecond);

// Boxes shared by the benchmarks of steps a person takes, gone before the application.
std::unique_ptr<Box> theBigBox;
std::unique_ptr<Box> theLongLineBox;

// A box holding the 1 GB file, indexed.
Box& bigBox() {
    if (!theBigBox) {
        theBigBox = std::make_unique<Box>();
        theBigBox->view.SetContent(openBigFile());
        paint(theBigBox->view);
        waitIndexed(theBigBox->view);
    }
    return *theBigBox;
}

void BM_CtrlEndAndPaint1GB(benchmark::State& state) {
    ContentView& view = bigBox().view;
    for (auto _ : state) {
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
            press(view, (n++ % 2) ? Qt::Key_Right : Qt::Key_Left);
        } else {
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
        theLongLineBox->view.SetContent(std::move(content));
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
    const std::string path = bigFile().linePath();
    double firstScreen = 0, index = 0, ctrlEnd = 0, move = 0, type = 0, peak = 0;
    for (auto _ : state) {
        Box box;
        MemoryProbe probe;
        auto start = Clock::now();
        box.view.SetContent(
            std::make_unique<FileContent>(::open(path.c_str(), O_RDONLY | O_CLOEXEC), 0));
        paint(box.view);
        firstScreen = msSince(start);
        waitIndexed(box.view);
        index = msSince(start);
        start = Clock::now();
        press(box.view, Qt::Key_End, Qt::ControlModifier);
        paint(box.view);
        ctrlEnd = msSince(start);
        start = Clock::now();
        press(box.view, Qt::Key_Left);
        paint(box.view);
        move = msSince(start);
        start = Clock::now();
        press(box.view, Qt::Key_X, {}, QStringLiteral("x"));
        paint(box.view);
        type = msSince(start);
        peak = static_cast<double>(probe.peakGrowth()) / kMiB;
        state.SetIterationTime(index / 1000);
    }
    state.counters["first_screen_ms"] = firstScreen;
    state.counters["index_ms"] = index;
    state.counters["ctrl_end_paint_ms"] = ctrlEnd;
    state.counters["caret_move_ms"] = move;
    state.counters["type_ms"] = type;
    state.counters["peak_added_MiB"] = peak;
}
BENCHMARK(BM_OneGiBLine)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theBigBox.reset();
    theLongLineBox.reset();
    return 0;
}
