/*
 * Checks the box that AppMessageBox shows: its title, plain text, icon, owner and cursor. The call
 * blocks until the box is answered, so a MessageBoxReader or ModalWatcher is set up before it, and
 * the tests compare afterwards what was seen while the box was open. The main window is passed
 * through the shared theTestApp.
 */
#include <QApplication>
#include <QCursor>
#include <QTest>
#include <memory>

#include "platform/AppName.h"
#include "platform/MessageBox.h"
#include "platform/ui/WaitCursor.h"
#include "platform/ui/WinApp.h"
#include "tests/platform/ui/ModalWatcher.h"

namespace {

CWinApp theTestApp;

enum class MainWindow { None, Running, Destroyed };

}  // namespace

Q_DECLARE_METATYPE(MainWindow)

class MessageBoxTest : public QObject {
    Q_OBJECT

private slots:
    void ownedByTheMainWindow_data() {
        QTest::addColumn<MainWindow>("mainWindow");
        QTest::newRow("main window running") << MainWindow::Running;
        QTest::newRow("no main window") << MainWindow::None;
        QTest::newRow("main window destroyed") << MainWindow::Destroyed;
    }
    void ownedByTheMainWindow() {
        QFETCH(MainWindow, mainWindow);
        QWidget main;
        if (mainWindow == MainWindow::Running) {
            theTestApp.m_pMainWnd = &main;
            main.show();
        } else if (mainWindow == MainWindow::Destroyed) {
            // The widget is destroyed at the end of this branch, so the box opens when a main
            // window was set but no longer exists, and it must then have no owner.
            auto gone = std::make_unique<QWidget>();
            theTestApp.m_pMainWnd = gone.get();
            gone->show();
        }
        MessageBoxReader reader;
        // The literal is split because a hex escape takes every hex digit that follows, so the
        // letter a would become part of it. The bytes c3 a7 are one character in UTF-8.
        AppMessageBox(
            "<b>Bonjour</b> & \xc3\xa7"
            "a");
        QCOMPARE(int(reader.Seen().size()), 1);
        const SeenBox& box = reader.Seen()[0];
        QCOMPARE(box.title, QString::fromStdString(ApplicationName()));
        QCOMPARE(box.title, QStringLiteral("platform_ui_message_box_test"));
        QCOMPARE(box.text, QStringLiteral("<b>Bonjour</b> & \u00e7a"));
        QCOMPARE(box.format, Qt::PlainText);
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.buttons, 1);
        QVERIFY(box.modal);
        QCOMPARE(box.owner, mainWindow == MainWindow::Running ? &main : nullptr);
    }

    // A busy cursor gives way to the arrow while the user reads a message.
    void arrowCursorOverTheBox() {
        const CWaitCursor wait;
        // Starts as the wrong shape, so that a watcher that never ran would fail the check.
        Qt::CursorShape shapeOverBox = Qt::WaitCursor;
        ModalWatcher watcher([&](QWidget* modal) {
            shapeOverBox = QApplication::overrideCursor()->shape();
            qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
        });
        AppMessageBox("busy");
        QCOMPARE(shapeOverBox, Qt::ArrowCursor);
        // The CWaitCursor is still in scope, so the busy shape must be back once the box has
        // closed.
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
};

QTEST_MAIN(MessageBoxTest)
#include "MessageBoxTest.moc"
