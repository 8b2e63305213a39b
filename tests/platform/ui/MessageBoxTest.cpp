#include <QApplication>
#include <QCursor>
#include <QTest>

#include "platform/AppName.h"
#include "platform/MessageBox.h"
#include "platform/ui/WaitCursor.h"
#include "platform/ui/WinApp.h"
#include "tests/platform/ui/ModalWatcher.h"

namespace {

CWinApp theTestApp;

}  // namespace

class MessageBoxTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { theTestApp.m_pMainWnd = nullptr; }

    void ownedByTheMainWindow_data() {
        QTest::addColumn<bool>("mainWindow");
        QTest::newRow("main window running") << true;
        QTest::newRow("no main window") << false;
    }
    void ownedByTheMainWindow() {
        QFETCH(bool, mainWindow);
        QWidget main;
        if (mainWindow) {
            theTestApp.m_pMainWnd = &main;
            main.show();
        }
        MessageBoxReader reader;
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
        QCOMPARE(box.owner, mainWindow ? &main : nullptr);
    }

    // A busy cursor gives way to the arrow while the user reads a message.
    void arrowCursorOverTheBox() {
        const CWaitCursor wait;
        Qt::CursorShape shapeOverBox = Qt::WaitCursor;
        ModalWatcher watcher([&](QWidget* modal) {
            shapeOverBox = QApplication::overrideCursor()->shape();
            qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
        });
        AppMessageBox("busy");
        QCOMPARE(shapeOverBox, Qt::ArrowCursor);
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
};

QTEST_MAIN(MessageBoxTest)
#include "MessageBoxTest.moc"
