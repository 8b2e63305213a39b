// The line pass and the search on 1 GB texts of four kinds, each beside what a person would run
// instead (wc, cat, grep, ripgrep) and beside a floor written here, run in turn in the same
// rounds. A person's click on "Voir contenu" starts the pass, and the find bar's key starts a
// search from the caret: both are timed here from that start to their end, without the box.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/Anchors.h"
#include "bench/Corpora.h"
#include "platform/file/FileContent.h"
#include "platform/text/LineIndex.h"
#include "platform/text/TextSearch.h"

namespace {

using bench::Corpus;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::unique_ptr<FileContent> open(const std::string& path) {
    return std::make_unique<FileContent>(::open(path.c_str(), O_RDONLY | O_CLOEXEC), 0);
}

std::string outOf(const std::string& path) { return path + ".out"; }

// The line pass through the whole file, from opening it; lines gets its count of lines.
double linePassMs(const std::string& path, std::uint64_t& lines) {
    const auto start = Clock::now();
    const auto content = open(path);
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
    const double ms = msSince(start);
    lines = index.Rows();
    return ms;
}

void BM_Index(benchmark::State& state, Corpus corpus) {
    const std::string path = bench::TheCorpora().PathOf(corpus);
    std::uint64_t lines = 0, floorLines = 0;
    for (auto _ : state) {
        const auto timings = bench::Interleave({
            {"ours", [&] { return linePassMs(path, lines); }},
            {"wc",
             [&] {
                 return bench::CommandMs({"wc", "-l", path}, outOf(path));
             }},
            {"floor", [&] { return bench::ReadAndCountMs(path, floorLines); }},
            {"cat",
             [&] {
                 return bench::CommandToNullMs({"cat", path});
             }},
        });
        bench::Report(state, "index complete, " + bench::NameOf(corpus), timings);
    }
    // A text of n line breaks has n + 1 lines.
    state.counters["agrees_with_floor"] = lines == floorLines + 1 ? 1 : 0;
}

using bench::Needle;
using bench::Regex;

// A search from the start for the query, as the find bar runs it; found gets where its match
// is, as a fraction of the file (-1 for none).
double searchMs(const Content& content, const SearchPattern& pattern, double& found) {
    const auto start = Clock::now();
    SearchControl control;
    const SearchResult result = FindInText(content, pattern, 0, false, control);
    const double ms = msSince(start);
    found = result.outcome == SearchResult::Outcome::Found
                ? static_cast<double>(result.start) / static_cast<double>(content.Size())
                : -1;
    return ms;
}

void BM_FindString(benchmark::State& state, Corpus corpus, const Needle& needle) {
    const std::string path = bench::TheCorpora().PathOf(corpus);
    const auto content = open(path);
    const SearchPattern pattern({needle.text, needle.matchCase});
    std::vector<std::string> grep = {"grep", "-F", "-c"}, rg = {"rg", "-F", "-c"};
    if (!needle.matchCase) grep.push_back("-i"), rg.push_back("-i");
    for (auto* command : {&grep, &rg}) command->insert(command->end(), {"--", needle.text, path});
    double found = 0;
    for (auto _ : state) {
        const auto timings = bench::Interleave({
            {"ours", [&] { return searchMs(*content, pattern, found); }},
            {"grep", [&] { return bench::CommandMs(grep, outOf(path)); }},
            {"rg", [&] { return bench::RipgrepMs(rg, outOf(path)); }},
        });
        bench::Report(
            state, "find \"" + needle.text + "\" (" + needle.rank + "), " + bench::NameOf(corpus),
            timings);
    }
    state.counters["found_at"] = found;
    // Present needles stand in the last 0.1 % of the file.
    state.counters["right"] = needle.present ? found > 0.998 : found < 0;
}

void BM_FindRegex(benchmark::State& state, Corpus corpus, const Regex& regex) {
    const std::string path = bench::TheCorpora().PathOf(corpus);
    const auto content = open(path);
    const SearchPattern pattern({regex.pattern, true, true});
    double found = 0;
    for (auto _ : state) {
        const auto timings = bench::Interleave({
            {"ours", [&] { return searchMs(*content, pattern, found); }},
            {"grep",
             [&] {
                 return bench::CommandMs({"grep", "-E", "-c", "--", regex.pattern, path},
                                         outOf(path));
             }},
            {"rg",
             [&] {
                 return bench::RipgrepMs({"rg", "-c", "--", regex.pattern, path}, outOf(path));
             }},
        });
        bench::Report(state,
                      "regex " + regex.label + " `" + regex.pattern + "`, " + bench::NameOf(corpus),
                      timings);
    }
    state.counters["found_at"] = found;
    state.counters["right"] = found > 0.998;
}

// From setting the cancel flag to the search's return, for a regular expression that takes
// long on log lines, cancelled as it runs.
void BM_CancelSearch(benchmark::State& state) {
    const auto content = open(bench::TheCorpora().PathOf(Corpus::Log));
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
        while (control.searched.load() < (16u << 20)) std::this_thread::yield();
        cancelledAt = Clock::now().time_since_epoch().count();
        control.cancel = true;
        search.join();
        state.SetIterationTime(took / 1000);
        worst = std::max(worst, took);
    }
    state.counters["worst_ms"] = worst;
}

void registerAll() {
    using bench::AllCorpora;
    for (const Corpus corpus : AllCorpora()) {
        benchmark::RegisterBenchmark(("Index/" + bench::NameOf(corpus)).c_str(), BM_Index, corpus)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    for (const Corpus corpus : AllCorpora()) {
        for (const Needle& needle : bench::Needles()) {
            benchmark::RegisterBenchmark(
                ("FindString/" + bench::NameOf(corpus) + "/" + needle.rank).c_str(), BM_FindString,
                corpus, needle)
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (const Corpus corpus : {Corpus::Log, Corpus::Licenses}) {
        for (const Regex& regex : bench::Regexes()) {
            benchmark::RegisterBenchmark(
                ("FindRegex/" + bench::NameOf(corpus) + "/" + regex.label).c_str(), BM_FindRegex,
                corpus, regex)
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RegisterBenchmark("CancelSearch", BM_CancelSearch)
        ->UseManualTime()
        ->Iterations(10)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::PrintTable();
    return 0;
}
