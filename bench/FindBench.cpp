// The line pass and the search on 1 GB files, each beside the command-line tool a person would
// use instead, run as a process on the same file in the same iteration.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/MemoryProbe.h"
#include "platform/file/FileContent.h"
#include "platform/text/LineIndex.h"
#include "platform/text/TextSearch.h"

namespace {

constexpr std::uint64_t kFileSize = 1'000'000'000;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr std::uint64_t kNeedleLine = 15'620'000;
constexpr std::uint64_t kNearStartLine = 10'000;  // 640 KB in

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The files, made on first use in a temporary folder of their own and removed at exit.
class Files {
public:
    Files() {
        m_dir = std::filesystem::temp_directory_path() /
                ("ambrik-find-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
    }
    ~Files() { std::filesystem::remove_all(m_dir); }

    // 64-byte lines, numbered, as a log might be. One line, 320 KB before the end, holds what
    // the searches look for.
    std::string lines64() const {
        return made("lines64.txt", [](std::string& block, std::uint64_t& line) {
            char text[65];
            const bool needle = line == kNeedleLine || line == kNearStartLine;
            std::snprintf(text, sizeof text, "%012llu %-50.50s\n",
                          static_cast<unsigned long long>(line++),
                          needle ? "a Needle at 2026-12-15T13:17 in the haystack"
                                 : "the quick brown fox jumps over the lazy dog again");
            block.append(text, 64);
        });
    }

    // Lines of one and two bytes, LF included.
    std::string shortLines() const {
        return made("short.txt", [](std::string& block, std::uint64_t&) { block += "a\n\n"; });
    }

private:
    template <typename Line>
    std::string made(const std::string& name, Line line) const {
        const std::filesystem::path path = m_dir / name;
        if (std::filesystem::exists(path)) return path.string();
        std::ofstream out(path, std::ios::binary);
        std::string block;
        std::uint64_t written = 0, number = 0;
        while (written < kFileSize) {
            block.clear();
            while (block.size() < (1 << 20)) line(block, number);
            const auto n = std::min<std::uint64_t>(block.size(), kFileSize - written);
            out.write(block.data(), static_cast<std::streamsize>(n));
            written += n;
        }
        return path.string();
    }

    std::filesystem::path m_dir;
};

const Files& files() {
    static const Files made;
    return made;
}

// Anchor: a command on the file, as a process of its own. Its output goes to a file: GNU grep
// stops at the first match when it writes to /dev/null.
double commandMs(const std::string& command, const std::string& path) {
    const std::string out = path + ".out";
    const auto start = Clock::now();
    const std::string line = command + " '" + path + "' > '" + out + "'";
    const int status = std::system(line.c_str());
    // grep -c says 1 when it found nothing, which is no failure here.
    if (status != 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 1)) return -1;
    return msSince(start);
}

std::unique_ptr<FileContent> open(const std::string& path) {
    return std::make_unique<FileContent>(::open(path.c_str(), O_RDONLY | O_CLOEXEC), 0);
}

// The line pass through the whole file; returns the lines it counted.
std::uint64_t linePass(const Content& content) {
    std::mutex mutex;
    std::condition_variable changed;
    LineIndex index(content, [&] {
        std::lock_guard lock(mutex);
        changed.notify_all();
    });
    index.Start();
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return index.Done(); });
    return index.Rows();
}

// Three runs, so that ratios can be read off their minimums and medians.
double minOf(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

void linePassBeside(benchmark::State& state, const std::string& path) {
    double wc = 0, pass = 0, peak = 0;
    std::uint64_t lines = 0;
    for (auto _ : state) {
        wc = commandMs("wc -l <", path);
        const auto content = open(path);
        MemoryProbe probe;
        const auto start = Clock::now();
        lines = linePass(*content);
        pass = msSince(start);
        peak = static_cast<double>(probe.peakGrowth()) / kMiB;
        state.SetIterationTime(pass / 1000);
    }
    state.counters["wc_l_ms"] = wc;
    state.counters["pass_ms"] = pass;
    state.counters["pass_per_wc"] = pass / wc;
    state.counters["peak_added_MiB"] = peak;
    state.counters["lines"] = static_cast<double>(lines);
}

void BM_LinePass64ByteLines(benchmark::State& state) { linePassBeside(state, files().lines64()); }
BENCHMARK(BM_LinePass64ByteLines)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", minOf)
    ->Unit(benchmark::kMillisecond);

void BM_LinePassShortLines(benchmark::State& state) { linePassBeside(state, files().shortLines()); }
BENCHMARK(BM_LinePassShortLines)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", minOf)
    ->Unit(benchmark::kMillisecond);

// A search from the start of the 64-byte-line file for what its needle line holds, beside grep
// counting the lines that hold it (grep reads the whole file; the search finds the needle line
// 320 KB before the end, the one before it being 640 KB in, so it starts past that).
void searchBeside(benchmark::State& state, const SearchQuery& query, const std::string& grep) {
    const std::string path = files().lines64();
    const auto content = open(path);
    const SearchPattern pattern(query);
    double grepMs = 0, searchMs = 0;
    std::uint64_t at = 0;
    for (auto _ : state) {
        grepMs = commandMs(grep, path);
        SearchControl control;
        const auto start = Clock::now();
        const SearchResult result = FindInText(*content, pattern, 1 << 20, false, control);
        searchMs = msSince(start);
        at = result.start;
        state.SetIterationTime(searchMs / 1000);
    }
    state.counters["grep_ms"] = grepMs;
    state.counters["search_ms"] = searchMs;
    state.counters["search_per_grep"] = searchMs / grepMs;
    state.counters["found_at_MB"] = static_cast<double>(at) / 1e6;
}

void BM_FindString(benchmark::State& state) {
    searchBeside(state, {"Needle at 2026", true}, "grep -F -c 'Needle at 2026'");
}
BENCHMARK(BM_FindString)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", minOf)
    ->Unit(benchmark::kMillisecond);

void BM_FindStringAnyCase(benchmark::State& state) {
    searchBeside(state, {"needle AT 2026"}, "grep -F -i -c 'needle AT 2026'");
}
BENCHMARK(BM_FindStringAnyCase)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", minOf)
    ->Unit(benchmark::kMillisecond);

void BM_FindRegex(benchmark::State& state) {
    searchBeside(state, {"[0-9]{4}-[0-9]{2}-[0-9]{2}T", true, true},
                 "grep -E -c '[0-9]{4}-[0-9]{2}-[0-9]{2}T'");
}
BENCHMARK(BM_FindRegex)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", minOf)
    ->Unit(benchmark::kMillisecond);

// A match in the first MB, from the start: the search alone, without the box.
void BM_FindNearStart(benchmark::State& state) {
    const auto content = open(files().lines64());
    const SearchPattern pattern({"needle at"});
    for (auto _ : state) {
        SearchControl control;
        benchmark::DoNotOptimize(FindInText(*content, pattern, 0, false, control));
    }
}
BENCHMARK(BM_FindNearStart)->Unit(benchmark::kMillisecond);

// From setting the cancel flag to the search's return, for a search of the 1 GB file for what
// it does not hold, cancelled as it runs.
void BM_CancelSearch(benchmark::State& state) {
    const auto content = open(files().lines64());
    const SearchPattern pattern({"[a-z]+ absent", false, true});
    double worst = 0;
    for (auto _ : state) {
        SearchControl control;
        std::atomic<Clock::time_point::rep> cancelledAt{0};
        double took = 0;
        std::thread search([&] {
            FindInText(*content, pattern, 0, false, control);
            took =
                static_cast<double>(Clock::now().time_since_epoch().count() - cancelledAt.load()) *
                1e-6;
        });
        while (control.searched.load() < (64u << 20)) std::this_thread::yield();
        cancelledAt = Clock::now().time_since_epoch().count();
        control.cancel = true;
        search.join();
        state.SetIterationTime(took / 1000);
        worst = std::max(worst, took);
    }
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_CancelSearch)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Where a line starts, the index complete, for lines spread over the 1 GB file.
void BM_GoToLine(benchmark::State& state) {
    const auto content = open(files().lines64());
    std::mutex mutex;
    std::condition_variable changed;
    LineIndex index(*content, [&] {
        std::lock_guard lock(mutex);
        changed.notify_all();
    });
    index.Start();
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return index.Done(); });
    }
    const std::uint64_t lines = index.Rows();
    std::uint64_t row = 12345;
    bool exact = true;
    for (auto _ : state) {
        row = (row * 2654435761u + 97) % lines;
        const std::uint64_t start = index.RowStart(row);
        exact = exact && start == row * 64;
    }
    state.counters["exact"] = exact ? 1 : 0;
}
BENCHMARK(BM_GoToLine)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
