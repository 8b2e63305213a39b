#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "tests/app/AppDialog.h"
#include "tests/platform/ui/ModalWatcher.h"
#include "tests/platform/ui/When.h"
#include "tests/servers/LoopbackServer.h"

namespace {

// What a person sees of a step while it runs, with a timer of the window's thread ticking
// beside it: the progress window, once it shows, and what it says. act runs once, when the
// progress window is first seen.
class StepWatcher {
public:
    static constexpr std::chrono::milliseconds kTick{10};
    // Shorter than the progress window's delay.
    static constexpr std::chrono::milliseconds kWaiting{300};

    explicit StepWatcher(QWidget* dialog, std::function<void(QProgressDialog*)> act = {})
        : m_dialog(dialog), m_act(std::move(act)) {
        // Counted from the first tick: the step's own loop is the first to serve the timer.
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            const auto now = std::chrono::steady_clock::now();
            if (m_ticks++ == 0) m_started = now;
            if (now - m_started <= kWaiting) ++m_waitingTicks;
        });
        m_ticker.start(kTick);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { poll(); });
        m_poll.start(20);
    }

    // While the step waited, before any progress window was made, the window's thread kept
    // serving its timers: at least one tick in ten that the time allowed, however slow the
    // machine (or a sanitizer) makes each one. A blocked thread serves none.
    bool TimersServed() const { return m_waitingTicks * 10 >= kWaiting / kTick; }

    bool progressSeen = false;
    bool modal = false;
    QString title;
    QString label;
    bool busy = false;

private:
    void poll() {
        auto* progress = m_dialog->findChild<QProgressDialog*>(QStringLiteral("progress"));
        if (progress == nullptr || !progress->isVisible()) return;
        label = progress->labelText();
        busy = progress->maximum() == 0;
        if (progressSeen) return;
        progressSeen = true;
        modal = progress->windowModality() != Qt::NonModal;
        title = progress->windowTitle();
        if (m_act) QTimer::singleShot(0, progress, [this, progress] { m_act(progress); });
    }

    QWidget* m_dialog;
    std::function<void(QProgressDialog*)> m_act;
    std::chrono::steady_clock::time_point m_started;
    int m_ticks = 0;
    int m_waitingTicks = 0;
    QTimer m_ticker;
    QTimer m_poll;
};

QProgressDialog* progressOf(QWidget* dialog) {
    auto* progress = dialog->findChild<QProgressDialog*>(QStringLiteral("progress"));
    return progress != nullptr && progress->isVisible() ? progress : nullptr;
}

// The step's busy cursor is up.
bool stepRunning() { return QApplication::overrideCursor() != nullptr; }

enum class Moment { atOnce, progressShown, questionUp };
enum class Ask { closeRequest, escape };

void pressCancel(QProgressDialog* progress) {
    auto* cancel = progress->findChild<QPushButton*>();
    QVERIFY(cancel != nullptr);
    QCOMPARE(cancel->text(), QStringLiteral("Annuler"));
    cancel->click();
}

}  // namespace

Q_DECLARE_METATYPE(Moment)
Q_DECLARE_METATYPE(Ask)

class AmbrikDlgStepsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        m_server = std::make_unique<LoopbackServer>("http_server.py");
        m_defaultAddress = url("/docs/page.html").toStdString();
        // One step ahead of the measured ones: Qt's first-time set-ups (cursors, fonts, the
        // progress window's style) are not the step's doing.
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        StepWatcher watcher(&app.Dlg(), pressCancel);
        app.TypeAndGo(url("/silent"));
        QVERIFY(watcher.progressSeen);
    }

    // A GO that waits on the network: the window keeps working, the progress window says what
    // is going on, and its Cancel leaves nothing current and says nothing.
    void cancelledGoLeavesNothing_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("server silent") << "/silent";
        QTest::newRow("headers dripping") << "/drip-headers?0.2";
    }
    void cancelledGoLeavesNothing() {
        QFETCH(QString, path);
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        app.Content()->setPlainText(QStringLiteral("typed"));
        MessageBoxReader reader;
        StepWatcher watcher(&app.Dlg(), pressCancel);
        app.TypeAndGo(url(path));
        QVERIFY(watcher.progressSeen);
        // Not modal: the window below it keeps its close requests and its keys.
        QVERIFY(!watcher.modal);
        QCOMPARE(watcher.title, QStringLiteral("app_dialog_steps_test"));
        QVERIFY(watcher.label.startsWith("Ouverture de " + url(path)));
        QVERIFY(watcher.busy);
        QVERIFY(watcher.TimersServed());
        QCOMPARE(reader.Texts(), QStringList{});
        QCOMPARE(app.Boxes(), (QStringList{"", "", "", ""}));
        // Nothing is current: "Voir contenu" leaves the box alone.
        app.Content()->setPlainText(QStringLiteral("typed"));
        app.PressShowContent();
        QCOMPARE(app.Content()->toPlainText(), QStringLiteral("typed"));
    }

    // A read that waits on the network: its Cancel shows what came, and the next press goes on
    // from there.
    void cancelledReadShowsWhatCameAndGoesOnNextTime_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("body dripping") << "/drip-body?0.05";
        QTest::newRow("endless body") << "/endless";
    }
    void cancelledReadShowsWhatCameAndGoesOnNextTime() {
        QFETCH(QString, path);
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        MessageBoxReader reader;
        app.TypeAndGo(url(path));
        QCOMPARE(app.Location()->text(), QStringLiteral("Remote"));
        QString firstPart;
        {
            StepWatcher watcher(&app.Dlg(), pressCancel);
            app.PressShowContent();
            QVERIFY(watcher.progressSeen);
            QVERIFY(watcher.label.startsWith("Lecture de " + url(path)));
            QVERIFY(watcher.label.contains(QStringLiteral(" octets")));
            QVERIFY(watcher.TimersServed());
            firstPart = app.Content()->toPlainText();
            QVERIFY(!firstPart.isEmpty());
        }
        {
            StepWatcher watcher(&app.Dlg(), pressCancel);
            app.PressShowContent();
            QVERIFY(watcher.progressSeen);
            QVERIFY(!app.Content()->toPlainText().isEmpty());
        }
        QCOMPARE(reader.Texts(), QStringList{});
        QVERIFY(app.Dlg().isVisible());
    }

    // Clicks and keys that come while a step runs are dropped, never run afterwards; Escape
    // cancels the step and leaves the dialog open.
    void inputDuringAStepIsDropped() {
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        MessageBoxReader reader;
        QTimer::singleShot(100, &app.Dlg(), [&app] {
            QTest::mouseClick(app.ShowContent(), Qt::LeftButton);
            QTest::keyClicks(app.Name(), QStringLiteral("zz"));
            QTest::keyClick(app.Name(), Qt::Key_Escape);
        });
        app.TypeAndGo(url("/silent"));
        QCOMPARE(app.Name()->text(), url("/silent"));
        QCOMPARE(app.Boxes(), (QStringList{"", "", "", ""}));
        QCOMPARE(reader.Texts(), QStringList{});
        QVERIFY(app.Dlg().isVisible());
    }

    // A step disables the buttons, one of which may hold the focus: once the step is over, the
    // focus is back where it was, whether the progress window came or not.
    void focusComesBackWhereItWasAfterAStep_data() {
        QTest::addColumn<QString>("press");
        QTest::addColumn<QString>("path");
        QTest::newRow("GO, at once") << "IDC_GO"
                                     << "/docs/page.html";
        QTest::newRow("GO, progress shown") << "IDC_GO"
                                            << "/silent";
        QTest::newRow("Voir contenu, progress shown") << "IDC_SHOW_CONTENT"
                                                      << "/drip-body?0.05";
    }
    void focusComesBackWhereItWasAfterAStep() {
        QFETCH(QString, press);
        QFETCH(QString, path);
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        QTest::keyClicks(app.Name(), url(path));
        if (press == "IDC_SHOW_CONTENT") QTest::mouseClick(app.Go(), Qt::LeftButton);
        auto* button = app.Dlg().findChild<QPushButton*>(press);
        QWidget* focusDuring = nullptr;
        StepWatcher watcher(&app.Dlg(), [&](QProgressDialog* progress) {
            focusDuring = app.Dlg().focusWidget();
            pressCancel(progress);
        });
        QTest::mouseClick(button, Qt::LeftButton);
        // A body arriving leaves the buttons enabled: its end is what is waited for.
        QVERIFY(
            QTest::qWaitFor([&] { return button->isEnabled() && !app.Dlg().ContentArriving(); }));
        // Meanwhile no field took it, for a screen reader to announce.
        if (path != "/docs/page.html") {
            QVERIFY(watcher.progressSeen);
            QVERIFY2(qobject_cast<QLineEdit*>(focusDuring) == nullptr,
                     qPrintable(focusDuring->objectName()));
        }
        QCOMPARE(app.Dlg().focusWidget(), button);
        QTRY_VERIFY(app.Dlg().isActiveWindow());
        QCOMPARE(QApplication::focusWidget(), button);
    }

    // Closing the window while a step runs cancels the step, then closes.
    void closingDuringAStepCancelsThenCloses() {
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        QTimer::singleShot(100, &app.Dlg(), [&app] { app.Dlg().close(); });
        app.TypeAndGo(url("/silent"));
        QVERIFY(!app.Dlg().isVisible());
        QCOMPARE(app.Dlg().result(), IDCANCEL);
    }

    // At any moment of a step, a close request cancels it and then closes the dialog, and
    // Escape in the window cancels it and does nothing more. A question the step asked is
    // answered by the cancel.
    void closeOrEscapeAtAnyMomentOfAStep_data() {
        QTest::addColumn<Moment>("moment");
        QTest::addColumn<Ask>("ask");
        QTest::addColumn<QString>("path");
        const QString asking = QStringLiteral("/hang-up?1");
        QTest::newRow("close at once") << Moment::atOnce << Ask::closeRequest << "/silent";
        QTest::newRow("close, progress shown")
            << Moment::progressShown << Ask::closeRequest << "/silent";
        QTest::newRow("close, question up") << Moment::questionUp << Ask::closeRequest << asking;
        QTest::newRow("Escape at once") << Moment::atOnce << Ask::escape << "/silent";
        QTest::newRow("Escape, progress shown")
            << Moment::progressShown << Ask::escape << "/silent";
        QTest::newRow("Escape, question up") << Moment::questionUp << Ask::escape << asking;
    }
    void closeOrEscapeAtAnyMomentOfAStep() {
        QFETCH(Moment, moment);
        QFETCH(Ask, ask);
        QFETCH(QString, path);
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        bool acted = false;
        const auto act = [&] {
            acted = true;
            if (ask == Ask::closeRequest) {
                app.Dlg().close();
            } else {
                // Through the window, as the system delivers a key.
                QTest::keyClick(app.Dlg().windowHandle(), Qt::Key_Escape);
            }
        };
        const When running(
            [&] {
                if (moment == Moment::atOnce) return stepRunning();
                return moment == Moment::progressShown && progressOf(&app.Dlg()) != nullptr;
            },
            act);
        QStringList questions;
        ModalWatcher watcher([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box == nullptr) return;
            questions << box->text();
            if (moment == Moment::questionUp && !acted) {
                act();
            } else {
                box->button(QMessageBox::Ok)->click();
            }
        });
        app.TypeAndGo(url(path));
        QVERIFY(acted);
        QCOMPARE(questions,
                 moment == Moment::questionUp
                     ? QStringList{"Jsais pas comment aller chercher ca sur le web: " + url(path)}
                     : QStringList{});
        if (ask == Ask::closeRequest) {
            QVERIFY(!app.Dlg().isVisible());
            QCOMPARE(app.Dlg().result(), IDCANCEL);
        } else {
            QVERIFY(app.Dlg().isVisible());
            QCOMPARE(app.Boxes(), (QStringList{"", "", "", ""}));
        }
        QVERIFY(progressOf(&app.Dlg()) == nullptr);
    }

    // The message a step ends with takes the progress window's place: never both on screen,
    // and no progress flashing up again between the answer and the step's end.
    void progressMakesWayForTheOutcomeMessage() {
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        bool progressSeen = false;
        bool answered = false;
        bool progressWithBox = false;
        bool progressAfterBox = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (progressOf(&app.Dlg()) == nullptr) return;
            progressSeen = true;
            progressAfterBox = progressAfterBox || answered;
        });
        poll.start(5);
        ModalWatcher watcher([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box == nullptr) return;
            progressWithBox = progressWithBox || progressOf(&app.Dlg()) != nullptr;
            answered = true;
            box->button(QMessageBox::Ok)->click();
        });
        app.TypeAndGo(url("/hang-up?1"));
        QVERIFY(answered);
        QVERIFY(progressSeen);
        QVERIFY(!progressWithBox);
        QVERIFY(!progressAfterBox);
        QCOMPARE(app.Location()->text(), QStringLiteral("?????"));
    }

    // While a step runs no handler starts, however it is reached: a click with no input event
    // (a screen reader's press animates one), a queued call. Here they would open a local file.
    void noHandlerStartsDuringAStep() {
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        MessageBoxReader reader;
        const When running(stepRunning, [&] {
            app.Name()->setText(QCoreApplication::applicationFilePath());
            app.Go()->animateClick();
            QMetaObject::invokeMethod(
                &app.Dlg(),
                [&app] {
                    app.Dlg().OnGo();
                    app.Dlg().OnShowContent();
                },
                Qt::QueuedConnection);
            QTimer::singleShot(300, &app.Dlg(), [&app] {
                QTest::keyClick(app.Dlg().windowHandle(), Qt::Key_Escape);
            });
        });
        app.TypeAndGo(url("/silent"));
        QVERIFY(running.Done());
        QCOMPARE(app.Boxes(), (QStringList{"", "", "", ""}));
        QCOMPARE(reader.Texts(), QStringList{});
        QVERIFY(app.Go()->isEnabled());
    }

    void contentOverTheMemoryLimitStopsWithAMessage() {
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        app.Dlg().SetContentMemoryLimit(1000);
        // No disk to spill to: the body is held in memory, under its bound.
        SpillFile::Options noDisk;
        noDisk.folders = {"/nonexistent-folder-for-the-test"};
        app.Dlg().SetSpillOptions(noDisk);
        MessageBoxReader reader;
        app.TypeAndGo(url("/big/300000"));
        app.PressShowContent();
        QCOMPARE(reader.Texts(), QStringList{"Trop gros, jme suis arrete a 1000 octets"});
        const QString shown = app.Content()->toPlainText();
        QCOMPARE(shown.size(), 1000);
        QVERIFY(shown.startsWith(QString(63 - 1, '0') + "0\n"));
    }

    // The content of a first read is let go before a second one starts, not once it ends.
    void secondReadLetsTheFirstContentGoFirst() {
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        app.TypeAndGo(url("/drip-body?0.02"));
        {
            StepWatcher watcher(&app.Dlg(), pressCancel);
            app.PressShowContent();
        }
        QVERIFY(!app.Content()->toPlainText().isEmpty());
        // The box is empty as the second read starts: the first content went with the first
        // transfer, before the second one began.
        app.PressShowContentOnly();
        QCOMPARE(app.Content()->toPlainText(), QString());
        QVERIFY(app.Dlg().ContentArriving());
        QTest::keyClick(app.Dlg().windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!app.Dlg().ContentArriving());
    }

    void readFailingPartWayShowsWhatCameThenWhy() {
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        MessageBoxReader reader;
        app.TypeAndGo(url("/cut?6400"));
        app.PressShowContent();
        QCOMPARE(reader.Texts(),
                 QStringList{"Jme suis arrete a 6400 octets: la connexion a été coupée"});
        QCOMPARE(app.Content()->toPlainText().size(), 6400);
    }

    void bodyEncodedWithoutBeingAskedIsRefused() {
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        MessageBoxReader reader;
        const QString name = url("/gzip-te?2000000");
        app.TypeAndGo(name);
        QCOMPARE(reader.Texts(),
                 QStringList{"Jsais pas comment aller chercher ca sur le web: " + name});
        QCOMPARE(app.Location()->text(), QStringLiteral("?????"));
    }

private:
    QString url(const QString& path) const {
        return QString::fromStdString(m_server->Url("http", path.toStdString()));
    }

    std::unique_ptr<LoopbackServer> m_server;
    std::string m_defaultAddress;
};

QTEST_MAIN(AmbrikDlgStepsTest)
#include "AmbrikDlgStepsTest.moc"
