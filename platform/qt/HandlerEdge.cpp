/*
 * Delivers a caught exception to the application object as a synchronous Qt event, with a logged
 * warning as the fallback.
 */
#include "platform/qt/HandlerEdge.h"

#include <QCoreApplication>
#include <QtGlobal>

HandlerFailureEvent::HandlerFailureEvent(std::exception_ptr failure)
    : QEvent(Kind()), m_failure(std::move(failure)) {}

QEvent::Type HandlerFailureEvent::Kind() {
    // Registered once, at first use, so every later call gives the same number.
    static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
    return kind;
}

void TellHandlerFailure(std::exception_ptr failure) noexcept {
    try {
        // sendEvent returns after delivery and does not take ownership, so the event can live on
        // the stack.
        HandlerFailureEvent event(std::move(failure));
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr || !QCoreApplication::sendEvent(app, &event))
            qWarning("An event handler failed and nothing took the failure");
    } catch (...) {
        qWarning("An event handler failed, and telling it failed too");
    }
}
