/*
 * Checks that a dialog built from a constant template gets the right layout, tab order, keyboard
 * commands, help requests and window menu. The two template tables feed RecordingDialog, which
 * notes commands before CDialog acts on them, and the test slots compare those notes with the
 * dialog's visibility and result. Help requests gather in the shared theTestApp, so they are
 * emptied after each test. Tests that call DoModal set up a ModalWatcher first, because the call
 * does not return until the watcher's callback has ended the dialog.
 */
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/view/ContentView.h"
#include "tests/platform/ui/ModalWatcher.h"
#include "tests/platform/ui/TestApp.h"

namespace {

// A global, so it is built before main starts and before QTEST_MAIN creates the QApplication.
TestApp theTestApp;

constexpr std::uint32_t kChildVisible = ws::kChild | ws::kVisible;
constexpr std::uint32_t kLineEdit =
    kChildVisible | ws::kBorder | ws::kTabStop | es::kLeft | es::kAutoHScroll;
constexpr std::uint32_t kDialogStyle =
    ws::kPopup | ws::kCaption | ws::kSysMenu | ds::kModalFrame | ds::kSetFont | ds::kFixedSys;

// clang-format off
constexpr DialogItem kItems[] = {
    {10, "IDC_LINE", ControlClass::Edit, "", 7, 7, 100, 14, kLineEdit},
    {11, "IDC_MULTI", ControlClass::Edit, "", 7, 30, 200, 80,
     kChildVisible | ws::kBorder | ws::kVScroll | ws::kTabStop | es::kMultiLine |
         es::kAutoVScroll | es::kAutoHScroll,
     ws::kExLeftScrollBar},
    {-1, "", ControlClass::Static, "Label", 120, 7, 40, 8, kChildVisible | ws::kGroup},
    {12, "IDC_PRESS", ControlClass::Button, "Press", 120, 20, 40, 14,
     kChildVisible | ws::kTabStop},
    {-1, "", ControlClass::Button, "Group", 210, 7, 60, 40, kChildVisible | bs::kGroupBox},
    {13, "IDC_LINE2", ControlClass::Edit, "", 215, 20, 50, 12, kLineEdit},
};
// The size is in dialog units: 280 * 6 / 4 gives 420 pixels across and 120 * 13 / 8 gives 195
// down. No item is a default push button or has the id IDOK, so the Enter tests show what the
// dialog does without one. The id 102 comes back in the help topic that helpKey checks.
constexpr DialogTemplate kTemplate = {
    102, "Test dialog", 280, 120, "MS Shell Dlg", 8, 0, false, kDialogStyle, kItems};

constexpr DialogItem kBoxItems[] = {
    {-1, "", ControlClass::Static, "Hello", 7, 7, 60, 8, kChildVisible | ws::kGroup},
    {IDOK, "IDOK", ControlClass::Button, "OK", 70, 7, 40, 14,
     kChildVisible | ws::kGroup | ws::kTabStop | bs::kDefPushButton},
};
constexpr DialogTemplate kBoxTemplate = {
    100, "Box", 120, 30, "MS Shell Dlg", 8, 0, false, kDialogStyle, kBoxItems};
// clang-format on

// Records the commands and system commands that reach it.
class RecordingDialog : public CDialog {
public:
    explicit RecordingDialog(const DialogTemplate& dialogTemplate = kTemplate)
        : CDialog(dialogTemplate) {}

    // Public, so that a test can call it with a raw command. The value is noted with all its bits,
    // before the base class acts on it and perhaps closes the dialog.
    void OnSysCommand(unsigned nID, long lParam) override {
        m_sysCommands.push_back(nID);
        CDialog::OnSysCommand(nID, lParam);
    }

    std::vector<unsigned> m_commands;
    std::vector<unsigned> m_sysCommands;
    int m_initCount = 0;

protected:
    bool OnInitDialog() override {
        ++m_initCount;
        return CDialog::OnInitDialog();
    }
    // Returns the base class's answer unchanged, so that recording does not alter the routing. An
    // id in m_commands means that the command reached the dialog, not that the dialog handled it.
    bool OnCmdMsg(unsigned id) override {
        m_commands.push_back(id);
        return CDialog::OnCmdMsg(id);
    }
};

// Finds a control by type and by the object name from its template row; the result is null when no
// child has both. The tests use the pointer without a check, so a name changed in the tables must
// be changed in the tests too.
template <typename W>
W* child(const QWidget& dialog, const char* name) {
    return dialog.findChild<W*>(QString::fromLatin1(name));
}

}  // namespace

class DialogTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and each data row. The help tests count requests
    // from zero and would fail on leftovers from an earlier row.
    void cleanup() { theTestApp.m_helpRequests.clear(); }

    void controlsFollowTheTemplate() {
        RecordingDialog dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Test dialog"));
        // The template's size is the client area, in the Tahoma base units 6 x 13.
        QCOMPARE(dlg.size(), QSize(420, 195));
        QStringList names;
        // The controls must have been added in the template's order. The cast drops children that
        // are not widgets; the label and the group box have no name and appear as empty strings.
        for (QObject* object : dlg.children()) {
            if (auto* widget = qobject_cast<QWidget*>(object)) names << widget->objectName();
        }
        QCOMPARE(names, (QStringList{"IDC_LINE", "IDC_MULTI", "", "IDC_PRESS", "", "IDC_LINE2"}));
        QCOMPARE(dlg.GetDlgItem(11), child<ContentView>(dlg, "IDC_MULTI"));
        QCOMPARE(dlg.GetDlgItem(99), nullptr);
        // A horizontal unit is 6/4 pixels and a vertical one 13/8, and each value is rounded by
        // itself. For IDC_LINE, 7 across is 10.5 and becomes 11, 7 down is 11.375 and becomes 11,
        // and 100 x 14 is 150 x 22.75 and becomes 150 x 23.
        QCOMPARE(child<QWidget>(dlg, "IDC_LINE")->geometry(), QRect(11, 11, 150, 23));
        QCOMPARE(child<QWidget>(dlg, "IDC_MULTI")->geometry(), QRect(11, 49, 300, 130));
        QCOMPARE(child<QPushButton>(dlg, "IDC_PRESS")->text(), QStringLiteral("Press"));
        // A button without kDefPushButton must stay plain. As the default button it would take the
        // Enter that the keyboard test expects to arrive as IDOK.
        QVERIFY(!child<QPushButton>(dlg, "IDC_PRESS")->isDefault());
    }

    void showingRunsInitialisationOnceAndFocusesTheFirstTabStop() {
        RecordingDialog dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(dlg.focusWidget(), child<QWidget>(dlg, "IDC_LINE"));
        dlg.hide();
        dlg.show();
        QCOMPARE(dlg.m_initCount, 1);
    }

    void tabFollowsTheTemplateAndSkipsStatics() {
        RecordingDialog dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QStringList order;
        // Each pass notes the focused control before it presses Tab, so the four tab stops take
        // four passes and the fifth shows that the focus wraps round to IDC_LINE.
        for (int i = 0; i < 5; ++i) {
            order << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(order,
                 (QStringList{"IDC_LINE", "IDC_MULTI", "IDC_PRESS", "IDC_LINE2", "IDC_LINE"}));
    }

    void multiLineBoxNeverTakesTab() {
        RecordingDialog dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto* multi = child<ContentView>(dlg, "IDC_MULTI");
        multi->setPlainText(QStringLiteral("abc"));
        multi->setFocus();
        // Two things must hold: the focus moves on to the next tab stop, past the label, and no
        // tab character enters the text.
        QTest::keyClick(multi, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(dlg, "IDC_PRESS"));
        QCOMPARE(multi->toPlainText(), QStringLiteral("abc"));
    }

    void keyboard_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");  // 0: the dialog goes on
        QTest::addColumn<QList<unsigned>>("commands");
        const QList<unsigned> ok{IDOK};
        const QList<unsigned> cancel{IDCANCEL};
        QTest::newRow("Enter in an edit box") << "IDC_LINE" << int(Qt::Key_Return) << IDOK << ok;
        QTest::newRow("keypad Enter in an edit box")
            << "IDC_LINE2" << int(Qt::Key_Enter) << IDOK << ok;
        QTest::newRow("Enter in the multi-line box")
            << "IDC_MULTI" << int(Qt::Key_Return) << IDOK << ok;
        // A focused push button takes Enter for itself: its own id 12 is sent and the dialog stays
        // open.
        QTest::newRow("Enter on a push button")
            << "IDC_PRESS" << int(Qt::Key_Return) << 0 << QList<unsigned>{12};
        QTest::newRow("Space on a push button")
            << "IDC_PRESS" << int(Qt::Key_Space) << 0 << QList<unsigned>{12};
        QTest::newRow("Escape in an edit box")
            << "IDC_LINE" << int(Qt::Key_Escape) << IDCANCEL << cancel;
        QTest::newRow("Escape in the multi-line box")
            << "IDC_MULTI" << int(Qt::Key_Escape) << IDCANCEL << cancel;
        QTest::newRow("Escape on a push button")
            << "IDC_PRESS" << int(Qt::Key_Escape) << IDCANCEL << cancel;
    }
    void keyboard() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, result);
        QFETCH(QList<unsigned>, commands);
        RecordingDialog dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto* multi = child<ContentView>(dlg, "IDC_MULTI");
        // The text is there so that a Return which the multi-line box took as typing would show up
        // in the last check.
        multi->setPlainText(QStringLiteral("abc"));
        multi->setCursorPosition(multi->size());
        QWidget* target = dlg.findChild<QWidget*>(focus);
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key));
        QCOMPARE(QList<unsigned>(dlg.m_commands.begin(), dlg.m_commands.end()), commands);
        QCOMPARE(dlg.isVisible(), result == 0);
        // A result of 0 marks a row whose dialog stays open, so result() has a meaning only for
        // the other rows.
        if (result != 0) QCOMPARE(dlg.result(), result);
        QCOMPARE(multi->toPlainText(), QStringLiteral("abc"));
    }

    // With a default push button, Enter presses it; Escape still cancels.
    void defaultButtonTakesEnter() {
        RecordingDialog box(kBoxTemplate);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        auto* ok = child<QPushButton>(box, "IDOK");
        QVERIFY(ok->isDefault());
        QCOMPARE(QApplication::focusWidget(), ok);
        QTest::keyClick(ok, Qt::Key_Return);
        QVERIFY(!box.isVisible());
        QCOMPARE(box.result(), IDOK);
    }

    void closeBoxIsCancel() {
        RecordingDialog dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // Closing the window gives IDCANCEL without a command through OnCmdMsg, whereas Escape
        // gives the same result and does send the command.
        QVERIFY(dlg.close());
        QCOMPARE(dlg.result(), IDCANCEL);
        QCOMPARE(QList<unsigned>(dlg.m_commands.begin(), dlg.m_commands.end()), QList<unsigned>{});
    }

    void multiLineScrollBarStandsAtTheLeft() {
        RecordingDialog dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto* multi = child<ContentView>(dlg, "IDC_MULTI");
        multi->setPlainText(QStringLiteral("left"));
        QScrollBar* bar = multi->verticalScrollBar();
        QVERIFY(bar->isVisible());
        QVERIFY(bar->geometry().right() < multi->viewport()->geometry().left());
        // The text itself still starts at the left of its viewport.
        QVERIFY(multi->cursorRect(0).left() < 10);
    }

    void helpKey_data() {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("requests");
        QTest::newRow("F1") << int(Qt::NoModifier) << 1;
        QTest::newRow("Shift+F1") << int(Qt::ShiftModifier) << 0;
        QTest::newRow("Ctrl+F1") << int(Qt::ControlModifier) << 0;
        QTest::newRow("Alt+F1") << int(Qt::AltModifier) << 0;
    }
    void helpKey() {
        QFETCH(int, modifiers);
        QFETCH(int, requests);
        RecordingDialog dlg;
        theTestApp.m_pMainWnd = &dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTest::keyClick(child<QWidget>(dlg, "IDC_LINE"), Qt::Key_F1,
                        Qt::KeyboardModifiers(modifiers));
        QCOMPARE(int(theTestApp.m_helpRequests.size()), requests);
        if (requests == 0) return;
        // The topic is 0x20000 plus the template's id: 102 is 0x66, which gives 0x20066.
        QCOMPARE(theTestApp.m_helpRequests[0].data, 0x20066ul);
        QCOMPARE(theTestApp.m_helpRequests[0].command, HELP_CONTEXT);
        // The main window passed the command on; it did not handle it.
        QCOMPARE(QList<unsigned>(dlg.m_commands.begin(), dlg.m_commands.end()),
                 QList<unsigned>{ID_HELP});
    }

    // A dialog run over the main window is owned by it, blocks it, and names its own help topic.
    void modalDialogOverTheMainWindow() {
        RecordingDialog dlg;
        theTestApp.m_pMainWnd = &dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        RecordingDialog box(kBoxTemplate);
        QWidget* owner = nullptr;
        bool blocksTheMainWindow = false;
        // The owner and the modality must be read while the box runs, so the callback stores them
        // in locals that are compared after DoModal has returned. Its last key, Escape, is what
        // ends the run.
        ModalWatcher watcher([&](QWidget* modal) {
            owner = modal->parentWidget();
            blocksTheMainWindow = QApplication::activeModalWidget() == modal &&
                                  modal->windowModality() == Qt::ApplicationModal;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        });
        QCOMPARE(box.DoModal(), IDCANCEL);
        QCOMPARE(owner, &dlg);
        QVERIFY(blocksTheMainWindow);
        QCOMPARE(int(theTestApp.m_helpRequests.size()), 1);
        // The box's id 100 is 0x64, so this is its own topic and not the main window's 0x20066.
        QCOMPARE(theTestApp.m_helpRequests[0].data, 0x20064ul);
        QVERIFY(dlg.isVisible());
    }

    void mainWindowIsForgottenWhenItsModalRunEnds() {
        RecordingDialog dlg;
        theTestApp.m_pMainWnd = &dlg;
        ModalWatcher watcher(
            [](QWidget* modal) { QTest::keyClick(modal->focusWidget(), Qt::Key_Return); });
        QCOMPARE(dlg.DoModal(), IDOK);
        // The dialog is still alive here, so the pointer must have been cleared by the end of the
        // modal run and not by the destructor.
        QVERIFY(theTestApp.m_pMainWnd.isNull());
    }

    void rightClickOnTheBackgroundOpensTheWindowMenu() {
        RecordingDialog dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // No control covers this point: the multi-line box ends at x 311, and the group box, which
        // reaches x 405, ends at y 76.
        const QPoint background(400, 180);
        QCOMPARE(dlg.childAt(background), nullptr);
        QContextMenuEvent event(QContextMenuEvent::Mouse, background, dlg.mapToGlobal(background));
        QApplication::sendEvent(&dlg, &event);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu != nullptr);
        QStringList texts;
        for (QAction* action : menu->actions()) texts << action->text();
        QCOMPARE(texts, (QStringList{"&Move", "&Close"}));
        menu->actions().last()->trigger();
        // trigger() runs the action but does not close the popup, so the menu is closed by hand.
        menu->close();
        QCOMPARE(QList<unsigned>(dlg.m_sysCommands.begin(), dlg.m_sysCommands.end()),
                 QList<unsigned>{SC_CLOSE});
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), IDCANCEL);
    }

    void altSpaceOpensTheWindowMenu() {
        RecordingDialog dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTest::keyClick(child<QWidget>(dlg, "IDC_LINE"), Qt::Key_Space, Qt::AltModifier);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu != nullptr);
        QCOMPARE(menu, dlg.GetSystemMenu(false)->GetQMenu());
        // The window system sees the menu as the dialog's own popup.
        QCOMPARE(menu->windowHandle()->transientParent(), dlg.windowHandle());
        menu->close();
    }

    void appendedItemsReachOnSysCommand() {
        RecordingDialog dlg;
        CMenu* menu = dlg.GetSystemMenu(false);
        QVERIFY(menu->AppendMenu(MF_SEPARATOR));
        QVERIFY(menu->AppendMenu(MF_STRING, 0x0010, "&Extra"));
        // The two standard items come first, so the separator is at index 2 and the new item at
        // index 3.
        const QList<QAction*> actions = menu->GetQMenu()->actions();
        QCOMPARE(actions.size(), 4);
        QVERIFY(actions[2]->isSeparator());
        QCOMPARE(actions[3]->text(), QStringLiteral("&Extra"));
        actions[3]->trigger();
        QCOMPARE(QList<unsigned>(dlg.m_sysCommands.begin(), dlg.m_sysCommands.end()),
                 QList<unsigned>{0x0010});
    }

    void revertedWindowMenuHasOnlyTheStandardItems() {
        RecordingDialog dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QVERIFY(dlg.GetSystemMenu(false)->AppendMenu(MF_STRING, 0x0010, "&Extra"));
        CMenu* menu = dlg.GetSystemMenu(true);
        QStringList texts;
        for (QAction* action : menu->GetQMenu()->actions()) texts << action->text();
        QCOMPARE(texts, (QStringList{"&Move", "&Close"}));
        // After the reset the standard items must still work: Close has to reach OnSysCommand and
        // end the dialog.
        menu->GetQMenu()->actions().last()->trigger();
        QCOMPARE(QList<unsigned>(dlg.m_sysCommands.begin(), dlg.m_sysCommands.end()),
                 QList<unsigned>{SC_CLOSE});
        QVERIFY(!dlg.isVisible());
    }

    // The main window runs modally; its own window menu still answers.
    void windowMenuWorksDuringTheModalRun() {
        RecordingDialog dlg;
        theTestApp.m_pMainWnd = &dlg;
        ModalWatcher watcher([](QWidget* modal) {
            QTest::keyClick(modal->focusWidget(), Qt::Key_Space, Qt::AltModifier);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // With no menu to answer, the run would not end by itself. close() gives IDCANCEL as
            // well, so the DoModal check would pass, but no SC_CLOSE is noted and the check after
            // it fails.
            if (menu == nullptr) {
                modal->close();  // ends the run, without the command the test looks for
                return;
            }
            // C is the mnemonic of the item "&Close".
            QTest::keyClick(menu, Qt::Key_C);
        });
        QCOMPARE(dlg.DoModal(), IDCANCEL);
        QCOMPARE(QList<unsigned>(dlg.m_sysCommands.begin(), dlg.m_sysCommands.end()),
                 QList<unsigned>{SC_CLOSE});
    }

    // The low four bits of a system command are the platform's own.
    void systemCloseIgnoresTheLowBits() {
        RecordingDialog dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // The value differs from SC_CLOSE in its two lowest bits, so a comparison that did not
        // mask them would leave the dialog open.
        dlg.OnSysCommand(SC_CLOSE | 0x3, 0);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), IDCANCEL);
    }
};

QTEST_MAIN(DialogTest)
#include "DialogTest.moc"
