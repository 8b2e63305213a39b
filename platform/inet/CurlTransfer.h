#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/inet/BodyStartWatch.h"
#include "platform/inet/InternetLimits.h"
#include "platform/inet/RingBuffer.h"
#include "platform/inet/UrlParts.h"

class CInternetException;
class StepControl;

// How a session's transfers run.
struct TransferSettings {
    std::string agent;
    std::chrono::milliseconds connectTimeout = inet_limits::kConnectTimeout;
    // A transfer that delivers nothing for this long while it is waited on fails.
    std::chrono::milliseconds stallTimeout = inet_limits::kStallTimeout;
    // An open whose answer's headers have not ended this long after it started fails.
    std::chrono::milliseconds openTimeout = inet_limits::kOpenTimeout;
    // Undelivered bytes beyond which the transfer fails rather than hold more.
    std::size_t bufferCap = inet_limits::kBufferCap;
    // Received bytes beyond which receiving pauses until the reader has drained the buffer.
    // Tests lower it to see receiving pause at every chunk.
    std::size_t bufferLimit = inet_limits::kBufferLimit;
    bool textMode = true;  // FTP in ASCII mode
};

// One address read through libcurl, one easy and one multi handle of its own, driven on the
// thread that calls it (one thread at a time; only a StepControl's Cancel comes from another).
// What arrives goes into a bounded buffer; receiving pauses while it is full.
class CurlTransfer {
public:
    // Received bytes beyond which receiving pauses by default.
    static constexpr std::size_t kBufferLimit = inet_limits::kBufferLimit;

    // Prepares the transfer of the parsed address, which libcurl is given as it is (never as
    // text to parse again); nothing is sent yet. Throws CInternetException (with context) when
    // libcurl cannot set it up.
    CurlTransfer(UrlHandle url, const TransferSettings& settings, unsigned long context);
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;
    // Ends the transfer at once, whatever it is waiting for.
    ~CurlTransfer();

    // The step the following calls belong to (null for none); it is only borrowed.
    void SetStepControl(StepControl* control) { m_control = control; }

    // Runs the transfer until the answer's body has begun or the transfer has ended. Throws
    // CInternetException when it ended in failure before anything began, CCancelledException
    // when the step was cancelled (the transfer is then only fit to be destroyed).
    void Open();

    // Bytes received and not yet read.
    std::size_t Available() const { return m_buffer.Size(); }

    // Up to count bytes, waiting until at least one has come; 0 only at the end of the data.
    // Throws CInternetException, once every byte received before the failure was read, when
    // the transfer failed. Throws CCancelledException, taking nothing, when the step is
    // cancelled: what was received stays for the next read, which goes on from there.
    std::size_t Read(char* out, std::size_t count);

    // True when a read would give 0, false when it would give a byte; waits and throws as a
    // read does, taking nothing.
    bool AtEnd();

    // The length the answer announced (Content-Length, or the FTP size), 0 when unknown.
    std::uint64_t ExpectedSize() const;

    // The final answer's Content-Type and Content-Encoding, as sent; empty when it has none.
    // The body comes as sent, packed or not.
    std::string ContentType() const;
    std::string ContentEncoding() const;

    // What libcurl handed over so far, whether receiving is paused now and how many times it
    // paused: what the tests look at.
    std::uint64_t Received() const { return m_received; }
    bool IsPaused() const { return m_paused; }
    unsigned Pauses() const { return m_pauses; }

private:
    struct EasyDeleter {
        void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
    };
    struct MultiDeleter {
        void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
    };
    using Clock = std::chrono::steady_clock;

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self);

    template <typename Value>
    void set(CURLoption option, Value value);

    template <typename Ready>
    void driveUntil(Ready ready, std::optional<Clock::time_point> deadline);
    void throwIfCancelled() const;
    void awaitData();
    void drive();
    void topUp();
    void resume();
    void fail(CURLcode code, const char* message = nullptr);
    CInternetException failure() const;
    void finish(CURLcode result);

    // Declared first, destroyed last: libcurl uses the address while the easy handle lives.
    UrlHandle m_url;
    std::unique_ptr<CURLM, MultiDeleter> m_multi;
    std::unique_ptr<CURL, EasyDeleter> m_easy;
    bool m_attached = false;  // m_easy is in m_multi
    unsigned long m_context;
    std::chrono::milliseconds m_stallTimeout;
    std::chrono::milliseconds m_openTimeout;
    std::size_t m_bufferLimit;
    StepControl* m_control = nullptr;
    BodyStartWatch m_watch;
    RingBuffer m_buffer;
    std::uint64_t m_received = 0;
    unsigned m_pauses = 0;
    bool m_paused = false;
    bool m_begun = false;
    bool m_heard = false;  // a callback delivered something since the last look
    // An HTTP answer: a header line after its body began is a trailer, which comes only once
    // the body's last chunk has.
    bool m_http = false;
    bool m_bodyEnded = false;
    bool m_done = false;
    // A failure this class caused, reported in place of libcurl's, with its own sentence.
    CURLcode m_ownFailure = CURLE_OK;
    const char* m_ownMessage = nullptr;
    CURLcode m_result = CURLE_OK;
};
