// Local opening and content reading, each beside a baseline measured in the same run.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "bench/MemoryProbe.h"
#include "located/LocatedFile.h"

namespace {

// Times opening a local file and reading its content through LocatedFile, next to a plain stream
// read of the same text. The first benchmark to ask for a path builds the shared inputs, before
// its timed loop starts, and the later ones reuse them. Throughput and the memory ratio both
// divide by or multiply with kTextSize, so the text file must have exactly that size.
constexpr std::size_t kTextSize = 100'000'000;

// Benchmark inputs, made once per run in a temporary folder and removed at exit.
class Inputs {
public:
    Inputs() {
        // The process id keeps runs that overlap from sharing, and at exit deleting, one folder.
        m_dir =
            std::filesystem::temp_directory_path() / ("ambrik-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        makeSparse("1KiB.bin", 1024);
        makeSparse("1GiB.bin", std::uint64_t{1} << 30);
        makeText();
    }
    ~Inputs() { std::filesystem::remove_all(m_dir); }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }

private:
    void makeSparse(const std::string& name, std::uint64_t size) {
        // truncate does not create files, so an empty one is made first; extending it leaves a
        // hole that reads as zeros.
        std::ofstream(m_dir / name).close();
        if (::truncate(path(name).c_str(), static_cast<off_t>(size)) != 0) std::perror("truncate");
    }

    // Text lines of 1 to 120 characters ending in LF.
    void makeText() {
        std::string text;
        text.reserve(kTextSize);
        // The fixed seed gives the same text on every run, so results stay comparable.
        std::mt19937 random(7);
        while (text.size() < kTextSize) {
            const std::size_t line = 1 + random() % 120;
            for (std::size_t i = 0; i < line; ++i)
                text.push_back(static_cast<char>('a' + random() % 26));
            text.push_back('\n');
        }
        // The last line can overshoot: 99,999,999 bytes plus 120 letters and LF make 100,000,120.
        // The cut restores the exact size and may take the final LF.
        text.resize(kTextSize);
        std::ofstream(m_dir / "text.txt", std::ios::binary).write(text.data(), text.size());
    }

    std::filesystem::path m_dir;
};

const Inputs& inputs() {
    static const Inputs instance;
    return instance;
}

void BM_OpenAndReadDetails(benchmark::State& state, const char* file) {
    const std::string path = inputs().path(file);
    for (auto _ : state) {
        LocatedFile located(path);
        benchmark::DoNotOptimize(located.GetSizeText());
    }
}
BENCHMARK_CAPTURE(BM_OpenAndReadDetails, 1KiB, "1KiB.bin");
BENCHMARK_CAPTURE(BM_OpenAndReadDetails, 1GiB, "1GiB.bin");

// Baseline: the same file read whole into a string.
void BM_ReadWholeFileBaseline(benchmark::State& state) {
    const std::string path = inputs().path("text.txt");
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::string text(std::filesystem::file_size(path), '\0');
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kTextSize));
}
BENCHMARK(BM_ReadWholeFileBaseline)->Unit(benchmark::kMillisecond);

void BM_GetContent(benchmark::State& state) {
    const std::string path = inputs().path("text.txt");
    double peakRatio = 0;
    for (auto _ : state) {
        // Constructed before the file is opened, so the peak covers opening as well as reading.
        MemoryProbe probe;
        LocatedFile located(path);
        std::string content = located.GetContent();
        benchmark::DoNotOptimize(content.data());
        // Keeps the worst iteration; a growth of 200,000,000 bytes gives 2.0.
        peakRatio = std::max(peakRatio, static_cast<double>(probe.peakGrowth()) / kTextSize);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kTextSize));
    state.counters["peak_mem_per_file_byte"] = peakRatio;
}
BENCHMARK(BM_GetContent)->Unit(benchmark::kMillisecond);

}  // namespace
