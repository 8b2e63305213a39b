/*
 * Brings exceptions to the application object by two ways: those that escape event delivery are
 * caught in notify, and those stopped earlier arrive inside a HandlerFailureEvent. Both end in
 * Tell.
 */
#include "platform/ui/GuardedApplication.h"

#include <exception>
#include <stdexcept>

#include "platform/qt/HandlerEdge.h"
#include "platform/ui/WinApp.h"

namespace {

void Tell(const std::exception_ptr& failure) {
    CWinApp* app = GetApplication();
    if (app == nullptr) return;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& thrown) {
        app->ProcessWndProcException(thrown);
    } catch (...) {
        app->ProcessWndProcException(std::runtime_error("unknown exception"));
    }
}

}  // namespace

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        Tell(std::current_exception());
    }
    // Reached only after a failure: the event counts as not handled.
    return false;
}

bool GuardedApplication::event(QEvent* event) {
    if (event->type() == HandlerFailureEvent::Kind()) {
        Tell(static_cast<HandlerFailureEvent*>(event)->Failure());
        return true;
    }
    return QApplication::event(event);
}
