#pragma once
// The main of every benchmark that needs a Qt application.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <functional>

namespace bench {

// Runs the benchmarks the command line names inside a Qt application, on Qt's offscreen
// platform unless offscreen is false or the environment names another; atEnd runs while the
// application still exists.
inline int RunQtBenchmarks(int argc, char** argv, bool offscreen = true,
                           const std::function<void()>& atEnd = {}) {
    if (offscreen && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (atEnd) atEnd();
    return 0;
}

}  // namespace bench
