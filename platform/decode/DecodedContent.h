#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

#include "platform/decode/DecodeFailure.h"
#include "platform/decode/StreamDecoder.h"
#include "platform/file/SpillFile.h"
#include "platform/text/Content.h"

// The text of a packed or UTF-16 file, decoded as a stream on a thread of the content's own
// into a spill file, and readable while it comes: Size() grows and MayGrow() holds until the
// decoding has ended. What decoded is kept when the file proves corrupt or cut short; the text
// ends at the first NUL it decodes to, as a shown text does; the spill file's disk bound stops a
// decompression bomb. Destroying the content stops its thread at once and joins it.
// Threads: docs/threads.md ("The decoding of a shown file").
class DecodedContent : public Content {
public:
    // Called once on the content's thread when the decoding has ended, however it ended, before
    // Done() holds; it must not throw and must not wait for the content.
    using Ended = std::function<void(DecodeFailure failure)>;

    // Takes ownership of fd, read from its start to its end through decoder into spill, and
    // starts decoding at once.
    DecodedContent(int fd, std::unique_ptr<StreamDecoder> decoder, std::unique_ptr<SpillFile> spill,
                   Ended ended = {});
    // The same over another content, read from its start, following it while it grows: a
    // text shown again in an encoding chosen by hand.
    DecodedContent(std::shared_ptr<const Content> source, std::unique_ptr<StreamDecoder> decoder,
                   std::unique_ptr<SpillFile> spill, Ended ended = {});
    ~DecodedContent() override;
    DecodedContent(const DecodedContent&) = delete;
    DecodedContent& operator=(const DecodedContent&) = delete;

    std::uint64_t Size() const override { return m_spill->Size(); }
    std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t count) const override {
        return m_spill->ReadAt(offset, out, count);
    }
    bool MayGrow() const override { return !Done(); }

    // The decoding has ended: the whole file was decoded, it failed, or it was stopped.
    bool Done() const { return m_done.load(std::memory_order_acquire); }
    // Why the text ends before the file's (none while decoding, or when whole).
    DecodeFailure Failure() const { return m_failure.load(std::memory_order_acquire); }

private:
    void run(const std::stop_token& stop);
    DecodeFailure decode(const std::stop_token& stop);
    // The next bytes of the source: 0 at its end, -1 when it cannot be read.
    long readSource(char* out, std::size_t count, const std::stop_token& stop);

    int m_fd = -1;
    std::shared_ptr<const Content> m_source;
    std::uint64_t m_sourceAt = 0;
    std::unique_ptr<StreamDecoder> m_decoder;
    std::unique_ptr<SpillFile> m_spill;
    Ended m_ended;
    std::atomic<bool> m_done{false};
    std::atomic<DecodeFailure> m_failure{DecodeFailure::none};
    std::jthread m_thread;  // last: stopped and joined before the rest goes
};
