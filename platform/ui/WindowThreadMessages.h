#pragma once

#include <QPointer>
#include <QWidget>
#include <mutex>
#include <optional>
#include <string>

#include "platform/MessageBox.h"

// Puts the program's messages (AppMessageBox) in Qt message boxes over the main window while it
// lives, from any thread: a message asked from another thread is shown on the window's thread
// while the asking thread waits. Installed for its lifetime; the previous presenter comes back
// when it goes, and takes the messages while no Qt application runs.
class WindowThreadMessages : public QObject {
    Q_OBJECT

public:
    // owner is read on the window's thread only.
    explicit WindowThreadMessages(const QPointer<QWidget>& owner);
    WindowThreadMessages(const WindowThreadMessages&) = delete;
    WindowThreadMessages& operator=(const WindowThreadMessages&) = delete;
    ~WindowThreadMessages() override;

private slots:
    // Shows the question a worker is waiting on; window's thread only, called by name.
    void AnswerQuestion();

private:
    void Show(const std::string& caption, const std::string& text);

    struct Question {
        const std::string* caption;  // both owned by the asking thread, which waits meanwhile
        const std::string* text;
    };

    const QPointer<QWidget>& m_owner;
    MessagePresenter m_previousPresenter;
    std::mutex m_askMutex;       // held by a worker for its whole question: one at a time
    std::mutex m_questionMutex;  // guards m_question between the asker and the window's thread
    std::optional<Question> m_question;
};
