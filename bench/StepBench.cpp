// "Voir contenu" through the background step against the same read on the window's thread,
// side by side in one run, over a 100 MB local file and 100 MB over loopback HTTP.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/QtBenchmarkMain.h"
#include "located/LocatedFile.h"
#include "platform/StepControl.h"
#include "platform/inet/InternetSession.h"
#include "platform/text/Content.h"
#include "platform/ui/BackgroundStep.h"
#include "tests/servers/LoopbackServer.h"

namespace {

constexpr std::size_t kSize = 100'000'000;
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// A 100 MB text file of 64-byte lines, made once per run and removed at exit.
class TextFile {
public:
    TextFile() {
        m_path = std::filesystem::temp_directory_path() /
                 ("ambrik-step-bench-" + std::to_string(::getpid()) + ".txt");
        std::string line(63, 'x');
        line += '\n';
        std::ofstream out(m_path, std::ios::binary);
        for (std::size_t n = 0; n < kSize; n += line.size()) out << line;
    }
    ~TextFile() { std::filesystem::remove(m_path); }
    std::string Path() const { return m_path.string(); }

private:
    std::filesystem::path m_path;
};

const TextFile& textFile() {
    static const TextFile file;
    return file;
}

const LoopbackServer& server() {
    static const LoopbackServer instance("http_server.py");
    return instance;
}

std::string nameOf(bool remote) {
    return remote ? server().Url("http", "/big/" + std::to_string(kSize)) : textFile().Path();
}

// The read "Voir contenu" asks of the located file: a local file read whole, a web body taken
// into memory.
std::uint64_t readContent(LocatedFile& located, bool remote, StepControl* control) {
    if (!remote) return located.GetContent().size();
    return located.TakeContent(control, kNoLimit).content->Size();
}

// Where the read runs: on the calling thread (the window's, before), through the background
// step, or on a bare thread, which tells the thread's own cost from the event loop's.
enum class Runner { windowsThread, backgroundStep, plainThread };

void readOpened(benchmark::State& state, Runner runner) {
    const bool remote = state.range(0) != 0;
    const std::string name = nameOf(remote);
    QWidget window;
    for (auto _ : state) {
        LocatedFile located(name);
        StepControl control;
        std::uint64_t size = 0;
        const auto read = [&] { size = readContent(located, remote, &control); };
        switch (runner) {
            case Runner::windowsThread:
                read();
                break;
            case Runner::backgroundStep:
                BackgroundStep(&window, control, {}).Run(read);
                break;
            case Runner::plainThread:
                std::thread(read).join();
                break;
        }
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_ReadOnTheWindowsThread(benchmark::State& state) {
    readOpened(state, Runner::windowsThread);
}
void BM_ReadThroughTheWorker(benchmark::State& state) { readOpened(state, Runner::backgroundStep); }
void BM_ReadOnAPlainThread(benchmark::State& state) { readOpened(state, Runner::plainThread); }

// Three runs of each, so that the ratios can be read off their minimums and medians.
void configure(benchmark::internal::Benchmark* bench) {
    bench->ArgName("remote")
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(3)
        ->ComputeStatistics("min", [](const std::vector<double>& v) {
            return *std::min_element(v.begin(), v.end());
        });
}

BENCHMARK(BM_ReadOnTheWindowsThread)->Apply(configure)->Arg(0)->Arg(1);
BENCHMARK(BM_ReadThroughTheWorker)->Apply(configure)->Arg(0)->Arg(1);
BENCHMARK(BM_ReadOnAPlainThread)->Apply(configure)->Arg(0);

}  // namespace

int main(int argc, char** argv) {
    StartInternetClient();
    return bench::RunQtBenchmarks(argc, argv);
}
