/*
 * Drives the dialog from the outside through AppDialog: a test types a name, presses GO, may press
 * the button that shows the content, then compares the output boxes, the message texts or the
 * dialog's result. Every test, and every data row, builds its own dialog, so only the fixture's
 * members are shared: a temporary folder, a loopback web server, its default address and a closed
 * port. They are filled once, before the first test. Where messages matter, a MessageBoxReader is
 * set up before the press that may raise one.
 */
#include <QAbstractItemView>
#include <QAccessible>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QImage>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>

#include "tests/app/AppDialog.h"
#include "tests/platform/ui/ModalWatcher.h"
#include "tests/servers/LoopbackServer.h"

namespace {

// What the box must hold once /docs/page.html is shown. It has to match the page the loopback
// server gives, line breaks included.
const char* const kPage = "<html><body>\n<p>Bonjour</p>\n</body></html>\n";

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// One object serves the whole run, so a file written by one test is still in m_dir for those that
// follow. A test that depends on the folder's contents has to count them, as
// goWithTheCompletionListOpen does.
class AmbrikDlgTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this once, before any test or _data function; goShowsWhereTheNameWasFound_data
    // already needs the folder, the server and the port. If a check fails here, no test is run.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_server = std::make_unique<LoopbackServer>("http_server.py");
        m_defaultAddress = m_server->Url("http", "/docs/page.html");
        // The unreachable addresses are built on this port, so nothing may listen on it during the
        // run.
        m_closedPort = LoopbackServer::ClosedPort();
        // The sizes are relied on elsewhere: 1234 is the text expected in the size box and the
        // number of letters shown. The empty file gives "0", which sets it apart from a missing
        // file, whose size box stays blank.
        writeFile("notes.txt", QByteArray(1234, 'n'));
        writeFile("empty.txt", QByteArray());
    }

    void startsEmptyWithTheFocusInTheNameBox() {
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        QCOMPARE(app.Dlg().windowTitle(), QStringLiteral("Devoir 3, MVR3307 Fall 2004"));
        QCOMPARE(app.Boxes(), (QStringList{"", "", "", ""}));
        QCOMPARE(QApplication::focusWidget(), app.Name());
        // With GO as the default button, Enter in the name box would press it; keyboard() expects
        // Enter there to close the dialog with IDOK.
        QVERIFY(!app.Go()->isDefault());
        const QList<QSize> sizes = app.Dlg().windowIcon().availableSizes();
        for (int size : {16, 32, 48}) QVERIFY(sizes.contains(QSize(size, size)));
    }

    void goShowsWhereTheNameWasFound_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("boxes");  // location, size, file name, content
        QTest::addColumn<QStringList>("messages");
        const QString dir = m_dir.path();
        const QString web = fromStd(m_server->Url("http", ""));
        const QString closed = QStringLiteral("http://127.0.0.1:%1/x").arg(m_closedPort);
        const QStringList empty{"", "", "", ""};
        QTest::newRow("local file")
            << dir + "/notes.txt" << QStringList{"Local", "1234", "notes.txt", ""} << QStringList{};
        QTest::newRow("empty local file")
            << dir + "/empty.txt" << QStringList{"Local", "0", "empty.txt", ""} << QStringList{};
        // "*" accepts any size text that is not empty, so the row does not depend on what the
        // server tells about the page's length.
        QTest::newRow("web page") << web + "/docs/page.html"
                                  << QStringList{"Remote", "*", "page.html", ""} << QStringList{};
        QTest::newRow("unreachable host")
            << closed << QStringList{"?????", "?????", "", ""}
            << QStringList{"Jsais pas comment aller chercher ca sur le web: " + closed};
        QTest::newRow("missing file")
            << dir + "/missing.txt" << empty << QStringList{"Jle trouve pas ton fichier"};
        QTest::newRow("a directory") << dir << empty << QStringList{"Jle trouve pas ton fichier"};
        QTest::newRow("empty name") << "" << empty << QStringList{"Jle trouve pas ton fichier"};
        QTest::newRow("file address of a missing file")
            << "file://" + dir + "/missing.txt" << empty
            << QStringList{"Jle trouve pas ton fichier"};
    }
    void goShowsWhereTheNameWasFound() {
        QFETCH(QString, name);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, messages);
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        // What a person left in the output boxes goes at the next GO.
        app.Location()->setText(QStringLiteral("typed"));
        app.Content()->setPlainText(QStringLiteral("typed"));
        // Must exist before GO is pressed: the messages come up during TypeAndGo, and the texts
        // are compared right after it.
        MessageBoxReader reader;
        app.TypeAndGo(name);
        QCOMPARE(reader.Texts(), messages);
        QStringList shown = app.Boxes();
        // Once the size is known not to be empty it is replaced by the wildcard, so that a single
        // list comparison covers all four boxes.
        if (boxes[1] == "*") {
            QVERIFY(!shown[1].isEmpty());
            shown[1] = "*";
        }
        QCOMPARE(shown, boxes);
        QCOMPARE(app.Name()->text(), name);
        // Each message must belong to the dialog and carry this title. Rows that expect no message
        // have nothing to go through here.
        for (const SeenBox& box : reader.Seen()) {
            QCOMPARE(box.title, QStringLiteral("app_dialog_test"));
            QCOMPARE(box.owner, &app.Dlg());
        }
    }

    // After "Jle trouve pas ton fichier" the default address is current, showing nothing.
    void startingOverMakesTheDefaultAddressCurrent() {
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        MessageBoxReader reader;
        app.TypeAndGo(m_dir.path() + "/missing.txt");
        QCOMPARE(reader.Texts(), QStringList{"Jle trouve pas ton fichier"});
        QCOMPARE(app.Boxes(), (QStringList{"", "", "", ""}));
        // There is no second GO, so the page can only come from the address given to the
        // constructor. The other three boxes stay blank, and the message list still holds just the
        // one entry from GO.
        app.PressShowContent();
        QCOMPARE(app.Boxes(), (QStringList{"", "", "", QString::fromLatin1(kPage)}));
        QCOMPARE(reader.Texts(), QStringList{"Jle trouve pas ton fichier"});
    }

    void showContentPutsTheTextInTheBox_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("CR LF lines") << QByteArray("one\r\ntwo\r\n") << "one\ntwo\n";
        QTest::newRow("bare LF lines") << QByteArray("one\ntwo") << "one\ntwo";
        // The length 11 is given because QByteArray would otherwise stop at the NUL and the row
        // would only test "abc": 3 letters, the NUL, 3 letters, the line feed, 3 letters.
        QTest::newRow("text up to the first NUL") << QByteArray("abc\0def\nghi", 11) << "abc";
        // The literal is split because a \x escape takes every hexadecimal digit that follows, and
        // d, e and f are such digits: unsplit, they would be read as part of the escape.
        QTest::newRow("Ctrl+Z ends the data") << QByteArray(
                                                     "abc\x1a"
                                                     "def")
                                              << "abc";
        QTest::newRow("empty file") << QByteArray() << "";
    }
    void showContentPutsTheTextInTheBox() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        // Every row writes the same file anew; it is truncated first, so nothing of a longer
        // earlier row remains.
        writeFile("content.txt", bytes);
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        MessageBoxReader reader;
        app.TypeAndGo(m_dir.path() + "/content.txt");
        app.PressShowContent();
        QCOMPARE(app.Content()->toPlainText(), shown);
        QCOMPARE(app.Location()->text(), QStringLiteral("Local"));
        QCOMPARE(reader.Texts(), QStringList{});
    }

    // The first press reads the content to its end. The second finds nothing left and shows just
    // that, instead of keeping the old text or reading the file again.
    void showContentTwiceEmptiesTheBox() {
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        app.TypeAndGo(m_dir.path() + "/notes.txt");
        app.PressShowContent();
        QCOMPARE(app.Content()->toPlainText(), QString(1234, 'n'));
        app.PressShowContent();
        QCOMPARE(app.Content()->toPlainText(), QString());
    }

    // With the completion's list of names open under the name box, a click on GO is a GO.
    void goWithTheCompletionListOpen() {
        // Two names begin with listed.txt, so the list still has a longer one to offer when the
        // shorter is typed in full.
        writeFile("listed.txt", "listed");
        writeFile("listed.txt.old", "old");
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        MessageBoxReader reader;
        QAbstractItemView* list = app.Name()->completer()->popup();
        // The folder is read on a thread of the model's; the list opens once it has been read.
        auto* folders = qobject_cast<QFileSystemModel*>(app.Name()->completer()->model());
        QVERIFY(folders != nullptr);
        const QModelIndex folder = folders->index(m_dir.path());
        folders->fetchMore(folder);
        // The expected count is taken from the disk, since earlier tests leave their files in this
        // folder. Typing before the model has caught up could leave the list closed.
        QTRY_COMPARE(folders->rowCount(folder),
                     QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
        QTest::keyClicks(app.Name(), m_dir.path() + "/");
        QTest::keyClicks(app.Name(), "listed.txt");
        QVERIFY(list->isVisible());
        // The open list must not have changed the typed name, for instance to listed.txt.old.
        QCOMPARE(app.Name()->text(), m_dir.path() + "/listed.txt");
        // Through the window, as the window system gives it: the open list sees the press first.
        QTest::mouseClick(app.Dlg().windowHandle(), Qt::LeftButton, {},
                          app.Go()->mapTo(&app.Dlg(), app.Go()->rect().center()));
        QVERIFY(!list->isVisible());
        // Polled, so it holds whether GO runs within the click or shortly after. 6 is the length
        // of "listed".
        QTRY_COMPARE(app.Boxes(), (QStringList{"Local", "6", "listed.txt", ""}));
        app.PressShowContent();
        QCOMPARE(app.Content()->toPlainText(), QStringLiteral("listed"));
        QCOMPARE(reader.Texts(), QStringList{});
    }

    // A large file is read on demand, yet shows the same and is consumed the same.
    void largeLocalFileIsShownWhole() {
        QByteArray bytes;
        // Whole lines are added until 3 << 20 = 3145728 bytes are reached, so the file ends in CR
        // LF. The lines are numbered, so a block lost, repeated or out of place would show in the
        // comparison.
        for (int line = 0; bytes.size() < (3 << 20); ++line)
            bytes += QByteArray::number(line) + "\r\n";
        writeFile("large.log", bytes);
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        app.TypeAndGo(m_dir.path() + "/large.log");
        app.PressShowContent();
        // The replacement works on a copy of the bytes. The text holds only digits and line
        // breaks, so toLatin1 loses nothing.
        QCOMPARE(app.Content()->toPlainText().toLatin1(), QByteArray(bytes).replace("\r\n", "\n"));
        app.PressShowContent();
        QCOMPARE(app.Content()->toPlainText(), QString());
    }

    // Before the first GO no name is current, and the press leaves even typed text alone. After a
    // GO that found nothing, the same press empties the box.
    void showContentBeforeAnyGoChangesNothing() {
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        app.Content()->setPlainText(QStringLiteral("typed"));
        app.PressShowContent();
        QCOMPARE(app.Content()->toPlainText(), QStringLiteral("typed"));
    }

    // A name that opened nothing has no content: the box is emptied.
    void showContentAfterNothingWasFoundEmptiesTheBox() {
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        MessageBoxReader reader;
        app.TypeAndGo(QStringLiteral("http://127.0.0.1:%1/x").arg(m_closedPort));
        QCOMPARE(app.Location()->text(), QStringLiteral("?????"));
        // GO has already emptied the box, so text is put back to make the emptying by the next
        // press visible.
        app.Content()->setPlainText(QStringLiteral("typed"));
        app.PressShowContent();
        QCOMPARE(app.Content()->toPlainText(), QString());
    }

    // A failing read shows what was read before it (here nothing), then its message; the
    // dialog goes on.
    void contentReadFailureIsShown() {
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        MessageBoxReader reader;
        // On Linux this file can be opened, hence "Local", but a read at offset 0 fails because no
        // memory is mapped there. That gives a failure after exactly 0 bytes.
        app.TypeAndGo(QStringLiteral("/proc/self/mem"));
        QCOMPARE(app.Location()->text(), QStringLiteral("Local"));
        app.Content()->setPlainText(QStringLiteral("typed"));
        app.PressShowContent();
        QCOMPARE(reader.Texts(),
                 QStringList{"Jme suis arrete a 0 octets: le fichier ne se laisse pas lire"});
        QCOMPARE(app.Content()->toPlainText(), QString());
        QVERIFY(app.Dlg().isVisible());
    }

    void goEmptiesTheContentBoxFirst() {
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        app.TypeAndGo(m_dir.path() + "/notes.txt");
        app.PressShowContent();
        // Without text in the box at this point, finding it empty after the next GO would prove
        // nothing.
        QVERIFY(!app.Content()->toPlainText().isEmpty());
        app.TypeAndGo(m_dir.path() + "/empty.txt");
        QCOMPARE(app.Boxes(), (QStringList{"Local", "0", "empty.txt", ""}));
    }

    // Only the first 254 characters of the name box are opened; the box keeps them all.
    void longNameOpensItsFirst254Characters() {
        const QString dir = m_dir.path() + "/";
        // The file name fills the path up to exactly 254 characters: a folder part of 20 leaves
        // 234 letters. The 46 characters added below make 300, and a name opened with any of them
        // would not be found.
        const QString fileName(254 - dir.size(), QLatin1Char('f'));
        writeFile(fileName, QByteArray("long"));
        const QString name = dir + fileName + QString(46, QLatin1Char('x'));
        QCOMPARE(name.size(), 300);
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        MessageBoxReader reader;
        app.TypeAndGo(name);
        QCOMPARE(reader.Texts(), QStringList{});
        QCOMPARE(app.Boxes(), (QStringList{"Local", "4", fileName, ""}));
        QCOMPARE(app.Name()->text(), name);
    }

    // The message shows the name with whatever libcurl would send as a password hidden, and
    // the name box's cut at 254 characters comes after the hiding.
    void passwordIsNeverShown_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        const QString closed = QStringLiteral("@127.0.0.1:%1/x").arg(m_closedPort);
        QTest::newRow("typed colon") << "http://bob:s3cret" + closed << "http://bob:****" + closed;
        QTest::newRow("encoded colon")
            << "http://bob%3As3cret" + closed << "http://bob%3A****" + closed;
        QTest::newRow("cut before the at sign")
            << "http://bob:s3cret" + QString(250, QLatin1Char('T')) + closed
            << QStringLiteral("http://bob:****");
    }
    void passwordIsNeverShown() {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        MessageBoxReader reader;
        app.TypeAndGo(name);
        // The whole text is compared, so any piece of the password left in it fails the row. The
        // closed port makes sure that a message comes.
        QCOMPARE(reader.Texts(),
                 QStringList{"Jsais pas comment aller chercher ca sur le web: " + shown});
    }

    void keyboard_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");  // 0: the dialog goes on
        QTest::addColumn<QString>("location");
        QTest::newRow("Enter in the name box") << "IDC_NAME" << int(Qt::Key_Return) << IDOK << "";
        QTest::newRow("Enter in the content box")
            << "IDC_CONTENT" << int(Qt::Key_Return) << IDOK << "";
        QTest::newRow("Enter in the location box")
            << "IDC_LOCATION" << int(Qt::Key_Enter) << IDOK << "";
        // The only row where Enter does not close the dialog: with the focus on GO it presses the
        // button, and the location box shows that the name was opened.
        QTest::newRow("Enter on GO presses it") << "IDC_GO" << int(Qt::Key_Return) << 0 << "Local";
        QTest::newRow("Escape in the name box")
            << "IDC_NAME" << int(Qt::Key_Escape) << IDCANCEL << "";
        QTest::newRow("Escape on GO") << "IDC_GO" << int(Qt::Key_Escape) << IDCANCEL << "";
    }
    void keyboard() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, result);
        QFETCH(QString, location);
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        // The name typed is that of an existing file, so a GO run by mistake would put "Local" in
        // the location box. An empty box thus proves that the key only closed the dialog.
        QTest::keyClicks(app.Name(), m_dir.path() + "/notes.txt");
        QWidget* target = app.Dlg().findChild<QWidget*>(focus);
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key));
        QCOMPARE(app.Dlg().isVisible(), result == 0);
        if (result != 0) QCOMPARE(app.Dlg().result(), result);
        QCOMPARE(app.Location()->text(), location);
        QCOMPARE(app.Content()->toPlainText(), QString());
    }

    // A screen reader names each field by the label beside it, whichever comes first in the
    // template.
    void fieldsAreNamedByTheLabelBesideThem_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("name");
        QTest::newRow("size, after its label") << "IDC_SIZE"
                                               << "Taille";
        QTest::newRow("file name, before its label") << "IDC_FILENAME"
                                                     << "Nom du fichier";
        QTest::newRow("location, before its label") << "IDC_LOCATION"
                                                    << "Location";
        QTest::newRow("the name box has none") << "IDC_NAME"
                                               << "";
    }
    void fieldsAreNamedByTheLabelBesideThem() {
        QFETCH(QString, field);
        QFETCH(QString, name);
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        QWidget* widget = app.Dlg().findChild<QWidget*>(field);
        QVERIFY(widget != nullptr);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible != nullptr);
        QCOMPARE(accessible->text(QAccessible::Name), name);
        // The relation must lead to the label itself, whose own text is the field's name. The name
        // box has neither a name nor a relation.
        const auto labels = accessible->relations(QAccessible::Label);
        QCOMPARE(labels.size(), name.isEmpty() ? 0 : 1);
        if (!labels.isEmpty()) QCOMPARE(labels.first().first->text(QAccessible::Name), name);
    }

    void closeBoxIsCancel() {
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        QVERIFY(app.Dlg().close());
        QCOMPARE(app.Dlg().result(), IDCANCEL);
    }

    void tabFollowsTheTemplate() {
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        QStringList order;
        // The dialog has seven stops; the eighth turn shows that Tab comes back to the name box.
        // Each turn notes the focus before pressing the key, so the list starts where the dialog
        // opens. The content box must pass Tab on, not take it as text.
        for (int i = 0; i < 8; ++i) {
            order << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(order,
                 (QStringList{"IDC_NAME", "IDC_CONTENT", "IDC_GO", "IDC_SIZE", "IDC_FILENAME",
                              "IDC_SHOW_CONTENT", "IDC_LOCATION", "IDC_NAME"}));
    }

    // Minimised, the dialog draws the application icon at the large icon size, centred, the
    // odd pixel of a margin going to the left and to the top.
    void minimizedDialogDrawsItsIconCentred_data() {
        QTest::addColumn<QSize>("client");
        QTest::newRow("even margins") << QSize(600, 400);
        QTest::newRow("odd margins") << QSize(601, 401);
    }
    void minimizedDialogDrawsItsIconCentred() {
        QFETCH(QSize, client);
        AppDialog app(m_defaultAddress);
        QVERIFY(app.Exposed());
        // The minimum size is lifted so that it cannot hold the dialog above the size asked for,
        // which decides whether the margins are even or odd.
        app.Dlg().setMinimumSize(0, 0);
        app.Dlg().resize(client);
        app.Dlg().setWindowState(Qt::WindowMinimized);
        QVERIFY(app.Dlg().isMinimized());
        // A new QImage has undefined pixels. Drawing the window background fills them, so that
        // below any pixel of another colour belongs to the icon.
        QImage drawn(app.Dlg().size(), QImage::Format_ARGB32);
        // What the dialog paints itself; its controls are never seen while it is minimised.
        app.Dlg().render(&drawn, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        const QColor background = app.Dlg().palette().window().color();
        QRect icon;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                // Uniting one-pixel rectangles grows the smallest box around everything drawn; it
                // starts out empty.
                if (drawn.pixelColor(x, y) != background) icon |= QRect(x, y, 1, 1);
            }
        }
        const int side = app.Dlg().style()->pixelMetric(QStyle::PM_LargeIconSize);
        QVERIFY(!icon.isEmpty());
        QVERIFY(icon.width() <= side && icon.height() <= side);
        // The icon's drawing may leave transparent edges: its box lies within the icon's square.
        const int left = (drawn.width() - side) - (drawn.width() - side) / 2;
        // Taking away the half rounded down leaves the larger half on top. With a height of 401
        // and a side of 32, 369 - 184 gives 185 above and 184 below.
        const int top = (drawn.height() - side) - (drawn.height() - side) / 2;
        QVERIFY2(QRect(left, top, side, side).contains(icon),
                 qPrintable(QStringLiteral("icon drawn at %1,%2 %3x%4")
                                .arg(icon.x())
                                .arg(icon.y())
                                .arg(icon.width())
                                .arg(icon.height())));
        // A much smaller icon would also lie within the square, so a least size is asked for as
        // well.
        QVERIFY(icon.width() >= side / 2 && icon.height() >= side / 2);
    }

private:
    // A failed check marks the running test as failed but returns only from this helper, not from
    // its caller. The file is closed on return, so its bytes are on hand when a dialog opens it.
    void writeFile(const QString& name, const QByteArray& bytes) {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    // The folder and all the files in it are removed when the fixture is destroyed.
    QTemporaryDir m_dir;
    std::unique_ptr<LoopbackServer> m_server;
    std::string m_defaultAddress;
    int m_closedPort = 0;
};

// Supplies main() with the QApplication that the widgets need. The .moc file is included because
// the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(AmbrikDlgTest)
#include "AmbrikDlgTest.moc"
