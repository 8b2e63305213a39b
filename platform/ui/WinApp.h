#pragma once

#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <string>

#include "platform/ui/HelpLauncher.h"
#include "platform/ui/WindowThreadMessages.h"

// The one application object of the process. Constructing it registers it (GetApplication) and puts
// the Qt message box behind AppMessageBox (WindowThreadMessages); the process's entry point
// (RunApplication) then calls InitInstance. Help goes to HelpLauncher. Nothing is ever stored:
// the registry key is recorded, never used.
class CWinApp {
public:
    CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;
    virtual ~CWinApp();

    // True to run the message loop afterwards; false ends the process.
    virtual bool InitInstance();
    virtual int ExitInstance();

    // Tells the person of a failure that an event handler let through (GuardedApplication
    // stops it there); the handler's work was left undone. By default its what(); the program
    // gives its own words.
    virtual void ProcessWndProcException(const std::exception& failure);

    // The application's handling of a command its main window passed on; false if unhandled.
    virtual bool OnCmdMsg(unsigned id);

    // The help handler: asks the window with the focus, then each window above it, for a topic.
    void OnHelp();

    // Asks the help engine (HelpLauncher) for a topic.
    virtual void WinHelp(unsigned long data, unsigned command = HELP_CONTEXT);

    // Names the settings key; nothing is ever read or written under it, so it is not kept.
    void SetRegistryKey(const char* /*key*/) {}

    // Icon resource id from the application's Qt resources (":/icon/<id>/<size>.png").
    QIcon LoadIcon(int id) const;

    const std::string& GetHelpFilePath() const { return m_help.FilePath(); }

    // The main window while it runs; owner of the message boxes. Null once the window is
    // destroyed or its modal run ends. Window's thread only.
    QPointer<QWidget> m_pMainWnd;

private:
    HelpLauncher m_help;
    WindowThreadMessages m_messages{m_pMainWnd};  // after m_pMainWnd, which it reads
};

// The application object, or null before it is constructed and after it is destroyed.
CWinApp* GetApplication();
