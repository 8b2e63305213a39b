/*
 * Sends keys and clicks to the child widgets of a FindBar, which are looked up by object name, and
 * checks the signals the bar emits in return. A parent widget counts the key presses that get past
 * the bar, so a test can tell keys it uses up from keys it lets through. Other tests check how the
 * options wrap at several widths and that Query() matches the field and the check boxes.
 */
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/view/FindBar.h"
#include "tests/platform/view/FinderTexts.h"

// Lets these Qt types be stored in a QVariant, so that test tables can have columns of them. The
// macro has to stand outside any namespace, hence its place above the unnamed one.
Q_DECLARE_METATYPE(Qt::Key)
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

namespace {

// Stands for the dialog and the box around the bar: counts the keys that get past the bar.
class Around : public QWidget {
public:
    int keys = 0;

protected:
    // Accepting ends the key's way up the parents, so each press that reaches this widget is
    // counted once.
    void keyPressEvent(QKeyEvent* event) override {
        ++keys;
        event->accept();
    }
};

}  // namespace

class FindBarTest : public QObject {
    Q_OBJECT

private slots:
    // The last three columns are how many signals of each kind a single key must give. In every
    // row the key must also stay inside the bar.
    void keysStayInTheBar_data() {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("mods");
        QTest::addColumn<int>("next");
        QTest::addColumn<int>("previous");
        QTest::addColumn<int>("close");
        // Has the column's type: Qt::NoModifier alone is an enum value, and Qt Test stops on data
        // whose type differs from its column's.
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        QTest::newRow("Enter finds the next match")
            << "findField" << Qt::Key_Return << none << 1 << 0 << 0;
        QTest::newRow("keypad Enter too")
            << "findField" << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier) << 1 << 0
            << 0;
        QTest::newRow("Shift+Enter finds the previous one")
            << "findField" << Qt::Key_Return << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0 << 1
            << 0;
        QTest::newRow("Escape closes") << "findField" << Qt::Key_Escape << none << 0 << 0 << 1;
        QTest::newRow("F3 finds again") << "findField" << Qt::Key_F3 << none << 1 << 0 << 0;
        // No signal at all is expected, yet the key must still be used up, or the box around the
        // bar would move its caret.
        QTest::newRow("Up moves nothing outside")
            << "findField" << Qt::Key_Up << none << 0 << 0 << 0;
        // Enter searches forward even with the focus on the button for the previous match: it does
        // not press the button.
        QTest::newRow("Enter on a button is the bar's")
            << "findPrevious" << Qt::Key_Return << none << 1 << 0 << 0;
        QTest::newRow("Escape on a check box closes")
            << "findRegex" << Qt::Key_Escape << none << 0 << 0 << 1;
    }

    void keysStayInTheBar() {
        QFETCH(QString, widget);
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, mods);
        Around around;
        // The parent owns the bar and deletes it at the end of the test, so it is made with new
        // and never deleted here.
        auto* bar = new FindBar(kTestBarTexts, &around);
        (new QVBoxLayout(&around))->addWidget(bar);
        around.show();
        QVERIFY(QTest::qWaitForWindowExposed(&around));
        QSignalSpy find(bar, &FindBar::findRequested);
        QSignalSpy close(bar, &FindBar::closeRequested);
        auto* target = bar->findChild<QWidget*>(widget);
        QVERIFY(target);
        target->setFocus();
        QTest::keyClick(target, key, mods);
        int next = 0, previous = 0;
        // The signal's argument is true for a search backwards, so each emission adds to one of
        // the two counts.
        for (const auto& args : find) (args.at(0).toBool() ? previous : next)++;
        // QTEST compares with the row's column of that name, so these three need no QFETCH.
        QTEST(next, "next");
        QTEST(previous, "previous");
        QTEST(static_cast<int>(close.count()), "close");
        QCOMPARE(around.keys, 0);
    }

    // The one key here that has to pass through: F1 in the field must reach the parent exactly
    // once.
    void F1ReachesTheDialog() {
        Around around;
        auto* bar = new FindBar(kTestBarTexts, &around);
        around.show();
        bar->FocusField();
        QTest::keyClick(bar->findChild<QLineEdit*>("findField"), Qt::Key_F1);
        QCOMPARE(around.keys, 1);
    }

    // Wide, the bar is one row; narrow, its options go to a second row, shown whole, never cut.
    void takesASecondRowWhenNarrow_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("oneRow");
        QTest::newRow("wide") << 1400 << true;
        QTest::newRow("the dialog's box") << 620 << false;
        QTest::newRow("narrow") << 420 << false;
    }
    void takesASecondRowWhenNarrow() {
        QFETCH(int, width);
        QFETCH(bool, oneRow);
        // The dialog's own long texts.
        const FindBar::Texts texts = {"Rechercher",
                                      "Suivant",
                                      "Pr\u00e9c\u00e9dent",
                                      "Respecter la casse",
                                      "Expression r\u00e9guli\u00e8re",
                                      "Fermer"};
        // Placed in the box as the box places it, at its width.
        QWidget box;
        box.resize(1500, 200);
        auto* barInBox = new FindBar(texts, &box);
        FindBar& bar = *barInBox;
        // Set before the height is asked for, since this long text takes up room in the bar too.
        bar.SetPosition(QStringLiteral("Ligne 1500002, colonne 45"));
        bar.setGeometry(0, 0, width, bar.heightForWidth(width));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        auto* field = bar.findChild<QLineEdit*>("findField");
        for (const char* name : {"findMatchCase", "findRegex"}) {
            auto* option = bar.findChild<QCheckBox*>(name);
            // At least as wide as its size hint, so its label is not cut; the next check has its
            // bottom right corner, in the bar's coordinates, within the bar.
            QVERIFY2(option->width() >= option->sizeHint().width(), name);
            QVERIFY2(bar.rect().contains(option->mapTo(&bar, option->rect().bottomRight())), name);
            const int y = option->mapTo(&bar, QPoint(0, 0)).y();
            // An option whose top lies above the field's bottom edge shares its row; one that
            // starts at or below that edge has moved to the second.
            QCOMPARE(y < field->y() + field->height(), oneRow);
        }
        QVERIFY(field->width() >= field->minimumWidth());
    }

    void asksForWhatItShows() {
        FindBar bar(kTestBarTexts);
        QSignalSpy edited(&bar, &FindBar::queryEdited);
        auto* field = bar.findChild<QLineEdit*>("findField");
        QTest::keyClicks(field, QStringLiteral("Caf"));
        // The accented letter is sent as an event that carries its text, the way a keyboard with
        // such a key would give it.
        QKeyEvent accent(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier,
                         QStringLiteral("\u00e9"));
        QApplication::sendEvent(field, &accent);
        bar.findChild<QCheckBox*>("findMatchCase")->setChecked(true);
        const SearchQuery query = bar.Query();
        // The query holds UTF-8, so the last letter is the two bytes C3 A9.
        QCOMPARE(query.text, std::string("Caf\xc3\xa9"));
        QVERIFY(query.matchCase);
        QVERIFY(!query.regex);
        // Counted before the second box is ticked, so that change is not in the number.
        QCOMPARE(edited.count(), 5);  // four keys and a box
        bar.findChild<QCheckBox*>("findRegex")->setChecked(true);
        QVERIFY(bar.Query().regex);
    }

    void buttonsAskForMatches() {
        FindBar bar(kTestBarTexts);
        QSignalSpy find(&bar, &FindBar::findRequested);
        QTest::mouseClick(bar.findChild<QPushButton*>("findNext"), Qt::LeftButton);
        QTest::mouseClick(bar.findChild<QPushButton*>("findPrevious"), Qt::LeftButton);
        QCOMPARE(find.count(), 2);
        // The button for the next match sends false and the one for the previous match true, the
        // same flag that Enter and Shift+Enter send.
        QCOMPARE(find.at(0).at(0).toBool(), false);
        QCOMPARE(find.at(1).at(0).toBool(), true);
    }
};

QTEST_MAIN(FindBarTest)
#include "FindBarTest.moc"
