#pragma once

#include <QEvent>
#include <exception>
#include <utility>

// Qt is not built to carry an exception through its own frames: one that crosses
// QApplication::notify skips Qt's cleanups and leaves its state half changed. So each of our
// widgets stops a failure at its own event entry and hands it to the application object, which
// tells the person; the program goes on.

// What carries the failure to the application object.
class HandlerFailureEvent : public QEvent {
public:
    explicit HandlerFailureEvent(std::exception_ptr failure);

    static QEvent::Type Kind();
    const std::exception_ptr& Failure() const { return m_failure; }

private:
    std::exception_ptr m_failure;
};

// Sends the failure to the application object, now; an application that does not take it lets
// it go with a warning.
void TellHandlerFailure(std::exception_ptr failure) noexcept;

// Runs an event handler; a failure it lets through ends here and is told, and the event counts
// as taken.
template <class Handler>
bool AtHandlerEdge(Handler&& handler) noexcept {
    try {
        return std::forward<Handler>(handler)();
    } catch (...) {
        TellHandlerFailure(std::current_exception());
        return true;
    }
}
