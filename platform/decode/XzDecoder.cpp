#include <lzma.h>

#include <algorithm>
#include <thread>

#include "platform/decode/DecoderFactories.h"
#include "platform/text/Cores.h"

namespace decoders {

namespace {

// What the decoder may take: enough for any file the xz tool makes at its highest setting with
// threads, far from what a forged header could ask for.
constexpr std::uint64_t kMemoryThreads = std::uint64_t{256} << 20;
constexpr std::uint64_t kMemoryStop = std::uint64_t{1} << 30;

// .xz, several streams one after the other included, on liblzma's threaded decoder (which
// decodes a file of one block on one thread, as the xz tool does).
class XzDecoder : public StreamDecoder {
public:
    XzDecoder() {
        lzma_mt options{};
        options.flags = LZMA_CONCATENATED;
        options.threads = std::clamp(UsableCores(), 1u, 4u);
        options.memlimit_threading = kMemoryThreads;
        options.memlimit_stop = kMemoryStop;
        if (lzma_stream_decoder_mt(&m_s, &options) != LZMA_OK) fail(DecodeFailure::memory);
    }
    ~XzDecoder() override { lzma_end(&m_s); }
    XzDecoder(const XzDecoder&) = delete;
    XzDecoder& operator=(const XzDecoder&) = delete;

    Step Decode(const char* in, std::size_t inSize, char* out, std::size_t room,
                bool last) override {
        Step step;
        if (Ended() || Failed()) return step;
        for (;;) {
            m_s.next_in = reinterpret_cast<const std::uint8_t*>(in + step.read);
            m_s.avail_in = inSize - step.read;
            m_s.next_out = reinterpret_cast<std::uint8_t*>(out + step.written);
            m_s.avail_out = room - step.written;
            const lzma_ret result = lzma_code(&m_s, last ? LZMA_FINISH : LZMA_RUN);
            const std::size_t took = inSize - step.read - m_s.avail_in;
            const std::size_t gave = room - step.written - m_s.avail_out;
            step.read += took;
            step.written += gave;
            switch (result) {
                case LZMA_STREAM_END:
                    end();
                    return step;
                case LZMA_OK:
                    if (m_s.avail_out == 0) return step;
                    if (took == 0 && gave == 0) {
                        if (last) fail(DecodeFailure::truncated);
                        return step;
                    }
                    if (step.read == inSize && !last) return step;
                    continue;
                case LZMA_BUF_ERROR:
                    if (last) fail(DecodeFailure::truncated);
                    return step;
                case LZMA_MEM_ERROR:
                case LZMA_MEMLIMIT_ERROR:
                    fail(DecodeFailure::memory);
                    return step;
                default:  // LZMA_FORMAT_ERROR, LZMA_DATA_ERROR, LZMA_OPTIONS_ERROR...
                    fail(DecodeFailure::corrupt);
                    return step;
            }
        }
    }

private:
    lzma_stream m_s = LZMA_STREAM_INIT;
};

}  // namespace

std::unique_ptr<StreamDecoder> MakeXz() { return std::make_unique<XzDecoder>(); }

}  // namespace decoders
