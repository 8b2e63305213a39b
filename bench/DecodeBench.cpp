// Packed and UTF-16 texts, each beside the tool a person would use instead, run as a process on
// the same file in the same iteration: a 1 GB gzip read at random, the stream formats, UTF-16.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/Anchors.h"
#include "bench/Corpora.h"
#include "platform/decode/GzipContent.h"
#include "platform/decode/MarkSkipped.h"
#include "platform/decode/PushDecoder.h"
#include "platform/decode/StreamDecoder.h"
#include "platform/decode/Utf16Content.h"
#include "platform/text/BlockScanner.h"

#if defined(AMBRIK_DECODE_BOX)
#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include "bench/ContentViewBenchSupport.h"
#include "bench/QtBenchmarkMain.h"
#include "platform/view/ContentFinder.h"
#include "platform/view/ContentView.h"
#include "tests/platform/view/FinderTexts.h"
#endif

namespace {

constexpr std::uint64_t kGzipText = 1'000'000'000;
constexpr std::uint64_t kStreamText = 64'000'000;
constexpr std::uint64_t kUtf16Text = 500'000'000;  // UTF-8 bytes, ASCII: 1 GB of UTF-16LE
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kGiB = kMiB * 1024.0;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of this process (every thread), or of the children waited for: on a machine shared
// with others, what each side spent whatever the scheduler gave it.
double cpuMs(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double minOf(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
}

// Log-like lines of varied length and words, as /var/log holds, written up to size bytes.
void writeText(const std::string& path, std::uint64_t size) {
    static const char* const kWords[] = {
        "connection",  "accepted", "closed",  "request", "GET",     "/index.html", "user",
        "session",     "opened",   "for",     "root",    "timeout", "retrying",    "disk",
        "usage",       "warning",  "kernel:", "eth0:",   "link",    "up",          "down",
        "cron[1234]:", "(CRON)",   "info",    "no",      "MTA",     "installed",   "output"};
    std::ofstream out(path, std::ios::binary);
    std::mt19937 random(2026);
    std::string block;
    std::uint64_t written = 0;
    for (std::uint64_t line = 0; written < size; ++line) {
        char head[64];
        std::snprintf(head, sizeof head, "2026-12-%02u T%02u:%02u:%02u.%03u host%02u ",
                      static_cast<unsigned>(1 + line / 4'000'000 % 28),
                      static_cast<unsigned>(line / 360'000 % 24),
                      static_cast<unsigned>(line / 6000 % 60),
                      static_cast<unsigned>(line / 100 % 60),
                      static_cast<unsigned>(random() % 1000), static_cast<unsigned>(random() % 16));
        block += head;
        const auto words = static_cast<unsigned>(3 + random() % 12);
        for (unsigned w = 0; w < words; ++w) {
            block += kWords[random() % std::size(kWords)];
            block += ' ';
        }
        // What makes real logs compress far less than their words alone: addresses, ids, times.
        char tail[96];
        std::snprintf(tail, sizeof tail, "from 10.%u.%u.%u id=%08x took %u ms\n",
                      static_cast<unsigned>(random() % 256), static_cast<unsigned>(random() % 256),
                      static_cast<unsigned>(random() % 256), static_cast<unsigned>(random()),
                      static_cast<unsigned>(random() % 5000));
        block += tail;
        if (block.size() >= (1 << 20)) {
            const auto n = std::min<std::uint64_t>(block.size(), size - written);
            out.write(block.data(), static_cast<std::streamsize>(n));
            written += n;
            block.clear();
        }
    }
}

// The files, made on first use in a temporary folder of their own and removed at exit.
class Files {
public:
    Files() {
        m_dir = std::filesystem::temp_directory_path() /
                ("ambrik-decode-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
    }
    ~Files() { std::filesystem::remove_all(m_dir); }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    std::string text1g() const {
        const std::string p = path("text.txt");
        if (!std::filesystem::exists(p)) {
            writeText(p, kGzipText);
            bench::WriteOut(p);
        }
        return p;
    }
    std::string gzip1g() const {
        const std::string p = path("text.txt.gz");
        if (!std::filesystem::exists(p)) make(p, "gzip -c '" + text1g() + "' > '" + p + "'");
        return p;
    }
    // The first kStreamText bytes of the text, packed by tool (its command on stdin).
    std::string packed(const std::string& extension, const std::string& tool) const {
        const std::string p = path("part." + extension);
        if (!std::filesystem::exists(p))
            make(p, "head -c " + std::to_string(kStreamText) + " '" + text1g() + "' | " + tool +
                        " > '" + p + "'");
        return p;
    }
    std::string utf8Half() const {
        const std::string p = path("half.txt");
        if (!std::filesystem::exists(p))
            make(p, "head -c " + std::to_string(kUtf16Text) + " '" + text1g() + "' > '" + p + "'");
        return p;
    }
    std::string utf16() const {
        const std::string p = path("half.utf16le");
        if (!std::filesystem::exists(p))
            make(p, "iconv -f UTF-8 -t UTF-16LE '" + utf8Half() + "' > '" + p + "'");
        return p;
    }

private:
    // Makes the file at p by command and writes it out before anything is timed on it.
    static void make(const std::string& p, const std::string& command) {
        run(command);
        bench::WriteOut(p);
    }

    std::filesystem::path m_dir;
};

const Files& files() {
    static const Files made;
    return made;
}

// Anchor: a shell pipeline, its output to a file. cpu, if given, gets the CPU time it took.
double commandMs(const std::string& command, std::string* output = nullptr, double* cpu = nullptr) {
    const std::string out = files().path("command.out");
    const double cpuBefore = cpuMs(RUSAGE_CHILDREN);
    const auto start = Clock::now();
    run(command + " > '" + out + "'");
    const double took = msSince(start);
    if (cpu) *cpu = cpuMs(RUSAGE_CHILDREN) - cpuBefore;
    if (output) {
        std::ifstream in(out);
        std::getline(in, *output);
    }
    return took;
}

std::unique_ptr<GzipContent> openGzip() {
    return std::make_unique<GzipContent>(::open(files().gzip1g().c_str(), O_RDONLY | O_CLOEXEC));
}

// The first 64 KiB of text at hand, from the moment the file is opened, as the first screen
// asks for them.
void BM_GzipFirstBytes(benchmark::State& state) {
    files().gzip1g();
    double took = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto content = openGzip();
        std::mutex mutex;
        std::condition_variable grew;
        content->Start([&] {
            const std::lock_guard lock(mutex);
            grew.notify_all();
        });
        {
            std::unique_lock lock(mutex);
            grew.wait(lock, [&] { return content->Size() >= 65536 || content->Done(); });
        }
        std::vector<char> screen(65536);
        benchmark::DoNotOptimize(content->ReadAt(0, screen.data(), screen.size()));
        took = msSince(start);
        state.SetIterationTime(took / 1000);
    }
    state.counters["first_64KiB_ms"] = took;
}
BENCHMARK(BM_GzipFirstBytes)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", minOf)
    ->Unit(benchmark::kMillisecond);

// The index pass with a line count right behind it (what the box's line pass does), beside
// zcat | wc -l.
void BM_GzipIndexAndLines(benchmark::State& state) {
    const std::string gz = files().gzip1g();
    double zcat = 0, ours = 0, indexMiB = 0, points = 0, text = 0, zcatCpu = 0, oursCpu = 0;
    std::uint64_t lines = 0;
    std::string wcLines;
    for (auto _ : state) {
        zcat = commandMs("zcat '" + gz + "' | wc -l", &wcLines, &zcatCpu);
        const double cpuBefore = cpuMs(RUSAGE_SELF);
        const auto start = Clock::now();
        const auto content = openGzip();
        std::mutex mutex;
        std::condition_variable grew;
        content->Start([&] {
            const std::lock_guard lock(mutex);
            grew.notify_all();
        });
        std::vector<char> block(1 << 20);
        std::uint64_t at = 0;
        lines = 0;
        for (;;) {
            const std::size_t n = content->ReadAt(at, block.data(), block.size());
            if (n == 0) {
                std::unique_lock lock(mutex);
                if (content->Done() && at >= content->Size()) break;
                grew.wait(lock, [&] { return content->Size() > at || content->Done(); });
                continue;
            }
            lines += static_cast<std::uint64_t>(std::count(block.data(), block.data() + n, '\n'));
            at += n;
        }
        ours = msSince(start);
        oursCpu = cpuMs(RUSAGE_SELF) - cpuBefore;
        text = static_cast<double>(content->Size());
        indexMiB = static_cast<double>(content->IndexBytes()) / kMiB;
        points = static_cast<double>(content->PointCount());
        state.SetIterationTime(ours / 1000);
    }
    state.counters["zcat_wc_ms"] = zcat;
    state.counters["ours_ms"] = ours;
    state.counters["ours_per_zcat_wc"] = ours / zcat;
    state.counters["ours_per_zcat_wc_cpu"] = oursCpu / zcatCpu;
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["wc_lines"] = std::atof(wcLines.c_str());
    state.counters["index_MiB_per_GiB"] = indexMiB / (text / kGiB);
    state.counters["points"] = points;
}
BENCHMARK(BM_GzipIndexAndLines)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", minOf)
    ->Unit(benchmark::kMillisecond);

// Once indexed: 64 KiB read at offsets spread over the text, each far from the one before
// (as go to line reads the screen it lands on).
void BM_GzipFarRead(benchmark::State& state) {
    static const std::unique_ptr<GzipContent> content = [] {
        auto indexed = openGzip();
        indexed->RunPass({});
        return indexed;
    }();
    std::mt19937_64 random(9);
    std::vector<char> screen(65536);
    double worst = 0;
    for (auto _ : state) {
        const std::uint64_t offset = random() % (content->Size() - screen.size());
        const auto start = Clock::now();
        benchmark::DoNotOptimize(content->ReadAt(offset, screen.data(), screen.size()));
        const double took = msSince(start);
        worst = std::max(worst, took);
        state.SetIterationTime(took / 1000);
    }
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_GzipFarRead)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

#if defined(AMBRIK_DECODE_BOX)

// The content box as the dialog holds it, with its finder (the go to line it offers).
struct Box : view_bench::Box {
    ContentFinder* finder = new ContentFinder(&view, testFinderTexts());  // owned by the view
};

using view_bench::paint;

// Runs the window's events until done holds, waking for each event the box gets, at most
// limitMs; whether done held.
template <typename Done>
bool runUntil(Done done, double limitMs) {
    const auto start = Clock::now();
    QTimer wake;  // so that a box waiting on nothing still lets the limit be seen
    wake.start(50);
    while (!done()) {
        if (msSince(start) > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The 1 GB .gz shown as "Voir contenu" shows it: opened, its pass started, handed to the box;
// timed until the box has a screen of text and has painted it.
void BM_GzipBoxFirstScreen(benchmark::State& state) {
    files().gzip1g();
    double took = 0;
    {
        // The dialog is on screen before "Voir contenu": its fonts are loaded by then.
        Box shown;
        paint(shown.view);
    }
    for (auto _ : state) {
        Box box;
        const auto start = Clock::now();
        auto content = openGzip();
        content->Start();
        // Without the UTF-8 mark a text may start with, as the program hands it over.
        box.view.setContent(std::make_unique<MarkSkipped>(std::move(content)));
        // A screen is full once text goes on below its last row.
        const bool shown = runUntil(
            [&] { return box.view.size() > 0 && box.view.visibleRange().second < box.view.size(); },
            10'000);
        paint(box.view);
        took = msSince(start);
        if (!shown) return state.SkipWithError("no screen of text within 10 s");
        state.SetIterationTime(took / 1000);
    }
    state.counters["first_screen_ms"] = took;
}
BENCHMARK(BM_GzipBoxFirstScreen)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", minOf)
    ->Unit(benchmark::kMillisecond);

// The box's own line pass over the .gz to its end, beside zcat | wc -l; then go to lines near
// the end, each far from the one before, through the box's go to line, and paint.
void BM_GzipBoxGoToLine(benchmark::State& state) {
    const std::string gz = files().gzip1g();
    double zcatCpu = 0;
    std::string wcLines;
    const double zcat = commandMs("zcat '" + gz + "' | wc -l", &wcLines, &zcatCpu);
    Box box;
    const auto start = Clock::now();
    auto content = openGzip();
    const GzipContent* gzip = content.get();  // the box's from here on
    content->Start();
    box.view.setContent(std::make_unique<MarkSkipped>(std::move(content)));
    paint(box.view);  // the pass starts once the first screen is painted
    // A content that grows is counted as far as it has come: the end is when it has all come.
    if (!runUntil(
            [&] { return gzip->Done() && box.view.size() == gzip->Size() && box.view.isIndexed(); },
            600'000))
        return state.SkipWithError("the box did not count the lines within 10 min");
    const double indexed = msSince(start);
    const std::uint64_t lines = box.view.lineCount();
    if (lines < 10) return state.SkipWithError("the box counted too few lines");
    std::mt19937_64 random(23);
    double worst = 0;
    for (auto _ : state) {
        // Within the last tenth, so that the restart point is far from the one before.
        const std::uint64_t line = lines - random() % (lines / 10);
        const auto from = Clock::now();
        box.finder->GoToLine(line);
        QCoreApplication::processEvents();
        paint(box.view);
        const double took = msSince(from);
        if (box.view.lineOfPosition(box.view.cursorPosition()) + 1 != std::min(line, lines))
            return state.SkipWithError("the caret is not on the line asked for");
        worst = std::max(worst, took);
        state.SetIterationTime(took / 1000);
    }
    state.counters["worst_ms"] = worst;
    state.counters["box_lines_ms"] = indexed;
    state.counters["zcat_wc_ms"] = zcat;
    state.counters["box_lines_per_zcat_wc"] = indexed / zcat;
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["wc_lines"] = std::atof(wcLines.c_str());
}
BENCHMARK(BM_GzipBoxGoToLine)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// 1 GB of UTF-16LE shown as "Voir contenu" shows it: read in place, measured on the content's
// thread, the box's line pass converting what it reads; timed until every line is counted,
// beside wc -l of its UTF-8 copy.
void BM_Utf16BoxLineCount(benchmark::State& state) {
    const std::string utf16 = files().utf16();
    const std::string utf8 = files().utf8Half();
    std::vector<double> ours, wc, decodedMs;
    std::uint64_t lines = 0;
    std::string wcLines;
    for (auto _ : state) {
        wc.push_back(commandMs("wc -l < '" + utf8 + "'", &wcLines));
        Box box;
        const auto start = Clock::now();
        std::atomic<Clock::rep> decodedAt{0};
        auto content = std::make_unique<Utf16Content>(
            ::open(utf16.c_str(), O_RDONLY | O_CLOEXEC), false, [&](DecodeFailure, std::uint64_t) {
                decodedAt = Clock::now().time_since_epoch().count();
            });
        const Utf16Content* decoded = content.get();  // the box's from here on
        box.view.setContent(std::move(content));
        paint(box.view);
        if (!runUntil(
                [&] {
                    return decoded->Done() && box.view.size() == decoded->Size() &&
                           box.view.isIndexed();
                },
                600'000))
            return state.SkipWithError("the box did not count the lines within 10 min");
        ours.push_back(msSince(start));
        decodedMs.push_back(std::chrono::duration<double, std::milli>(
                                Clock::time_point(Clock::duration(decodedAt.load())) - start)
                                .count());
        lines = box.view.lineCount();
        state.SetIterationTime(ours.back() / 1000);
    }
    state.counters["ours_min_ms"] = minOf(ours);
    state.counters["ours_med_ms"] = bench::Median(ours);
    // When the measure had ended: the text's size known.
    state.counters["decoded_med_ms"] = bench::Median(decodedMs);
    state.counters["wc_l_utf8_min_ms"] = minOf(wc);
    state.counters["wc_l_utf8_med_ms"] = bench::Median(wc);
    state.counters["per_wc_min"] = minOf(ours) / minOf(wc);
    state.counters["per_wc_med"] = bench::Median(ours) / bench::Median(wc);
    // The box counts the line after the last LF too.
    state.counters["box_lines"] = static_cast<double>(lines);
    state.counters["wc_lines"] = std::atof(wcLines.c_str());
}
BENCHMARK(BM_Utf16BoxLineCount)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

#endif

// Our decoder fed the file 1 MiB at a time, the text dropped as it comes, beside the tool
// writing into /dev/null.
void streamBeside(benchmark::State& state, Compression compression, const std::string& path,
                  const std::string& tool) {
    double toolMs = 0, ours = 0, toolCpu = 0, oursCpu = 0;
    std::uint64_t produced = 0;
    for (auto _ : state) {
        toolMs = commandMs(tool + " < '" + path + "' > /dev/null; true", nullptr, &toolCpu);
        const double cpuBefore = cpuMs(RUSAGE_SELF);
        const auto start = Clock::now();
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::uint64_t count = 0;
        PushDecoder push(MakeStreamDecoder(compression), UINT64_MAX,
                         [&](std::string_view text) { count += text.size(); });
        std::vector<char> block(1 << 20);
        ssize_t n = 0;
        while ((n = ::read(fd, block.data(), block.size())) > 0)
            push.Push(std::string_view(block.data(), static_cast<std::size_t>(n)));
        push.Finish();
        ::close(fd);
        ours = msSince(start);
        oursCpu = cpuMs(RUSAGE_SELF) - cpuBefore;
        produced = count;
        state.SetIterationTime(ours / 1000);
    }
    state.counters["tool_ms"] = toolMs;
    state.counters["ours_ms"] = ours;
    state.counters["speed_vs_tool"] = toolMs / ours;
    state.counters["tool_cpu_ms"] = toolCpu;
    state.counters["ours_cpu_ms"] = oursCpu;
    state.counters["speed_vs_tool_cpu"] = toolCpu / oursCpu;
    state.counters["text_MB"] = static_cast<double>(produced) / 1e6;
}

void BM_Stream(benchmark::State& state, Compression compression, const char* extension,
               const char* pack, const char* unpack) {
    streamBeside(state, compression, files().packed(extension, pack), unpack);
}
BENCHMARK_CAPTURE(BM_Stream, gzip, Compression::gzip, "gz", "gzip -c", "zcat")
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", minOf)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Stream, xz, Compression::xz, "xz", "xz -1 -c", "xzcat")
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", minOf)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Stream, zstd, Compression::zstd, "zst", "zstd -q -c", "zstdcat")
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", minOf)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Stream, bzip2, Compression::bzip2, "bz2", "bzip2 -c", "bzcat")
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", minOf)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Stream, lz4, Compression::lz4, "lz4", "lz4 -q -c", "lz4cat")
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", minOf)
    ->Unit(benchmark::kMillisecond);

// 1 GB of UTF-16LE made UTF-8 and its lines counted, beside wc -l of its UTF-8 copy.
void BM_Utf16LineCount(benchmark::State& state) {
    const std::string utf16 = files().utf16();
    const std::string utf8 = files().utf8Half();
    double wc = 0, ours = 0, wcCpu = 0, oursCpu = 0;
    std::uint64_t lines = 0;
    for (auto _ : state) {
        wc = commandMs("wc -l < '" + utf8 + "'", nullptr, &wcCpu);
        const double cpuBefore = cpuMs(RUSAGE_SELF);
        const auto start = Clock::now();
        const int fd = ::open(utf16.c_str(), O_RDONLY | O_CLOEXEC);
        // Counted by the walk the box's line pass makes (line starts, longest line, a NUL).
        BlockScanner scanner('\0');
        PushDecoder push(MakeUtf16Decoder(false), UINT64_MAX,
                         [&](std::string_view text) { scanner.Scan(text.data(), text.size()); });
        std::vector<char> block(1 << 20);
        ssize_t n = 0;
        while ((n = ::read(fd, block.data(), block.size())) > 0)
            push.Push(std::string_view(block.data(), static_cast<std::size_t>(n)));
        push.Finish();
        ::close(fd);
        lines = scanner.Now().lines;
        ours = msSince(start);
        oursCpu = cpuMs(RUSAGE_SELF) - cpuBefore;
        state.SetIterationTime(ours / 1000);
    }
    state.counters["wc_l_utf8_ms"] = wc;
    state.counters["ours_per_wc_cpu"] = oursCpu / wcCpu;
    state.counters["ours_ms"] = ours;
    state.counters["ours_per_wc"] = ours / wc;
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_Utf16LineCount)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", minOf)
    ->Unit(benchmark::kMillisecond);

}  // namespace

#if defined(AMBRIK_DECODE_BOX)
int main(int argc, char** argv) { return bench::RunQtBenchmarks(argc, argv); }
#else
BENCHMARK_MAIN();
#endif
