#pragma once

#include <vector>

#include "platform/ui/WinApp.h"

// The application object of the platform's tests: routes the help command to the help handler
// and records what the help engine was asked instead of starting it.
class TestApp : public CWinApp {
public:
    bool OnCmdMsg(unsigned id) override {
        if (id != ID_HELP) return CWinApp::OnCmdMsg(id);
        OnHelp();
        return true;
    }

    void WinHelp(unsigned long data, unsigned command) override {
        m_helpRequests.push_back({data, command});
    }

    struct HelpRequest {
        unsigned long data;
        unsigned command;
    };
    std::vector<HelpRequest> m_helpRequests;
};
