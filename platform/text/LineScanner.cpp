#include "platform/text/LineScanner.h"

#include <hs.h>

#include <cstring>
#include <utility>

namespace {

// How many reports the scan makes between looks at the cancel flag.
constexpr unsigned kReportsPerCheck = 4096;

struct ScanState {
    const char* data;
    std::size_t size;
    std::size_t limit;
    std::vector<LineScanner::Line>& lines;
    const std::atomic<bool>& cancel;
    std::size_t nextLine = 0;  // where the line after the last one told starts
    unsigned reports = 0;
    LineScanner::Outcome outcome = LineScanner::Outcome::Done;
};

// Told each place where a match may end; keeps the line that place is in. Nothing may leave it.
int onMatch(unsigned int, unsigned long long, unsigned long long to, unsigned int, void* context) {
    auto& state = *static_cast<ScanState*>(context);
    if (++state.reports % kReportsPerCheck == 0 && state.cancel.load(std::memory_order_relaxed)) {
        state.outcome = LineScanner::Outcome::Cancelled;
        return 1;
    }
    if (to == 0) return 0;  // an empty match is never taken
    const auto last = static_cast<std::size_t>(to - 1);
    if (last < state.nextLine) {
        // Within the line told last, or, were reports ever out of order, an answer not to trust.
        if (state.lines.empty() || last < state.lines.back().start) {
            state.outcome = LineScanner::Outcome::Failed;
            return 1;
        }
        return 0;
    }
    const char* base = state.data + state.nextLine;
    const void* before = ::memrchr(base, '\n', last - state.nextLine);
    const std::size_t start =
        before ? static_cast<std::size_t>(static_cast<const char*>(before) - state.data) + 1
               : state.nextLine;
    const void* after = std::memchr(state.data + last, '\n', state.size - last);
    const std::size_t end =
        after ? static_cast<std::size_t>(static_cast<const char*>(after) - state.data) : state.size;
    try {
        state.lines.push_back({start, end});
    } catch (...) {
        state.outcome = LineScanner::Outcome::Failed;
        return 1;
    }
    state.nextLine = end + 1;
    if (state.lines.size() >= state.limit && state.nextLine < state.size) {
        state.outcome = LineScanner::Outcome::Full;
        return 1;
    }
    return 0;
}

}  // namespace

void LineScanner::FreeDatabase::operator()(hs_database* database) const {
    hs_free_database(database);
}

void LineScanner::FreeScratch::operator()(hs_scratch* scratch) const { hs_free_scratch(scratch); }

std::unique_ptr<LineScanner> LineScanner::Make(const std::string& pattern, bool anyCase) {
    if (hs_valid_platform() != HS_SUCCESS) return nullptr;
    // Lenient where that is faster; ^ and $ at each line's ends; bytes, not code points.
    unsigned flags = HS_FLAG_PREFILTER | HS_FLAG_MULTILINE;
    if (anyCase) flags |= HS_FLAG_CASELESS;
    hs_database_t* database = nullptr;
    hs_compile_error_t* error = nullptr;
    if (hs_compile(pattern.c_str(), flags, HS_MODE_BLOCK, nullptr, &database, &error) !=
        HS_SUCCESS) {
        // A pattern refused here is run as before: the reason is of no use to the person.
        hs_free_compile_error(error);
        return nullptr;
    }
    std::unique_ptr<hs_database, FreeDatabase> owned(database);
    hs_scratch_t* scratch = nullptr;
    if (hs_alloc_scratch(owned.get(), &scratch) != HS_SUCCESS) return nullptr;
    return std::make_unique<LineScanner>(Made{}, std::move(owned), Scratch(scratch));
}

LineScanner::LineScanner(Made, std::unique_ptr<hs_database, FreeDatabase> database, Scratch scratch)
    : m_database(std::move(database)), m_prototype(std::move(scratch)) {}

LineScanner::~LineScanner() = default;

LineScanner::Scratch LineScanner::takeScratch() const {
    {
        std::lock_guard lock(m_mutex);
        if (!m_spare.empty()) {
            Scratch scratch = std::move(m_spare.back());
            m_spare.pop_back();
            return scratch;
        }
    }
    hs_scratch_t* clone = nullptr;
    if (hs_clone_scratch(m_prototype.get(), &clone) != HS_SUCCESS) return nullptr;
    return Scratch(clone);
}

void LineScanner::giveBack(Scratch scratch) const {
    std::lock_guard lock(m_mutex);
    m_spare.push_back(std::move(scratch));
}

LineScanner::Outcome LineScanner::Candidates(const char* data, std::size_t size, std::size_t limit,
                                             std::vector<Line>& lines,
                                             const std::atomic<bool>& cancel) const {
    if (size == 0) return Outcome::Done;
    if (size > UINT32_MAX) return Outcome::Failed;
    Scratch scratch = takeScratch();
    if (!scratch) return Outcome::Failed;
    ScanState state{data, size, limit, lines, cancel};
    const hs_error_t result = hs_scan(m_database.get(), data, static_cast<unsigned int>(size), 0,
                                      scratch.get(), onMatch, &state);
    giveBack(std::move(scratch));
    if (result != HS_SUCCESS && result != HS_SCAN_TERMINATED) return Outcome::Failed;
    return state.outcome;
}
