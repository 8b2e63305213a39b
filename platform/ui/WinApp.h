#pragma once

#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <mutex>
#include <optional>
#include <string>

#include "platform/MessageBox.h"

// The help command that F1 sends to the main window, and the help engine's command for a topic.
constexpr unsigned ID_HELP = 0xE146;
constexpr unsigned HELP_CONTEXT = 0x0001;

// The one application object of the process. Constructing it registers it (GetApplication) and puts
// the Qt message box behind AppMessageBox; the process's entry point (RunApplication) then calls
// InitInstance. Nothing is ever stored: the registry key is recorded, never used.
class CWinApp {
public:
    // The help file is the program file's path with its extension, if any, replaced by ".HLP".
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

    // Asks the help engine (the desktop's opener for the help file) for a topic; says so
    // (kHelpFailedText) when it cannot be started.
    virtual void WinHelp(unsigned long data, unsigned command = HELP_CONTEXT);

    // Names the settings key; nothing is ever read or written under it, so it is not kept.
    void SetRegistryKey(const char* /*key*/) {}

    // Icon resource id from the application's Qt resources (":/icon/<id>/<size>.png").
    QIcon LoadIcon(int id) const;

    const std::string& GetHelpFilePath() const { return m_strHelpFilePath; }

    // The main window while it runs; owner of the message boxes. Null once the window is
    // destroyed or its modal run ends. Window's thread only.
    QPointer<QWidget> m_pMainWnd;

private:
    // Shows the message over the main window; asked from another thread, it is shown on the
    // window's thread while the asking thread waits.
    void ShowMessage(const std::string& caption, const std::string& text);
    // Shows the question a worker is waiting on; window's thread only.
    void AnswerQuestion();

    struct Question {
        const std::string* caption;  // both owned by the asking thread, which waits meanwhile
        const std::string* text;
    };

    std::string m_strHelpFilePath;
    MessagePresenter m_previousPresenter;
    std::mutex m_askMutex;       // held by a worker for its whole question: one at a time
    std::mutex m_questionMutex;  // guards m_question between the asker and the window's thread
    std::optional<Question> m_question;
};

// The application object, or null before it is constructed and after it is destroyed.
CWinApp* GetApplication();
