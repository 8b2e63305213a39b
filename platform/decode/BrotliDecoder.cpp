/*
 * Two decoders behind the StreamDecoder interface: one unpacks Brotli through the Brotli library,
 * the other copies bytes unchanged. Each Decode call takes what input and room it is given and
 * reports how much of both it used, so the caller offers the unread rest again. The last flag says
 * that no input follows what is passed, which is what lets a decoder tell a finished body from a
 * cut one.
 */
#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/decode/DecoderFactories.h"

namespace decoders {

namespace {

// An HTTP body in "br".
class BrotliDecoder : public StreamDecoder {
public:
    BrotliDecoder() : m_state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {
        if (m_state == nullptr) fail(DecodeFailure::memory);
    }
    ~BrotliDecoder() override { BrotliDecoderDestroyInstance(m_state); }
    BrotliDecoder(const BrotliDecoder&) = delete;
    BrotliDecoder& operator=(const BrotliDecoder&) = delete;

    Step Decode(const char* in, std::size_t inSize, char* out, std::size_t room,
                bool last) override {
        Step step;
        if (Ended() || Failed()) return step;
        // The Brotli stream was complete in an earlier call, but whether the input ends there too
        // shows only now.
        if (m_done) return finishAfterEnd(inSize, last);
        std::size_t availIn = inSize;
        const auto* nextIn = reinterpret_cast<const std::uint8_t*>(in);
        std::size_t availOut = room;
        auto* nextOut = reinterpret_cast<std::uint8_t*>(out);
        const BrotliDecoderResult result =
            BrotliDecoderDecompressStream(m_state, &availIn, &nextIn, &availOut, &nextOut, nullptr);
        step.read = inSize - availIn;
        step.written = room - availOut;
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                m_done = true;
                // The result is dropped on purpose: step already holds the counts. With 100 bytes
                // in and 10 left over, read is 90, the output written still counts, and the
                // decoder fails as trailing.
                finishAfterEnd(availIn, last);
                break;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
                // The library wants more but none will come; an empty body ends here too.
                if (last) fail(DecodeFailure::truncated);
                break;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                break;
            default: {
                const BrotliDecoderErrorCode code = BrotliDecoderGetErrorCode(m_state);
                // The library's error codes are negative, so the allocation failures run from
                // BLOCK_TYPE_TREES, the lowest, up to CONTEXT_MODES.
                const bool memory = code <= BROTLI_DECODER_ERROR_ALLOC_CONTEXT_MODES &&
                                    code >= BROTLI_DECODER_ERROR_ALLOC_BLOCK_TYPE_TREES;
                fail(memory ? DecodeFailure::memory : DecodeFailure::corrupt);
                break;
            }
        }
        return step;
    }

private:
    // Judges what follows a complete stream: a leftover byte is a failure, no byte with last set
    // is the end, and no byte without last leaves the question to the next call.
    Step finishAfterEnd(std::size_t left, bool last) {
        if (left > 0)
            fail(DecodeFailure::trailing);
        else if (last)
            end();
        return {};
    }

    BrotliDecoderState* m_state;
    bool m_done = false;
};

// What passes unchanged: an "identity" body, or a file that is not packed.
class CopyDecoder : public StreamDecoder {
public:
    Step Decode(const char* in, std::size_t inSize, char* out, std::size_t room,
                bool last) override {
        const std::size_t n = std::min(inSize, room);
        if (n > 0) std::memcpy(out, in, n);
        // Ends only once the whole input is copied: 10 bytes into room for 4 leaves 6 to be
        // offered again, even when last is set.
        if (last && n == inSize) end();
        return {n, n};
    }
};

}  // namespace

std::unique_ptr<StreamDecoder> MakeBrotli() { return std::make_unique<BrotliDecoder>(); }
std::unique_ptr<StreamDecoder> MakeCopy() { return std::make_unique<CopyDecoder>(); }

}  // namespace decoders
