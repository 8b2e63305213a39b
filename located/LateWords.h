#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

// A message about a content that can come only after the content was handed over: why the
// decoding of a packed file stopped short, known when its own thread gets there. Told once,
// on that thread; heard once, by whoever listens, whichever of the two comes first.
class LateWords {
public:
    using Listener = std::function<void(const std::string& words)>;

    // On the decoding's thread; empty words say nothing.
    void Tell(std::string words);
    // The listener is called once: at once if the words came already, else on the thread that
    // tells them. It must not throw.
    void Listen(Listener listener);

private:
    std::mutex m_mutex;
    std::optional<std::string> m_words;
    Listener m_listener;
};
