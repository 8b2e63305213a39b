/*
 * Decodes zstd data handed over in pieces, adding up what each library call read and wrote. Two
 * fields kept between calls, whether a frame is open and how many have finished, tell a proper end
 * from a truncated one, and trailing bytes from corrupt data. After an end or a failure, Decode
 * returns an empty step.
 */
#include <zstd.h>
#include <zstd_errors.h>

#include "platform/decode/DecoderFactories.h"

namespace decoders {

namespace {

// .zst, any number of frames one after the other.
class ZstdDecoder : public StreamDecoder {
public:
    ZstdDecoder() : m_ctx(ZSTD_createDCtx()) {
        if (m_ctx == nullptr) fail(DecodeFailure::memory);
    }
    ~ZstdDecoder() override { ZSTD_freeDCtx(m_ctx); }
    ZstdDecoder(const ZstdDecoder&) = delete;
    ZstdDecoder& operator=(const ZstdDecoder&) = delete;

    Step Decode(const char* in, std::size_t inSize, char* out, std::size_t room,
                bool last) override {
        Step step;
        if (Ended() || Failed()) return step;
        for (;;) {
            // Input of 0 bytes in all has no finished frame, so it counts as truncated.
            if (step.read == inSize && !m_inFrame) {
                // Nothing is held back between frames.
                if (last) m_frames > 0 ? end() : fail(DecodeFailure::truncated);
                return step;
            }
            ZSTD_inBuffer input{in + step.read, inSize - step.read, 0};
            ZSTD_outBuffer output{out + step.written, room - step.written, 0};
            const std::size_t hint = ZSTD_decompressStream(m_ctx, &output, &input);
            step.read += input.pos;
            step.written += output.pos;
            if (ZSTD_isError(hint)) {
                const ZSTD_ErrorCode code = ZSTD_getErrorCode(hint);
                if (code == ZSTD_error_memory_allocation ||
                    code == ZSTD_error_frameParameter_windowTooLarge)
                    fail(DecodeFailure::memory);
                else
                    fail(m_frames > 0 && !m_inFrame ? DecodeFailure::trailing
                                                    : DecodeFailure::corrupt);
                return step;
            }
            if (hint == 0) {
                // A frame that begins and ends within one call never sets m_inFrame; the input it
                // took is what gets it counted.
                if (m_inFrame || input.pos > 0) ++m_frames;
                m_inFrame = false;
            } else {
                m_inFrame = true;
            }
            // This comes before the truncation test because a full output may leave decoded text
            // inside the library; the next call fetches it, even with no new input.
            if (output.pos == output.size) return step;
            if (step.read == inSize) {
                if (last && m_inFrame) fail(DecodeFailure::truncated);
                if (m_inFrame) return step;
                continue;
            }
            if (input.pos == 0 && output.pos == 0) return step;
        }
    }

private:
    ZSTD_DCtx* m_ctx;
    bool m_inFrame = false;
    unsigned m_frames = 0;
};

}  // namespace

std::unique_ptr<StreamDecoder> MakeZstd() { return std::make_unique<ZstdDecoder>(); }

}  // namespace decoders
