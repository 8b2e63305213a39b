/*
 * Times outside commands and a plain read loop, and sets our own figures beside them. The timing
 * functions return milliseconds, or -1 for a failure, and Interleave carries that -1 through to
 * the entry's minimum and median. The first entry is taken to be ours: Report divides it by each
 * of the others and keeps a copy in a list that lives until the program ends. PrintTable prints
 * that list, so it has to run after the reports.
 */
#include "bench/Anchors.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

extern char** environ;

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Line {
    std::string what;
    std::vector<Timing> timings;
};

std::vector<Line>& lines() {
    static std::vector<Line> kept;
    return kept;
}

// The time runs from just before the spawn until the process has been reaped, so it takes in the
// program's start and exit. argv must begin with the program's name; args and envp point into argv
// and env, which outlive the spawn.
double spawnMs(const std::vector<std::string>& argv, const char* outPath) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env = {"LC_ALL=C", "PATH=/usr/local/bin:/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath, O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    const double ms = msSince(start);
    const bool ok = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);
    return ok ? ms : -1;
}

#if defined(__x86_64__)
__attribute__((target("avx2,popcnt"))) std::uint64_t countAvx2(const char* data, std::size_t n) {
    const __m256i lfs = _mm256_set1_epi8('\n');
    std::uint64_t count = 0;
    std::size_t i = 0;
    // Each matching byte becomes 0xFF, movemask gathers the top bits into a 32-bit mask and
    // popcount counts them. With n = 70 this loop takes bytes 0 to 63 and the one below takes the
    // last 6 singly.
    for (; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        count += static_cast<std::uint64_t>(__builtin_popcount(
            static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, lfs)))));
    }
    for (; i < n; ++i) count += data[i] == '\n';
    return count;
}
#endif

std::uint64_t countLfs(const char* data, std::size_t n) {
#if defined(__x86_64__)
    // Asked at run time, because countAvx2 holds instructions that a processor without AVX2 can't
    // execute.
    if (__builtin_cpu_supports("avx2")) return countAvx2(data, n);
#endif
    return static_cast<std::uint64_t>(std::count(data, data + n, '\n'));
}

// A time in ms to the precision it is read at: tenths below 100 ms.
std::string ms(double value) {
    char text[32];
    // The unrounded value decides: 12.34 gives 12.3 and 250.6 gives 251, while 99.96 still gives
    // 100.0.
    std::snprintf(text, sizeof text, value < 100 ? "%.1f" : "%.0f", value);
    return text;
}

}  // namespace

double CommandMs(const std::vector<std::string>& argv, const std::string& outPath) {
    return spawnMs(argv, outPath.c_str());
}

double RipgrepMs(std::vector<std::string> argv, const std::string& outPath) {
    const double mapped = CommandMs(argv, outPath);
    // The option goes right after the program's name, so argv must not be empty. argv is a copy,
    // so the caller's list is unchanged; outPath ends up with the second run's output.
    argv.insert(argv.begin() + 1, "--no-mmap");
    const double read = CommandMs(argv, outPath);
    // A failure has to be tested for first, since min would take -1 for the faster time.
    return mapped < 0 || read < 0 ? -1 : std::min(mapped, read);
}

double CommandToNullMs(const std::vector<std::string>& argv) { return spawnMs(argv, "/dev/null"); }

double LessFirstScreenMs(const std::string& path) {
    const auto start = Clock::now();
    int master = -1, slave = -1;
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = 80;
    char slaveName[64];
    if (::openpty(&master, &slave, slaveName, nullptr, &size) != 0) return -1;
    ::close(slave);
    // Spawned rather than forked, so that the anchor does not pay for copying this process's
    // page tables; a session of its own, whose terminal is the pty opened first.
    posix_spawn_file_actions_t actions;
    // The new session is set up before these actions run, so the child has no terminal yet when it
    // opens the slave by name, and that open gives it its controlling terminal. Output and errors
    // are duplicated from that descriptor, so the open must come first.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, slaveName, O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, master);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::vector<std::string> env = {"TERM=xterm", "LESS=", "LC_ALL=C",
                                    "PATH=/usr/local/bin:/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = "less", file = path;
    char* args[] = {program.data(), file.data(), nullptr};
    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, "less", &actions, &attributes, args, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
        ::close(master);
        return -1;
    }
    // The first screen ends with its prompt, the file's name in reverse video.
    static constexpr std::string_view kPromptEnd = "\x1b[27m";
    std::string seen;
    char buf[4096];
    bool shown = false;
    // The search covers all the output so far, so a sequence split between two reads is still
    // found. A read of 0 or below, as when less has ended, leaves shown false.
    while (!shown) {
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, static_cast<std::size_t>(n));
        shown = seen.find(kPromptEnd) != std::string::npos;
    }
    // Taken before less is stopped and reaped, which is no part of the first screen.
    const double ms = msSince(start);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    ::close(master);
    return shown ? ms : -1;
}

double ReadAndCountMs(const std::string& path, std::uint64_t& lines) {
    constexpr std::size_t kBuffer = 128 * 1024;
    const auto buffer = std::make_unique<char[]>(kBuffer);
    const auto start = Clock::now();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Set once the open has succeeded, so a file that can't be opened leaves the caller's value
    // alone.
    lines = 0;
    ssize_t n = 0;
    while ((n = ::read(fd, buffer.get(), kBuffer)) > 0) {
        lines += countLfs(buffer.get(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return n < 0 ? -1 : msSince(start);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<Timing> Interleave(const std::vector<Entry>& entries, int rounds) {
    std::vector<std::vector<double>> runs(entries.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < entries.size(); ++k) {
            // With three entries the rounds run 0 1 2, then 1 2 0, then 2 0 1. Results are filed
            // under i, so the timings keep the order of entries whatever the order of running.
            const std::size_t i = (k + static_cast<std::size_t>(round)) % entries.size();
            runs[i].push_back(entries[i].run());
        }
    }
    std::vector<Timing> timings;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // One failed run makes the whole entry -1. rounds must be at least 1, or there is no
        // minimum to read.
        const bool failed =
            std::any_of(runs[i].begin(), runs[i].end(), [](double v) { return v < 0; });
        timings.push_back({entries[i].name,
                           failed ? -1 : *std::min_element(runs[i].begin(), runs[i].end()),
                           failed ? -1 : Median(runs[i])});
    }
    return timings;
}

void Report(benchmark::State& state, const std::string& what, const std::vector<Timing>& timings) {
    const Timing& ours = timings.front();
    // The library takes seconds, the timings are in milliseconds.
    state.SetIterationTime(ours.min / 1000);
    for (const Timing& t : timings) {
        state.counters[t.name + "_min_ms"] = t.min;
        state.counters[t.name + "_med_ms"] = t.median;
        // Ours is known by its address, not its name. A ratio below 1 means ours took less time
        // than the anchor.
        if (&t == &ours) continue;
        state.counters["per_" + t.name + "_min"] = ours.min / t.min;
        state.counters["per_" + t.name + "_med"] = ours.median / t.median;
    }
    lines().push_back({what, timings});
}

void PrintTable() {
    std::printf(
        "\n| what | ours min / med ms | anchor: min / med ms, ours per anchor min / med |\n");
    std::printf("|---|---|---|\n");
    for (const Line& line : lines()) {
        const Timing& ours = line.timings.front();
        std::printf("| %s | %s / %s |", line.what.c_str(), ms(ours.min).c_str(),
                    ms(ours.median).c_str());
        for (std::size_t i = 1; i < line.timings.size(); ++i) {
            const Timing& t = line.timings[i];
            if (t.min < 0) {
                std::printf(" `%s` failed;", t.name.c_str());
                continue;
            }
            std::printf(" `%s` %s / %s, **%.2f / %.2f×**;", t.name.c_str(), ms(t.min).c_str(),
                        ms(t.median).c_str(), ours.min / t.min, ours.median / t.median);
        }
        std::printf("\n");
    }
    std::fflush(stdout);
}

}  // namespace bench
