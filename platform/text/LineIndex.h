#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/text/BlockScanner.h"
#include "platform/text/Content.h"

// Where the lines of a content start, learnt by one pass through it on a thread of its own
// (what that thread may touch, and how it ends: docs/threads.md).
// A row is a line: the bytes up to a LF, which it does not show, or up to where what is shown
// ends. The same pass finds that end: at the first NUL, or where reading stops.
// The index is sparse: the scan's state every kCheckpointBytes, from which a lookup reads on,
// so a lookup never reads more than one checkpoint's stride.
class LineIndex {
public:
    // The pass reads this much at a time and keeps its state after each read.
    static constexpr std::uint64_t kCheckpointBytes = 64 * 1024;

    // Called on one of the pass's threads whenever the counts move on notably, and once when
    // done; never on two at once.
    using Notify = std::function<void()>;

    // content is borrowed and must outlive the index.
    LineIndex(const Content& content, Notify notify);
    ~LineIndex();
    LineIndex(const LineIndex&) = delete;
    LineIndex& operator=(const LineIndex&) = delete;

    void Start();
    // Stops the pass promptly and waits for its thread.
    void Stop();
    // The content grew past the end the pass was given: the pass goes on from where it got to,
    // so an append costs only its own bytes. A pass that ended on a NUL, the content's stop
    // byte or a failure stays ended. On a shrink or a replacement the owner makes a new index.
    // Called on the owner's thread, as Start and Stop are.
    void Extend();

    // The pass has ended, through the content or on a failure.
    bool Done() const { return m_done.load(std::memory_order_acquire); }
    // The pass ended early because reading or keeping its state failed: what it had not reached
    // counts as not shown, so End() is where it stopped.
    bool Failed() const { return m_failed.load(std::memory_order_acquire); }
    // Where what is shown ends, as far as the pass knows: exact once Done().
    std::uint64_t End() const;
    // The number of lines: exact once Done(), before that an estimate from the bytes per line
    // seen so far.
    std::uint64_t Rows() const;
    // The bytes the pass has been through: RowOf and RowStart are exact up to there.
    std::uint64_t Reached() const { return scanned().pos; }
    // The line breaks among those bytes: while it stays, the pass has learnt no line's end.
    std::uint64_t BreaksReached() const { return scanned().rowsBefore; }
    // The longest line in bytes among the lines scanned; exact from 64 bytes up.
    std::uint64_t LongestRow() const { return m_longest.load(std::memory_order_acquire); }

    // The line that holds pos (the number of line breaks before it), counted from 0.
    std::uint64_t RowOf(std::uint64_t pos) const;
    // Where a line starts; past the lines known, an estimate the caller snaps to a line start.
    // Past the last line, the last line's start.
    std::uint64_t RowStart(std::uint64_t row) const;

private:
    struct State {
        std::uint64_t pos = 0;         // bytes scanned
        std::uint64_t lineStart = 0;   // the line pos is in
        std::uint64_t rowsBefore = 0;  // lines before that line
    };

    static BlockScanner::Tally tallyAt(const State& s) {
        return {s.pos, s.lineStart, s.rowsBefore};
    }

    void run();
    void scan();
    // Goes back to the last checkpoint at or before end, dropping what was scanned past it.
    State rewindTo(std::uint64_t end);
    State checkpointAtOrBefore(std::uint64_t pos) const;
    State checkpointForRow(std::uint64_t row) const;
    State scanned() const;
    std::uint64_t estimateRows(const State& at, std::uint64_t end) const;
    // The line that holds pos, counted by reading from the last checkpoint before it.
    std::uint64_t countRowOf(std::uint64_t pos) const;

    const Content& m_content;
    Notify m_notify;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_failed{false};
    std::atomic<std::uint64_t> m_end;
    std::uint64_t m_target;  // the end the pass was last given; m_end below it: ended early
    bool m_started = false;
    std::atomic<std::uint64_t> m_longest{0};

    // Written by the pass, read by lookups on any thread.
    mutable std::mutex m_mutex;
    std::vector<State> m_checkpoints;  // by pos, and so by rowsBefore
    State m_scanned;
};
