/*
 * Carries a cancel to the running step: a flag it polls, and a wake function installed while a
 * Waker lives.
 */
#include "platform/StepControl.h"

#include <utility>

void StepControl::Cancel() {
    // Set before the wake, so that the woken worker finds the cancel.
    m_cancelled.store(true, std::memory_order_release);
    const std::lock_guard lock(m_wakeMutex);
    // Runs under the lock, so ~Waker waits for it; a wake that makes or destroys a Waker of this
    // control would deadlock.
    if (m_wake) m_wake();
}

void StepControl::ThrowIfCancelled() const {
    if (IsCancelled()) throw CCancelledException();
}

StepControl::Waker::Waker(StepControl* control, std::function<void()> wake) : m_control(control) {
    if (m_control == nullptr) return;
    const std::lock_guard lock(m_control->m_wakeMutex);
    m_control->m_wake = std::move(wake);
}

StepControl::Waker::~Waker() {
    if (m_control == nullptr) return;
    const std::lock_guard lock(m_control->m_wakeMutex);
    m_control->m_wake = nullptr;
}

std::string CCancelledException::GetErrorMessage() const { return "Cancelled."; }
