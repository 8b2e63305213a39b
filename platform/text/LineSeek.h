#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/text/LineIndex.h"
#include "platform/text/PieceTable.h"

// Where a line of a text starts, exactly, before the line pass is through: the counts known
// are taken (pieces counted, the index up to where its pass has been, from its last checkpoint
// there) and only the bytes past them are read. On a thread of its own, cancellable at every
// block, telling how far it got; a line past the text's end gives its last line's start.
class LineSeek {
public:
    struct Progress {
        std::uint64_t done = 0;   // bytes read
        std::uint64_t total = 0;  // bytes there are to read at most
    };
    using OnProgress = std::function<void(Progress)>;
    // The line's start, or none when cancelled.
    using OnDone = std::function<void(std::optional<std::uint64_t>)>;

    // The same on the caller's thread. index (may be null) counts original, the content the
    // pieces' largest spans come from; the rest is read.
    static std::optional<std::uint64_t> Find(const std::vector<PieceTable::Piece>& pieces,
                                             const Content* original, const LineIndex* index,
                                             std::uint64_t line, const std::atomic<bool>& cancel,
                                             const OnProgress& progress);

    // Starts the seek on the text's pieces as they are now (they keep their sources alive);
    // index, borrowed, must outlive this. Both calls come on the seek's thread, done once; the
    // box posts them to the window's thread and shows progress when the seek takes long.
    LineSeek(std::vector<PieceTable::Piece> pieces, std::shared_ptr<const Content> original,
             const LineIndex* index, std::uint64_t line, OnProgress progress, OnDone done);
    // Cancels and waits for the thread.
    ~LineSeek();
    LineSeek(const LineSeek&) = delete;
    LineSeek& operator=(const LineSeek&) = delete;

    void Cancel() { m_cancel.store(true, std::memory_order_relaxed); }

private:
    std::atomic<bool> m_cancel{false};
    std::thread m_thread;
};
