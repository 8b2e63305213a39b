// The find bar on a 1 GB file: from Enter to the match selected and painted, and how long the
// window's thread goes without turning while a search runs through the whole file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/Anchors.h"
#include "bench/ContentViewBenchSupport.h"
#include "bench/Corpora.h"
#include "bench/QtBenchmarkMain.h"
#include "platform/file/FileContent.h"
#include "platform/view/ContentFinder.h"
#include "platform/view/ContentView.h"
#include "tests/platform/view/FinderTexts.h"

namespace {

// Drives a shown ContentView and its ContentFinder with synthetic key presses and times the result
// by hand. A Box loads a file, waits for its index and opens the bar; the benchmarks then fill the
// bar through ask, put the selection back to 0, press Return and run events until the selection or
// the status label shows how the search ended. Two benchmarks share one generated file, made on
// first use, while the corpus ones are registered from main before the run. A failed step ends in
// a skipped benchmark or a time of -1.
constexpr std::uint64_t kFileSize = 1'000'000'000;
constexpr std::uint64_t kNearStartLine = 10'000;  // 640 KB in

using view_bench::Clock;
using view_bench::msSince;
using view_bench::paint;

// 64-byte lines, one of them 640 KB in holding the needle; removed at exit.
class BigFile {
public:
    BigFile() {
        // The process id keeps two runs at once out of each other's folder, which the destructor
        // removes whole.
        m_dir = std::filesystem::temp_directory_path() /
                ("ambrik-find-bar-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        std::ofstream out(path(), std::ios::binary);
        std::string block;
        std::uint64_t written = 0, line = 0;
        while (written < kFileSize) {
            block.clear();
            while (block.size() < (1 << 20)) {
                // 12 digits, a space, 50 padded or cut characters and a line feed make 64 bytes;
                // the 65th holds snprintf's terminator, which append(text, 64) leaves out.
                char text[65];
                std::snprintf(
                    text, sizeof text, "%012llu %-50.50s\n", static_cast<unsigned long long>(line),
                    line == kNearStartLine ? "a Needle in the haystack"
                                           : "the quick brown fox jumps over the lazy dog");
                ++line;
                block.append(text, 64);
            }
            // The last block is cut to the exact size. 1,000,000,000 is 15,625,000 lines of 64
            // bytes, so the cut still falls at a line's end.
            const auto n = std::min<std::uint64_t>(block.size(), kFileSize - written);
            out.write(block.data(), static_cast<std::streamsize>(n));
            written += n;
        }
    }
    ~BigFile() { std::filesystem::remove_all(m_dir); }
    std::string path() const { return (m_dir / "lines.txt").string(); }

private:
    std::filesystem::path m_dir;
};

// A box holding the file, shown as the dialog holds it, indexed, with its finder.
struct Box {
    explicit Box(const std::string& path) {
        view.resize(640, 380);
        finder = new ContentFinder(&view, testFinderTexts());
        view.show();
        view.setFocus();
        view.setContent(
            std::make_unique<FileContent>(::open(path.c_str(), O_RDONLY | O_CLOEXEC), 0));
        paint(view);
        // qWaitFor runs the event loop while it waits, at most 60 s. On a timeout indexed stays
        // false, and the benchmarks check it before they search.
        indexed = QTest::qWaitFor([this] { return view.isIndexed(); }, 60'000);
        finder->OpenBar();
    }
    // With both flags left out the search ignores case and takes the text literally, which is how
    // "needle in" finds "Needle in".
    void ask(const char* text, bool matchCase = false, bool regex = false) {
        auto* field = view.findChild<QLineEdit*>("findField");
        field->setText(QString::fromLatin1(text));
        view.findChild<QAbstractButton*>("findMatchCase")->setChecked(matchCase);
        view.findChild<QAbstractButton*>("findRegex")->setChecked(regex);
    }
    QString status() const { return view.findChild<QLabel*>("findStatus")->text(); }
    ContentView view;
    ContentFinder* finder;  // owned by the view
    bool indexed = false;
};

const BigFile& bigFile() {
    // Built at the first call, so a run that filters out both benchmarks using it does not write
    // the gigabyte.
    static const BigFile file;
    return file;
}

void BM_EnterToMatchPainted(benchmark::State& state) {
    Box box(bigFile().path());
    if (!box.indexed) return state.SkipWithError("the file was not indexed in time");
    box.ask("needle in");
    QLineEdit* field = box.view.findChild<QLineEdit*>("findField");
    for (auto _ : state) {
        // Back to 0 before each press: the wait below takes a non-zero selection start as the sign
        // of a match. The needle stands at 10,000 * 64 + 15 = 640,015, so a real match cannot be
        // mistaken for the reset.
        box.view.setSelection(0, 0);
        // Handles what the reset left pending before the clock starts, so it is not charged to the
        // search.
        QCoreApplication::processEvents();
        const auto start = Clock::now();
        QTest::keyClick(field, Qt::Key_Return);
        if (!QTest::qWaitFor([&] { return box.view.selectionStart() != 0; }, 10'000)) {
            return state.SkipWithError("no match was selected");
        }
        paint(box.view);
        // SetIterationTime takes seconds, msSince gives milliseconds.
        state.SetIterationTime(msSince(start) / 1000);
    }
}
BENCHMARK(BM_EnterToMatchPainted)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// The longest the window's thread went without running its timer while searching the whole
// file for what it does not hold.
void BM_WindowTurnsDuringSearch(benchmark::State& state) {
    Box box(bigFile().path());
    if (!box.indexed) return state.SkipWithError("the file was not indexed in time");
    box.ask("absent from it");
    QLineEdit* field = box.view.findChild<QLineEdit*>("findField");
    double worst = 0;
    for (auto _ : state) {
        box.view.setSelection(0, 0);
        QElapsedTimer sinceTick;
        double longest = 0;
        QTimer tick;
        tick.setInterval(1);
        // Each tick measures the gap since the one before. If the thread is held for 30 ms, the 1
        // ms timer fires late and longest becomes about 30; an idle loop stays near the 1 ms
        // interval.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        const auto start = Clock::now();
        QTest::keyClick(field, Qt::Key_Return);
        // Started before the timer because the first tick already reads it. The handling of the
        // key press itself falls outside the gaps, though inside the iteration's time.
        sinceTick.start();
        tick.start();
        const bool ended = QTest::qWaitFor([&] { return !box.finder->IsSearching(); }, 60'000);
        tick.stop();
        // The whole file was searched: the bar says so.
        if (!ended || box.status() != QLatin1String("Not found")) {
            return state.SkipWithError("the search did not end in not found");
        }
        state.SetIterationTime(msSince(start) / 1000);
        worst = std::max(worst, longest);
    }
    state.counters["longest_turn_ms"] = worst;
}
BENCHMARK(BM_WindowTurnsDuringSearch)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// What a person finds in a 1 GB text of each kind through the bar: from Enter, the caret at the
// start, to the match near the end selected and painted (or "Not found" shown), beside grep and
// ripgrep counting the same in the file.
struct BarQuery {
    std::string label;
    std::string text;
    bool matchCase;
    bool regex;
    // Chooses what ends the wait: a selection when true, the "Not found" status when false.
    bool present;
};

// Returns the milliseconds from Return to the painted end, or -1 when the wait timed out or the
// match lies in the wrong place.
double enterToEndMs(Box& box, const BarQuery& query) {
    QLineEdit* field = box.view.findChild<QLineEdit*>("findField");
    box.view.setSelection(0, 0);
    // A new search, not the next match of the last one.
    box.ask("", query.matchCase, query.regex);
    box.ask(query.text.c_str(), query.matchCase, query.regex);
    QCoreApplication::processEvents();
    const auto start = Clock::now();
    QTest::keyClick(field, Qt::Key_Return);
    const bool ended = QTest::qWaitFor(
        [&] {
            return query.present ? box.view.selectionStart() != 0
                                 : box.status() == QLatin1String("Not found");
        },
        60'000);
    paint(box.view);
    const double ms = msSince(start);
    // A present text must be found in the last 0.2 % of the file: in 1,000,000,000 bytes, past
    // 998,000,000. An earlier match would have timed a shorter search. The products keep the test
    // in whole numbers.
    const bool right = !query.present || box.view.selectionStart() * 1000 > box.view.size() * 998;
    return ended && right ? ms : -1;
}

void BM_FindBarOnCorpus(benchmark::State& state, bench::Corpus corpus, const BarQuery& query) {
    const std::string path = bench::TheCorpora().PathOf(corpus);
    Box box(path);
    if (!box.indexed) return state.SkipWithError("the file was not indexed in time");
    std::vector<std::string> grep = {"grep", query.regex ? "-E" : "-F", "-c"};
    std::vector<std::string> rg = {"rg", "-c"};
    if (!query.regex) rg.push_back("-F");
    if (!query.matchCase) grep.push_back("-i"), rg.push_back("-i");
    // The "--" ends the options, so a text that begins with a dash is still read as the pattern. A
    // literal search ignoring case becomes: grep -F -c -i -- text path.
    for (auto* command : {&grep, &rg}) command->insert(command->end(), {"--", query.text, path});
    const std::string out = path + ".bar.out";
    for (auto _ : state) {
        // The box is built once outside the rounds, so loading and indexing the file are not part
        // of "ours".
        const auto timings = bench::Interleave({
            {"ours", [&] { return enterToEndMs(box, query); }},
            {"grep", [&] { return bench::CommandMs(grep, out); }},
            {"rg", [&] { return bench::RipgrepMs(rg, out); }},
        });
        bench::Report(
            state, "find bar, " + query.label + " `" + query.text + "`, " + bench::NameOf(corpus),
            timings);
    }
    std::filesystem::remove(out);
}

void registerCorpusSearches() {
    for (const bench::Corpus corpus : bench::AllCorpora()) {
        for (const bench::Needle& needle : bench::Needles()) {
            // The false is the regex flag: needles are searched literally. RegisterBenchmark
            // copies its extra arguments, so this local may end with the loop's turn.
            const BarQuery query{needle.rank, needle.text, needle.matchCase, false, needle.present};
            benchmark::RegisterBenchmark(
                ("FindBar/" + bench::NameOf(corpus) + "/" + needle.rank).c_str(),
                BM_FindBarOnCorpus, corpus, query)
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (const bench::Corpus corpus : {bench::Corpus::Log, bench::Corpus::Licenses}) {
        for (const bench::Regex& regex : bench::Regexes()) {
            // The three flags are matchCase, regex and present: patterns keep case, as the grep
            // and rg commands then do without -i, and each is expected to match near the end.
            const BarQuery query{regex.label, regex.pattern, true, true, true};
            benchmark::RegisterBenchmark(
                ("FindBarRegex/" + bench::NameOf(corpus) + "/" + regex.label).c_str(),
                BM_FindBarOnCorpus, corpus, query)
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before the run, which covers the benchmarks registered by then.
    registerCorpusSearches();
    return bench::RunQtBenchmarks(argc, argv, true, [] { bench::PrintTable(); });
}
