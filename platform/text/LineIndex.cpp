#include "platform/text/LineIndex.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr std::uint64_t kS = LineIndex::kSegmentBytes;
constexpr std::uint64_t kNotifyBytes = 64 << 20;

// The first multiple of kS strictly after start.
std::uint64_t firstCut(std::uint64_t start) { return (start / kS + 1) * kS; }

// Walks lines through a buffer, keeping the scan's state.
class Scanner {
public:
    Scanner(std::uint64_t pos, std::uint64_t lineStart, std::uint64_t rowsBefore)
        : pos(pos), lineStart(lineStart), rowsBefore(rowsBefore) {}

    // Scans data (which starts at pos) up to its end or to the first line whose rows reach
    // stopRow. Returns false if it stopped at such a line.
    bool feed(const char* data, std::size_t n, std::uint64_t stopRow = UINT64_MAX) {
        const char* p = data;
        const char* end = data + n;
        while (p < end) {
            const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
            if (lf == nullptr) break;
            const std::uint64_t at =
                pos + static_cast<std::uint64_t>(static_cast<const char*>(lf) - data);
            const std::uint64_t rows = LineIndex::RowsOfLine(lineStart, at);
            if (rowsBefore + rows > stopRow) {
                pos = at;
                return false;
            }
            longest = std::max(longest, std::min(at - lineStart, kS));
            rowsBefore += rows;
            lineStart = at + 1;
            p = static_cast<const char*>(lf) + 1;
        }
        pos += n;
        return true;
    }

    std::uint64_t pos;
    std::uint64_t lineStart;
    std::uint64_t rowsBefore;
    std::uint64_t longest = 0;
};

}  // namespace

std::uint64_t LineIndex::RowsOfLine(std::uint64_t start, std::uint64_t end) {
    if (end - start <= kS) return 1;
    // Cuts at the multiples of kS in (start, end).
    return (end - 1) / kS - start / kS + 1;
}

std::uint64_t LineIndex::RowInLine(std::uint64_t start, std::uint64_t k) {
    return k == 0 ? start : firstCut(start) + (k - 1) * kS;
}

LineIndex::LineIndex(const Content& content, Notify notify)
    : m_content(content), m_notify(std::move(notify)), m_end(content.Size()) {}

LineIndex::~LineIndex() { Stop(); }

void LineIndex::Start() {
    if (m_thread.joinable() || Done()) return;
    m_stop = false;
    m_thread = std::thread([this] { run(); });
}

void LineIndex::Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

std::uint64_t LineIndex::End() const {
    return std::min(m_end.load(std::memory_order_acquire), m_content.Size());
}

void LineIndex::run() {
    auto buffer = std::make_unique<char[]>(kCheckpointBytes);
    State state = scanned();
    Scanner scanner(state.pos, state.lineStart, state.rowsBefore);
    std::uint64_t nextCheckpoint = state.pos + kCheckpointBytes;
    std::uint64_t nextNotify = state.pos + kNotifyBytes;
    while (!m_stop.load(std::memory_order_relaxed)) {
        const std::uint64_t end = End();
        if (scanner.pos >= end) break;
        const auto want = static_cast<std::size_t>(
            std::min<std::uint64_t>(end - scanner.pos, nextCheckpoint - scanner.pos));
        std::size_t n = m_content.ReadAt(scanner.pos, buffer.get(), want);
        if (n == 0) {
            m_end = scanner.pos;  // reading stopped: nothing from here on is shown
            break;
        }
        const void* nul = std::memchr(buffer.get(), '\0', n);
        if (nul != nullptr)
            n = static_cast<std::size_t>(static_cast<const char*>(nul) - buffer.get());
        scanner.feed(buffer.get(), n);
        m_longest = std::max(m_longest.load(), scanner.longest);
        {
            std::lock_guard lock(m_mutex);
            m_scanned = {scanner.pos, scanner.lineStart, scanner.rowsBefore};
            if (scanner.pos >= nextCheckpoint) {
                m_checkpoints.push_back(m_scanned);
                nextCheckpoint = scanner.pos + kCheckpointBytes;
            }
        }
        if (nul != nullptr) {
            m_end = scanner.pos;
            break;
        }
        if (scanner.pos >= nextNotify && m_notify) {
            nextNotify = scanner.pos + kNotifyBytes;
            m_notify();
        }
    }
    if (m_stop.load()) return;
    // The last line, up to the end, also has its rows.
    const std::uint64_t end = std::min(scanner.pos, End());
    m_longest = std::max(m_longest.load(), std::min(end - scanner.lineStart, kS));
    m_done = true;
    if (m_notify) m_notify();
}

LineIndex::State LineIndex::scanned() const {
    std::lock_guard lock(m_mutex);
    return m_scanned;
}

LineIndex::State LineIndex::checkpointAtOrBefore(std::uint64_t pos) const {
    std::lock_guard lock(m_mutex);
    auto it = std::upper_bound(m_checkpoints.begin(), m_checkpoints.end(), pos,
                               [](std::uint64_t p, const State& s) { return p < s.pos; });
    return it == m_checkpoints.begin() ? State{} : *std::prev(it);
}

LineIndex::State LineIndex::checkpointForRow(std::uint64_t row) const {
    std::lock_guard lock(m_mutex);
    auto it = std::upper_bound(m_checkpoints.begin(), m_checkpoints.end(), row,
                               [](std::uint64_t r, const State& s) { return r < s.rowsBefore; });
    return it == m_checkpoints.begin() ? State{} : *std::prev(it);
}

std::uint64_t LineIndex::estimateRows(const State& at, std::uint64_t end) const {
    if (end <= at.pos) return at.rowsBefore + 1;
    // Until the pass is through, the rest is taken to have the rows per byte seen so far.
    const double perByte = at.pos > 0 && at.rowsBefore > 0
                               ? static_cast<double>(at.rowsBefore) / static_cast<double>(at.pos)
                               : 1.0 / 64.0;
    return at.rowsBefore + 1 +
           static_cast<std::uint64_t>(static_cast<double>(end - at.pos) * perByte);
}

std::uint64_t LineIndex::Rows() const {
    const State at = scanned();
    if (Done()) return at.rowsBefore + RowsOfLine(at.lineStart, std::max(at.lineStart, End()));
    return estimateRows(at, End());
}

std::uint64_t LineIndex::RowOf(std::uint64_t rowStart) const {
    const State last = scanned();
    if (rowStart > last.pos && !Done()) {
        return estimateRows(last, rowStart) - 1;
    }
    const State from = checkpointAtOrBefore(rowStart);
    Scanner scanner(from.pos, from.lineStart, from.rowsBefore);
    std::vector<char> buffer(static_cast<std::size_t>(kCheckpointBytes));
    while (scanner.pos < rowStart) {
        const auto want = static_cast<std::size_t>(
            std::min<std::uint64_t>(buffer.size(), rowStart - scanner.pos));
        const std::size_t n = m_content.ReadAt(scanner.pos, buffer.data(), want);
        if (n == 0) break;
        scanner.feed(buffer.data(), n);
    }
    const std::uint64_t a = scanner.lineStart;
    if (rowStart <= a) return scanner.rowsBefore;
    // A row start inside a line is a cut of a long line.
    return scanner.rowsBefore + rowStart / kS - a / kS;
}

std::uint64_t LineIndex::RowStart(std::uint64_t row) const {
    const State last = scanned();
    const std::uint64_t end = End();
    if (!Done() && row >= last.rowsBefore) {
        const double perRow = last.rowsBefore > 0 ? static_cast<double>(last.pos) /
                                                        static_cast<double>(last.rowsBefore)
                                                  : 64.0;
        const auto guess = last.pos + static_cast<std::uint64_t>(
                                          static_cast<double>(row - last.rowsBefore) * perRow);
        return std::min(guess, end);
    }
    const State from = checkpointForRow(row);
    Scanner scanner(from.pos, from.lineStart, from.rowsBefore);
    std::vector<char> buffer(static_cast<std::size_t>(kCheckpointBytes));
    while (true) {
        // Inside a line known to go on past pos, a cut before pos is a row start.
        const std::uint64_t k = row - scanner.rowsBefore;
        if (k > 0 && scanner.pos - scanner.lineStart > kS &&
            RowInLine(scanner.lineStart, k) < scanner.pos) {
            return RowInLine(scanner.lineStart, k);
        }
        if (scanner.pos >= end) break;
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - scanner.pos));
        const std::size_t n = m_content.ReadAt(scanner.pos, buffer.data(), want);
        if (n == 0) break;
        if (!scanner.feed(buffer.data(), n, row)) {
            return RowInLine(scanner.lineStart, row - scanner.rowsBefore);
        }
    }
    // The last line, which ends at the content's end.
    const std::uint64_t lineEnd = std::max(scanner.lineStart, std::min(scanner.pos, end));
    const std::uint64_t k =
        std::min(row - scanner.rowsBefore, RowsOfLine(scanner.lineStart, lineEnd) - 1);
    return RowInLine(scanner.lineStart, k);
}
