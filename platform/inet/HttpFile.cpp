/*
 * Gives the reader an HTTP body, unpacked when MakeContentDecoder knows its coding. Raw bytes go
 * from readRaw into m_in, through the decoder into m_out, and from there to Read; fill drives this
 * for both Read and AtEnd. Without a decoder, both go straight to the base class. Until something
 * decodes, m_raw copies what was read, up to kRawKept bytes, so that fill can fall back on the raw
 * body. Without that copy, a decoding failure throws.
 */
#include "platform/inet/HttpFile.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "platform/decode/StreamDecoder.h"
#include "platform/inet/CurlTransfer.h"
#include "platform/inet/InternetException.h"

namespace {

constexpr std::size_t kChunk = 64 * 1024;
// A body that decodes to nothing for this long is no false claim but a broken one.
constexpr std::size_t kRawKept = 1 << 20;

constexpr const char* kBrokenCoding =
    "The content did not decode in the coding the server named; it ends here.";

std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

// The private constructor takes the transfer by rvalue reference, so std::move here only casts.
// Passed by value, the pointer could be emptied before the headers are read from it, as argument
// order is not fixed.
CHttpFile::CHttpFile(std::unique_ptr<CurlTransfer> transfer, std::string fileName,
                     std::string serverName, unsigned long context)
    : CHttpFile(Answer{transfer ? transfer->ContentType() : std::string(),
                       transfer ? transfer->ContentEncoding() : std::string()},
                std::move(transfer), std::move(fileName), std::move(serverName), context) {}

CHttpFile::CHttpFile(Answer answer, std::unique_ptr<CurlTransfer>&& transfer, std::string fileName,
                     std::string serverName, unsigned long context)
    : CInternetFile(std::move(transfer), std::move(fileName), std::move(serverName), context),
      m_contentType(std::move(answer.contentType)),
      m_contentCoding(trim(answer.contentCoding)) {
    // Only this copy is lowercased for the lookup: " GZip " is stored as "GZip" and looked up as
    // "gzip".
    std::string coding = m_contentCoding;
    std::transform(coding.begin(), coding.end(), coding.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (coding.empty() || coding == "identity") return;
    m_decoder = MakeContentDecoder(coding);
    if (!m_decoder) {
        // Several codings, or one not known here: the bytes as they came.
        m_note = BodyNote::unreadCoding;
        return;
    }
    m_in.resize(kChunk);
    m_out.resize(kChunk);
}

// Defined here because deleting m_decoder needs the full StreamDecoder type, which the header only
// declares.
CHttpFile::~CHttpFile() = default;

// The first charset parameter wins. For text/html; charset="UTF-8" the part after the semicolon is
// trimmed, split at its equals sign, and the 7-character quoted value loses its quotes to give
// UTF-8.
std::string CHttpFile::GetCharset() const {
    std::string_view rest = m_contentType;
    while (!rest.empty()) {
        const auto semicolon = rest.find(';');
        if (semicolon == std::string_view::npos) break;
        rest.remove_prefix(semicolon + 1);
        const std::string parameter = trim(rest.substr(0, rest.find(';')));
        const auto equals = parameter.find('=');
        if (equals == std::string::npos) continue;
        std::string name = trim(std::string_view(parameter).substr(0, equals));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (name != "charset") continue;
        std::string value = trim(std::string_view(parameter).substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

std::uint64_t CHttpFile::GetExpectedSize() const {
    return m_decoder ? 0 : CInternetFile::GetExpectedSize();
}

unsigned CHttpFile::Read(void* buf, unsigned count) {
    if (!m_decoder) return CInternetFile::Read(buf, count);
    // A zero count returns before fill, which could wait or throw. A short result is not the end:
    // it is only what m_out had left.
    if (count == 0 || !fill()) return 0;
    const std::size_t n = std::min<std::size_t>(count, m_outEnd - m_outPos);
    std::memcpy(buf, m_out.data() + m_outPos, n);
    m_outPos += n;
    return static_cast<unsigned>(n);
}

bool CHttpFile::AtEnd() {
    if (!m_decoder) return CInternetFile::AtEnd();
    // What fill decodes here stays in m_out for the next Read.
    return !fill();
}

// Takes the next raw chunk after what the decoder has not taken yet; false once the body has
// ended. Throws as the stream's read does, with nothing taken.
bool CHttpFile::readRaw() {
    std::memmove(m_in.data(), m_in.data() + m_inPos, m_inEnd - m_inPos);
    // Both positions are settled before the read, which may throw. With m_inPos 60000 and m_inEnd
    // 65536, 5536 bytes move to the front and 60000 more are asked for.
    m_inEnd -= m_inPos;
    m_inPos = 0;
    const unsigned n =
        CInternetFile::Read(m_in.data() + m_inEnd, static_cast<unsigned>(m_in.size() - m_inEnd));
    if (n == 0) m_inputEnded = true;
    if (m_keepingRaw) {
        m_raw.append(m_in.data() + m_inEnd, n);
        // The limit is 1048576 bytes, 16 full chunks of 65536; one byte more drops the copy.
        if (m_raw.size() > kRawKept) {
            m_keepingRaw = false;
            std::string().swap(m_raw);
        }
    }
    m_inEnd += n;
    return n > 0;
}

// The coding is false: what was read so far, then the rest, as they came.
void CHttpFile::giveUpDecoding() {
    m_note = BodyNote::falseCoding;
    m_rawOnly = true;
    // m_raw already holds these bytes, so they count as used. This works only while m_keepingRaw
    // is true, when m_raw still starts at the body's first byte.
    m_inPos = m_inEnd;
}

// Makes bytes ready at m_out; false at the end of the body.
bool CHttpFile::fill() {
    while (m_outPos == m_outEnd) {
        if (m_rawOnly) {
            m_outPos = 0;
            if (!m_raw.empty()) {
                const std::size_t n = std::min(m_raw.size(), m_out.size());
                std::memcpy(m_out.data(), m_raw.data(), n);
                m_raw.erase(0, n);
                m_outEnd = n;
                continue;
            }
            m_outEnd = CInternetFile::Read(m_out.data(), static_cast<unsigned>(m_out.size()));
            return m_outEnd > 0;
        }
        // A failure other than trailing throws again on each later call. A trailing one ends the
        // body normally, after its last decoded bytes are delivered.
        if (m_failAfterOut ||
            (m_decoder->Failed() && m_decoder->Failure() != DecodeFailure::trailing))
            throw CInternetException(CURLE_BAD_CONTENT_ENCODING, GetContext(), kBrokenCoding);
        if (m_decoder->Ended() || m_decoder->Failed()) return false;
        // One packed chunk can fill m_out several times, so more is read only when m_in is used
        // up.
        if (m_inPos == m_inEnd && !m_inputEnded) readRaw();
        const StreamDecoder::Step step = m_decoder->Decode(
            m_in.data() + m_inPos, m_inEnd - m_inPos, m_out.data(), m_out.size(), m_inputEnded);
        m_inPos += step.read;
        m_outPos = 0;
        m_outEnd = step.written;
        // One decoded byte proves the coding real, so the raw copy is freed; swap gives back its
        // memory.
        if (step.written > 0 && m_keepingRaw) {
            m_keepingRaw = false;
            std::string().swap(m_raw);
        }
        if (m_decoder->Failed() && m_decoder->Failure() != DecodeFailure::trailing) {
            if (m_keepingRaw) {
                if (m_raw.empty()) return false;  // an empty body, whatever its coding
                giveUpDecoding();
                continue;
            }
            // Bytes written by the failing step are delivered first, and the next call that needs
            // more throws.
            m_failAfterOut = m_outEnd > 0;
            if (m_failAfterOut) return true;
            continue;
        }
        if (step.read == 0 && step.written == 0 && !m_decoder->Ended() && !m_decoder->Failed()) {
            // The decoder waits for more than is at hand.
            if (m_inputEnded) return false;
            readRaw();
        }
    }
    return true;
}
