/*
 * Drives a StreamDecoder over pushed input and hands its output to the sink through one reused
 * buffer. Push and Finish share run, which loops until the decoder ends, fails, makes no progress
 * or goes over the budget. Input left untaken is held and put before the next push.
 */
#include "platform/decode/PushDecoder.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::size_t kOutBytes = 256 * 1024;

}  // namespace

PushDecoder::PushDecoder(std::unique_ptr<StreamDecoder> decoder, std::uint64_t budget, Sink sink)
    : m_decoder(std::move(decoder)), m_budget(budget), m_sink(std::move(sink)), m_out(kOutBytes) {}

bool PushDecoder::Push(std::string_view input) { return run(input, false); }

bool PushDecoder::Finish() { return run({}, true) && Ended(); }

DecodeFailure PushDecoder::Failure() const {
    return m_overBudget ? DecodeFailure::budget : m_decoder->Failure();
}

bool PushDecoder::run(std::string_view input, bool last) {
    if (m_overBudget || m_decoder->Failed()) return false;
    std::string_view data = input;
    if (!m_held.empty()) {
        m_held.append(input);
        data = m_held;
    }
    std::size_t at = 0;
    while (!m_decoder->Ended() && !m_decoder->Failed()) {
        const StreamDecoder::Step step =
            m_decoder->Decode(data.data() + at, data.size() - at, m_out.data(), m_out.size(), last);
        at += step.read;
        if (step.written > 0) {
            // m_produced never passes m_budget, so the subtraction cannot wrap. With a budget of
            // 100, 90 produced and 30 written, the sink gets 10 and decoding stops; output that
            // ends exactly at 100 is not over budget.
            const std::uint64_t allowed =
                std::min<std::uint64_t>(step.written, m_budget - m_produced);
            if (allowed > 0)
                m_sink(std::string_view(m_out.data(), static_cast<std::size_t>(allowed)));
            m_produced += allowed;
            if (allowed < step.written) {
                m_overBudget = true;
                return false;
            }
        }
        if (step.read == 0 && step.written == 0) break;
    }
    // Copied out before the assignment because data may be a view into m_held itself.
    std::string rest(data.substr(at));
    m_held = std::move(rest);
    return !m_decoder->Failed();
}
