#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "platform/decode/DecodeFailure.h"
#include "platform/text/Content.h"

// The text of a UTF-16 file, read in place: nothing is written out. A thread of the content's
// own measures the file once, piece by piece, keeping where each piece starts in the file and in
// its UTF-8 text; a read then converts only the pieces it asks for. Size() grows and MayGrow()
// holds until the measure has ended. The text ends at its first U+0000; a byte-order mark at
// the start is no text. Destroying the content stops its thread at once and joins it.
// Threads: docs/threads.md ("The decoding of a shown file").
class Utf16Content : public Content {
public:
    // Called once on the content's thread when the measure has ended, however it ended, with
    // the text's size, before Done() holds; it must not throw and must not wait for the content.
    using Ended = std::function<void(DecodeFailure failure, std::uint64_t textBytes)>;

    // The file bytes a piece holds, at least: small enough that a read converts little it does
    // not need, large enough that the marks cost 0.5 MiB per GiB.
    static constexpr std::size_t kPieceBytes = 32 * 1024;

    // Takes ownership of fd, read from its start to the end it has now. pieceBytes (even, at
    // least 4) is for tests.
    Utf16Content(int fd, bool bigEndian, Ended ended = {}, std::size_t pieceBytes = kPieceBytes);
    ~Utf16Content() override;
    Utf16Content(const Utf16Content&) = delete;
    Utf16Content& operator=(const Utf16Content&) = delete;

    std::uint64_t Size() const override { return m_size.load(std::memory_order_acquire); }
    // A read of bytes whose file changed since they were measured stops where the change
    // shows: its count is less than asked.
    std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t count) const override;
    bool MayGrow() const override { return !Done(); }

    // The measure has ended: through the file, on a failure, or stopped.
    bool Done() const { return m_done.load(std::memory_order_acquire); }
    // Why the text ends before the file's (none while measuring, or when whole).
    DecodeFailure Failure() const { return m_failure.load(std::memory_order_acquire); }

private:
    struct Mark {
        std::uint64_t source = 0;  // where a piece starts in the file
        std::uint64_t text = 0;    // and in the text
    };
    // What one read works in: the file's bytes and a piece converted whole.
    struct Buffers {
        std::vector<unsigned char> source;
        std::vector<char> piece;
    };

    void run(const std::stop_token& stop);
    DecodeFailure measure(const std::stop_token& stop);
    std::unique_ptr<Buffers> takeBuffers() const;
    void giveBack(std::unique_ptr<Buffers> buffers) const;

    int m_fd;
    bool m_big;
    std::size_t m_pieceBytes;
    std::uint64_t m_fileSize = 0;
    // Sized once, before the thread starts, so that a reader never sees it move. Piece k runs
    // from m_marks[k] to m_marks[k + 1], for k below m_pieces.
    std::vector<Mark> m_marks;
    std::atomic<std::size_t> m_pieces{0};
    std::atomic<std::uint64_t> m_size{0};
    Ended m_ended;
    std::atomic<bool> m_done{false};
    std::atomic<DecodeFailure> m_failure{DecodeFailure::none};
    // Buffers of reads that have ended, for the next: a read of the line pass is 256 KiB.
    mutable std::mutex m_buffersMutex;
    mutable std::vector<std::unique_ptr<Buffers>> m_spareBuffers;
    std::jthread m_thread;  // last: stopped and joined before the rest goes
};
