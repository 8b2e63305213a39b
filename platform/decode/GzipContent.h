#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "platform/decode/DecodeFailure.h"
#include "platform/text/Content.h"

// The text of a gzip file (one member or several), read on demand without unpacking it
// anywhere. One pass over the file, on a thread of the content's own, decodes it once and
// keeps a restart point about every span bytes of text: where a deflate block starts and the
// 32 KiB of text before it. ReadAt restarts at the nearest point at or before the offset, and
// keeps the last stretches it decoded, so a reader going forward never decodes twice. While
// the pass runs, Size() grows (never shrinks) and ReadAt gives only what the pass has decoded;
// the text most recently decoded is kept, so a reader right behind the pass reads it without
// decoding again. ReadAt and the queries may be called from any thread.
class GzipContent : public Content {
public:
    struct Options {
        std::uint64_t span = std::uint64_t{1} << 20;
        // Text beyond this is not shown: the pass stops there with DecodeFailure::budget.
        std::uint64_t budget = UINT64_MAX;
        // Past this many points every other one is dropped and the span doubled, so the index
        // stays bounded whatever the file unpacks to.
        std::size_t maxPoints = 2048;
    };

    // Takes ownership of fd, an open gzip file read from its start. Nothing is read yet.
    explicit GzipContent(int fd);
    GzipContent(int fd, Options options);
    ~GzipContent() override;
    GzipContent(const GzipContent&) = delete;
    GzipContent& operator=(const GzipContent&) = delete;

    // Text enough for a first screen, and how long Start waits for it.
    static constexpr std::uint64_t kFirstScreenBytes = 64 * 1024;
    static constexpr std::chrono::milliseconds kFirstScreenWait{50};

    // Starts the pass on the content's own thread, and returns once kFirstScreenBytes of text
    // are at hand, the pass has ended, or kFirstScreenWait has passed: a box handed the content
    // then shows a screen at once rather than at its next look at a growing content. progress,
    // if any, is called on that thread after each stretch of text (about every span) and once
    // when the pass has ended; it must not throw and must not wait for the content.
    void Start(std::function<void()> progress = {});
    // The same pass on the caller's thread, until it ends or stop is requested.
    void RunPass(std::stop_token stop);

    std::uint64_t Size() const override { return m_size.load(std::memory_order_acquire); }
    bool MayGrow() const override { return !Done(); }
    std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t count) const override;

    // The pass has ended: the whole file was read, it failed, or it was stopped.
    bool Done() const { return m_done.load(std::memory_order_acquire); }
    // Waits until the pass has ended.
    void WaitDone() const;
    // Why the text ends before the file's end (none while the pass runs or when whole).
    DecodeFailure Failure() const { return m_failure.load(std::memory_order_acquire); }
    // Bytes of the file the pass has read: its progress against the file's size.
    std::uint64_t CompressedDone() const {
        return m_compressedDone.load(std::memory_order_relaxed);
    }
    // Memory the restart points hold.
    std::size_t IndexBytes() const;
    std::size_t PointCount() const;

private:
    struct Point;
    struct Cursor;
    struct Pass;

    void passLoop(Pass& pass, const std::stop_token& stop);
    void addPoint(Pass& pass, std::uint64_t in, int bits);
    void thinPoints();
    void copyRecent(std::uint64_t from, std::uint64_t to, unsigned char* dst) const;
    void enterSlot(std::uint64_t out);
    void publish(std::uint64_t out);
    void finishPass(DecodeFailure failure);

    std::size_t readRecent(std::uint64_t offset, char* out, std::size_t count) const;
    std::size_t readCursor(std::uint64_t offset, char* out, std::size_t count) const;
    Cursor& pickCursor(std::uint64_t offset) const;
    bool restart(Cursor& cursor, std::uint64_t offset) const;
    bool decodeBlock(Cursor& cursor) const;
    bool refill(Cursor& cursor) const;
    bool skipMemberEnd(Cursor& cursor) const;

    int m_fd;
    Options m_options;
    std::uint64_t m_fileSize = 0;

    std::atomic<std::uint64_t> m_size{0};
    std::atomic<bool> m_done{false};
    std::atomic<DecodeFailure> m_failure{DecodeFailure::none};
    std::atomic<std::uint64_t> m_compressedDone{0};
    mutable std::mutex m_doneMutex;
    mutable std::condition_variable m_doneChanged;  // the end, and text while Start waits
    std::atomic<bool> m_starting{false};            // Start waits for the first text

    // The text the pass decoded last, in slots reused in turn; offsets below m_recentLow are
    // gone. The pass writes past Size() without the lock, and takes it to reuse a slot.
    std::unique_ptr<char[]> m_recent;
    mutable std::shared_mutex m_recentMutex;
    std::uint64_t m_recentLow = 0;

    mutable std::mutex m_pointsMutex;
    std::vector<Point> m_points;
    std::uint64_t m_span;

    mutable std::mutex m_cursorPick;
    std::vector<std::unique_ptr<Cursor>> m_cursors;
    mutable std::uint64_t m_uses = 0;

    std::function<void()> m_progress;
    std::jthread m_thread;  // last: stopped and joined before the rest goes
};
