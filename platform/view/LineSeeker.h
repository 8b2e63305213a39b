#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class ContentViewPrivate;
class LineSeek;

// Go to line before the line pass is through: a seek from the last line counts known runs on
// a thread of its own; when it takes longer than kProgressDelayMs, the box's notice bar says
// how far it has got, and Escape in the box cancels it. The box owns this and destroys it,
// which cancels and joins the seek, before its content or its line index goes.
class LineSeeker : public QObject {
    Q_OBJECT

public:
    static constexpr int kProgressDelayMs = 400;
    static constexpr int kProgressIntervalMs = 100;

    // Seeks line (from 0); found gets its start on the window's thread, unless cancelled.
    LineSeeker(ContentViewPrivate& box, std::uint64_t line,
               std::function<void(std::uint64_t)> found);
    ~LineSeeker() override;

    bool Running() const { return m_running; }
    void Cancel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Takes the seek's end, on the window's thread.
    Q_INVOKABLE void finish();
    void done(std::optional<std::uint64_t> start);
    void showProgress();

    ContentViewPrivate& m_box;
    std::function<void(std::uint64_t)> m_found;
    std::atomic<std::uint64_t> m_done{0};
    std::atomic<std::uint64_t> m_total{0};
    // The seek's end, set on its thread before it asks for finish.
    std::atomic<bool> m_gotLine{false};
    std::atomic<std::uint64_t> m_start{0};
    bool m_running = true;
    bool m_shown = false;
    QTimer m_progress;
    std::unique_ptr<LineSeek> m_seek;  // last: it goes first, its thread joined
};
