#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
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

// True while the thread tid of this process sleeps in the kernel: in a poll, a wait, a sleep.
inline bool isSleeping(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The state follows the command's closing parenthesis and a blank.
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

// Runs call with the control in use, and cancels the control from another thread once the
// call's thread sleeps in the kernel, as it does while it waits for the network: the cancel
// has to wake that wait. If the call never sleeps within a generous while, it is cancelled
// then anyway.
template <typename Call>
CancelOutcome cancelDuring(StepControl& control, Call call) {
    using Clock = std::chrono::steady_clock;
    const pid_t caller = ::gettid();
    std::atomic<bool> ended = false;
    Clock::time_point cancelledAt{};
    std::thread canceller([&] {
        const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(10);
        while (!ended.load() && !isSleeping(caller) && Clock::now() < giveUp)
            std::this_thread::yield();
        cancelledAt = Clock::now();
        control.Cancel();
    });
    CancelOutcome outcome;
    try {
        call();
    } catch (const CCancelledException&) {
        outcome.cancelled = true;
    }
    const Clock::time_point endedAt = Clock::now();
    ended = true;
    canceller.join();
    outcome.endedBeforeCancel = endedAt < cancelledAt;
    outcome.latency = std::chrono::duration_cast<std::chrono::milliseconds>(endedAt - cancelledAt);
    return outcome;
}

// A generous bound: it catches a hang, it is no speed test.
constexpr std::chrono::milliseconds kPromptly{2000};

}  // namespace inet_test
