#pragma once

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "located/LocatedFile.h"
#include "platform/StepControl.h"

class ContentView;
class GrowingContent;
class QWidget;

// "Voir contenu" on a stream that is not read on demand: a worker reads the rest of the stream
// into a growing content that the box shows meanwhile, so the first screen shows as soon as it
// has come, and the box scrolls, finds and copies while the rest arrives. After a moment a
// progress window, which never takes the keyboard, shows the bytes so far and offers to cancel.
// What the worker owns, and how it ends: docs/threads.md.
class ContentTransfer : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kProgressDelay{400};
    static constexpr std::chrono::milliseconds kProgressInterval{100};
    // How often the box takes in what arrived, after the first bytes.
    static constexpr std::chrono::milliseconds kGrowthInterval{50};

    struct Texts {
        std::function<QString(const StepControl&)> label;
        QString cancel;
    };
    // Called on the window's thread once the worker has handed the stream back, through a
    // queued call to the owner, unless CancelAndWait came first.
    using Ended = std::function<void(const StreamEnd&)>;

    // owner, view and located are borrowed and must outlive this; the worker starts at once.
    ContentTransfer(QWidget* owner, ContentView& view, LocatedFile& located,
                    std::shared_ptr<GrowingContent> into, Texts texts, Ended ended);
    ContentTransfer(const ContentTransfer&) = delete;
    ContentTransfer& operator=(const ContentTransfer&) = delete;
    // Cancels the transfer and waits for the worker.
    ~ContentTransfer() override;

    // Asks the worker to stop; what came stays shown, and the end is told as usual.
    void Cancel() { m_control.Cancel(); }
    // Cancels and waits until the worker has handed the stream back; the end is not told.
    void CancelAndWait();
    bool Running() const { return m_worker.joinable(); }
    // The progress window while it is shown, for tests.
    QProgressDialog* Progress() const { return m_progress; }

private slots:
    // Called by name from the worker: the call carries nothing, and what it hands over passes
    // by atomics and the join, which every tool sees.
    void grew();
    void finish();

private:
    void takeIn();
    void update();
    void closeProgress();

    QPointer<QWidget> m_owner;
    QPointer<ContentView> m_view;
    Texts m_texts;
    Ended m_ended;
    StepControl m_control;
    std::shared_ptr<GrowingContent> m_into;
    StreamEnd m_result;  // the worker's, read once it has been joined
    std::atomic<bool> m_growthPosted{false};
    QTimer m_growthTimer;
    std::chrono::steady_clock::time_point m_lastTakeIn;
    bool m_tookIn = false;
    QTimer m_ticks;
    std::chrono::steady_clock::time_point m_started;
    QPointer<QProgressDialog> m_progress;  // owned by m_owner, deleted once the transfer ends
    bool m_progressTookKeyboard = false;   // the owner's window was active when it came
    std::thread m_worker;
};
