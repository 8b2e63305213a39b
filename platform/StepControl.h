#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/Exception.h"

// What the window's thread and the one worker running a step share: the request to cancel and
// the bytes moved so far. Every member may be called from either thread; who owns it and how
// long: docs/threads.md.
class StepControl {
public:
    StepControl() = default;
    StepControl(const StepControl&) = delete;
    StepControl& operator=(const StepControl&) = delete;

    // Asks the step to end as soon as it can, and wakes the wait now blocking it, if any.
    void Cancel();
    bool IsCancelled() const { return m_cancelled.load(std::memory_order_acquire); }

    // Bytes moved so far, and the total expected (0 while unknown).
    void SetDone(std::uint64_t bytes) { m_done.store(bytes, std::memory_order_relaxed); }
    void AddDone(std::uint64_t bytes) { m_done.fetch_add(bytes, std::memory_order_relaxed); }
    void SetTotal(std::uint64_t bytes) { m_total.store(bytes, std::memory_order_relaxed); }
    std::uint64_t Done() const { return m_done.load(std::memory_order_relaxed); }
    std::uint64_t Total() const { return m_total.load(std::memory_order_relaxed); }

    // Throws CCancelledException when a cancel was asked for.
    void ThrowIfCancelled() const;

    // While it lives, a cancel also calls wake (on the cancelling thread): how a blocking wait
    // of the worker is interrupted, such as curl_multi_wakeup on the multi handle it polls.
    // control may be null. A cancel asked before the waker existed is seen by IsCancelled.
    class Waker {
    public:
        Waker(StepControl* control, std::function<void()> wake);
        Waker(const Waker&) = delete;
        Waker& operator=(const Waker&) = delete;
        ~Waker();

    private:
        StepControl* m_control;
    };

private:
    std::atomic<bool> m_cancelled{false};
    std::atomic<std::uint64_t> m_done{0};
    std::atomic<std::uint64_t> m_total{0};
    std::mutex m_wakeMutex;  // guards m_wake against a cancel racing the waker's end
    std::function<void()> m_wake;
};

// A step ended because it was cancelled; whatever it was reading stays where it stopped.
class CCancelledException : public CException {
public:
    std::string GetErrorMessage() const override;
    using CException::GetErrorMessage;
};
