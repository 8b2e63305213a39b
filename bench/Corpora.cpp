/*
 * Generates large text files of a chosen kind in a per-process temporary folder, and supplies the
 * strings and patterns to search for in them. PathOf picks a small generator for the kind and
 * hands it to write, which calls it until a block is full, slips in the planted line near the end
 * and finishes with fixed last bytes. The log and licence generators also keep their position in
 * locals of PathOf. The words and formats generated are tied to Needles and Regexes, so a change
 * on one side has to be checked against the other.
 */
#include "bench/Corpora.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

namespace bench {

namespace {

constexpr std::uint64_t kDefaultMB = 1000;
constexpr std::size_t kBlockBytes = 1 << 20;

// Random enough for text, and the same in every run.
class Random {
public:
    std::uint64_t operator()() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_state;
    }
    // Gives 0 to n - 1; n must not be zero, as it is the divisor.
    std::uint64_t below(std::uint64_t n) { return (*this)() % n; }

private:
    // Must not start at zero: shifts and xors of zero give zero again, so the sequence would never
    // leave it. write makes a new Random for each file, so each starts from this state.
    std::uint64_t m_state = 0x9E3779B97F4A7C15ULL;
};

// Appends one unit of the corpus (a line, or a word and its space) to block.
using Maker = std::function<void(std::string& block, Random& random)>;

void logLine(std::string& block, Random& random, std::uint64_t& second) {
    static constexpr std::array kServices = {"billing-api-3", "auth-svc-12",  "search-indexer-1",
                                             "cart-web-7",    "mail-queue-2", "geo-lookup-svc-4"};
    static constexpr std::array kPaths = {"/v1/orders", "/v2/users/me", "/healthz",
                                          "/v1/search?q=shoes", "/static/app.js"};
    const std::uint64_t roll = random.below(100);
    // Rolls 0-69 are INFO, 70-84 DEBUG, 85-94 WARN and 95-99 ERROR. The same roll sets the status
    // below, so 503 goes with ERROR alone.
    const char* level = roll < 70 ? "INFO " : roll < 85 ? "DEBUG" : roll < 95 ? "WARN " : "ERROR";
    // Each line is one second after the last. With second at 90061 the stamp is day 02, 01:01:01;
    // the day goes back to 01 after 28 days.
    ++second;
    char text[256];
    // The space between date and time keeps these stamps from matching the date pattern, which
    // wants a T there. It also makes the time, not the level, the second word, so the pattern for
    // a warning's first word fails here too.
    int n = std::snprintf(
        text, sizeof text,
        "2026-12-%02llu %02llu:%02llu:%02llu.%03llu %s %s req=%08llx user=u%05llu status=%llu "
        "took=%llums",
        static_cast<unsigned long long>(1 + second / 86400 % 28),
        static_cast<unsigned long long>(second / 3600 % 24),
        static_cast<unsigned long long>(second / 60 % 60),
        static_cast<unsigned long long>(second % 60),
        static_cast<unsigned long long>(random.below(1000)), level,
        kServices[random.below(kServices.size())],
        static_cast<unsigned long long>(random() & 0xFFFFFFFF),
        static_cast<unsigned long long>(random.below(100000)),
        static_cast<unsigned long long>(roll < 95 ? 200 : 503),
        static_cast<unsigned long long>(random.below(2000)));
    // snprintf returns the length the text would have had, so this append relies on the line
    // fitting in the 256 bytes of text.
    block.append(text, static_cast<std::size_t>(n));
    // Near misses of what the searches look for: versions of three numbers, codes of three
    // capitals and five digits, timeouts only in warnings, errors without one.
    switch (random.below(4)) {
        case 0:
            n = std::snprintf(text, sizeof text, " path=%s", kPaths[random.below(kPaths.size())]);
            break;
        case 1:
            n = std::snprintf(text, sizeof text, " ver=1.%llu.%llu",
                              static_cast<unsigned long long>(random.below(40)),
                              static_cast<unsigned long long>(random.below(10)));
            break;
        case 2:
            // In ABC01234 the fourth digit is followed by another digit, not a word boundary, so
            // the pattern for a code does not match.
            n = std::snprintf(text, sizeof text, " sku=%c%c%c%05llu",
                              static_cast<char>('A' + random.below(26)),
                              static_cast<char>('A' + random.below(26)),
                              static_cast<char>('A' + random.below(26)),
                              static_cast<unsigned long long>(random.below(100000)));
            break;
        default:
            n = std::snprintf(text, sizeof text, " bytes=%llu",
                              static_cast<unsigned long long>(random.below(1 << 20)));
    }
    block.append(text, static_cast<std::size_t>(n));
    if (level[0] == 'W') block += " msg=\"retry after timeout\"";
    if (level[0] == 'E') block += " err=\"connection refused by peer\"";
    block += '\n';
}

void word(std::string& block, Random& random) {
    // All lowercase, without digits, and without the words eats, tea, vouch or ethane: a word
    // added here must not let a needle or a pattern match by chance.
    static constexpr std::array kWords = {
        "the",     "of",     "and",      "to",      "in",      "is",      "that",   "for",
        "it",      "as",     "was",      "with",    "be",      "by",      "on",     "not",
        "he",      "this",   "are",      "or",      "his",     "from",    "at",     "which",
        "but",     "have",   "an",       "they",    "you",     "were",    "her",    "she",
        "there",   "been",   "one",      "all",     "we",      "their",   "has",    "would",
        "when",    "if",     "so",       "no",      "will",    "more",    "out",    "up",
        "into",    "do",     "any",      "your",    "what",    "some",    "can",    "only",
        "other",   "new",    "time",     "could",   "also",    "its",     "these",  "two",
        "may",     "first",  "after",    "years",   "made",    "where",   "over",   "world",
        "river",   "garden", "window",   "morning", "quietly", "stone",   "letter", "mountain",
        "light",   "paper",  "kitchen",  "journey", "number",  "silver",  "forest", "music",
        "brother", "summer", "question", "market",  "yellow",  "harbour", "engine", "thought"};
    block += kWords[random.below(kWords.size())];
    block += ' ';
}

void licences(std::string& block, Random&, const std::string& texts, std::size_t& at) {
    // Takes up to 4096 bytes and starts over at the end. For 10,000 bytes of texts the pieces are
    // 4096, 4096 and 1808, then at is 0 again. texts must not be empty, or the modulo divides by
    // zero.
    const std::size_t n = std::min(texts.size() - at, std::size_t{4096});
    block.append(texts, at, n);
    at = (at + n) % texts.size();
}

std::string allLicences() {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/common-licenses")) {
        // is_regular_file follows links, so the second test is what keeps a text from being taken
        // again under a linked name.
        if (entry.is_regular_file() && !entry.is_symlink()) paths.push_back(entry.path());
    }
    // Directory order is unspecified; sorting gives the same bytes for the same set of files.
    std::sort(paths.begin(), paths.end());
    std::string texts;
    for (const auto& path : paths) {
        std::ifstream in(path, std::ios::binary);
        texts.append(std::istreambuf_iterator<char>(in), {});
    }
    if (texts.empty()) texts = "no licence texts were found on this system\n";
    return texts;
}

void write(const std::string& path, std::uint64_t bytes, Corpus corpus, const Maker& unit) {
    std::ofstream out(path, std::ios::binary);
    const bool oneLine = corpus == Corpus::LongLine;
    // The one-line corpus gets spaces where the others get LFs, here and around the planted line,
    // so that it stays a single line.
    const std::string last = oneLine ? " vouch Zyqx!" : kLastBytes;
    // On a line of its own, whatever the text around it.
    const std::string planted =
        oneLine ? std::string(" ") + kPlantedLine + " " : std::string("\n") + kPlantedLine + "\n";
    // For 1,000,000,000 bytes this is offset 999,000,000.
    const std::uint64_t plantAt = bytes - bytes / 1000;
    // Leaves room for last, so the file comes to exactly the size asked: with the 13 bytes of
    // kLastBytes, the body is bytes - 13. The min keeps the subtraction from wrapping below zero.
    const std::uint64_t body = bytes - std::min<std::uint64_t>(bytes, last.size());
    Random random;
    std::string block;
    std::uint64_t written = 0;
    bool plantedYet = false;
    while (written < body) {
        block.clear();
        while (block.size() < kBlockBytes) {
            // Tested between units, so the planted line goes in at the first unit boundary at or
            // after plantAt and never splits a unit.
            if (!plantedYet && written + block.size() >= plantAt) {
                block += planted;
                plantedYet = true;
            }
            unit(block, random);
        }
        // A block can run past kBlockBytes by part of a unit and is written whole; only the final
        // one is cut, wherever body ends.
        const auto n = std::min<std::uint64_t>(block.size(), body - written);
        out.write(block.data(), static_cast<std::streamsize>(n));
        written += n;
    }
    out.write(last.data(), static_cast<std::streamsize>(bytes - written));
    // Hands the stream's buffer to the kernel first; WriteOut opens the file anew and can sync
    // only what has arrived there.
    out.close();
    WriteOut(path);
}

}  // namespace

std::string NameOf(Corpus corpus) {
    switch (corpus) {
        case Corpus::Log:
            return "log lines";
        case Corpus::Short:
            return "1-2-byte lines";
        case Corpus::LongLine:
            return "one long line";
        case Corpus::Licenses:
            return "licence texts";
    }
    return "?";
}

const std::vector<Needle>& Needles() {
    // The planted line ends in "Zyqx vouch" and the file in "vouch Zyqx!", so the second and third
    // needles are found in different places. The last one differs from the planted text in case
    // only, and needs matchCase off to be found.
    static const std::vector<Needle> all = {
        {"a common letter first", "eats tea then", true, true},
        {"a rare letter first", "Zyqx vouch", true, true},
        {"at the end", "vouch Zyqx!", true, true},
        {"absent", "ethane toast", true, false},
        {"any case", "EATS Tea THEN", false, true},
    };
    return all;
}

const std::vector<Regex>& Regexes() {
    // The last pattern is anchored to a line start, so it finds the planted text only where an LF
    // comes before it.
    static const std::vector<Regex> all = {
        {"a date", "[0-9]{4}-[0-9]{2}-[0-9]{2}T"},
        {"an IPv4 address", "[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}"},
        {"an error with a timeout", "ERROR.*timeout"},
        {"a code", "\\b[A-Z]{3}[0-9]{4}\\b"},
        {"five words", "deadlock|segfault|overflow|panicked|starvation"},
        {"a warning's first word", "^\\S+ WARN"},
    };
    return all;
}

const std::vector<Corpus>& AllCorpora() {
    static const std::vector<Corpus> all = {Corpus::Log, Corpus::Short, Corpus::LongLine,
                                            Corpus::Licenses};
    return all;
}

Corpora::Corpora() {
    const char* mb = std::getenv("AMBRIK_BENCH_MB");
    // Counts decimal megabytes: "50" gives 50,000,000 bytes. Unset, zero, negative or non-numeric
    // values fall back to kDefaultMB, since atoll returns 0 for text without a leading number.
    m_bytes = (mb != nullptr && std::atoll(mb) > 0 ? static_cast<std::uint64_t>(std::atoll(mb))
                                                   : kDefaultMB) *
              1'000'000;
    // The process id keeps runs at the same time out of each other's folder.
    m_dir =
        std::filesystem::temp_directory_path() / ("ambrik-corpora-" + std::to_string(::getpid()));
    std::filesystem::create_directories(m_dir);
}

Corpora::~Corpora() {
    std::error_code ignored;
    // The overload with an error code does not throw on a failed removal, which in a destructor
    // would end the program.
    std::filesystem::remove_all(m_dir, ignored);
}

std::string Corpora::PathOf(Corpus corpus) const {
    // Indexed by the enum's value, so the order must follow Corpus.
    static constexpr std::array kFiles = {"log.txt", "short.txt", "line.txt", "licences.txt"};
    const std::filesystem::path path = m_dir / kFiles[static_cast<std::size_t>(corpus)];
    if (std::filesystem::exists(path)) return path.string();
    // The generators capture these locals by reference; that holds because write is done with them
    // before PathOf returns.
    std::uint64_t second = 0;
    std::string texts;
    std::size_t at = 0;
    Maker unit;
    switch (corpus) {
        case Corpus::Log:
            unit = [&second](std::string& block, Random& random) {
                logLine(block, random, second);
            };
            break;
        case Corpus::Short:
            unit = [](std::string& block, Random& random) {
                const std::uint64_t r = random();
                // The lowest bit decides between an empty line and one letter, and higher bits
                // choose the letter: 0x1B01 is odd, 0x1B is 27, and 27 % 26 gives 'b'.
                if (r & 1) block += static_cast<char>('a' + (r >> 8) % 26);
                block += '\n';
            };
            break;
        case Corpus::LongLine:
            unit = word;
            break;
        case Corpus::Licenses:
            texts = allLicences();
            unit = [&texts, &at](std::string& block, Random& random) {
                licences(block, random, texts, at);
            };
            break;
    }
    write(path.string(), m_bytes, corpus, unit);
    return path.string();
}

void WriteOut(const std::string& path) {
    // Read access is enough, as the sync concerns the file's data, whichever descriptor wrote it.
    // If the file can't be opened, nothing is synced and the caller isn't told.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::close(fd);
}

const Corpora& TheCorpora() {
    // Built on the first call and destroyed at normal exit, which is when the folder is removed.
    static const Corpora corpora;
    return corpora;
}

}  // namespace bench
