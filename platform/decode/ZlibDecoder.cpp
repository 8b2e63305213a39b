#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/decode/DecoderFactories.h"

namespace decoders {

namespace {

constexpr std::size_t kMaxCall = std::size_t{1} << 30;  // what zlib's counters take at once

uInt clamp(std::size_t n) { return static_cast<uInt>(std::min(n, kMaxCall)); }

// gzip with any number of members, or an HTTP "deflate" body: zlib's wrapper or, as some
// servers send it, raw deflate data.
class ZlibDecoder : public StreamDecoder {
public:
    explicit ZlibDecoder(ZlibWrapper wrapper) : m_wrapper(wrapper) {
        if (m_wrapper == ZlibWrapper::gzip) start(31);
    }
    ~ZlibDecoder() override {
        if (m_started) inflateEnd(&m_z);
    }
    ZlibDecoder(const ZlibDecoder&) = delete;
    ZlibDecoder& operator=(const ZlibDecoder&) = delete;

    Step Decode(const char* in, std::size_t inSize, char* out, std::size_t room,
                bool last) override {
        Step step;
        if (Ended() || Failed()) return step;
        if (!m_started && !chooseWrapper(in, inSize, last)) return step;
        for (;;) {
            if (m_between) {
                if (step.read == inSize) {
                    if (last) end();
                    return step;
                }
                // More follows a member: a gzip file may hold several.
                if (m_wrapper != ZlibWrapper::gzip || inflateReset(&m_z) != Z_OK) {
                    fail(DecodeFailure::trailing);
                    return step;
                }
                m_between = false;
                m_fresh = true;
            }
            m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in + step.read));
            m_z.avail_in = clamp(inSize - step.read);
            m_z.next_out = reinterpret_cast<Bytef*>(out + step.written);
            m_z.avail_out = clamp(room - step.written);
            const uInt inBefore = m_z.avail_in;
            const uInt outBefore = m_z.avail_out;
            const int result = inflate(&m_z, Z_NO_FLUSH);
            step.read += inBefore - m_z.avail_in;
            step.written += outBefore - m_z.avail_out;
            if (outBefore != m_z.avail_out) m_fresh = false;
            switch (result) {
                case Z_STREAM_END:
                    m_between = true;
                    ++m_members;
                    continue;
                case Z_OK:
                case Z_BUF_ERROR:
                    if (m_z.avail_out == 0) return step;
                    if (step.read == inSize) {
                        if (last) fail(DecodeFailure::truncated);
                        return step;
                    }
                    if (inBefore == m_z.avail_in && outBefore == m_z.avail_out) return step;
                    continue;
                case Z_MEM_ERROR:
                    fail(DecodeFailure::memory);
                    return step;
                default:  // Z_DATA_ERROR, Z_NEED_DICT, Z_STREAM_ERROR
                    // Bytes after a whole member that start no member are trailing, not a
                    // fault of the text before them.
                    fail(m_members > 0 && m_fresh ? DecodeFailure::trailing
                                                  : DecodeFailure::corrupt);
                    return step;
            }
        }
    }

private:
    void start(int windowBits) {
        if (inflateInit2(&m_z, windowBits) != Z_OK) {
            fail(DecodeFailure::memory);
            return;
        }
        m_started = true;
    }

    // An HTTP "deflate" body is zlib data as the standard says, or raw deflate data: its two
    // first bytes tell.
    bool chooseWrapper(const char* in, std::size_t inSize, bool last) {
        if (inSize < 2 && !last) return false;
        const auto* p = reinterpret_cast<const unsigned char*>(in);
        const bool zlib = inSize >= 2 && (p[0] & 0x0F) == 8 && ((p[0] << 8) | p[1]) % 31 == 0;
        start(zlib ? 15 : -15);
        return m_started;
    }

    ZlibWrapper m_wrapper;
    z_stream m_z{};
    bool m_started = false;
    bool m_between = false;  // a member has ended and no other has begun
    bool m_fresh = true;     // nothing came out of the member under way
    unsigned m_members = 0;
};

}  // namespace

std::unique_ptr<StreamDecoder> MakeZlib(ZlibWrapper wrapper) {
    return std::make_unique<ZlibDecoder>(wrapper);
}

}  // namespace decoders
