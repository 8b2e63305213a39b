/*
 * Drives the program's application object: its main dialog run through InitInstance, exceptions
 * thrown inside event handlers, the help key, and the name it takes from its executable. Most
 * tests work in this process, on the GuardedApplication that main creates and on the shared
 * theApp, whose m_pMainWnd has to point at the dialog for as long as one serves as main window.
 * The last test starts a renamed copy of a probe program and compares the lines it prints. A modal
 * window holds up whoever opened it, so a watcher or reader is set up before the call or key press
 * that brings one up.
 */
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <new>
#include <stdexcept>

#include "app/AmbrikApp.h"
#include "app/AmbrikDlg.h"
#include "platform/qt/HandlerEdge.h"
#include "platform/ui/GuardedApplication.h"
#include "tests/platform/ui/ModalWatcher.h"

namespace {

// A box whose paste fails as the allocator or anything else may fail it.
class ThrowingBox : public QWidget {
public:
    explicit ThrowingBox(bool outOfMemory) : m_outOfMemory(outOfMemory) {
        setFocusPolicy(Qt::StrongFocus);
    }
    // Set before anything is thrown, so it names the last key that reached the box even when
    // handling that key failed.
    int lastKey = 0;

protected:
    // As every widget of ours does: a failure stops at the widget's own edge.
    bool event(QEvent* event) override {
        // QWidget::event is what calls keyPressEvent, so wrapping this one call covers both throws
        // below.
        return AtHandlerEdge([&] { return QWidget::event(event); });
    }
    void keyPressEvent(QKeyEvent* event) override {
        lastKey = event->key();
        // Ctrl+V matches Paste and throws; a plain A does not match, so it is recorded and nothing
        // more happens.
        if (event->matches(QKeySequence::Paste)) {
            if (m_outOfMemory) throw std::bad_alloc();
            throw std::runtime_error("paste failed");
        }
    }

private:
    bool m_outOfMemory;
};

}  // namespace

class AmbrikAppTest : public QObject {
    Q_OBJECT

private slots:
    // The main dialog runs as the main window; when it ends, InitInstance returns false.
    void initInstanceRunsTheMainDialog() {
        bool sawMainDialog = false;
        ModalWatcher watcher([&](QWidget* modal) {
            // Other modal windows are passed over; only the main dialog is inspected and closed.
            auto* dlg = dynamic_cast<CAmbrikDlg*>(modal);
            if (dlg == nullptr) return;
            sawMainDialog = theApp.m_pMainWnd == dlg;
            // Escape ends the dialog. Without it InitInstance would stay in the dialog's modal
            // loop and the test would hang.
            QTest::keyClick(dlg->focusWidget(), Qt::Key_Escape);
        });
        QVERIFY(!theApp.InitInstance());
        QVERIFY(sawMainDialog);
        // The dialog has ended, so no main window may still be recorded.
        QVERIFY(theApp.m_pMainWnd.isNull());
    }

    // A failure that an event handler lets through (memory running out in a paste's reserve,
    // say) stops at the application's edge: the person is told in the program's words, the
    // program goes on.
    void failureInAnEventHandlerIsToldAndTheProgramGoesOn_data() {
        QTest::addColumn<bool>("outOfMemory");
        QTest::addColumn<QString>("told");
        QTest::newRow("memory ran out") << true << "Plus assez de mémoire, jai rien fait";
        QTest::newRow("anything else") << false << "Ça a pas marché, jai rien fait";
    }
    void failureInAnEventHandlerIsToldAndTheProgramGoesOn() {
        QFETCH(bool, outOfMemory);
        QFETCH(QString, told);
        ThrowingBox box(outOfMemory);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // The box comes up during the key press below, so the reader must already be waiting for
        // it.
        MessageBoxReader reader;
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(reader.Texts(), QStringList{told});
        // After the failed paste lastKey holds V, so A can only come from this second press: the
        // widget still receives events.
        QTest::keyClick(&box, Qt::Key_A);
        QCOMPARE(box.lastKey, int(Qt::Key_A));
    }

    // The rows with a modifier expect an empty list: for them no box at all may open.
    void helpKeyWithoutAHelpFile_data() {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("F1") << int(Qt::NoModifier) << QStringList{"Failed to launch help."};
        QTest::newRow("Shift+F1") << int(Qt::ShiftModifier) << QStringList{};
        QTest::newRow("Ctrl+F1") << int(Qt::ControlModifier) << QStringList{};
        QTest::newRow("Alt+F1") << int(Qt::AltModifier) << QStringList{};
    }
    void helpKeyWithoutAHelpFile() {
        QFETCH(int, modifiers);
        QFETCH(QStringList, messages);
        // The expected message depends on there being no help file, so this is settled first.
        QVERIFY(!QFile::exists(QString::fromStdString(theApp.GetHelpFilePath())));
        // The help file is looked for beside the executable, under its base name with .HLP added.
        QCOMPARE(QString::fromStdString(theApp.GetHelpFilePath()),
                 QCoreApplication::applicationDirPath() + "/app_program_test.HLP");
        CAmbrikDlg dlg(nullptr, "http://127.0.0.1:9/");
        // InitInstance is not run here, so the main window is set by hand; the message box is then
        // expected to have it as owner.
        theApp.m_pMainWnd = &dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        MessageBoxReader reader;
        QTest::keyClick(dlg.focusWidget(), Qt::Key_F1, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(reader.Texts(), messages);
        // Runs once for plain F1 and not at all for the other rows, whose list has just been found
        // empty.
        for (const SeenBox& box : reader.Seen()) {
            QCOMPARE(box.title, QStringLiteral("app_program_test"));
            QCOMPARE(box.owner, &dlg);
        }
        QVERIFY(dlg.isVisible());
    }

    // A copy of the program under another name takes that name; no argument changes anything,
    // and nothing is stored in the user's folders.
    void copiedProgramIgnoresItsArguments_data() {
        QTest::addColumn<QString>("copyName");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("appName");
        QTest::newRow("Other") << "Other" << QStringList{} << "Other";
        QTest::newRow("Other.exe") << "Other.exe" << QStringList{} << "Other";
        // Were Qt to read these, -qwindowtitle would change the caption and -reverse the layout
        // direction; the caption= and direction=ltr lines expected below show that neither took
        // effect.
        QTest::newRow("Qt's own arguments")
            << "Other" << QStringList{"-qwindowtitle", "Hijacked",  "-reverse", "-style",
                                      "windows",       "-platform", "xcb"}
            << "Other";
        QTest::newRow("a file name and options")
            << "Other" << QStringList{"/etc/hostname", "--help", "/?"} << "Other";
    }
    void copiedProgramIgnoresItsArguments() {
        QFETCH(QString, copyName);
        QFETCH(QStringList, arguments);
        QFETCH(QString, appName);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = dir.filePath(copyName);
        // QFile::copy carries the permissions over too, so the copy can be run.
        QVERIFY(QFile::copy(QStringLiteral(AMBRIK_PROBE), program));
        const QString home = dir.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home));

        QProcess process;
        // Starts from the inherited environment and replaces the platform and the folders for
        // settings, data and cache, so that whatever the program stored would land under home.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + "/.config");
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + "/.local/share");
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + "/.cache");
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        QVERIFY(process.waitForFinished(60000));
        // Checked before the exit code, which means something only after a normal exit.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);

        const QStringList lines =
            QString::fromLocal8Bit(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // For the copy named Other.exe the suffix goes: help=Other.HLP and box=Other|Failed to
        // launch help.
        QCOMPARE(lines, (QStringList{"caption=Devoir 3, MVR3307 Fall 2004", "main=yes",
                                     "direction=ltr", "name=", "help=" + appName + ".HLP",
                                     "box=" + appName + "|Failed to launch help."}));
        // Hidden entries are listed as well, since .config, .local and .cache start with a dot.
        QCOMPARE(QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{});
    }
};

// The program's own Qt application, as RunApplication starts it.
int main(int argc, char* argv[]) {
    GuardedApplication app(argc, argv);
    AmbrikAppTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "AmbrikAppTest.moc"
