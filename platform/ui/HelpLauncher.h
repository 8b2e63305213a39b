#pragma once

#include <string>

class QWidget;

// The help command that F1 sends to the main window, and the help engine's command for a topic.
constexpr unsigned ID_HELP = 0xE146;
constexpr unsigned HELP_CONTEXT = 0x0001;

// Finds the help topic for where the focus is and asks the desktop to show the help file, which
// is the program file's path with its extension, if any, replaced by ".HLP".
class HelpLauncher {
public:
    HelpLauncher();

    // The topic of the innermost dialog around the focus, else the main window's; 0 if none.
    static unsigned TopicAt(const QWidget* focus, const QWidget* mainWindow);

    // Asks the desktop's opener for the help file; says so (kHelpFailedText) when it cannot be
    // started. The opener cannot be asked for a topic: it opens the whole file.
    void Launch() const;

    const std::string& FilePath() const { return m_filePath; }

private:
    std::string m_filePath;
};
