#include <QApplication>
#include <QGroupBox>
#include <QScreen>
#include <QTest>

#include "tests/app/AppDialog.h"

// Where the main dialog stands on the screen this run was given: the client size it must open
// at comes from the run (AMBRIK_EXPECT_CLIENT, "WIDTHxHEIGHT"), as the screen's size and scale do.
// The pixel figures below are the template's, with the dialog font's base units 6 x 13.

namespace {

constexpr QSize kTemplateSize(836, 518);

QSize expectedClient() {
    const QList<QByteArray> parts = qgetenv("AMBRIK_EXPECT_CLIENT").split('x');
    if (parts.size() != 2) return {};
    return {parts[0].toInt(), parts[1].toInt()};
}

struct Placement {
    QRect name, go, infos, content, showContent, location;
};

bool operator==(const Placement& a, const Placement& b) {
    return a.name == b.name && a.go == b.go && a.infos == b.infos && a.content == b.content &&
           a.showContent == b.showContent && a.location == b.location;
}

char* toString(const Placement& p) {
    QString text;
    for (const QRect& r : {p.name, p.go, p.infos, p.content, p.showContent, p.location}) {
        text +=
            QStringLiteral("(%1,%2 %3x%4) ").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    return qstrdup(text.toLatin1().constData());
}

}  // namespace

Q_DECLARE_METATYPE(Placement)

class AmbrikDlgGeometryTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(expectedClient().isValid(), "AMBRIK_EXPECT_CLIENT not set"); }

    void opensCentredAtItsSizeForTheScreen() {
        AppDialog app("http://127.0.0.1:1/");
        QVERIFY(app.Exposed());
        CAmbrikDlg& dlg = app.Dlg();
        QCOMPARE(dlg.size(), expectedClient());
        QCOMPARE(dlg.minimumSize(), expectedClient());
        const QRect available = dlg.screen()->availableGeometry();
        const QRect frame = dlg.frameGeometry();
        QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                                           .arg(frame.x())
                                                           .arg(frame.y())
                                                           .arg(frame.width())
                                                           .arg(frame.height())
                                                           .arg(available.width())
                                                           .arg(available.height())));
        QVERIFY(qAbs((frame.left() - available.left()) - (available.right() - frame.right())) <= 1);
        QVERIFY(qAbs((frame.top() - available.top()) - (available.bottom() - frame.bottom())) <= 1);
        QVERIFY(dlg.windowFlags() & Qt::WindowMaximizeButtonHint);
    }

    // Whatever the screen, every control lies inside the window and clear of the others, and
    // only the content box gives up room.
    void everyControlCanBeReached() {
        AppDialog app("http://127.0.0.1:1/");
        QVERIFY(app.Exposed());
        CAmbrikDlg& dlg = app.Dlg();
        QList<QWidget*> controls;
        for (QWidget* child : dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisible()) controls << child;
        }
        QCOMPARE(controls.size(), 11);
        const QGroupBox* infos = dlg.findChild<QGroupBox*>();
        QVERIFY(infos != nullptr);
        for (QWidget* control : controls) {
            QVERIFY2(dlg.rect().contains(control->geometry()), qPrintable(control->objectName()));
            for (QWidget* other : controls) {
                if (other == control || control == infos || other == infos) continue;
                QVERIFY2(!control->geometry().intersects(other->geometry()),
                         qPrintable(control->objectName() + " / " + other->objectName()));
            }
        }
        // The group box holds its labels and boxes wherever it stands.
        for (const char* name : {"IDC_SIZE", "IDC_FILENAME"}) {
            QVERIFY(infos->geometry().contains(dlg.findChild<QWidget*>(name)->geometry()));
        }
        QCOMPARE(app.Name()->size(), QSize(207, 23));
        QCOMPARE(app.Go()->size(), QSize(48, 24));
        QCOMPARE(app.ShowContent()->size(), QSize(114, 50));
        QCOMPARE(infos->size(), QSize(279, 94));
        const QSize lost = kTemplateSize - expectedClient();
        QCOMPARE(app.Content()->geometry().size(),
                 QSize(639, 372) - QSize(qMax(lost.width(), 0), qMax(lost.height(), 0)));
        // The content box keeps touching "Voir contenu".
        QCOMPARE(app.Content()->geometry().right() + 1, app.ShowContent()->x());
    }

    void resizing_data() {
        QTest::addColumn<QSize>("asked");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<Placement>("placed");
        const Placement atTemplate{{11, 11, 207, 23},   {219, 11, 48, 24},   {500, 11, 279, 94},
                                   {11, 135, 639, 372}, {650, 135, 114, 50}, {140, 76, 93, 23}};
        QTest::newRow("the template's size") << kTemplateSize << kTemplateSize << atTemplate;
        QTest::newRow("smaller than the minimum") << QSize(600, 300) << kTemplateSize << atTemplate;
        QTest::newRow("wider only")
            << QSize(936, 518) << QSize(936, 518)
            << Placement{{11, 11, 307, 23},   {319, 11, 48, 24},   {600, 11, 279, 94},
                         {11, 135, 739, 372}, {750, 135, 114, 50}, {140, 76, 93, 23}};
        QTest::newRow("taller only")
            << QSize(836, 700) << QSize(836, 700)
            << Placement{atTemplate.name,     atTemplate.go,          atTemplate.infos,
                         {11, 135, 639, 554}, atTemplate.showContent, atTemplate.location};
        QTest::newRow("wider and taller")
            << QSize(1036, 718) << QSize(1036, 718)
            << Placement{{11, 11, 407, 23},   {419, 11, 48, 24},   {700, 11, 279, 94},
                         {11, 135, 839, 572}, {850, 135, 114, 50}, {140, 76, 93, 23}};
    }
    void resizing() {
        QFETCH(QSize, asked);
        QFETCH(QSize, client);
        QFETCH(Placement, placed);
        if (expectedClient() != kTemplateSize) QSKIP("the window opens smaller than its template");
        AppDialog app("http://127.0.0.1:1/");
        QVERIFY(app.Exposed());
        app.Dlg().resize(asked);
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
        QTRY_VERIFY(app.Dlg().frameGeometry().size() == room);
        const QSize extra = app.Dlg().size() - kTemplateSize;
        QVERIFY(extra.width() > 0 && extra.height() > 0);
        QCOMPARE(app.Content()->geometry().size(), QSize(639, 372) + extra);
        QCOMPARE(app.ShowContent()->x(), 650 + extra.width());
        QCOMPARE(app.Dlg().rect().right() - app.ShowContent()->geometry().right(), 836 - 764);
        QCOMPARE(app.Location()->geometry(), QRect(140, 76, 93, 23));
    }

    // Nothing of a resized window is kept: the next one opens as the first did.
    void eachWindowOpensAtTheSameSize() {
        {
            AppDialog first("http://127.0.0.1:1/");
            QVERIFY(first.Exposed());
            first.Dlg().resize(first.Dlg().size() + QSize(50, 40));
            QTRY_COMPARE(first.Dlg().size(), expectedClient() + QSize(50, 40));
        }
        AppDialog second("http://127.0.0.1:1/");
        QVERIFY(second.Exposed());
        QCOMPARE(second.Dlg().size(), expectedClient());
    }

private:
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
