#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QEvent;
class QWidget;

// What the application's events do while a step runs: every input to the step's window is
// dropped, Escape in any window of the program asks for a cancel, and each other dialog that
// comes up or goes away is reported, so that the progress window can make way for it.
// Lives on the window's thread, for the step's length.
class StepEventFilter : public QObject {
public:
    struct Calls {
        std::function<void()> escape;
        // True for the step's own progress window, which takes its clicks but not Escape.
        std::function<bool(const QWidget* window)> isProgress;
        // Another dialog (a question the step asks, say) was shown, or hidden.
        std::function<void(QWidget* dialog, bool shown)> dialog;
    };

    StepEventFilter(QWidget* window, Calls calls);
    StepEventFilter(const StepEventFilter&) = delete;
    StepEventFilter& operator=(const StepEventFilter&) = delete;
    ~StepEventFilter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isStepWindow(const QWidget* window) const;

    QPointer<QWidget> m_window;
    Calls m_calls;
};
