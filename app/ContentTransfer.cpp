#include "app/ContentTransfer.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "platform/text/GrowingContent.h"
#include "platform/ui/ProgressWindow.h"
#include "platform/view/ContentView.h"

ContentTransfer::ContentTransfer(QWidget* owner, ContentView& view, LocatedFile& located,
                                 std::shared_ptr<GrowingContent> into, Texts texts, Ended ended)
    : m_owner(owner),
      m_view(&view),
      m_texts(std::move(texts)),
      m_ended(std::move(ended)),
      m_into(std::move(into)),
      m_started(std::chrono::steady_clock::now()) {
    m_growthTimer.setSingleShot(true);
    QObject::connect(&m_growthTimer, &QTimer::timeout, this, [this] { takeIn(); });
    m_ticks.setInterval(kProgressInterval);
    QObject::connect(&m_ticks, &QTimer::timeout, this, [this] { update(); });
    m_ticks.start();
    // The worker owns the stream and the content's writing side until it is joined.
    m_worker = std::thread([this, &located] {
        m_result = located.ReadRestInto(*m_into, &m_control, [this] {
            // One call on its way at a time: the box takes in all that came when it runs.
            if (!m_growthPosted.exchange(true, std::memory_order_acq_rel))
                QMetaObject::invokeMethod(this, "grew", Qt::QueuedConnection);
        });
        // Queued calls land on this object; none is left once it goes.
        QMetaObject::invokeMethod(this, "finish", Qt::QueuedConnection);
    });
}

ContentTransfer::~ContentTransfer() { CancelAndWait(); }

void ContentTransfer::CancelAndWait() {
    m_control.Cancel();
    if (m_worker.joinable()) m_worker.join();
    m_ticks.stop();
    m_growthTimer.stop();
    closeProgress();
    m_ended = nullptr;
    if (m_view) m_view->contentGrew();
}

void ContentTransfer::grew() {
    // The first bytes go on screen at once; after that the box takes them in now and then, so
    // that its line pass is not stopped and started for every block.
    const auto since = std::chrono::steady_clock::now() - m_lastTakeIn;
    if (m_tookIn && since < kGrowthInterval) {
        if (!m_growthTimer.isActive()) {
            m_growthTimer.start(
                std::chrono::duration_cast<std::chrono::milliseconds>(kGrowthInterval - since));
        }
        return;  // the flag stays up: the worker posts nothing more meanwhile
    }
    takeIn();
}

void ContentTransfer::takeIn() {
    m_growthPosted.store(false, std::memory_order_release);
    m_lastTakeIn = std::chrono::steady_clock::now();
    m_tookIn = true;
    if (m_view) m_view->contentGrew();
}

void ContentTransfer::finish() {
    if (!m_worker.joinable()) return;
    m_worker.join();
    m_ticks.stop();
    m_growthTimer.stop();
    closeProgress();
    // The last bytes, and the end of a provisional last line.
    if (m_view) m_view->contentGrew();
    if (m_ended && m_owner) {
        // Told from the owner's own queued call, so that it may let this go meanwhile.
        QMetaObject::invokeMethod(
            m_owner, [ended = std::move(m_ended), result = m_result] { ended(result); },
            Qt::QueuedConnection);
    }
}

void ContentTransfer::update() {
    if (!m_owner || m_control.IsCancelled()) return;
    if (!m_progress) {
        if (std::chrono::steady_clock::now() - m_started < kProgressDelay) return;
        m_progress = MakeProgressWindow(m_owner, m_texts.cancel);
        // Beside the window, which keeps its keyboard: the box scrolls and finds meanwhile.
        m_progress->setAttribute(Qt::WA_ShowWithoutActivating);
        StepControl& control = m_control;
        QObject::connect(m_progress, &QProgressDialog::canceled, this,
                         [&control] { control.Cancel(); });
    }
    if (m_texts.label) m_progress->setLabelText(m_texts.label(m_control));
    const std::uint64_t total = m_control.Total();
    if (total == 0) {
        m_progress->setRange(0, 0);  // busy
    } else {
        constexpr int kBarSteps = 1000;
        m_progress->setRange(0, kBarSteps);
        const std::uint64_t step = std::max<std::uint64_t>(total / kBarSteps, 1);
        m_progress->setValue(
            static_cast<int>(std::min<std::uint64_t>(m_control.Done() / step, kBarSteps)));
    }
    if (!m_progress->isVisible()) {
        if (m_owner->window()->isActiveWindow()) m_progressTookKeyboard = true;
        m_progress->show();
    }
}

void ContentTransfer::closeProgress() {
    CloseProgressWindow(m_progress, std::exchange(m_progressTookKeyboard, false), m_owner);
}

#include "moc_ContentTransfer.cpp"
