#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <chrono>
#include <functional>
#include <vector>

class QWidget;
class StepControl;

// Runs one blocking step of a window's work on a worker thread and returns when it has ended,
// rethrowing here whatever the step threw. Meanwhile the window's thread runs its event loop, so
// the window repaints and timers fire, while the window itself takes no input and its buttons
// are disabled: Escape, in any window of the program, cancels the step; every other key and
// click to the window is dropped, never queued for later. Once the step has run a moment, a
// progress window over the owner shows what is being done and offers to cancel; it makes way
// for any dialog the step brings up, and a cancel answers such a dialog. What the worker may
// touch, and how it ends: docs/threads.md.
class BackgroundStep {
public:
    static constexpr std::chrono::milliseconds kProgressDelay{400};
    static constexpr std::chrono::milliseconds kProgressInterval{100};

    // The texts of the progress window, asked for on the window's thread at each update.
    struct Texts {
        std::function<QString()> label;
        QString cancel;
    };

    // owner: the window whose work this is; control: shared with the step, cancelled by the
    // progress window, by Escape and by Cancel(). Both must outlive Run.
    BackgroundStep(QWidget* owner, StepControl& control, Texts texts);
    BackgroundStep(const BackgroundStep&) = delete;
    BackgroundStep& operator=(const BackgroundStep&) = delete;
    ~BackgroundStep();

    // Runs work on a worker thread until it ends. The worker's end alone ends the wait: should
    // the event loop be told to quit (QCoreApplication::exit) meanwhile, the step is cancelled
    // and events are still processed until the worker is done.
    void Run(const std::function<void()>& work);

    // The progress window while it is shown, for tests and the owner's own use.
    QProgressDialog* Progress() const { return m_progress; }

private:
    using Clock = std::chrono::steady_clock;

    void update();
    void showProgress();
    void closeProgress();
    void dialogShown(QWidget* dialog, bool shown);
    bool dialogUp();

    QPointer<QWidget> m_owner;
    StepControl& m_control;
    Texts m_texts;
    QPointer<QProgressDialog> m_progress;        // owned by m_owner, deleted once the step ends
    QMetaObject::Connection m_cancelConnection;  // the progress's cancel, cut as the step ends
    std::vector<QPointer<QWidget>> m_dialogs;    // other dialogs up during the step, not owned
    Clock::time_point m_quietSince;              // the progress waits its delay from here
    bool m_arrowShown = false;                   // the arrow cursor was pushed for the progress
    bool m_progressTookKeyboard = false;  // the owner's window was active when the progress came
};
