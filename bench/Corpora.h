#pragma once
// The texts the benchmarks run on, made by the benchmark itself in a temporary folder of its own
// and removed at exit. Each is of the size asked (1 GB unless AMBRIK_BENCH_MB says otherwise) and
// holds, in a line 0.1 % before its end, what the searches look for, and in its last bytes the
// needle "at the end"; nothing else in it matches them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

enum class Corpus {
    Log,       // log lines: timestamps, levels, dashed service names, key=value pairs
    Short,     // random lines of one and two bytes, LF included
    LongLine,  // one line of words, with no break at all
    Licenses,  // the system's licence texts, repeated
};

std::string NameOf(Corpus corpus);
const std::vector<Corpus>& AllCorpora();

// The planted line (without its LF), and what ends every corpus.
inline constexpr const char* kPlantedLine =
    "host-7 WARN 2026-12-15T13:17:05 ERROR upstream timeout from 192.168.10.254 code XKQ7731 "
    "deadlock, eats tea then Zyqx vouch";
inline constexpr const char* kLastBytes = "\nvouch Zyqx!\n";

// What the searches look for, by rank: a string whose first letter is common in its text, one
// whose first is rare, the corpus's last bytes, one that is absent, and one in any case.
struct Needle {
    std::string rank;
    std::string text;
    bool matchCase;
    bool present;
};
const std::vector<Needle>& Needles();

// The regular expressions, each matching the planted line.
struct Regex {
    std::string label;
    std::string pattern;
};
const std::vector<Regex>& Regexes();

class Corpora {
public:
    Corpora();
    ~Corpora();
    Corpora(const Corpora&) = delete;
    Corpora& operator=(const Corpora&) = delete;

    // The corpus's file, made on first use.
    std::string PathOf(Corpus corpus) const;
    std::uint64_t Bytes() const { return m_bytes; }

private:
    std::filesystem::path m_dir;
    std::uint64_t m_bytes;
};

// The corpora of this run.
const Corpora& TheCorpora();

// Returns once the file at path is written out to its disk: a file just made is timed only then,
// or the kernel's writeback of it runs beside the first measures, and whichever is timed first
// pays for it.
void WriteOut(const std::string& path);

}  // namespace bench
