#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/inet/AnswerWatch.h"
#include "platform/inet/RingBuffer.h"

// How a session's transfers run.
struct TransferSettings {
    std::string agent;
    std::chrono::milliseconds connectTimeout{30'000};
    // A transfer that delivers nothing for this long while it is waited on fails.
    std::chrono::milliseconds stallTimeout{30'000};
    bool textMode = true;  // FTP in ASCII mode
};

// One address read through libcurl, one easy and one multi handle of its own, driven on the
// caller's thread. What arrives goes into a bounded buffer; receiving pauses while it is full.
class CurlTransfer {
public:
    // Received bytes beyond which receiving pauses until the reader has drained the buffer.
    static constexpr std::size_t kBufferLimit = 64 * 1024;

    // Prepares the transfer of url, passed to libcurl unchanged; nothing is sent yet.
    // Throws CInternetException (with context) when libcurl cannot set it up.
    CurlTransfer(const std::string& url, const TransferSettings& settings, unsigned long context);
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;
    ~CurlTransfer();

    // Runs the transfer until the answer has begun or the transfer has ended. Throws
    // CInternetException when it ended in failure before anything began.
    void Open();

    // Bytes received and not yet read.
    std::size_t Available() const { return m_buffer.Size(); }

    // Up to count bytes, waiting until at least one has come; 0 only at the end of the data.
    // Throws CInternetException, once the buffer is drained, when the transfer failed.
    std::size_t Read(char* out, std::size_t count);

private:
    struct EasyDeleter {
        void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
    };
    struct MultiDeleter {
        void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
    };

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self);

    template <typename Value>
    void set(CURLoption option, Value value);

    template <typename Ready>
    void driveUntil(Ready ready);
    void drive();
    void topUp();
    void resume();
    void finish(CURLcode result);

    std::unique_ptr<CURLM, MultiDeleter> m_multi;
    std::unique_ptr<CURL, EasyDeleter> m_easy;
    bool m_attached = false;  // m_easy is in m_multi
    unsigned long m_context;
    std::chrono::milliseconds m_stallTimeout;
    AnswerWatch m_watch;
    RingBuffer m_buffer;
    bool m_paused = false;
    bool m_begun = false;
    bool m_heard = false;  // a callback delivered something since the last look
    bool m_done = false;
    CURLcode m_ownFailure =
        CURLE_OK;  // a failure this class caused, reported in place of libcurl's
    CURLcode m_result = CURLE_OK;
};
