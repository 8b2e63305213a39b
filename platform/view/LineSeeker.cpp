/*
 * Runs a line seek on another thread and brings its result back to the window's thread. The seek's
 * callbacks only store atomics and queue finish(), which hands the start to done(); done() stops
 * the progress display and calls the found callback. A timer polls the stored progress meanwhile,
 * so no widget is touched from the seek's thread.
 */
#include "platform/view/LineSeeker.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <algorithm>

#include "platform/text/LineSeek.h"
#include "platform/view/ContentViewPrivate.h"

LineSeeker::LineSeeker(ContentViewPrivate& box, std::uint64_t line,
                       std::function<void(std::uint64_t)> found)
    : m_box(box), m_found(std::move(found)) {
    m_box.q->installEventFilter(this);
    m_progress.setInterval(kProgressIntervalMs);
    connect(&m_progress, &QTimer::timeout, this, &LineSeeker::showProgress);
    // A seek that ends before this delay never shows a notice, so short seeks do not flicker.
    QTimer::singleShot(kProgressDelayMs, this, [this] {
        if (!m_running) return;
        showProgress();
        m_progress.start();
    });
    // Both calls come on the seek's thread: progress is only stored, the end is posted here.
    m_seek = std::make_unique<LineSeek>(
        m_box.m_document->Text().Pieces(), m_box.m_content, m_box.m_index.get(), line,
        [this](LineSeek::Progress progress) {
            m_total.store(progress.total, std::memory_order_relaxed);
            m_done.store(progress.done, std::memory_order_relaxed);
        },
        [this](std::optional<std::uint64_t> start) {
            if (start) {
                // The start is stored before the release on m_gotLine, so finish(), which loads
                // that flag with acquire, sees the start that belongs to it.
                m_start.store(*start, std::memory_order_relaxed);
                m_gotLine.store(true, std::memory_order_release);
            }
            QMetaObject::invokeMethod(this, "finish", Qt::QueuedConnection);
        });
}

void LineSeeker::finish() {
    done(m_gotLine.load(std::memory_order_acquire)
             ? std::optional<std::uint64_t>(m_start.load(std::memory_order_relaxed))
             : std::nullopt);
}

LineSeeker::~LineSeeker() {
    // The seek goes first, while the members its callbacks write to still exist.
    m_seek.reset();
    if (m_shown) m_box.hideNotice();
}

void LineSeeker::Cancel() {
    // This only asks: m_running stays true until the queued finish() has run.
    if (m_seek) m_seek->Cancel();
}

bool LineSeeker::eventFilter(QObject* watched, QEvent* event) {
    if (!m_running || watched != m_box.q) return false;
    // Accepting the ShortcutOverride makes Qt deliver Escape as a key press instead of a shortcut;
    // the press that follows does the cancelling.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape) return false;
    // Escape cancels the seek, not the dialog.
    event->accept();
    if (event->type() == QEvent::KeyPress) Cancel();
    return true;
}

void LineSeeker::done(std::optional<std::uint64_t> start) {
    m_running = false;
    m_progress.stop();
    if (m_shown) {
        // Cleared so that the destructor does not hide a notice the box shows later for something
        // else.
        m_shown = false;
        m_box.hideNotice();
    }
    if (start) m_found(std::min(*start, m_box.size()));
}

void LineSeeker::showProgress() {
    if (!m_running) return;
    // At least 1, as nothing may be reported yet and the total divides below. The two counters are
    // loaded separately, so the bytes read are capped to keep the figure within 100: 50 of 200
    // gives 25.
    const std::uint64_t total = std::max<std::uint64_t>(m_total.load(std::memory_order_relaxed), 1);
    const std::uint64_t read = std::min(m_done.load(std::memory_order_relaxed), total);
    m_shown = true;
    m_box.showNotice(m_box.m_noticeTexts.seekingLine.arg(static_cast<int>(read * 100 / total)));
}
