#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/StepControl.h"
#include "platform/file/StdioFile.h"

namespace inet_test {

// The body of /big/N (and the bytes /cut?N sends): lines of 63 digits and LF, numbered 0 to
// 63 over and over.
inline std::string bigBody(std::size_t size) {
    std::string body;
    body.reserve(size + 64);
    for (int line = 0; body.size() < size; line = (line + 1) % 64) {
        char text[65];
        std::snprintf(text, sizeof text, "%063d\n", line);
        body += text;
    }
    body.resize(size);
    return body;
}

// Everything left in the stream, read count bytes at a time.
inline std::string readAll(CFile& file, unsigned count = 64 * 1024) {
    std::string text;
    std::vector<char> block(count);
    while (const unsigned n = file.Read(block.data(), count)) text.append(block.data(), n);
    return text;
}

// How a call that a cancel from another thread should end did end.
struct CancelOutcome {
    bool cancelled = false;  // it ended with CCancelledException
    bool endedBeforeCancel = false;
    std::chrono::milliseconds latency{0};  // from Cancel() to the end of the call
};

// Runs call with the control in use, and cancels the control from another thread after
// delay. The call is expected to block until then.
template <typename Call>
CancelOutcome cancelDuring(StepControl& control, Call call,
                           std::chrono::milliseconds delay = std::chrono::milliseconds(300)) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point cancelledAt{};
    std::thread canceller([&] {
        std::this_thread::sleep_for(delay);
        cancelledAt = Clock::now();
        control.Cancel();
    });
    CancelOutcome outcome;
    try {
        call();
    } catch (const CCancelledException&) {
        outcome.cancelled = true;
    }
    const Clock::time_point ended = Clock::now();
    canceller.join();
    outcome.endedBeforeCancel = ended < cancelledAt;
    outcome.latency = std::chrono::duration_cast<std::chrono::milliseconds>(ended - cancelledAt);
    return outcome;
}

// A generous bound: it catches a hang, it is no speed test.
constexpr std::chrono::milliseconds kPromptly{2000};

}  // namespace inet_test
