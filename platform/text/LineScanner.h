#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct hs_database;
struct hs_scratch;

// Tells which lines of a text may hold a match of a regular expression, many lines at a time:
// a pattern made more lenient where that makes it faster, run over the bytes as they are. Every
// line where the pattern matches is told, with others that must be checked. It takes each byte
// for a character, so its answer is sure only for text of ASCII bytes. Once made, any number of
// threads may use it at once.
class LineScanner {
public:
    struct Line {
        std::size_t start;
        std::size_t end;  // at its LF, or where the text ends
    };
    enum class Outcome {
        Done,       // every line that may hold a match is in lines
        Full,       // lines came to the limit before the text's end
        Cancelled,  // the cancel flag was set
        Failed      // the scan could not be had: its lines are no answer
    };

    // Null where the machine cannot run the scanner or the pattern cannot be scanned.
    static std::unique_ptr<LineScanner> Make(const std::string& pattern, bool anyCase);
    ~LineScanner();
    LineScanner(const LineScanner&) = delete;
    LineScanner& operator=(const LineScanner&) = delete;

    // data holds whole lines. Appends to lines, in order, each line where a match may end, at
    // most limit of them.
    Outcome Candidates(const char* data, std::size_t size, std::size_t limit,
                       std::vector<Line>& lines, const std::atomic<bool>& cancel) const;

private:
    struct FreeDatabase {
        void operator()(hs_database* database) const;
    };
    struct FreeScratch {
        void operator()(hs_scratch* scratch) const;
    };
    using Scratch = std::unique_ptr<hs_scratch, FreeScratch>;
    // Only Make has one: a scanner is made whole or not at all.
    struct Made {
        explicit Made() = default;
    };

public:
    LineScanner(Made, std::unique_ptr<hs_database, FreeDatabase> database, Scratch scratch);

private:
    Scratch takeScratch() const;
    void giveBack(Scratch scratch) const;

    std::unique_ptr<hs_database, FreeDatabase> m_database;
    Scratch m_prototype;         // what each thread's scratch space is cloned from
    mutable std::mutex m_mutex;  // guards m_spare
    mutable std::vector<Scratch> m_spare;
};
