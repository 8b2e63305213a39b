#include "platform/ui/BackgroundStep.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <utility>

#include "platform/StepControl.h"
#include "platform/ui/ElideText.h"
#include "platform/ui/ProgressWindow.h"
#include "platform/ui/StepEventFilter.h"

namespace {

// The bar's scale when the total is known: totals past what an int holds are scaled down.
constexpr int kBarSteps = 1000;

// Disables a window's buttons while it lives: no click, be it a screen reader's press or one
// without any input event, starts a command, and a screen reader says why. The focus comes back
// where it was.
class ButtonsDisabled {
public:
    explicit ButtonsDisabled(QWidget* window) : m_window(window) {
        if (window == nullptr) return;
        m_focus = window->focusWidget();
        // A disabled button would hand the focus on to the next field in the tab order, which a
        // screen reader then announces: the window itself holds it meanwhile.
        if (qobject_cast<QAbstractButton*>(m_focus) != nullptr)
            window->setFocus(Qt::OtherFocusReason);
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (button->window() != window || !button->isEnabled()) continue;
            m_disabled.emplace_back(button);
            button->setEnabled(false);
        }
    }
    ButtonsDisabled(const ButtonsDisabled&) = delete;
    ButtonsDisabled& operator=(const ButtonsDisabled&) = delete;
    ~ButtonsDisabled() {
        for (const QPointer<QAbstractButton>& button : m_disabled) {
            if (button) button->setEnabled(true);
        }
        if (m_focus && m_window && m_focus->isEnabled() && m_window->focusWidget() != m_focus) {
            m_focus->setFocus(Qt::OtherFocusReason);
        }
    }

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_focus;
    std::vector<QPointer<QAbstractButton>> m_disabled;
};

}  // namespace

BackgroundStep::BackgroundStep(QWidget* owner, StepControl& control, Texts texts)
    : m_owner(owner), m_control(control), m_texts(std::move(texts)) {}

BackgroundStep::~BackgroundStep() { closeProgress(); }

void BackgroundStep::closeProgress() {
    if (std::exchange(m_arrowShown, false)) QApplication::restoreOverrideCursor();
    // The control dies with the step; a cancel from the window on its way out reaches nothing.
    QObject::disconnect(m_cancelConnection);
    CloseProgressWindow(m_progress, std::exchange(m_progressTookKeyboard, false), m_owner);
}

void BackgroundStep::Run(const std::function<void()>& work) {
    QWidget* window = m_owner ? m_owner->window() : nullptr;
    const StepEventFilter filter(
        window, {[this] { m_control.Cancel(); },
                 [this](const QWidget* candidate) { return m_progress && candidate == m_progress; },
                 [this](QWidget* dialog, bool shown) { dialogShown(dialog, shown); }});
    const ButtonsDisabled buttons(window);
    QEventLoop loop;
    std::exception_ptr failure;
    std::atomic<bool> finished{false};

    // The worker owns nothing of the window; it hands back only its failure, through failure,
    // read once finished is set.
    std::thread worker([&work, &failure, &finished, &loop] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        finished.store(true, std::memory_order_release);
        // Posted after the flag is set, so that the window's thread, wherever it waits, wakes
        // to see it.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });

    m_quietSince = Clock::now();
    QTimer ticks;
    ticks.setInterval(kProgressInterval);
    QObject::connect(&ticks, &QTimer::timeout, [this] { update(); });
    ticks.start();
    loop.exec(QEventLoop::AllEvents);
    if (!finished.load(std::memory_order_acquire)) {
        // Told to quit from elsewhere (QCoreApplication::exit ends every nested loop), while the
        // worker may be waiting on this very thread: cancel it, and serve it until it is done.
        m_control.Cancel();
        while (!finished.load(std::memory_order_acquire)) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    ticks.stop();
    worker.join();

    closeProgress();
    if (failure) std::rethrow_exception(failure);
}

void BackgroundStep::dialogShown(QWidget* dialog, bool shown) {
    std::erase_if(m_dialogs, [dialog](const QPointer<QWidget>& up) { return !up || up == dialog; });
    if (shown) {
        m_dialogs.emplace_back(dialog);
        // Hidden before the dialog reaches the screen: the two are never seen together.
        if (m_progress) m_progress->hide();
    } else {
        // A step often ends right after its question is answered: the progress comes back only
        // if it goes on for another delay.
        m_quietSince = Clock::now();
    }
}

bool BackgroundStep::dialogUp() {
    std::erase_if(m_dialogs, [](const QPointer<QWidget>& up) { return !up || !up->isVisible(); });
    return !m_dialogs.empty();
}

void BackgroundStep::update() {
    if (m_control.IsCancelled()) {
        // A cancelled step is ending: its progress stays hidden, and whatever it asked is
        // answered so that the step can end.
        if (m_progress) m_progress->hide();
        for (const QPointer<QWidget>& up : m_dialogs) {
            if (auto* dialog = qobject_cast<QDialog*>(up.data()); dialog && dialog->isVisible()) {
                dialog->reject();
            }
        }
        return;
    }
    if (dialogUp() || !m_owner) return;
    if (m_progress == nullptr || !m_progress->isVisible()) {
        if (Clock::now() - m_quietSince < kProgressDelay) return;
        // Not over a question asked before the step: the progress comes once it is answered.
        if (QWidget* modal = QApplication::activeModalWidget();
            modal && modal != m_owner->window()) {
            return;
        }
    }
    if (!m_progress) showProgress();
    const std::uint64_t done = m_control.Done();
    const std::uint64_t total = m_control.Total();
    if (m_texts.label) {
        m_progress->setLabelText(
            ElideLines(m_texts.label(), m_progress->font(), WidestLineOnScreen(*m_progress)));
    }
    if (total == 0) {
        m_progress->setRange(0, 0);  // busy
    } else {
        m_progress->setRange(0, kBarSteps);
        const std::uint64_t step = std::max<std::uint64_t>(total / kBarSteps, 1);
        m_progress->setValue(static_cast<int>(std::min<std::uint64_t>(done / step, kBarSteps)));
    }
    if (!m_progress->isVisible()) {
        if (m_owner->window()->isActiveWindow()) m_progressTookKeyboard = true;
        m_progress->show();
    }
    if (!m_arrowShown) {
        // Whatever busy cursor the work shows, the way out of it takes the arrow.
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        m_arrowShown = true;
    }
}

void BackgroundStep::showProgress() {
    // The step keeps the owner's window from taking input itself.
    m_progress = MakeProgressWindow(m_owner, m_texts.cancel);
    StepControl& control = m_control;
    m_cancelConnection = QObject::connect(m_progress, &QProgressDialog::canceled, m_progress,
                                          [&control] { control.Cancel(); });
}
