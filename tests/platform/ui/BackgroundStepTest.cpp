#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "platform/MessageBox.h"
#include "platform/StepControl.h"
#include "platform/ui/BackgroundStep.h"
#include "platform/ui/WinApp.h"
#include "tests/platform/ui/ModalWatcher.h"
#include "tests/platform/ui/When.h"

namespace {

CWinApp theTestApp;

using Clock = std::chrono::steady_clock;

// Blocks the worker until the step is cancelled, woken by the cancel itself.
void waitForCancel(StepControl& control) {
    std::mutex mutex;
    std::condition_variable woken;
    const StepControl::Waker waker(&control, [&] {
        const std::lock_guard lock(mutex);
        woken.notify_all();
    });
    std::unique_lock lock(mutex);
    woken.wait(lock, [&] { return control.IsCancelled(); });
}

// A flag the window's thread raises and a worker waits for.
class Signal {
public:
    void Raise() {
        const std::lock_guard lock(m_mutex);
        m_raised = true;
        m_changed.notify_all();
    }
    void Wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_raised; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_raised = false;
};

QProgressDialog* progressOf(QWidget* owner) {
    auto* progress = owner->findChild<QProgressDialog*>(QStringLiteral("progress"));
    return progress != nullptr && progress->isVisible() ? progress : nullptr;
}

// A window such as the program's: a dialog that Escape would close, with a box and a button.
struct Window {
    Window() : name(&dialog), press(QStringLiteral("Press"), &dialog) {
        name.setObjectName(QStringLiteral("name"));
        name.move(0, 0);
        press.move(0, 40);
        QObject::connect(&press, &QPushButton::clicked, [this] { ++presses; });
        dialog.resize(300, 200);
        dialog.show();
        exposed = QTest::qWaitForWindowExposed(&dialog);
        press.setFocus();
    }
    QDialog dialog;
    QLineEdit name;
    QPushButton press;
    int presses = 0;
    bool exposed = false;
};

enum class Moment { beforeProgress, progressShown };
enum class Where { ownerWindow, ownerWidget, progress };
enum class Press { click, animateClick, accessibleAction };

}  // namespace

Q_DECLARE_METATYPE(Moment)
Q_DECLARE_METATYPE(Where)
Q_DECLARE_METATYPE(Press)

class BackgroundStepTest : public QObject {
    Q_OBJECT

public:
    // A call a worker makes and waits for, served on the window's thread.
    Q_INVOKABLE void serve() { m_served = true; }

private slots:
    // What the step throws comes out of Run, as it was thrown, and the step is over.
    void failureIsRethrownHere() {
        Window window;
        StepControl control;
        BackgroundStep step(&window.dialog, control, {});
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 step.Run([] { throw std::runtime_error("broken"); }));
        try {
            step.Run([] { throw CCancelledException(); });
            QFAIL("nothing thrown");
        } catch (const CCancelledException& e) {
            QCOMPARE(e.GetErrorMessage(), std::string("Cancelled."));
        }
        QVERIFY(window.press.isEnabled());
    }

    // Escape cancels the step at any moment, wherever the focus is, and does nothing else: the
    // dialog it was pressed in stays. Keys go through the window as the system delivers them.
    void escapeCancelsAndDoesOnlyThat_data() {
        QTest::addColumn<Moment>("moment");
        QTest::addColumn<Where>("where");
        QTest::newRow("at once, in the window") << Moment::beforeProgress << Where::ownerWindow;
        QTest::newRow("at once, in its box") << Moment::beforeProgress << Where::ownerWidget;
        QTest::newRow("progress shown, in the window")
            << Moment::progressShown << Where::ownerWindow;
        QTest::newRow("progress shown, in its box") << Moment::progressShown << Where::ownerWidget;
        QTest::newRow("progress shown, in the progress")
            << Moment::progressShown << Where::progress;
    }
    void escapeCancelsAndDoesOnlyThat() {
        QFETCH(Moment, moment);
        QFETCH(Where, where);
        Window window;
        QVERIFY(window.exposed);
        StepControl control;
        BackgroundStep step(&window.dialog, control, {{}, QStringLiteral("Annuler")});
        const When escape(
            [&] { return moment == Moment::beforeProgress || progressOf(&window.dialog); },
            [&] {
                QWidget* target = &window.dialog;
                if (where == Where::ownerWidget) target = &window.name;
                if (where == Where::progress) target = progressOf(&window.dialog);
                target->activateWindow();
                if (where == Where::ownerWidget) window.name.setFocus();
                QTest::keyClick(target->window()->windowHandle(), Qt::Key_Escape);
            });
        step.Run([&control] { waitForCancel(control); });
        QVERIFY(escape.Done());
        QVERIFY(control.IsCancelled());
        QVERIFY(window.dialog.isVisible());
        QCOMPARE(window.dialog.result(), 0);
        QCOMPARE(window.name.text(), QString());
    }

    // The progress waits its delay, then tells what the step says of itself.
    void progressShowsAfterItsDelay() {
        Window window;
        StepControl control;
        control.SetTotal(2000);
        control.SetDone(1000);
        BackgroundStep step(&window.dialog, control,
                            {[] { return QStringLiteral("working"); }, QStringLiteral("Annuler")});
        const Clock::time_point started = Clock::now();
        Clock::duration shownAfter{};
        QString label;
        int value = -1;
        const When shown([&] { return progressOf(&window.dialog) != nullptr; },
                         [&] {
                             shownAfter = Clock::now() - started;
                             label = progressOf(&window.dialog)->labelText();
                             value = progressOf(&window.dialog)->value();
                             control.Cancel();
                         });
        step.Run([&control] { waitForCancel(control); });
        QVERIFY(shown.Done());
        QVERIFY(shownAfter >= BackgroundStep::kProgressDelay);
        QCOMPARE(label, QStringLiteral("working"));
        QCOMPARE(value, 500);
    }

    void shortStepShowsNoProgress() {
        Window window;
        StepControl control;
        bool seen = false;
        const When shown([&] { return progressOf(&window.dialog) != nullptr; },
                         [&] { seen = true; });
        BackgroundStep(&window.dialog, control, {}).Run([] {});
        QVERIFY(!seen);
        QVERIFY(progressOf(&window.dialog) == nullptr);
    }

    // QCoreApplication::exit ends every event loop, the step's included: the step is cancelled
    // and the worker, waiting on the window's thread, is still served until it is done.
    void earlyEndOfTheLoopWaitsForTheWorker() {
        Window window;
        StepControl control;
        Signal exited;
        m_served = false;
        QTimer::singleShot(50, [&exited] {
            QCoreApplication::exit(0);
            exited.Raise();
        });
        BackgroundStep(&window.dialog, control, {}).Run([&] {
            exited.Wait();
            QMetaObject::invokeMethod(this, "serve", Qt::BlockingQueuedConnection);
        });
        QVERIFY(m_served);
        QVERIFY(control.IsCancelled());
        // exit() leaves every later loop ending at once until the application's loop has run.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
    }

    // While a step runs, nothing presses the window's button: not a click from code, not an
    // animated click, not a screen reader's action; the reader hears the button is disabled.
    // Afterwards the button works again and has the focus back.
    void noCommandStartsDuringAStep_data() {
        QTest::addColumn<Press>("press");
        QTest::newRow("click") << Press::click;
        QTest::newRow("animated click") << Press::animateClick;
        QTest::newRow("screen reader's press") << Press::accessibleAction;
    }
    void noCommandStartsDuringAStep() {
        QFETCH(Press, press);
        Window window;
        QVERIFY(window.exposed);
        QCOMPARE(window.dialog.focusWidget(), &window.press);
        StepControl control;
        bool readerToldDisabled = false;
        QTimer::singleShot(0, [&] {
            QAccessibleInterface* button = QAccessible::queryAccessibleInterface(&window.press);
            readerToldDisabled = button != nullptr && button->state().disabled;
            switch (press) {
                case Press::click:
                    window.press.click();
                    break;
                case Press::animateClick:
                    window.press.animateClick();
                    break;
                case Press::accessibleAction:
                    if (button != nullptr && button->actionInterface() != nullptr) {
                        button->actionInterface()->doAction(
                            QAccessibleActionInterface::pressAction());
                    }
                    break;
            }
        });
        // Long enough for an animated click to have ended.
        QTimer::singleShot(500, [&control] { control.Cancel(); });
        BackgroundStep(&window.dialog, control, {}).Run([&control] { waitForCancel(control); });
        QVERIFY(readerToldDisabled);
        QCOMPARE(window.presses, 0);
        QVERIFY(window.press.isEnabled());
        QCOMPARE(window.dialog.focusWidget(), &window.press);
        window.press.click();
        QCOMPARE(window.presses, 1);
    }

    // A question the step asks takes the progress window's place: the two are never seen
    // together, and a step ending right after the answer brings no progress back.
    void progressMakesWayForAQuestion() {
        Window window;
        theTestApp.m_pMainWnd = &window.dialog;
        StepControl control;
        Signal progressUp;
        const When up([&] { return progressOf(&window.dialog) != nullptr; },
                      [&] { progressUp.Raise(); });
        bool progressWithBox = true;
        bool answered = false;
        bool progressAfterBox = false;
        QTimer afterBox;
        QObject::connect(&afterBox, &QTimer::timeout, [&] {
            progressAfterBox = progressAfterBox || (answered && progressOf(&window.dialog));
        });
        afterBox.start(5);
        ModalWatcher watcher([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box == nullptr) return;
            progressWithBox = progressOf(&window.dialog) != nullptr;
            answered = true;
            box->button(QMessageBox::Ok)->click();
        });
        BackgroundStep(&window.dialog, control, {}).Run([&] {
            progressUp.Wait();
            AppMessageBox("question");
        });
        theTestApp.m_pMainWnd = nullptr;
        QVERIFY(answered);
        QVERIFY(!progressWithBox);
        QVERIFY(!progressAfterBox);
    }

    // A cancel (a close request, Escape in the window) answers a question the step is waiting
    // on, so the step ends; Escape in the question answers it as well.
    void cancelAnswersTheQuestion_data() {
        QTest::addColumn<bool>("escapeInBox");
        QTest::newRow("cancel from the window") << false;
        QTest::newRow("Escape in the box") << true;
    }
    void cancelAnswersTheQuestion() {
        QFETCH(bool, escapeInBox);
        Window window;
        theTestApp.m_pMainWnd = &window.dialog;
        StepControl control;
        bool asked = false;
        ModalWatcher watcher([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box == nullptr) return;
            asked = true;
            if (escapeInBox) {
                QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
            } else {
                control.Cancel();
            }
        });
        BackgroundStep(&window.dialog, control, {}).Run([] { AppMessageBox("question"); });
        theTestApp.m_pMainWnd = nullptr;
        QVERIFY(asked);
        QVERIFY(control.IsCancelled());
        QVERIFY(window.dialog.isVisible());
    }

    // Once the step is over, its progress window's Cancel reaches nothing of it.
    void progressCancelAfterTheStepReachesNothing() {
        Window window;
        StepControl control;
        Signal progressUp;
        QPointer<QProgressDialog> progress;
        const When up([&] { return progressOf(&window.dialog) != nullptr; },
                      [&] {
                          progress = progressOf(&window.dialog);
                          progressUp.Raise();
                      });
        BackgroundStep(&window.dialog, control, {}).Run([&progressUp] { progressUp.Wait(); });
        QVERIFY(progress != nullptr);
        QVERIFY(!control.IsCancelled());
        emit progress->canceled();
        QVERIFY(!control.IsCancelled());
    }

private:
    bool m_served = false;  // window's thread only
};

QTEST_MAIN(BackgroundStepTest)
#include "BackgroundStepTest.moc"
