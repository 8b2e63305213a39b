#include "platform/decode/DecodedContent.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/decode/PushDecoder.h"

namespace {

// Small enough that a stop is seen soon even when each byte unpacks to a thousand.
constexpr std::size_t kReadBytes = 64 * 1024;
// How long to wait for a source that is still growing.
constexpr std::chrono::milliseconds kSourceWait{20};

// Why the sink stopped the decoder: the text ended (a NUL), the disk is full, or a stop.
struct SinkStopped {};

}  // namespace

DecodedContent::DecodedContent(int fd, std::unique_ptr<StreamDecoder> decoder,
                               std::unique_ptr<SpillFile> spill, Ended ended)
    : m_fd(fd),
      m_decoder(std::move(decoder)),
      m_spill(std::move(spill)),
      m_ended(std::move(ended)) {
    m_thread = std::jthread([this](std::stop_token stop) { run(stop); });
}

DecodedContent::DecodedContent(std::shared_ptr<const Content> source,
                               std::unique_ptr<StreamDecoder> decoder,
                               std::unique_ptr<SpillFile> spill, Ended ended)
    : m_source(std::move(source)),
      m_decoder(std::move(decoder)),
      m_spill(std::move(spill)),
      m_ended(std::move(ended)) {
    m_thread = std::jthread([this](std::stop_token stop) { run(stop); });
}

DecodedContent::~DecodedContent() {
    m_thread.request_stop();
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) ::close(m_fd);
}

long DecodedContent::readSource(char* out, std::size_t count, const std::stop_token& stop) {
    if (!m_source) {
        for (;;) {
            const ssize_t n = ::read(m_fd, out, count);
            if (n >= 0 || errno != EINTR) return n;
        }
    }
    for (;;) {
        // Asked before the read: a source that grew and ended between an empty read and the
        // question would otherwise lose its last bytes.
        const bool mayGrow = m_source->MayGrow();
        const std::size_t n = m_source->ReadAt(m_sourceAt, out, count);
        m_sourceAt += n;
        if (n > 0 || !mayGrow || stop.stop_requested()) return static_cast<long>(n);
        std::this_thread::sleep_for(kSourceWait);  // more of the source is on its way
    }
}

void DecodedContent::run(const std::stop_token& stop) {
    DecodeFailure failure = DecodeFailure::unreadable;
    try {
        failure = decode(stop);
    } catch (...) {
        // A write to the spill file failed: what was written is shown.
    }
    m_failure.store(failure, std::memory_order_release);
    m_spill->Finish();
    // Told before the end shows, so that whoever sees the end can count on the words.
    if (m_ended) m_ended(failure);
    m_done.store(true, std::memory_order_release);
}

DecodeFailure DecodedContent::decode(const std::stop_token& stop) {
    bool full = false;
    PushDecoder push(std::move(m_decoder), UINT64_MAX, [&](std::string_view text) {
        if (stop.stop_requested()) throw SinkStopped{};
        const void* at = std::memchr(text.data(), '\0', text.size());
        const std::size_t shown =
            at ? static_cast<std::size_t>(static_cast<const char*>(at) - text.data()) : text.size();
        if (!m_spill->Append(text.data(), shown)) {
            full = true;
            throw SinkStopped{};
        }
        if (at != nullptr) throw SinkStopped{};  // the shown text ends there
    });
    std::vector<char> block(kReadBytes);
    try {
        for (;;) {
            if (stop.stop_requested()) return DecodeFailure::none;
            const long n = readSource(block.data(), block.size(), stop);
            if (n < 0) return DecodeFailure::unreadable;
            if (n == 0) return push.Finish() ? DecodeFailure::none : push.Failure();
            if (!push.Push(std::string_view(block.data(), static_cast<std::size_t>(n))))
                return push.Failure();
        }
    } catch (const SinkStopped&) {
    }
    return full ? DecodeFailure::budget : DecodeFailure::none;
}
