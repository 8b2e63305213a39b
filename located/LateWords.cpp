/*
 * Joins one message with one listener in either order: the call that comes first stores its half
 * under the mutex, and the second takes it and calls the listener.
 */
#include "located/LateWords.h"

#include <utility>

void LateWords::Tell(std::string words) {
    if (words.empty()) return;
    Listener listener;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_listener) {
            m_words = std::move(words);
            return;
        }
        listener = std::move(m_listener);
        m_listener = nullptr;
    }
    // Called after the mutex is released, so the listener may use this object again without
    // deadlock.
    listener(words);
}

void LateWords::Listen(Listener listener) {
    std::optional<std::string> words;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_words) {
            m_listener = std::move(listener);
            return;
        }
        words = std::move(m_words);
        m_words.reset();
    }
    listener(*words);
}
