/*
 * Runs the registered application object inside a Qt application, ending with ExitInstance whether
 * or not the loop ran.
 */
#include "platform/ui/RunApplication.h"

#include <string>

#include "platform/AppName.h"
#include "platform/ui/GuardedApplication.h"
#include "platform/ui/WinApp.h"

int RunApplication(int argc, char* argv[]) {
    CWinApp* app = GetApplication();
    if (app == nullptr) return -1;

    // Qt sees the program's name and nothing else of the command line.
    std::string programName = argc > 0 && argv[0] != nullptr ? argv[0] : ExecutablePath();
    // Qt refers to argc and argv for its whole life, so they are declared before qtApp.
    char* qtArgv[] = {programName.data(), nullptr};
    int qtArgc = 1;
    GuardedApplication qtApp(qtArgc, qtArgv);

    if (!app->InitInstance()) return app->ExitInstance();
    GuardedApplication::exec();
    return app->ExitInstance();
}
