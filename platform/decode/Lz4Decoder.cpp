/*
 * Turns LZ4 frames into text step by step, as far as the given input and room allow. m_inFrame and
 * m_frames carry over between calls to Decode, and tell a proper end from a cut frame and trailing
 * bytes from corrupt ones.
 */
#include <lz4frame.h>

#include "platform/decode/DecoderFactories.h"

namespace decoders {

namespace {

// .lz4 in the frame format, any number of frames one after the other.
class Lz4Decoder : public StreamDecoder {
public:
    Lz4Decoder() {
        if (LZ4F_isError(LZ4F_createDecompressionContext(&m_ctx, LZ4F_VERSION)))
            fail(DecodeFailure::memory);
    }
    ~Lz4Decoder() override { LZ4F_freeDecompressionContext(m_ctx); }
    Lz4Decoder(const Lz4Decoder&) = delete;
    Lz4Decoder& operator=(const Lz4Decoder&) = delete;

    Step Decode(const char* in, std::size_t inSize, char* out, std::size_t room,
                bool last) override {
        Step step;
        if (Ended() || Failed()) return step;
        for (;;) {
            if (step.read == inSize && !m_inFrame) {
                if (last) m_frames > 0 ? end() : fail(DecodeFailure::truncated);
                return step;
            }
            // Both go in as what is available and come back as what was used.
            std::size_t taken = inSize - step.read;
            std::size_t given = room - step.written;
            const std::size_t hint =
                LZ4F_decompress(m_ctx, out + step.written, &given, in + step.read, &taken, nullptr);
            step.read += taken;
            step.written += given;
            if (LZ4F_isError(hint)) {
                fail(m_frames > 0 && !m_inFrame ? DecodeFailure::trailing : DecodeFailure::corrupt);
                return step;
            }
            if (hint == 0) {
                // A frame that begins and ends within one call never set m_inFrame, so the bytes
                // taken show that it counts.
                if (m_inFrame || taken > 0) ++m_frames;
                m_inFrame = false;
            } else {
                m_inFrame = true;
            }
            // Checked before the end of the input: with the room full, more text may still be
            // waiting in the context, so the frame is not yet called truncated.
            if (step.written == room) return step;
            if (step.read == inSize) {
                if (last && m_inFrame) fail(DecodeFailure::truncated);
                if (m_inFrame) return step;
                continue;
            }
            if (taken == 0 && given == 0) return step;
        }
    }

private:
    LZ4F_dctx* m_ctx = nullptr;
    bool m_inFrame = false;
    unsigned m_frames = 0;
};

}  // namespace

std::unique_ptr<StreamDecoder> MakeLz4() { return std::make_unique<Lz4Decoder>(); }

}  // namespace decoders
