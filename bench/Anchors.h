#pragma once
// What a figure is set beside: commands a person would run instead, each at its best, and a
// floor written here; run in turn with ours in the same round, three rounds, so that each
// ratio is read off minimums and medians taken in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// A command's time in ms, run as a process of its own with its output in a file (GNU grep
// stops at the first match when it writes to /dev/null), in the C locale, which is grep's
// fastest. Exit status 1 (nothing found) counts as success; any other failure gives -1.
double CommandMs(const std::vector<std::string>& argv, const std::string& outPath);
// ripgrep at its best: it maps a single file into memory by default, which costs more than
// reading it where page faults are dear (as in some virtual machines); the faster of the two.
double RipgrepMs(std::vector<std::string> argv, const std::string& outPath);
// The same, with its output thrown away: `cat > /dev/null`.
double CommandToNullMs(const std::vector<std::string>& argv);

// `less` in a terminal of 80 x 24, from its start until its first screen and prompt have come
// out; -1 when it failed.
double LessFirstScreenMs(const std::string& path);

// The floor: read(2) through a buffer of 128 KiB and a count of LFs 32 bytes at a time, on one
// core, as the smallest C program that counts lines would do. lines gets the count.
double ReadAndCountMs(const std::string& path, std::uint64_t& lines);

// The median of values (the mean of the middle two for an even count); values not empty.
double Median(std::vector<double> values);

struct Entry {
    std::string name;
    std::function<double()> run;  // its time in ms, or below 0 when it failed
};

struct Timing {
    std::string name;
    double min = 0;
    double median = 0;
};

// Runs every entry once per round, in an order that turns each round so that none is always
// first after another's cache misses.
std::vector<Timing> Interleave(const std::vector<Entry>& entries, int rounds = 3);

// Sets the benchmark's time to ours (the first timing) and its counters to every timing and
// ratio, and keeps a line for the table printed at the end.
void Report(benchmark::State& state, const std::string& what, const std::vector<Timing>& timings);

// The table of every line kept, ours beside each anchor, min / median.
void PrintTable();

}  // namespace bench
