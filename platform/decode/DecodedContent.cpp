#include "platform/decode/DecodedContent.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/decode/PushDecoder.h"

namespace {

// Small enough that a stop is seen soon even when each byte unpacks to a thousand.
constexpr std::size_t kReadBytes = 64 * 1024;
// How long to wait for a source that is still growing.
constexpr std::chrono::milliseconds kSourceWait{20};

// Past this much text waiting, the decoding waits for the writer.
constexpr std::size_t kWriteBatchBytes = 1024 * 1024;

// Why the sink stopped the decoder: the text ended (a NUL), the disk is full, or a stop.
struct SinkStopped {};

// Writes the text into the spill file on a thread of its own: a write into the page cache costs
// about what the decoding does, and both go on at once. Text goes to the writer at once when it
// is idle, so that a slow decoding shows as it comes, and in batches while it writes.
class SpillWriter {
public:
    explicit SpillWriter(SpillFile& spill) : m_spill(spill), m_thread([this] { run(); }) {}
    ~SpillWriter() {
        {
            const std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    SpillWriter(const SpillWriter&) = delete;
    SpillWriter& operator=(const SpillWriter&) = delete;

    // Takes text to write; false once the spill file takes no more. Rethrows a failed write.
    bool Put(std::string_view text) {
        m_pending.insert(m_pending.end(), text.begin(), text.end());
        std::unique_lock lock(m_mutex);
        if (m_pending.size() >= kWriteBatchBytes)
            m_changed.wait(lock, [this] { return !m_handed || m_stopped; });
        if (!m_handed && !m_pending.empty() && (!m_writing || m_pending.size() >= kWriteBatchBytes))
            hand();
        return ended(lock);
    }

    // Waits until every text put is written; false when the spill file took no more.
    bool Drain() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_handed || m_stopped; });
        if (!m_pending.empty() && !m_stopped) hand();
        m_changed.wait(lock, [this] { return (!m_handed && !m_writing) || m_stopped; });
        return ended(lock);
    }

private:
    // Called with the lock held.
    void hand() {
        std::swap(m_next, m_pending);
        m_pending.clear();
        m_handed = true;
        m_changed.notify_all();
    }

    bool ended(std::unique_lock<std::mutex>& lock) {
        if (m_failure) {
            const std::exception_ptr failure = m_failure;
            lock.unlock();
            std::rethrow_exception(failure);
        }
        return !m_stopped;
    }

    void run() {
        std::vector<char> writing;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_handed || m_closing; });
            if (m_closing || m_stopped) return;
            std::swap(writing, m_next);
            m_handed = false;
            m_writing = true;
            m_changed.notify_all();
            lock.unlock();
            bool took = false;
            std::exception_ptr failure;
            try {
                took = m_spill.Append(writing.data(), writing.size());
            } catch (...) {
                failure = std::current_exception();
            }
            writing.clear();
            lock.lock();
            m_writing = false;
            m_stopped = m_stopped || !took;
            if (failure) m_failure = failure;
            m_changed.notify_all();
        }
    }

    SpillFile& m_spill;
    std::vector<char> m_pending;  // the decoding's own
    std::mutex m_mutex;           // guards what follows
    std::condition_variable m_changed;
    std::vector<char> m_next;  // handed to the writer
    bool m_handed = false;
    bool m_writing = false;
    bool m_stopped = false;  // the spill file took no more, or a write failed
    bool m_closing = false;
    std::exception_ptr m_failure;
    std::thread m_thread;  // last: started once the rest is there
};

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
        const std::size_t n = m_source->ReadAt(m_sourceAt, out, count);
        m_sourceAt += n;
        if (n > 0 || !m_source->MayGrow() || stop.stop_requested()) return static_cast<long>(n);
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
    SpillWriter writer(*m_spill);
    PushDecoder push(std::move(m_decoder), UINT64_MAX, [&](std::string_view text) {
        if (stop.stop_requested()) throw SinkStopped{};
        const void* at = std::memchr(text.data(), '\0', text.size());
        const std::size_t shown =
            at ? static_cast<std::size_t>(static_cast<const char*>(at) - text.data()) : text.size();
        if (!writer.Put(text.substr(0, shown))) {
            full = true;
            throw SinkStopped{};
        }
        if (at != nullptr) throw SinkStopped{};  // the shown text ends there
    });
    const auto pump = [&]() -> DecodeFailure {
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
        return DecodeFailure::none;
    };
    const DecodeFailure failure = pump();
    // What decoded is all written before the end shows; a stop drops what waits.
    if (stop.stop_requested()) return DecodeFailure::none;
    if (!writer.Drain()) full = true;
    return full ? DecodeFailure::budget : failure;
}
