#pragma once

#include "platform/ui/WinApp.h"

// The application: runs the main dialog and ends with it.
class CAmbrikApp : public CWinApp {
public:
    CAmbrikApp() = default;

    // Runs the main dialog modally; always false, so the process ends when the dialog does.
    bool InitInstance() override;

    // A failure an event handler let through, told in the program's words.
    void ProcessWndProcException(const std::exception& failure) override;

    // F1's help command goes to the platform's help handler.
    bool OnCmdMsg(unsigned id) override;
};

// The one application object.
extern CAmbrikApp theApp;
