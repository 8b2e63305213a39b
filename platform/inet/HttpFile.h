#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/inet/InternetFile.h"

class StreamDecoder;

// The stream of an http or https address, read with the verb GET. The session asks for every
// coding libcurl knows (Accept-Encoding) but unpacks nothing itself: this stream decodes the
// body as its Content-Encoding says, so that a coding that does not decode (a server that
// claims one falsely) still leaves the body to read, raw, with a note saying why.
class CHttpFile : public CInternetFile {
public:
    // What the body read says of itself beyond its bytes.
    enum class BodyNote {
        none,
        falseCoding,   // it claims a coding it is not in: the bytes are the raw body
        unreadCoding,  // a coding this program does not read: the bytes are the raw body
    };

    CHttpFile(std::unique_ptr<CurlTransfer> transfer, std::string fileName, std::string serverName,
              unsigned long context);
    ~CHttpFile() override;

    const std::string& GetVerb() const { return m_strVerb; }

    // The answer's Content-Type, and its charset parameter (unquoted, as sent; empty when
    // none): what chooses the decoder of the text.
    const std::string& GetContentType() const { return m_contentType; }
    std::string GetCharset() const;
    // The answer's Content-Encoding as sent (empty for none).
    const std::string& GetContentCoding() const { return m_contentCoding; }
    // Known once the body has begun to be read.
    BodyNote GetBodyNote() const { return m_note; }

    // The decoded body. When decoding fails part-way, every byte decoded before is delivered,
    // then the read throws CInternetException (CURLE_BAD_CONTENT_ENCODING).
    unsigned Read(void* buf, unsigned count) override;
    bool AtEnd() override;
    // The announced length counts packed bytes: unknown (0) for a packed body.
    std::uint64_t GetExpectedSize() const override;

private:
    struct Answer {
        std::string contentType;
        std::string contentCoding;
    };
    CHttpFile(Answer answer, std::unique_ptr<CurlTransfer>&& transfer, std::string fileName,
              std::string serverName, unsigned long context);

    bool fill();
    bool readRaw();
    void giveUpDecoding();

    std::string m_strVerb = "GET";
    std::string m_contentType;
    std::string m_contentCoding;
    BodyNote m_note = BodyNote::none;
    std::unique_ptr<StreamDecoder> m_decoder;  // null: the bytes pass as they come
    std::vector<char> m_in;
    std::size_t m_inPos = 0;
    std::size_t m_inEnd = 0;
    bool m_inputEnded = false;
    std::vector<char> m_out;
    std::size_t m_outPos = 0;
    std::size_t m_outEnd = 0;
    // The raw body while nothing has decoded from it, to fall back on.
    std::string m_raw;
    bool m_keepingRaw = true;
    bool m_rawOnly = false;
    bool m_failAfterOut = false;
};
