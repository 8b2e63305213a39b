/*
 * Checks where the main dialog and its controls stand: as it opens, at its least size, resized,
 * maximised, and fitted to a window frame. Expected rectangles are pixel figures from the
 * template, or those figures shifted by the difference between the window's size and the
 * template's. The size at opening comes from the environment, so the same tests serve screens of
 * different sizes, and those that need the full template size skip themselves on the smaller ones.
 * Resizes and moves go through the window system, so their results are awaited before positions
 * are compared.
 */
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include "tests/app/AppDialog.h"

// Where the main dialog stands on the screen this run was given: the client size it must open
// at comes from the run (AMBRIK_EXPECT_CLIENT, "WIDTHxHEIGHT"), as the screen's size and scale do.
// The pixel figures below are the template's, with the dialog font's base units 6 x 13.

namespace {

// Size of the dialog's client area as designed; the expected positions below are worked out from
// it.
constexpr QSize kTemplateSize(836, 518);
// The least size: GO 6 pixels (4 units) clear of "Infos", the content box 52 pixels tall.
constexpr QSize kLeastSize(609, 198);

// Reads "836x518" as 836 by 518. An unset variable splits into a single part and gives an invalid
// size, which initTestCase turns into a failure.
QSize expectedClient() {
    const QList<QByteArray> parts = qgetenv("AMBRIK_EXPECT_CLIENT").split('x');
    if (parts.size() != 2) return {};
    return {parts[0].toInt(), parts[1].toInt()};
}

// Rectangles of the six controls that the resizing test follows, in the dialog's coordinates.
// Gathered in one value so that a row can state a whole layout and one QCOMPARE can check it.
struct Placement {
    QRect name, go, infos, content, showContent, location;
};

// QCOMPARE needs this to compare two layouts.
bool operator==(const Placement& a, const Placement& b) {
    return a.name == b.name && a.go == b.go && a.infos == b.infos && a.content == b.content &&
           a.showContent == b.showContent && a.location == b.location;
}

// QCOMPARE finds this by its name and prints both layouts when they differ. It frees the result
// with delete[], so the text is returned through qstrdup.
char* toString(const Placement& p) {
    QString text;
    for (const QRect& r : {p.name, p.go, p.infos, p.content, p.showContent, p.location}) {
        text +=
            QStringLiteral("(%1,%2 %3x%4) ").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    return qstrdup(text.toLatin1().constData());
}

}  // namespace

// Lets a Placement travel in a test's data table, which holds its values as QVariant. It has to
// stand at global scope, outside the namespace above.
Q_DECLARE_METATYPE(Placement)

class AmbrikDlgGeometryTest : public QObject {
    Q_OBJECT

private slots:
    // When initTestCase fails, Qt runs none of the other tests, so they can rely on a valid
    // expected size.
    void initTestCase() { QVERIFY2(expectedClient().isValid(), "AMBRIK_EXPECT_CLIENT not set"); }

    void opensCentredAtItsSizeForTheScreen() {
        AppDialog app("http://127.0.0.1:1/");
        QVERIFY(app.Exposed());
        CAmbrikDlg& dlg = app.Dlg();
        QCOMPARE(dlg.size(), expectedClient());
        QCOMPARE(dlg.minimumSize(), kLeastSize);
        const QRect available = dlg.screen()->availableGeometry();
        // The frame counts the title bar and borders, so the whole window must fit, not just its
        // client area.
        const QRect frame = dlg.frameGeometry();
        QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                                           .arg(frame.x())
                                                           .arg(frame.y())
                                                           .arg(frame.width())
                                                           .arg(frame.height())
                                                           .arg(available.width())
                                                           .arg(available.height())));
        // The room left and right may differ by one pixel, as an odd remainder cannot be halved:
        // 189 spare pixels become 94 and 95.
        QVERIFY(qAbs((frame.left() - available.left()) - (available.right() - frame.right())) <= 1);
        QVERIFY(qAbs((frame.top() - available.top()) - (available.bottom() - frame.bottom())) <= 1);
        QVERIFY(dlg.windowFlags() & Qt::WindowMaximizeButtonHint);
    }

    // Whatever the screen, as it opens and at its least size, every control lies inside the
    // window and clear of the others, shows its text whole, and only the content box gives up
    // room.
    void everyControlCanBeReached_data() {
        QTest::addColumn<bool>("least");
        QTest::newRow("as it opens") << false;
        QTest::newRow("at its least size") << true;
    }
    void everyControlCanBeReached() {
        QFETCH(bool, least);
        AppDialog app("http://127.0.0.1:1/");
        QVERIFY(app.Exposed());
        CAmbrikDlg& dlg = app.Dlg();
        if (least) {
            const QSize leastSize = dlg.minimumSize();
            // If the window opened at its least size already, shrinking it would prove nothing.
            QVERIFY2(leastSize.width() < expectedClient().width() &&
                         leastSize.height() < expectedClient().height(),
                     "the window cannot be made smaller than it opens");
            // Far below the least size in both directions, so the window must stop at its minimum.
            dlg.resize(QSize(100, 50));
            QTRY_COMPARE(dlg.size(), leastSize);
        }
        QList<QWidget*> controls;
        // Direct children only: the parts inside a control, such as those of the content box, are
        // not controls of the dialog.
        for (QWidget* child : dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisible()) controls << child;
        }
        // Guards the loops below against passing over a missing control. It changes when the
        // dialog gains or loses one.
        QCOMPARE(controls.size(), 11);
        const QGroupBox* infos = dlg.findChild<QGroupBox*>();
        QVERIFY(infos != nullptr);
        for (QWidget* control : controls) {
            const QString name = control->objectName();
            QVERIFY2(dlg.rect().contains(control->geometry()), qPrintable(name));
            QVERIFY2(!control->visibleRegion().isEmpty(), qPrintable(name));
            QVERIFY2(showsItsTextWhole(control), qPrintable(name));
            for (QWidget* other : controls) {
                // The group box surrounds other controls, so overlapping them is right for it; it
                // is checked separately below.
                if (other == control || control == infos || other == infos) continue;
                QVERIFY2(!control->geometry().intersects(other->geometry()),
                         qPrintable(control->objectName() + " / " + other->objectName()));
            }
        }
        // The group box holds its labels and boxes wherever it stands.
        for (const char* name : {"IDC_SIZE", "IDC_FILENAME"}) {
            QVERIFY(infos->geometry().contains(dlg.findChild<QWidget*>(name)->geometry()));
        }
        // Nothing stands beside the group box's title.
        const QRect title(infos->pos(), QSize(infos->width(), infos->fontMetrics().height()));
        // The title strip is as wide as the group box and one text line high.
        for (QWidget* control : controls) {
            if (control == infos) continue;
            QVERIFY2(!title.intersects(control->geometry()), qPrintable(control->objectName()));
        }
        // These four sizes hold in both rows: a window smaller than the template takes nothing
        // from these controls.
        QCOMPARE(app.Name()->size(), QSize(207, 23));
        QCOMPARE(app.Go()->size(), QSize(48, 24));
        QCOMPARE(app.ShowContent()->size(), QSize(114, 50));
        QCOMPARE(infos->size(), QSize(279, 94));
        // At the least size 836 - 609 = 227 and 518 - 198 = 320 are lost, which leaves the content
        // box 639 - 227 = 412 by 372 - 320 = 52. A window no smaller than the template counts as
        // losing nothing.
        const QSize lost = kTemplateSize - dlg.size();
        QCOMPARE(app.Content()->geometry().size(),
                 QSize(639, 372) - QSize(qMax(lost.width(), 0), qMax(lost.height(), 0)));
        // The content box keeps touching "Voir contenu".
        QCOMPARE(app.Content()->geometry().right() + 1, app.ShowContent()->x());
    }

    // Once the window manager tells its frame, the window moves, and shrinks where moving is not
    // enough, so that the whole frame is on the screen.
    void keepsItsFrameOnTheScreen_data() {
        // Each side at least as wide as the offscreen frame, which the window keeps fitting.
        QTest::addColumn<QMargins>("frame");
        // The margins are left, top, right, bottom, so the title bar is the second figure.
        QTest::newRow("a title bar and thin borders") << QMargins(2, 10, 2, 3);
        QTest::newRow("a tall title bar") << QMargins(2, 40, 2, 2);
        QTest::newRow("thick borders") << QMargins(12, 30, 12, 12);
    }
    void keepsItsFrameOnTheScreen() {
        QFETCH(QMargins, frame);
        AppDialog app("http://127.0.0.1:1/");
        QVERIFY(app.Exposed());
        CAmbrikDlg& dlg = app.Dlg();
        const QRect available = dlg.screen()->availableGeometry();
        const QRect before = dlg.geometry();
        // Noted before the call, as it decides whether the window may change at all.
        const bool fitted = available.contains(before.marginsAdded(frame));
        // Called directly with made-up margins, in place of a window manager telling its own.
        dlg.FitFrameToScreen(frame);
        QTRY_VERIFY2(available.contains(dlg.geometry().marginsAdded(frame)),
                     qPrintable(describe(dlg.geometry().marginsAdded(frame), available)));
        QVERIFY(dlg.width() >= dlg.minimumWidth() && dlg.height() >= dlg.minimumHeight());
        // Where it fitted already, it stays as it was; else it gives up no more than it must.
        if (fitted) QCOMPARE(dlg.geometry(), before);
        // The width is either untouched or exactly what the screen leaves between the borders: on
        // 800 pixels with 12 on each side, 776. The height follows the same rule.
        QVERIFY(dlg.width() == before.width() ||
                dlg.width() == available.width() - frame.left() - frame.right());
        QVERIFY(dlg.height() == before.height() ||
                dlg.height() == available.height() - frame.top() - frame.bottom());
    }

    void resizing_data() {
        QTest::addColumn<QSize>("asked");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<Placement>("placed");
        // In the order of Placement's members: name, GO, infos, content, show content, location.
        // The other rows follow from this one.
        const Placement atTemplate{{11, 11, 207, 23},   {219, 11, 48, 24},   {500, 11, 279, 94},
                                   {11, 135, 639, 372}, {650, 135, 114, 50}, {140, 76, 93, 23}};
        QTest::newRow("the template's size") << kTemplateSize << kTemplateSize << atTemplate;
        // Held at the least size, 227 pixels narrower than the template. "Infos" moves from 500 to
        // 273 and "Voir contenu" from 650 to 423, while GO ends at 219 + 48 = 267, which leaves
        // the 6 pixels between it and "Infos".
        QTest::newRow("smaller than the least size")
            << QSize(500, 150) << kLeastSize
            << Placement{atTemplate.name,    atTemplate.go,       {273, 11, 279, 94},
                         {11, 135, 412, 52}, {423, 135, 114, 50}, atTemplate.location};
        // 136 pixels narrower and 118 lower: "Infos" goes to 500 - 136 = 364 and the content box
        // shrinks to 503 by 254. The name box and GO stay, as they do not give up room.
        QTest::newRow("narrower and lower")
            << QSize(700, 400) << QSize(700, 400)
            << Placement{atTemplate.name,     atTemplate.go,       {364, 11, 279, 94},
                         {11, 135, 503, 254}, {514, 135, 114, 50}, atTemplate.location};
        // Above the template's width the name box grows too: 100 pixels more make it 307 wide and
        // push GO from 219 to 319. "Infos" and "Voir contenu" move by the same 100.
        QTest::newRow("wider only")
            << QSize(936, 518) << QSize(936, 518)
            << Placement{{11, 11, 307, 23},   {319, 11, 48, 24},   {600, 11, 279, 94},
                         {11, 135, 739, 372}, {750, 135, 114, 50}, {140, 76, 93, 23}};
        // Height goes to the content box alone: 372 + 182 = 554.
        QTest::newRow("taller only")
            << QSize(836, 700) << QSize(836, 700)
            << Placement{atTemplate.name,     atTemplate.go,          atTemplate.infos,
                         {11, 135, 639, 554}, atTemplate.showContent, atTemplate.location};
        // Both rules at once, with 200 pixels more each way.
        QTest::newRow("wider and taller")
            << QSize(1036, 718) << QSize(1036, 718)
            << Placement{{11, 11, 407, 23},   {419, 11, 48, 24},   {700, 11, 279, 94},
                         {11, 135, 839, 572}, {850, 135, 114, 50}, {140, 76, 93, 23}};
    }
    void resizing() {
        QFETCH(QSize, asked);
        QFETCH(QSize, client);
        QFETCH(Placement, placed);
        // The rows are worked out from a window that opens at the template's size; on a smaller
        // screen they do not apply.
        if (expectedClient() != kTemplateSize) QSKIP("the window opens smaller than its template");
        AppDialog app("http://127.0.0.1:1/");
        QVERIFY(app.Exposed());
        app.Dlg().resize(asked);
        // Positions are read only once the window has the size expected of it.
        QTRY_COMPARE(app.Dlg().size(), client);
        QCOMPARE(placementOf(app), placed);
    }

    void maximisingGivesTheRoomToTheContentBox() {
        if (expectedClient() != kTemplateSize) QSKIP("the window opens smaller than its template");
        AppDialog app("http://127.0.0.1:1/");
        QVERIFY(app.Exposed());
        app.Dlg().showMaximized();
        QTRY_VERIFY(app.Dlg().isMaximized());
        const QSize room = app.Dlg().screen()->availableGeometry().size();
        // Maximised, the window's frame fills the available part of the screen exactly.
        QTRY_VERIFY(app.Dlg().frameGeometry().size() == room);
        const QSize extra = app.Dlg().size() - kTemplateSize;
        // The screen must have room to give both ways, or the sums below would show no growth.
        QVERIFY(extra.width() > 0 && extra.height() > 0);
        QCOMPARE(app.Content()->geometry().size(), QSize(639, 372) + extra);
        QCOMPARE(app.ShowContent()->x(), 650 + extra.width());
        // "Voir contenu" ends at 650 + 114 = 764 in the template, 72 pixels from the window's
        // right edge, and must keep that distance.
        QCOMPARE(app.Dlg().rect().right() - app.ShowContent()->geometry().right(), 836 - 764);
        // The location box is tied to the top left corner and does not move.
        QCOMPARE(app.Location()->geometry(), QRect(140, 76, 93, 23));
    }

    // Nothing of a resized window is kept: the next one opens as the first did.
    void eachWindowOpensAtTheSameSize() {
        {
            // The inner block ends this dialog before the second is made, so anything it kept
            // would have been stored by then.
            AppDialog first("http://127.0.0.1:1/");
            QVERIFY(first.Exposed());
            first.Dlg().resize(first.Dlg().size() + QSize(50, 40));
            // Makes sure that the resize has really taken place; otherwise the check on the second
            // window would prove nothing.
            QTRY_COMPARE(first.Dlg().size(), expectedClient() + QSize(50, 40));
        }
        AppDialog second("http://127.0.0.1:1/");
        QVERIFY(second.Exposed());
        QCOMPARE(second.Dlg().size(), expectedClient());
    }

private:
    // A label's or a button's text, or a group box's title, fits the room the control has.
    static bool showsItsTextWhole(const QWidget* control) {
        const QFontMetrics metrics = control->fontMetrics();
        if (const auto* label = qobject_cast<const QLabel*>(control)) {
            // Boxes that show a result are empty until GO, and an empty text fits anywhere.
            if (label->text().isEmpty()) return true;
            // A wrapped label may use several lines, so its height at the present width is what
            // counts.
            if (label->wordWrap()) return label->heightForWidth(label->width()) <= label->height();
            return metrics.horizontalAdvance(label->text()) <= label->width();
        }
        if (const auto* button = qobject_cast<const QPushButton*>(control)) {
            // Strictly less, since the button's own border takes room as well.
            return metrics.horizontalAdvance(button->text()) < button->width() &&
                   metrics.height() < button->height();
        }
        if (const auto* group = qobject_cast<const QGroupBox*>(control)) {
            return metrics.horizontalAdvance(group->title()) < group->width();
        }
        // Other kinds, such as the fields one types in, have no fixed text to fit.
        return true;
    }

    // Text for a failure message: the frame's position and size, then those of the screen area it
    // should lie in.
    static QString describe(const QRect& frame, const QRect& available) {
        return QStringLiteral("%1,%2 %3x%4 on %5,%6 %7x%8")
            .arg(frame.x())
            .arg(frame.y())
            .arg(frame.width())
            .arg(frame.height())
            .arg(available.x())
            .arg(available.y())
            .arg(available.width())
            .arg(available.height());
    }

    // The order must follow Placement's members, as the values are assigned by position and all
    // have the same type.
    static Placement placementOf(AppDialog& app) {
        return {app.Name()->geometry(),
                app.Go()->geometry(),
                app.Dlg().findChild<QGroupBox*>()->geometry(),
                app.Content()->geometry(),
                app.ShowContent()->geometry(),
                app.Location()->geometry()};
    }
};

QTEST_MAIN(AmbrikDlgGeometryTest)
#include "AmbrikDlgGeometryTest.moc"
