#include "platform/ui/WinApp.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QUrl>
#include <QWidget>
#include <filesystem>

#include "platform/AppName.h"
#include "platform/qt/NarrowText.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/PlatformTexts.h"
#include "platform/ui/QtMessageBox.h"

namespace {

CWinApp* theOneApp = nullptr;

// The program file's path with its extension, if any, replaced by ".HLP".
std::string helpFilePathFor(const std::string& executablePath) {
    return std::filesystem::path(executablePath).replace_extension(".HLP").string();
}

}  // namespace

CWinApp* GetApplication() { return theOneApp; }

CWinApp::CWinApp() : m_strHelpFilePath(helpFilePathFor(ExecutablePath())) {
    theOneApp = this;
    m_previousPresenter =
        SetMessagePresenter([this](const std::string& caption, const std::string& text) {
            ShowMessage(caption, text);
        });
}

CWinApp::~CWinApp() {
    SetMessagePresenter(std::move(m_previousPresenter));
    if (theOneApp == this) theOneApp = nullptr;
}

bool CWinApp::InitInstance() { return true; }

int CWinApp::ExitInstance() { return 0; }

bool CWinApp::OnCmdMsg(unsigned /*id*/) { return false; }

void CWinApp::ProcessWndProcException(const std::exception& failure) {
    AppMessageBox(failure.what());
}

void CWinApp::OnHelp() {
    // The innermost dialog around the focus names the topic; the main window answers otherwise.
    unsigned topic = 0;
    for (QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget()) {
        if (const auto* dialog = dynamic_cast<const CDialog*>(w)) {
            topic = dialog->GetHelpContextId();
            break;
        }
    }
    if (topic == 0) {
        if (const auto* main = dynamic_cast<const CDialog*>(m_pMainWnd.data())) {
            topic = main->GetHelpContextId();
        }
    }
    WinHelp(topic, HELP_CONTEXT);
}

void CWinApp::WinHelp(unsigned long /*data*/, unsigned /*command*/) {
    // The desktop's opener cannot be asked for a topic: it opens the whole file.
    const QString path = FromNarrow(m_strHelpFilePath);
    if (!QFileInfo(path).isFile() || !QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        AppMessageBox(kHelpFailedText);
    }
}

QIcon CWinApp::LoadIcon(int id) const {
    QIcon icon;
    const QDir dir(QStringLiteral(":/icon/%1").arg(id));
    for (const QString& file : dir.entryList(QDir::Files, QDir::Name)) {
        icon.addFile(dir.filePath(file));
    }
    return icon;
}

void CWinApp::ShowMessage(const std::string& caption, const std::string& text) {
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
        ShowQtMessageBox(m_pMainWnd, caption, text);
        return;
    }
    // A step running on a worker asks its question on the window's thread, where the main
    // window may be read, and waits for the answer. The question goes through members guarded
    // by a lock rather than through the call, which carries nothing: what crosses threads is
    // ordered by a lock that every tool can see.
    const std::lock_guard asking(m_askMutex);
    {
        const std::lock_guard lock(m_questionMutex);
        m_question = Question{&caption, &text};
    }
    QMetaObject::invokeMethod(
        qtApp,
        [] {
            if (CWinApp* app = GetApplication()) app->AnswerQuestion();
        },
        Qt::BlockingQueuedConnection);
    const std::lock_guard lock(m_questionMutex);
    m_question.reset();
}

void CWinApp::AnswerQuestion() {
    std::optional<Question> question;
    {
        const std::lock_guard lock(m_questionMutex);
        question = m_question;
    }
    if (question)
        ShowQtMessageBox(m_pMainWnd, *question->caption, *question->text, BoxModality::none);
    // Taken again, so that the asking thread, which takes it next, sees the question read.
    const std::lock_guard lock(m_questionMutex);
}
