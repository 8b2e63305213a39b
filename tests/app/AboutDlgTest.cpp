/*
 * Checks that the About box opens from the system command and from the window menu's entry, shows
 * what it should and closes by button, key or close box. The box is modal, so a test sets up a
 * reader before the command, or nothing would close the box. While the command runs, the reader is
 * handed the box, notes what it shows and closes it; the test then looks at the notes.
 */
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include "app/AboutDlg.h"
#include "platform/ui/Menu.h"
#include "tests/app/AppDialog.h"
#include "tests/platform/ui/ModalWatcher.h"

namespace {

// The main dialog's default address is never opened here.
const char* const kNoAddress = "http://127.0.0.1:9/";

// What a person saw of the About box.
struct SeenAbout {
    bool seen = false;
    QString title;
    QStringList texts;
    bool hasIcon = false;
    QWidget* owner = nullptr;
    bool modal = false;
    QPoint centreOffset;
    QString focus;
};

// Reads the About box when it comes up and closes it with closeBy.
class AboutReader {
public:
    explicit AboutReader(QString closeBy)
        : m_closeBy(std::move(closeBy)), m_watcher([this](QWidget* modal) { Read(modal); }) {}

    const SeenAbout& Seen() const { return m_seen; }

private:
    void Read(QWidget* modal) {
        auto* about = dynamic_cast<CAboutDlg*>(modal);
        if (about == nullptr) return;
        m_seen.seen = true;
        m_seen.title = about->windowTitle();
        for (QLabel* label : about->findChildren<QLabel*>()) {
            // A label with a picture counts as the icon; the others give their texts in the order
            // of the child list, which the test compares as it stands.
            if (label->pixmap().isNull()) {
                m_seen.texts << label->text();
            } else {
                m_seen.hasIcon = true;
            }
        }
        m_seen.owner = about->parentWidget();
        m_seen.modal = about->windowModality() == Qt::ApplicationModal;
        // Without an owner the offset stays at zero and would look centred, so the test compares
        // the owner as well.
        if (m_seen.owner != nullptr) {
            m_seen.centreOffset =
                about->frameGeometry().center() - m_seen.owner->frameGeometry().center();
        }
        m_seen.focus = about->focusWidget()->objectName();
        auto* ok = about->findChild<QPushButton*>(QStringLiteral("IDOK"));
        // Closing comes last, once all has been noted. Keys go to the widget that has the focus,
        // as typed ones would; a name not listed here, such as "close box", ends in close().
        if (m_closeBy == "OK button") {
            QTest::mouseClick(ok, Qt::LeftButton);
        } else if (m_closeBy == "Enter") {
            QTest::keyClick(about->focusWidget(), Qt::Key_Return);
        } else if (m_closeBy == "Space") {
            QTest::keyClick(about->focusWidget(), Qt::Key_Space);
        } else if (m_closeBy == "Escape") {
            QTest::keyClick(about->focusWidget(), Qt::Key_Escape);
        } else {
            about->close();
        }
    }

    QString m_closeBy;
    SeenAbout m_seen;
    // Declared last, so it is made after the members its callback uses and destroyed before them.
    // The callback holds this, so a reader must stay where it was made.
    ModalWatcher m_watcher;
};

}  // namespace

class AboutDlgTest : public QObject {
    Q_OBJECT

private slots:
    void systemCommandOpensTheAboutBox_data() {
        QTest::addColumn<unsigned>("command");
        QTest::addColumn<QString>("closeBy");
        // The low four bits of a system command belong to Windows: without them 0x0013 and 0x001F
        // are 0x0010, IDM_ABOUTBOX, so they must open the box as well.
        QTest::newRow("0x0010, OK button") << 0x0010u << "OK button";
        QTest::newRow("0x0013, Enter") << 0x0013u << "Enter";
        QTest::newRow("0x001F, Space") << 0x001Fu << "Space";
        QTest::newRow("0x0010, Escape") << 0x0010u << "Escape";
        QTest::newRow("0x0013, close box") << 0x0013u << "close box";
    }
    void systemCommandOpensTheAboutBox() {
        QFETCH(unsigned, command);
        QFETCH(QString, closeBy);
        AppDialog app(kNoAddress);
        QVERIFY(app.Exposed());
        app.Name()->setText(QStringLiteral("kept"));
        app.Location()->setText(QStringLiteral("kept too"));
        AboutReader reader(closeBy);
        app.Dlg().OnSysCommand(command, 0);
        const SeenAbout& seen = reader.Seen();
        QVERIFY(seen.seen);
        QCOMPARE(seen.title, QStringLiteral("About Ambrik"));
        QCOMPARE(seen.texts,
                 (QStringList{"Ambrik Version 1.0", "Local or on the web, it finds it."}));
        QVERIFY(seen.hasIcon);
        QCOMPARE(seen.owner, &app.Dlg());
        QVERIFY(seen.modal);
        // Centres are whole pixels, so a difference of one is put down to rounding.
        QVERIFY(qAbs(seen.centreOffset.x()) <= 1 && qAbs(seen.centreOffset.y()) <= 1);
        QCOMPARE(seen.focus, QStringLiteral("IDOK"));
        QVERIFY(app.Dlg().isVisible());
        QCOMPARE(app.Name()->text(), QStringLiteral("kept"));
        QCOMPARE(app.Location()->text(), QStringLiteral("kept too"));
    }

    void otherSystemCommandsLeaveItClosed() {
        AppDialog app(kNoAddress);
        QVERIFY(app.Exposed());
        // Should the box open after all, the reader closes it, and the test fails instead of
        // waiting.
        AboutReader reader(QStringLiteral("OK button"));
        app.Dlg().OnSysCommand(0x0020, 0);
        app.Dlg().OnSysCommand(0x0000, 0);
        QVERIFY(!reader.Seen().seen);
        QVERIFY(app.Dlg().isVisible());
    }

    void windowMenuCarriesTheAboutEntry() {
        AppDialog app(kNoAddress);
        QVERIFY(app.Exposed());
        const QList<QAction*> actions = app.Dlg().GetSystemMenu(false)->GetQMenu()->actions();
        // Guards the index below: with fewer than two entries, size() - 2 would be negative.
        QVERIFY(actions.size() >= 2);
        QVERIFY(actions[actions.size() - 2]->isSeparator());
        QAction* about = actions.last();
        QCOMPARE(about->text(), QStringLiteral("&About Ambrik..."));
        AboutReader reader(QStringLiteral("OK button"));
        about->trigger();
        QVERIFY(reader.Seen().seen);
    }
};

QTEST_MAIN(AboutDlgTest)
#include "AboutDlgTest.moc"
