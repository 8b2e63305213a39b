#include "platform/ui/BackgroundStep.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QTimer>
#include <exception>
#include <thread>
#include <utility>

#include "platform/AppName.h"
#include "platform/StepControl.h"
#include "platform/ui/ElideText.h"
#include "platform/ui/NarrowText.h"

namespace {

using Clock = std::chrono::steady_clock;

// The bar's scale when the total is known: totals past what an int holds are scaled down.
constexpr int kBarSteps = 1000;

bool isInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

// Keeps input away from one window while it lives; Escape there asks for a cancel instead.
class InputBlocker : public QObject {
public:
    InputBlocker(QWidget* window, StepControl& control) : m_window(window), m_control(control) {
        qApp->installEventFilter(this);
    }
    ~InputBlocker() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!isInput(event->type()) || !inWindow(watched)) return false;
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            m_control.Cancel();
        }
        return true;
    }

private:
    // A widget of the window, or an object such as a shortcut that belongs to one.
    bool inWindow(QObject* object) const {
        for (; object != nullptr; object = object->parent()) {
            if (auto* widget = qobject_cast<QWidget*>(object)) return widget->window() == m_window;
        }
        return false;
    }

    QPointer<QWidget> m_window;
    StepControl& m_control;
};

}  // namespace

BackgroundStep::BackgroundStep(QWidget* owner, StepControl& control, Texts texts)
    : m_owner(owner), m_control(control), m_texts(std::move(texts)) {}

BackgroundStep::~BackgroundStep() { closeProgress(); }

void BackgroundStep::closeProgress() {
    if (std::exchange(m_arrowShown, false)) QApplication::restoreOverrideCursor();
    if (!m_progress) return;
    m_progress->hide();
    m_progress->deleteLater();
    m_progress.clear();
}

void BackgroundStep::Run(const std::function<void()>& work) {
    const InputBlocker blocker(m_owner ? m_owner->window() : nullptr, m_control);
    QEventLoop loop;
    std::exception_ptr failure;

    // The worker owns nothing of the window; it hands back only its failure, through failure,
    // read after the join.
    std::thread worker([&work, &failure, &loop] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });

    const Clock::time_point started = Clock::now();
    QTimer ticks;
    ticks.setInterval(kProgressInterval);
    QObject::connect(&ticks, &QTimer::timeout, &loop, [this, started] { update(started); });
    ticks.start();
    loop.exec(QEventLoop::AllEvents);
    ticks.stop();
    worker.join();

    closeProgress();
    if (failure) std::rethrow_exception(failure);
}

void BackgroundStep::update(Clock::time_point started) {
    // A cancelled step is ending: its progress window, hidden by the cancel, stays hidden.
    if (m_control.IsCancelled()) return;
    if (!m_progress) {
        if (Clock::now() - started < kProgressDelay || !m_owner) return;
        // Not over a question the step is asking: the progress comes once it is answered.
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != m_owner) return;
        m_progress = new QProgressDialog(m_owner);
        m_progress->setObjectName(QStringLiteral("progress"));
        m_progress->setWindowModality(Qt::WindowModal);
        m_progress->setWindowTitle(FromNarrow(ApplicationName()));
        m_progress->setCancelButtonText(m_texts.cancel);
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
        m_progress->setMinimumDuration(0);
        StepControl& control = m_control;
        QObject::connect(m_progress, &QProgressDialog::canceled, m_progress,
                         [&control] { control.Cancel(); });
    }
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
    if (!m_progress->isVisible()) m_progress->show();
    if (!m_arrowShown) {
        // Whatever busy cursor the work shows, the way out of it takes the arrow.
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        m_arrowShown = true;
    }
}
