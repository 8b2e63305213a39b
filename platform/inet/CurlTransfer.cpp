#include "platform/inet/CurlTransfer.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/inet/InternetException.h"
#include "platform/inet/UrlParts.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The schemes this program speaks; libcurl refuses every other one.
constexpr const char* kProtocols = "http,https,ftp,gopher";
constexpr long kMaxRedirects = 10;
// How long one wait for the network lasts at most before the stall clock is looked at again.
constexpr milliseconds kPollSlice{1000};

CURLcode failureOf(CURLMcode code) {
    return code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_RECV_ERROR;
}

}  // namespace

CurlTransfer::CurlTransfer(const std::string& url, const TransferSettings& settings,
                           unsigned long context)
    : m_multi(curl_multi_init()),
      m_easy(curl_easy_init()),
      m_context(context),
      m_stallTimeout(settings.stallTimeout),
      m_watch(url),
      m_buffer(kBufferLimit + CURL_MAX_WRITE_SIZE) {
    if (!m_multi || !m_easy) throw CInternetException(CURLE_FAILED_INIT, m_context);
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_PROTOCOLS_STR, kProtocols);
    // Redirects only to http or https; from https only to https. The watch also refuses a
    // step down from https reached through an earlier redirect.
    set(CURLOPT_REDIR_PROTOCOLS_STR,
        KindOfScheme(SchemeOf(url)) == UrlKind::https ? "https" : "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, kMaxRedirects);
    set(CURLOPT_USERAGENT, settings.agent.c_str());
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeout.count()));
    set(CURLOPT_TRANSFERTEXT, settings.textMode ? 1L : 0L);
    set(CURLOPT_NOSIGNAL, 1L);
    // A proxy's answer to CONNECT is no part of the answer.
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &CurlTransfer::onBody);
    set(CURLOPT_WRITEDATA, this);
    if (curl_multi_add_handle(m_multi.get(), m_easy.get()) != CURLM_OK)
        throw CInternetException(CURLE_FAILED_INIT, m_context);
    m_attached = true;
}

CurlTransfer::~CurlTransfer() {
    if (m_attached) curl_multi_remove_handle(m_multi.get(), m_easy.get());
    m_easy.reset();
    m_multi.reset();
}

template <typename Value>
void CurlTransfer::set(CURLoption option, Value value) {
    const CURLcode result = curl_easy_setopt(m_easy.get(), option, value);
    if (result != CURLE_OK) throw CInternetException(result, m_context);
}

void CurlTransfer::Open() {
    driveUntil([this] { return m_begun; });
    if (!m_begun && m_result != CURLE_OK) throw CInternetException(m_result, m_context);
}

std::size_t CurlTransfer::Read(char* out, std::size_t count) {
    if (count == 0) return 0;
    if (m_buffer.Empty() && !m_done) {
        resume();
        driveUntil([this] { return !m_buffer.Empty(); });
        topUp();
    }
    if (!m_buffer.Empty()) return m_buffer.Pop(out, count);
    if (m_result != CURLE_OK) throw CInternetException(m_result, m_context);
    return 0;
}

std::size_t CurlTransfer::onHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<CurlTransfer*>(self);
    const std::size_t length = size * count;
    transfer.m_heard = true;
    if (transfer.m_begun) return length;  // trailers, after the answer began
    try {
        switch (transfer.m_watch.OnHeaderLine(std::string_view(data, length))) {
            case AnswerWatch::Verdict::waiting:
                break;
            case AnswerWatch::Verdict::begun:
                transfer.m_begun = true;
                break;
            case AnswerWatch::Verdict::refused:
                transfer.m_ownFailure = CURLE_UNSUPPORTED_PROTOCOL;
                return 0;
        }
    } catch (...) {
        transfer.m_ownFailure = CURLE_OUT_OF_MEMORY;
        return 0;
    }
    return length;
}

std::size_t CurlTransfer::onBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<CurlTransfer*>(self);
    const std::size_t length = size * count;
    transfer.m_heard = true;
    transfer.m_begun = true;
    try {
        // The whole chunk is always taken: handing a chunk back (CURL_WRITEFUNC_PAUSE) makes
        // libcurl 7.88 convert the line ends of text-mode FTP data twice.
        transfer.m_buffer.Push(data, length);
    } catch (...) {
        transfer.m_ownFailure = CURLE_OUT_OF_MEMORY;
        return 0;
    }
    if (!transfer.m_paused && transfer.m_buffer.Size() >= kBufferLimit) {
        const CURLcode result = curl_easy_pause(transfer.m_easy.get(), CURLPAUSE_RECV);
        if (result != CURLE_OK) {
            transfer.m_ownFailure = result;
            return 0;
        }
        transfer.m_paused = true;
    }
    return length;
}

template <typename Ready>
void CurlTransfer::driveUntil(Ready ready) {
    Clock::time_point quietSince = Clock::now();
    for (;;) {
        m_heard = false;
        drive();
        if (m_done || ready()) return;
        const Clock::time_point now = Clock::now();
        if (m_heard) quietSince = now;
        const auto quiet = std::chrono::duration_cast<milliseconds>(now - quietSince);
        if (quiet >= m_stallTimeout) {
            finish(CURLE_OPERATION_TIMEDOUT);
            return;
        }
        const milliseconds wait = std::min(m_stallTimeout - quiet, kPollSlice);
        const CURLMcode polled =
            curl_multi_poll(m_multi.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
        if (polled != CURLM_OK) {
            finish(failureOf(polled));
            return;
        }
    }
}

void CurlTransfer::drive() {
    int running = 0;
    const CURLMcode performed = curl_multi_perform(m_multi.get(), &running);
    if (performed != CURLM_OK) {
        finish(failureOf(performed));
        return;
    }
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(m_multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE) finish(message->data.result);
    }
}

void CurlTransfer::topUp() {
    // Takes in, without waiting, what has already arrived, up to the buffer's limit: fewer,
    // larger reads, and the network keeps flowing while the reader works.
    while (!m_done && !m_paused) {
        m_heard = false;
        drive();
        if (!m_heard) return;
    }
}

void CurlTransfer::resume() {
    if (!m_paused || m_done) return;
    m_paused = false;
    // libcurl may hand over what it held back right here, through onBody.
    const CURLcode result = curl_easy_pause(m_easy.get(), CURLPAUSE_CONT);
    if (result != CURLE_OK) finish(m_ownFailure != CURLE_OK ? m_ownFailure : result);
}

void CurlTransfer::finish(CURLcode result) {
    if (m_done) return;
    m_done = true;
    m_result = m_ownFailure != CURLE_OK ? m_ownFailure : result;
    // Stops the transfer at once: a failed or ended transfer is never driven again.
    if (m_attached) curl_multi_remove_handle(m_multi.get(), m_easy.get());
    m_attached = false;
}
