/*
 * Checks the way from a dialog's font to pixel positions: DialogFont picks the font, BaseUnitsOf
 * measures it, and MulDiv and MapDialogRect scale dialog units by the result. A horizontal unit is
 * a quarter of base x and a vertical one an eighth of base y, hence the divisors 4 and 8 in the
 * rounding rows.
 */
#include <QFontInfo>
#include <QTest>

#include "platform/ui/DialogFont.h"
#include "platform/ui/DialogUnits.h"

class DialogUnitsTest : public QObject {
    Q_OBJECT

private slots:
    // Debian's fonts-wine Tahoma, loaded by path, measures as the platform's Tahoma 8 does.
    void shellFontIsTahomaWithItsBaseUnits() {
        const QFont font = DialogFont(QStringLiteral("MS Shell Dlg"), 8, 0, false);
        // QFontInfo names the font really in use, while QFont would only repeat the family asked
        // for.
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("Tahoma"));
        QCOMPARE(font.pixelSize(), 11);
        const DialogBaseUnits base = BaseUnitsOf(font);
        QCOMPARE(base.x, 6);
        QCOMPARE(base.y, 13);
    }

    void missingFontFileFallsBack() {
        const QString family = LoadFontFamily(QStringLiteral("/nonexistent/tahoma.ttf"),
                                              QStringLiteral("Liberation Sans"));
        QCOMPARE(family, QStringLiteral("Liberation Sans"));
        QFont font(family);
        font.setPixelSize(11);
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
        const DialogBaseUnits base = BaseUnitsOf(font);
        QCOMPARE(base.x, 6);
        // At the same 11 pixels the fallback's base height is one less than Tahoma's 13, so a
        // dialog 120 units high would get 180 pixels instead of 195.
        QCOMPARE(base.y, 12);
    }

    void mulDivRoundsToNearest_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("numerator");
        QTest::addColumn<int>("denominator");
        QTest::addColumn<int>("expected");
        QTest::newRow("exact") << 426 << 6 << 4 << 639;
        QTest::newRow("half rounds up") << 7 << 6 << 4 << 11;
        QTest::newRow("below half rounds down") << 229 << 13 << 8 << 372;
        QTest::newRow("above half rounds up") << 83 << 13 << 8 << 135;
        // -7 * 6 / 4 is -10.5 and must give -11; adding a half and rounding down would give -10.
        QTest::newRow("negative half rounds away from zero") << -7 << 6 << 4 << -11;
        QTest::newRow("zero") << 0 << 13 << 8 << 0;
    }
    void mulDivRoundsToNearest() {
        QFETCH(int, number);
        QFETCH(int, numerator);
        QFETCH(int, denominator);
        QFETCH(int, expected);
        QCOMPARE(MulDiv(number, numerator, denominator), expected);
    }

    // Each value on its own: the right edge is not converted, the width is.
    void mapsEachValueOnItsOwn() {
        QCOMPARE(MapDialogRect(QRect(7, 83, 426, 229), {6, 13}), QRect(11, 135, 639, 372));
        // 557 * 6 / 4 is 835.5 and becomes 836; 319 * 13 / 8 is 518.375 and becomes 518.
        QCOMPARE(MapDialogRect(QRect(0, 0, 557, 319), {6, 13}), QRect(0, 0, 836, 518));
    }
};

QTEST_MAIN(DialogUnitsTest)
#include "DialogUnitsTest.moc"
