#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "tests/app/AppDialog.h"

// Find in the main dialog's content box: the bar keeps Enter and Escape from the dialog.
class AmbrikDlgFindTest : public QObject {
    Q_OBJECT

    // Two lines in the content box, then Ctrl+F there and text typed into the bar's field.
    static QLineEdit* openBarAndType(AppDialog& app, const char* text) {
        ContentView* content = app.Content();
        content->setPlainText("une ligne\nune autre\n");
        content->setFocus();
        QTest::keyClick(content, Qt::Key_F, Qt::ControlModifier);
        auto* field = app.Dlg().findChild<QLineEdit*>("findField");
        if (field != nullptr) QTest::keyClicks(field, text);
        return field;
    }

private slots:
    void enterAndEscapeInTheBarLeaveTheDialogOpen() {
        AppDialog app("http://127.0.0.1:9/");
        QVERIFY(app.Exposed());
        ContentView* content = app.Content();
        QLineEdit* field = openBarAndType(app, "absente");
        QVERIFY(field && field->hasFocus());
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(app.Dlg().isVisible());
        auto* status = app.Dlg().findChild<QLabel*>("findStatus");
        QTRY_COMPARE(status->text(), QString("Introuvable"));
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(app.Dlg().isVisible());
        QVERIFY(!app.Dlg().findChild<QWidget*>("findBar")->isVisible());
        QVERIFY(content->hasFocus());
        // Escape elsewhere still cancels the dialog.
        QTest::keyClick(content, Qt::Key_Escape);
        QVERIFY(!app.Dlg().isVisible());
        QCOMPARE(app.Dlg().result(), IDCANCEL);
    }

    void theBarFindsAndSelects() {
        AppDialog app("http://127.0.0.1:9/");
        QVERIFY(app.Exposed());
        ContentView* content = app.Content();
        QLineEdit* field = openBarAndType(app, "AUTRE");
        QVERIFY(field != nullptr);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(content->selectedText(), QString("autre"));
        QVERIFY(app.Dlg().isVisible());
    }
};

QTEST_MAIN(AmbrikDlgFindTest)
#include "AmbrikDlgFindTest.moc"
