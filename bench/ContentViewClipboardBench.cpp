// Copy and paste in the content box on large texts, each beside its anchor in the same run.
#include <malloc.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/ContentViewBenchSupport.h"
#include "bench/MemoryProbe.h"

namespace {

using namespace view_bench;

// Ctrl+A, Ctrl+C on 1 GB; the copy pasted into the box itself; then the text served as another
// program asks for it, beside `cat` of the file into a pipe.
void BM_CopyAll1GB(benchmark::State& state) {
    const std::string path = bigFile().path();
    Box box;
    box.view.setContent(openBigFile());
    paint(box.view);
    waitIndexed(box.view);
    double copyMs = 0, copyAdded = 0, pasteMs = 0, serveMs = 0, catMs = 0, servePeak = 0;
    double worstServeRatio = 0, worstPeakRatio = 0;
    for (auto _ : state) {
        QGuiApplication::clipboard()->clear();
        catMs = catIntoPipeMs(path);
        MemoryProbe probe;
        auto start = Clock::now();
        press(box.view, Qt::Key_A, Qt::ControlModifier);
        press(box.view, Qt::Key_C, Qt::ControlModifier);
        copyMs = msSince(start);
        copyAdded = static_cast<double>(probe.peakGrowth()) / kMiB;

        box.view.setCursorPosition(box.view.size());
        start = Clock::now();
        press(box.view, Qt::Key_V, Qt::ControlModifier);
        paint(box.view);
        pasteMs = msSince(start);
        press(box.view, Qt::Key_Z, Qt::ControlModifier);

        MemoryProbe serveProbe;
        start = Clock::now();
        const QByteArray text =
            QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain"));
        serveMs = msSince(start);
        servePeak = static_cast<double>(serveProbe.peakGrowth());
        const double selection = static_cast<double>(box.view.size());
        if (static_cast<double>(text.size()) != selection) state.SkipWithError("text lost");
        worstServeRatio = std::max(worstServeRatio, serveMs / catMs);
        worstPeakRatio = std::max(worstPeakRatio, servePeak / selection);
        state.SetIterationTime(copyMs / 1000);
    }
    QGuiApplication::clipboard()->clear();
    state.counters["copy_ms"] = copyMs;
    state.counters["copy_added_MiB"] = copyAdded;
    state.counters["paste_own_copy_paint_ms"] = pasteMs;
    state.counters["serve_ms"] = serveMs;
    state.counters["cat_pipe_ms"] = catMs;
    state.counters["worst_serve_per_cat"] = worstServeRatio;
    state.counters["worst_serve_peak_per_selection"] = worstPeakRatio;
}
BENCHMARK(BM_CopyAll1GB)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", minOf)
    ->Unit(benchmark::kMillisecond);

// A 10 MB paste from another program and its paint, beside a memcpy of 10 MB into memory at
// hand plus one repaint of the box as the paste leaves it; then the next typed character. The
// paste is measured twice: with the memory of the last paste at hand, as the allocator keeps
// it, and with that memory given back to the system first (malloc_trim), beside a memcpy into
// memory just asked for, so that both write fresh pages, as the first paste of a session does.
double medianOf(std::vector<double> values) {
    std::nth_element(values.begin(),
                     values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

void BM_Paste10MB(benchmark::State& state) {
    constexpr std::size_t kPasteBytes = 10'000'000;
    QString text;
    text.reserve(static_cast<qsizetype>(kPasteBytes));
    const QString line = QString(63, QLatin1Char('p')) + QLatin1Char('\n');
    while (static_cast<std::size_t>(text.size()) < kPasteBytes) text += line;
    text.truncate(static_cast<qsizetype>(kPasteBytes));
    Box box;
    box.view.setPlainText(QStringLiteral("before\nafter\n"));
    paint(box.view);
    // Into memory at hand (written once before), or into memory just asked for.
    std::vector<char> atHand(kPasteBytes, '\0');
    const auto memcpyOnce = [&text, &atHand](bool fresh) {
        const auto start = Clock::now();
        std::unique_ptr<char[]> asked;
        char* to = atHand.data();
        if (fresh) to = (asked = std::make_unique_for_overwrite<char[]>(kPasteBytes)).get();
        std::memcpy(to, text.constData(), kPasteBytes);
        benchmark::DoNotOptimize(to);
        return msSince(start);
    };
    const auto pasteOnce = [&box] {
        box.view.setCursorPosition(7);
        const auto start = Clock::now();
        press(box.view, Qt::Key_V, Qt::ControlModifier);
        paint(box.view);
        return msSince(start);
    };
    // Undoes the paste and lets its added bytes go: typing drops the redo step that held them.
    const auto letGo = [&box] {
        press(box.view, Qt::Key_Z, Qt::ControlModifier);
        press(box.view, Qt::Key_Y, {}, QStringLiteral("y"));
        press(box.view, Qt::Key_Z, Qt::ControlModifier);
    };
    double pasteMs = 0, memcpyMs = 0, repaintMs = 0, typeMs = 0, worstRatio = 0;
    double freshPasteMs = 0, freshMemcpyMs = 0, worstFreshRatio = 0;
    std::vector<double> ratios, freshRatios;
    for (auto _ : state) {
        QGuiApplication::clipboard()->setText(text);
        memcpyMs = memcpyOnce(false);
        pasteMs = pasteOnce();
        auto start = Clock::now();
        paint(box.view);
        repaintMs = msSince(start);
        start = Clock::now();
        press(box.view, Qt::Key_X, {}, QStringLiteral("x"));
        paint(box.view);
        typeMs = msSince(start);
        press(box.view, Qt::Key_Z, Qt::ControlModifier);
        letGo();
        state.SetIterationTime(pasteMs / 1000);
        ratios.push_back(pasteMs / (memcpyMs + repaintMs));
        worstRatio = std::max(worstRatio, pasteMs / (memcpyMs + repaintMs));

        state.PauseTiming();
        malloc_trim(0);
        freshMemcpyMs = memcpyOnce(true);
        malloc_trim(0);
        freshPasteMs = pasteOnce();
        letGo();
        freshRatios.push_back(freshPasteMs / (freshMemcpyMs + repaintMs));
        worstFreshRatio = std::max(worstFreshRatio, freshPasteMs / (freshMemcpyMs + repaintMs));
        state.ResumeTiming();
    }
    state.counters["paste_paint_ms"] = pasteMs;
    state.counters["memcpy_ms"] = memcpyMs;
    state.counters["repaint_ms"] = repaintMs;
    state.counters["next_char_ms"] = typeMs;
    state.counters["paste_per_memcpy_and_repaint"] = medianOf(ratios);
    state.counters["worst_paste_per_memcpy_and_repaint"] = worstRatio;
    state.counters["fresh_paste_paint_ms"] = freshPasteMs;
    state.counters["fresh_memcpy_ms"] = freshMemcpyMs;
    state.counters["fresh_paste_per_memcpy_and_repaint"] = medianOf(freshRatios);
    state.counters["worst_fresh_paste_per_memcpy_and_repaint"] = worstFreshRatio;
}
BENCHMARK(BM_Paste10MB)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(3)
    ->ComputeStatistics("min", minOf)
    ->Unit(benchmark::kMillisecond);

}  // namespace
