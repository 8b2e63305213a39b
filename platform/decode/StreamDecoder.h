#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/decode/Compression.h"
#include "platform/decode/DecodeFailure.h"
#include "platform/text/TextDecoder.h"

// One compressed (or transcoded) stream decoded as its bytes come, by the format's own library.
// The caller owns both buffers; the decoder keeps only its library's state between calls, so
// the output is bounded by the room the caller gives. One thread at a time.
class StreamDecoder {
public:
    struct Step {
        std::size_t read = 0;     // input bytes taken
        std::size_t written = 0;  // output bytes put
    };

    virtual ~StreamDecoder() = default;

    // Takes what it can of in and puts what it decodes into out. last says that no input follows
    // in: once the decoder has given all it can, it has ended or failed. Call again while it
    // has taken or written something and is neither ended nor failed.
    virtual Step Decode(const char* in, std::size_t inSize, char* out, std::size_t room,
                        bool last) = 0;

    // The whole stream decoded (after a call with last).
    bool Ended() const { return m_ended; }
    DecodeFailure Failure() const { return m_failure; }
    bool Failed() const { return m_failure != DecodeFailure::none; }

protected:
    void end() { m_ended = true; }
    void fail(DecodeFailure why) {
        if (m_failure == DecodeFailure::none) m_failure = why;
    }

private:
    bool m_ended = false;
    DecodeFailure m_failure = DecodeFailure::none;
};

// The decoder of a packing (none gives a decoder that copies).
std::unique_ptr<StreamDecoder> MakeStreamDecoder(Compression compression);

// The coding of an HTTP body as Content-Encoding names one (gzip, x-gzip, deflate, br, zstd,
// identity; any case); null for a name this program does not read.
std::unique_ptr<StreamDecoder> MakeContentDecoder(std::string_view coding);

// UTF-16 in the given byte order to UTF-8; a leading byte-order mark is dropped.
std::unique_ptr<StreamDecoder> MakeUtf16Decoder(bool bigEndian);

// A text in a chosen encoding to UTF-8: UTF-16 through the transcoder above, any other through
// the box's row decoder, line by line; null for automatic, which the box reads itself.
std::unique_ptr<StreamDecoder> MakeTextDecoder(text_decoder::Encoding encoding);
