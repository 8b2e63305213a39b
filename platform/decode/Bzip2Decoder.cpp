/*
 * Unpacks bzip2 data through libbz2, treating streams that follow one another as one text. Decode
 * loops until input or room runs out, the data ends or something fails. When a stream ends,
 * m_between holds the decision open: more input starts a fresh stream, while none with last set
 * ends the whole.
 */
#include <bzlib.h>

#include <algorithm>
#include <climits>

#include "platform/decode/DecoderFactories.h"

namespace decoders {

namespace {

// libbz2 counts in unsigned int, so a larger size is cut to UINT_MAX and the rest is left for a
// later round or call.
unsigned clamp(std::size_t n) { return static_cast<unsigned>(std::min<std::size_t>(n, UINT_MAX)); }

// .bz2, several streams one after the other included (as parallel compressors write them).
class Bzip2Decoder : public StreamDecoder {
public:
    Bzip2Decoder() { start(); }
    ~Bzip2Decoder() override {
        if (m_open) BZ2_bzDecompressEnd(&m_s);
    }
    Bzip2Decoder(const Bzip2Decoder&) = delete;
    Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;

    Step Decode(const char* in, std::size_t inSize, char* out, std::size_t room,
                bool last) override {
        Step step;
        if (Ended() || Failed()) return step;
        for (;;) {
            if (m_between) {
                // Tested before a new stream is started, since an empty stream begun at the true
                // end would be taken for a truncated one.
                if (step.read == inSize) {
                    if (last) end();
                    return step;
                }
                BZ2_bzDecompressEnd(&m_s);
                // Cleared before start(), so that if it fails the destructor does not end the same
                // stream twice.
                m_open = false;
                if (!start()) return step;
                m_between = false;
                m_fresh = true;
            }
            // The cast only suits the library's signature; it does not write to the input.
            m_s.next_in = const_cast<char*>(in + step.read);
            m_s.avail_in = clamp(inSize - step.read);
            m_s.next_out = out + step.written;
            m_s.avail_out = clamp(room - step.written);
            const unsigned inBefore = m_s.avail_in;
            const unsigned outBefore = m_s.avail_out;
            const int result = BZ2_bzDecompress(&m_s);
            step.read += inBefore - m_s.avail_in;
            step.written += outBefore - m_s.avail_out;
            if (outBefore != m_s.avail_out) m_fresh = false;
            switch (result) {
                case BZ_STREAM_END:
                    m_between = true;
                    ++m_streams;
                    continue;
                case BZ_OK:
                    // Full room is tested before truncation: the library may still hold output, or
                    // the stream's end, for the next call even when all input was read.
                    if (m_s.avail_out == 0) return step;
                    if (step.read == inSize) {
                        if (last) fail(DecodeFailure::truncated);
                        return step;
                    }
                    // Neither side moved, so another round would loop forever.
                    if (inBefore == m_s.avail_in && outBefore == m_s.avail_out) return step;
                    continue;
                case BZ_MEM_ERROR:
                    fail(DecodeFailure::memory);
                    return step;
                case BZ_DATA_ERROR_MAGIC:
                    // A bad signature after at least one whole stream, with nothing yet unpacked
                    // from the new one, means other bytes follow the packed data; in the first
                    // stream it means the data is not valid bzip2.
                    fail(m_streams > 0 && m_fresh ? DecodeFailure::trailing
                                                  : DecodeFailure::corrupt);
                    return step;
                default:
                    fail(DecodeFailure::corrupt);
                    return step;
            }
        }
    }

private:
    // Also used between streams, where the previous one must have been ended first, as clearing
    // m_s drops its pointer to the library's state.
    bool start() {
        m_s = bz_stream{};
        if (BZ2_bzDecompressInit(&m_s, 0, 0) != BZ_OK) {
            fail(DecodeFailure::memory);
            return false;
        }
        m_open = true;
        return true;
    }

    bz_stream m_s{};
    bool m_open = false;
    // A stream has ended and the next is not begun; m_s still needs its BZ2_bzDecompressEnd.
    bool m_between = false;
    // True until the current stream gives its first byte of output.
    bool m_fresh = true;
    unsigned m_streams = 0;
};

}  // namespace

std::unique_ptr<StreamDecoder> MakeBzip2() { return std::make_unique<Bzip2Decoder>(); }

}  // namespace decoders
