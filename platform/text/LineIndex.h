#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/text/Content.h"

// Where the rows of a content start, learnt by one pass through it on a thread of its own.
// A row is a line (up to a LF, which it does not show) of at most kSegmentBytes bytes; a longer
// line is cut at every offset that is a multiple of kSegmentBytes strictly inside it, so that
// no row is ever longer than that and a row's bounds are found by reading near it. The same
// pass finds where what is shown ends: at the first NUL, or where reading stops.
// The index is sparse: the scan's state every kCheckpointBytes, from which a lookup reads on.
class LineIndex {
public:
    static constexpr std::uint64_t kSegmentBytes = 1024;
    // The pass reads this much at a time and keeps its state after each read.
    static constexpr std::uint64_t kCheckpointBytes = 64 * 1024;

    // Called on the index's thread whenever the counts move on notably, and once when done.
    using Notify = std::function<void()>;

    // content is borrowed and must outlive the index.
    LineIndex(const Content& content, Notify notify);
    ~LineIndex();
    LineIndex(const LineIndex&) = delete;
    LineIndex& operator=(const LineIndex&) = delete;

    void Start();
    // Stops the pass promptly and waits for its thread.
    void Stop();

    bool Done() const { return m_done.load(std::memory_order_acquire); }
    // Where what is shown ends, as far as the pass knows: exact once Done().
    std::uint64_t End() const;
    // The number of rows: exact once Done(), an estimate before.
    std::uint64_t Rows() const;
    // The longest row in bytes among the rows scanned.
    std::uint64_t LongestRow() const { return m_longest.load(std::memory_order_acquire); }

    // The row that starts at rowStart (a row start), counted from 0.
    std::uint64_t RowOf(std::uint64_t rowStart) const;
    // Where a row starts; past the rows known, an estimate the caller snaps to a row start.
    std::uint64_t RowStart(std::uint64_t row) const;

    // How many rows a line [start, end) takes (end at its LF or at the content's end).
    static std::uint64_t RowsOfLine(std::uint64_t start, std::uint64_t end);
    // Where row k (0 for the first) of a line starting at start begins.
    static std::uint64_t RowInLine(std::uint64_t start, std::uint64_t k);

private:
    struct State {
        std::uint64_t pos = 0;         // bytes scanned
        std::uint64_t lineStart = 0;   // the line pos is in
        std::uint64_t rowsBefore = 0;  // rows before that line
    };

    void run();
    State checkpointAtOrBefore(std::uint64_t pos) const;
    State checkpointForRow(std::uint64_t row) const;
    State scanned() const;
    std::uint64_t estimateRows(const State& at, std::uint64_t end) const;

    const Content& m_content;
    Notify m_notify;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::atomic<std::uint64_t> m_end;
    std::atomic<std::uint64_t> m_longest{0};

    mutable std::mutex m_mutex;
    std::vector<State> m_checkpoints;  // by pos, and so by rowsBefore
    State m_scanned;
};
