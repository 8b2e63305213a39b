#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/decode/StreamDecoder.h"

// A stream decoder fed by pushes: compressed bytes in, text handed to a sink as it is decoded,
// never more than the byte budget the caller gives (a decompression bomb stops there). One
// thread at a time; the sink is called on the pushing thread.
class PushDecoder {
public:
    using Sink = std::function<void(std::string_view text)>;

    PushDecoder(std::unique_ptr<StreamDecoder> decoder, std::uint64_t budget, Sink sink);

    // Decodes input; false once decoding has stopped (failed, or at the budget).
    bool Push(std::string_view input);
    // No input follows: true when the stream ended whole.
    bool Finish();

    bool Ended() const { return m_decoder->Ended() && !m_overBudget; }
    DecodeFailure Failure() const;
    // Text handed to the sink so far.
    std::uint64_t Produced() const { return m_produced; }

private:
    bool run(std::string_view input, bool last);

    std::unique_ptr<StreamDecoder> m_decoder;
    std::uint64_t m_budget;
    Sink m_sink;
    std::string m_held;  // input the decoder has not taken yet
    std::vector<char> m_out;
    std::uint64_t m_produced = 0;
    bool m_overBudget = false;
};
