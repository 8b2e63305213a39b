#pragma once

#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <chrono>
#include <functional>

class QWidget;
class StepControl;

// Runs one blocking step of a window's work on a worker thread and returns when it has ended,
// rethrowing here whatever the step threw. Meanwhile the window's thread runs its event loop, so
// the window repaints and timers fire, while the window itself takes no input: Escape cancels
// the step, every other key and click is dropped, never queued for later. Once the step has run
// a moment, a window-modal progress window over the owner shows what is being done and offers to
// cancel. Widgets are touched only on the window's thread; the step must not touch any.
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

    // Runs work on a worker thread until it ends.
    void Run(const std::function<void()>& work);

    // The progress window while it is shown, for tests and the owner's own use.
    QProgressDialog* Progress() const { return m_progress; }

private:
    void update(std::chrono::steady_clock::time_point started);
    void closeProgress();

    QPointer<QWidget> m_owner;
    StepControl& m_control;
    Texts m_texts;
    QPointer<QProgressDialog> m_progress;  // owned by m_owner, deleted once the step ends
    bool m_arrowShown = false;             // the arrow cursor was pushed for the progress
};
