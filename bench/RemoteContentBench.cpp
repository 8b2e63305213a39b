// Remote opening and content reading over loopback HTTP, beside a baseline measured in the same
// run: libcurl's easy interface fetching the same body into a string. Also how long a cancel
// takes to end a read.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/MemoryProbe.h"
#include "located/LocatedFile.h"
#include "platform/StepControl.h"
#include "platform/inet/InternetSession.h"
#include "tests/servers/LoopbackServer.h"

namespace {

constexpr std::uint64_t kBodySize = 100'000'000;
constexpr std::uint64_t kHugeSize = std::uint64_t{1} << 30;
constexpr double kMiB = 1024.0 * 1024.0;

// The server makes each body on the fly, so even the huge one costs it no memory.
const LoopbackServer& server() {
    static const LoopbackServer instance("http_server.py");
    return instance;
}

std::string bodyUrl(std::uint64_t size) {
    return server().Url("http", "/big/" + std::to_string(size));
}

// Seconds per baseline fetch, for the ratio the content benchmark reports.
double& baselineSeconds() {
    static double seconds = 0;
    return seconds;
}

std::size_t appendToString(char* data, std::size_t size, std::size_t count, void* text) {
    static_cast<std::string*>(text)->append(data, size * count);
    return size * count;
}

// The whole process's resident memory now, from /proc/self/statm (in pages).
double residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

// Opening a 1 GiB resource returns once the answer has begun, holding little of it.
void BM_RemoteOpenHuge(benchmark::State& state) {
    const std::string url = bodyUrl(kHugeSize);
    double peakGrowth = 0;
    double residentGrowth = 0;
    double resident = 0;
    for (auto _ : state) {
        const MemoryProbe probe;
        LocatedFile located(url);
        if (!located.IsRemote()) state.SkipWithError("open failed");
        peakGrowth = std::max(peakGrowth, static_cast<double>(probe.peakGrowth()));
        residentGrowth = std::max(residentGrowth, static_cast<double>(probe.currentGrowth()));
        resident = std::max(resident, residentBytes());
    }
    state.counters["peak_mem_growth_MiB"] = peakGrowth / kMiB;
    state.counters["rss_growth_MiB"] = residentGrowth / kMiB;
    state.counters["process_rss_MiB"] = resident / kMiB;
}
BENCHMARK(BM_RemoteOpenHuge)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RemoteFetchBaseline(benchmark::State& state) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string url = bodyUrl(kBodySize);
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::string body;
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &appendToString);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
        const CURLcode result = curl_easy_perform(easy);
        curl_easy_cleanup(easy);
        if (result != CURLE_OK || body.size() != kBodySize) state.SkipWithError("fetch failed");
        benchmark::DoNotOptimize(body.data());
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    baselineSeconds() = elapsed.count() / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kBodySize));
}
BENCHMARK(BM_RemoteFetchBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_RemoteGetContent(benchmark::State& state) {
    const std::string url = bodyUrl(kBodySize);
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        LocatedFile located(url);
        const std::string content = located.GetContent();
        if (!located.IsRemote() || content.size() < kBodySize) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(content.data());
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kBodySize));
    if (baselineSeconds() > 0) {
        state.counters["x_baseline"] =
            elapsed.count() / static_cast<double>(state.iterations()) / baselineSeconds();
    }
}
BENCHMARK(BM_RemoteGetContent)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The time from Cancel() to the CCancelledException of the read it ends, on a worker thread as
// the program will run it. Read loop (arg 0): a 1 GiB transfer paused with its buffer full, then
// read by the worker at full speed, each read refilling the buffer as it drains. Blocked (arg
// 1): the worker waits in a read for a body that comes one byte every 5 s. The iteration time
// is that latency alone.
void BM_RemoteCancelLatency(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const bool blocked = state.range(0) == 1;
    const std::string url = blocked ? server().Url("http", "/drip-body?5") : bodyUrl(kHugeSize);
    StartInternetClient();
    CInternetSession session;
    double worst = 0;
    for (auto _ : state) {
        std::unique_ptr<CStdioFile> file = session.OpenURL(url.c_str());
        char block[4096];
        if (!file || file->Read(block, 1) != 1) {
            state.SkipWithError("open failed");
            break;
        }
        // Nobody reads for a while: a fast body fills the buffer and receiving pauses.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        StepControl control;
        file->SetStepControl(&control);
        Clock::time_point ended{};
        std::thread worker([&] {
            try {
                while (file->Read(block, sizeof block) != 0) {
                }
            } catch (const CCancelledException&) {
            }
            ended = Clock::now();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const Clock::time_point cancelled = Clock::now();
        control.Cancel();
        worker.join();
        const std::chrono::duration<double> latency = ended - cancelled;
        worst = std::max(worst, latency.count());
        state.SetIterationTime(latency.count());
        file->SetStepControl(nullptr);
    }
    state.counters["worst_us"] = worst * 1e6;
}
BENCHMARK(BM_RemoteCancelLatency)
    ->ArgName("blocked")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
