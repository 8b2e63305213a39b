#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <utility>

// Calls act once, on the window's thread, as soon as when() holds; polls while it lives.
class When {
public:
    When(std::function<bool()> when, std::function<void()> act)
        : m_when(std::move(when)), m_act(std::move(act)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_done || !m_when()) return;
            m_done = true;
            m_act();
        });
        m_timer.start(5);
    }
    bool Done() const { return m_done; }

private:
    std::function<bool()> m_when;
    std::function<void()> m_act;
    bool m_done = false;
    QTimer m_timer;
};
