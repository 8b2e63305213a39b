#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/text/LineIndex.h"

// Waits for an index's pass to end, woken by its notices. It must outlive the index.
class PassWaiter {
public:
    LineIndex::Notify Notify() {
        return [this] {
            std::lock_guard lock(m_mutex);
            m_changed.notify_all();
        };
    }
    bool WaitDone(const LineIndex& index) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return index.Done(); });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
};
