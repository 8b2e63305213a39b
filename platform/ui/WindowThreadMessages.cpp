#include "platform/ui/WindowThreadMessages.h"

#include <QCoreApplication>
#include <QThread>
#include <utility>

#include "platform/ui/QtMessageBox.h"

WindowThreadMessages::WindowThreadMessages(const QPointer<QWidget>& owner) : m_owner(owner) {
    m_previousPresenter = SetMessagePresenter(
        [this](const std::string& caption, const std::string& text) { Show(caption, text); });
}

WindowThreadMessages::~WindowThreadMessages() {
    SetMessagePresenter(std::move(m_previousPresenter));
}

void WindowThreadMessages::Show(const std::string& caption, const std::string& text) {
    QCoreApplication* qtApp = QCoreApplication::instance();
    if (qtApp == nullptr) {
        if (m_previousPresenter) {
            m_previousPresenter(caption, text);
        } else {
            ShowMessageOnStandardError(caption, text);
        }
        return;
    }
    if (QThread::currentThread() == qtApp->thread()) {
        ShowQtMessageBox(m_owner, caption, text);
        return;
    }
    // A step running on a worker asks its question on the window's thread, where the main
    // window may be read, and waits for the answer. The question goes through members guarded
    // by a lock rather than through the call, which carries nothing: what crosses threads is
    // ordered by a lock that every tool can see. This object outlives the wait: it goes only
    // with the application object, after every step has ended.
    const std::lock_guard asking(m_askMutex);
    {
        const std::lock_guard lock(m_questionMutex);
        m_question = Question{&caption, &text};
    }
    QMetaObject::invokeMethod(this, "AnswerQuestion", Qt::BlockingQueuedConnection);
    const std::lock_guard lock(m_questionMutex);
    m_question.reset();
}

void WindowThreadMessages::AnswerQuestion() {
    std::optional<Question> question;
    {
        const std::lock_guard lock(m_questionMutex);
        question = m_question;
    }
    if (question) ShowQtMessageBox(m_owner, *question->caption, *question->text, BoxModality::none);
    // Taken again, so that the asking thread, which takes it next, sees the question read.
    const std::lock_guard lock(m_questionMutex);
}

#include "moc_WindowThreadMessages.cpp"
