#include "platform/inet/CurlTransfer.h"

#include <algorithm>
#include <utility>

#include "platform/StepControl.h"
#include "platform/inet/InternetException.h"

namespace {

using std::chrono::milliseconds;

// The schemes this program speaks; libcurl refuses every other one.
constexpr const char* kProtocols = "http,https,ftp,gopher";

constexpr const char* kTooMuchAtOnce =
    "The server sent more at once than was asked for; the transfer was stopped.";
constexpr const char* kUnaskedEncoding =
    "The server sent the content in a transfer encoding that was not asked for.";

CURLcode failureOf(CURLMcode code) {
    return code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_RECV_ERROR;
}

}  // namespace

CurlTransfer::CurlTransfer(UrlHandle url, const TransferSettings& settings, unsigned long context)
    : m_url(std::move(url)),
      m_multi(curl_multi_init()),
      m_easy(curl_easy_init()),
      m_context(context),
      m_stallTimeout(settings.stallTimeout),
      m_openTimeout(settings.openTimeout),
      m_bufferLimit(settings.bufferLimit),
      m_watch(m_url ? CopyUrl(m_url.get()) : UrlHandle()),
      m_buffer(inet_limits::kBufferStart, settings.bufferCap) {
    if (!m_url) throw CInternetException(CURLE_URL_MALFORMAT, m_context);
    if (!m_multi || !m_easy || !m_watch.HasAddress())
        throw CInternetException(CURLE_FAILED_INIT, m_context);
    set(CURLOPT_CURLU, m_url.get());
    set(CURLOPT_PROTOCOLS_STR, kProtocols);
    // Redirects only to http or https; from https only to https. The watch also refuses a
    // step down from https reached through an earlier redirect.
    const UrlKind kind = KindOfScheme(SchemeOf(m_url.get()));
    m_http = kind == UrlKind::http || kind == UrlKind::https;
    set(CURLOPT_REDIR_PROTOCOLS_STR, kind == UrlKind::https ? "https" : "http,https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, inet_limits::kMaxRedirects);
    set(CURLOPT_USERAGENT, settings.agent.c_str());
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeout.count()));
    set(CURLOPT_TRANSFERTEXT, settings.textMode ? 1L : 0L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_BUFFERSIZE, static_cast<long>(inet_limits::kReceiveChunk));
    // Every content coding libcurl knows is asked for, but the body is handed over packed: the
    // HTTP stream decodes it, and can still show it raw when the coding was a false claim. No
    // transfer coding is asked for, and an answer in one other than chunked is refused by the
    // watch.
    set(CURLOPT_ACCEPT_ENCODING, "");
    set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
    set(CURLOPT_TRANSFER_ENCODING, 0L);
    // Ending a transfer never waits for a name lookup still under way.
    set(CURLOPT_QUICK_EXIT, 1L);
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
    driveUntil([this] { return m_begun; }, Clock::now() + m_openTimeout);
    if (!m_begun && m_result != CURLE_OK) throw failure();
}

std::size_t CurlTransfer::Read(char* out, std::size_t count) {
    if (count == 0) return 0;
    awaitData();
    return m_buffer.Pop(out, count);
}

bool CurlTransfer::AtEnd() {
    awaitData();
    return m_buffer.Empty();
}

// Returns once a byte is at hand or the data has ended; throws the failure once every byte
// received before it was read.
void CurlTransfer::awaitData() {
    throwIfCancelled();
    if (m_buffer.Empty() && !m_done) {
        resume();
        driveUntil([this] { return !m_buffer.Empty(); }, std::nullopt);
        topUp();
    }
    if (m_buffer.Empty() && m_result != CURLE_OK) throw failure();
}

std::uint64_t CurlTransfer::ExpectedSize() const {
    curl_off_t length = -1;
    if (curl_easy_getinfo(m_easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        return 0;
    return length > 0 ? static_cast<std::uint64_t>(length) : 0;
}

std::string CurlTransfer::ContentType() const {
    const char* type = nullptr;
    if (curl_easy_getinfo(m_easy.get(), CURLINFO_CONTENT_TYPE, &type) != CURLE_OK || !type)
        return {};
    return type;
}

std::string CurlTransfer::ContentEncoding() const {
    curl_header* header = nullptr;
    if (curl_easy_header(m_easy.get(), "Content-Encoding", 0, CURLH_HEADER, -1, &header) !=
        CURLHE_OK)
        return {};
    return header->value;
}

std::size_t CurlTransfer::onHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<CurlTransfer*>(self);
    const std::size_t length = size * count;
    if (transfer.m_begun) {
        // Trailers, or an FTP server's last reply: nothing after the body began is part of it,
        // and none of it keeps the transfer alive. An HTTP body is whole once trailers come.
        if (transfer.m_http) transfer.m_bodyEnded = true;
        return length;
    }
    transfer.m_heard = true;
    try {
        switch (transfer.m_watch.OnHeaderLine(std::string_view(data, length))) {
            case BodyStartWatch::Verdict::waiting:
                break;
            case BodyStartWatch::Verdict::begun:
                transfer.m_begun = true;
                break;
            case BodyStartWatch::Verdict::refused:
                if (transfer.m_watch.GetRefusal() == BodyStartWatch::Refusal::encoding)
                    transfer.fail(CURLE_BAD_CONTENT_ENCODING, kUnaskedEncoding);
                else
                    transfer.fail(CURLE_UNSUPPORTED_PROTOCOL);
                return 0;
        }
    } catch (...) {
        transfer.fail(CURLE_OUT_OF_MEMORY);
        return 0;
    }
    return length;
}

std::size_t CurlTransfer::onBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<CurlTransfer*>(self);
    const std::size_t length = size * count;
    transfer.m_heard = true;
    transfer.m_begun = true;
    transfer.m_received += length;
    try {
        // The whole chunk is always taken: handing a chunk back (CURL_WRITEFUNC_PAUSE) makes
        // libcurl 7.88 convert the line ends of text-mode FTP data twice. What passes the cap
        // fails the transfer, once what fits is kept for the reader.
        if (transfer.m_buffer.Push(data, length) < length) {
            transfer.fail(CURLE_WRITE_ERROR, kTooMuchAtOnce);
            return 0;
        }
    } catch (...) {
        transfer.fail(CURLE_OUT_OF_MEMORY);
        return 0;
    }
    if (!transfer.m_paused && transfer.m_buffer.Size() >= transfer.m_bufferLimit) {
        const CURLcode result = curl_easy_pause(transfer.m_easy.get(), CURLPAUSE_RECV);
        if (result != CURLE_OK) {
            transfer.fail(result);
            return 0;
        }
        transfer.m_paused = true;
        ++transfer.m_pauses;
    }
    return length;
}

CInternetException CurlTransfer::failure() const {
    if (m_ownMessage == nullptr) return CInternetException(m_result, m_context);
    return CInternetException(m_result, m_context, m_ownMessage);
}

void CurlTransfer::throwIfCancelled() const {
    if (m_control != nullptr) m_control->ThrowIfCancelled();
}

template <typename Ready>
void CurlTransfer::driveUntil(Ready ready, std::optional<Clock::time_point> deadline) {
    // A cancel from another thread wakes the poll below at once.
    const StepControl::Waker waker(m_control,
                                   [multi = m_multi.get()] { curl_multi_wakeup(multi); });
    Clock::time_point quietSince = Clock::now();
    for (;;) {
        throwIfCancelled();
        m_heard = false;
        drive();
        if (m_done || ready()) return;
        const Clock::time_point now = Clock::now();
        if (m_heard) quietSince = now;
        // The no-data clock, restarted by every byte, and the bound on the whole wait, which
        // nothing restarts.
        const auto quiet = std::chrono::duration_cast<milliseconds>(now - quietSince);
        milliseconds left = m_stallTimeout - quiet;
        if (deadline) left = std::min(left, std::chrono::ceil<milliseconds>(*deadline - now));
        if (left.count() <= 0) {
            finish(CURLE_OPERATION_TIMEDOUT);
            return;
        }
        const milliseconds wait = std::min(left, inet_limits::kPollSlice);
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
    // A server may drip trailers for ever; the body they follow is complete.
    if (m_bodyEnded) finish(CURLE_OK);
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
    if (result != CURLE_OK) finish(result);
}

void CurlTransfer::fail(CURLcode code, const char* message) {
    if (m_ownFailure != CURLE_OK) return;
    m_ownFailure = code;
    m_ownMessage = message;
}

void CurlTransfer::finish(CURLcode result) {
    if (m_done) return;
    m_done = true;
    // libcurl 7.88 ends an answer cut inside a header line as a success; the watch knows the
    // headers never ended.
    if (result == CURLE_OK && m_http && !m_begun) result = CURLE_PARTIAL_FILE;
    m_result = m_ownFailure != CURLE_OK ? m_ownFailure : result;
    // Stops the transfer at once: a failed or ended transfer is never driven again.
    if (m_attached) curl_multi_remove_handle(m_multi.get(), m_easy.get());
    m_attached = false;
}
