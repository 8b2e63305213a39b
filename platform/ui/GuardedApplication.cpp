#include "platform/ui/GuardedApplication.h"

#include <exception>
#include <stdexcept>

#include "platform/ui/WinApp.h"

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        if (CWinApp* app = GetApplication()) app->ProcessWndProcException(failure);
    } catch (...) {
        if (CWinApp* app = GetApplication())
            app->ProcessWndProcException(std::runtime_error("unknown exception"));
    }
    return false;
}
