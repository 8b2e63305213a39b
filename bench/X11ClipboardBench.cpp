// A copy of the whole 1 GB file served to another program through a real X server, beside
// `cat` of the file into a pipe. Needs an X server: `xvfb-run -a` gives one. The other program
// is this one, started again with --read-clipboard: a Qt program asking for text/plain.
#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QMimeData>
#include <QProcess>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/ContentViewBenchSupport.h"
#include "bench/MemoryProbe.h"
#include "bench/QtBenchmarkMain.h"

namespace {

using namespace view_bench;

constexpr const char* kReadFlag = "--read-clipboard";

// The other program: asks for the clipboard's text and prints how many bytes came.
int readClipboard(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
    const QByteArray text =
        offered != nullptr ? offered->data(QStringLiteral("text/plain")) : QByteArray();
    std::printf("%lld\n", static_cast<long long>(text.size()));
    return 0;
}

void BM_ServeCopyOverX11(benchmark::State& state) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("needs an X server: run under xvfb-run -a");
        return;
    }
    const std::string path = bigFile().path();
    Box box;
    box.view.setContent(openBigFile());
    paint(box.view);
    waitIndexed(box.view);
    double serveMs = 0, catMs = 0, worstRatio = 0, worstPeak = 0;
    for (auto _ : state) {
        catMs = catIntoPipeMs(path);
        press(box.view, Qt::Key_A, Qt::ControlModifier);
        press(box.view, Qt::Key_C, Qt::ControlModifier);
        MemoryProbe probe;
        QProcess reader;
        QEventLoop loop;
        QObject::connect(&reader, &QProcess::finished, &loop, &QEventLoop::quit);
        const auto start = Clock::now();
        reader.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kReadFlag)});
        // This side serves the selection from its own event loop while the reader asks.
        loop.exec();
        serveMs = msSince(start);
        const double peak = static_cast<double>(probe.peakGrowth());
        const qulonglong bytes = reader.readAllStandardOutput().trimmed().toULongLong();
        if (bytes != box.view.size()) {
            const std::string why = "the reader got " + std::to_string(bytes) + " bytes of " +
                                    std::to_string(box.view.size()) + " after " +
                                    std::to_string(serveMs) + " ms";
            state.SkipWithError(why.c_str());
            return;
        }
        worstRatio = std::max(worstRatio, serveMs / catMs);
        worstPeak = std::max(worstPeak, peak / static_cast<double>(bytes));
        state.SetIterationTime(serveMs / 1000);
    }
    state.counters["serve_ms"] = serveMs;
    state.counters["cat_pipe_ms"] = catMs;
    state.counters["worst_serve_per_cat"] = worstRatio;
    state.counters["worst_serve_peak_per_selection"] = worstPeak;
}
BENCHMARK(BM_ServeCopyOverX11)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], kReadFlag) == 0) return readClipboard(argc, argv);
    return bench::RunQtBenchmarks(argc, argv, false);
}
