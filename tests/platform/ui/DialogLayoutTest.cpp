#include <QTest>
#include <vector>

#include "platform/ui/DialogLayout.h"

namespace {

// Base units of 4 x 8: one dialog unit is one pixel each way.
constexpr DialogBaseUnits kUnitPixels{4, 8};
constexpr QSize kTemplate(500, 300);

}  // namespace

Q_DECLARE_METATYPE(Anchor)

class DialogLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void controlsFollowTheirAnchors_data() {
        QTest::addColumn<Anchor>("anchor");
        QTest::addColumn<QSize>("client");
        QTest::addColumn<QRect>("placed");
        const QRect rect(100, 50, 80, 20);
        const QSize larger(600, 360);
        const QSize smaller(450, 280);
        QTest::newRow("none, larger") << Anchor::None << larger << rect;
        QTest::newRow("none, smaller") << Anchor::None << smaller << rect;
        QTest::newRow("right, larger") << Anchor::Right << larger << QRect(200, 50, 80, 20);
        QTest::newRow("right, smaller") << Anchor::Right << smaller << QRect(50, 50, 80, 20);
        QTest::newRow("grow, larger") << Anchor::Grow << larger << QRect(100, 50, 180, 80);
        QTest::newRow("grow, smaller") << Anchor::Grow << smaller << QRect(100, 50, 30, 0);
        QTest::newRow("widen, larger") << Anchor::Widen << larger << QRect(100, 50, 180, 20);
        QTest::newRow("widen, smaller") << Anchor::Widen << smaller << rect;
        QTest::newRow("follow widened, larger")
            << Anchor::FollowWidened << larger << QRect(200, 50, 80, 20);
        QTest::newRow("follow widened, smaller") << Anchor::FollowWidened << smaller << rect;
    }
    void controlsFollowTheirAnchors() {
        QFETCH(Anchor, anchor);
        QFETCH(QSize, client);
        QFETCH(QRect, placed);
        QCOMPARE(AnchoredRect({QRect(100, 50, 80, 20), anchor}, kTemplate, client), placed);
    }

    // What keeps its place and what follows the right edge stay 4 units apart at the least; what
    // stretches keeps 32 units each way.
    void smallestSizeKeepsControlsApart_data() {
        QTest::addColumn<std::vector<AnchoredControl>>("controls");
        QTest::addColumn<QSize>("smallest");
        const AnchoredControl name{QRect(10, 10, 140, 20), Anchor::Widen};
        const AnchoredControl infos{QRect(300, 10, 150, 60), Anchor::Right};
        const AnchoredControl content{QRect(10, 100, 400, 190), Anchor::Grow};
        const AnchoredControl below{QRect(200, 200, 40, 20), Anchor::Right};
        QTest::newRow("side by side") << std::vector{name, infos} << QSize(354, 0);
        QTest::newRow("stretching box") << std::vector{content} << QSize(132, 142);
        QTest::newRow("the tighter of the two")
            << std::vector{name, infos, content} << QSize(354, 142);
        QTest::newRow("not side by side") << std::vector{name, below} << QSize(0, 0);
    }
    void smallestSizeKeepsControlsApart() {
        QFETCH(std::vector<AnchoredControl>, controls);
        QFETCH(QSize, smallest);
        QCOMPARE(SmallestClientSize(kTemplate, controls, kUnitPixels), smallest);
    }

    void opensAtWhatTheScreenAllows_data() {
        QTest::addColumn<QSize>("room");
        QTest::addColumn<QSize>("opening");
        QTest::newRow("room to spare") << QSize(1000, 800) << kTemplate;
        QTest::newRow("too narrow") << QSize(450, 800) << QSize(450, 300);
        QTest::newRow("too low") << QSize(1000, 250) << QSize(500, 250);
        QTest::newRow("below the smallest") << QSize(300, 100) << QSize(354, 142);
    }
    void opensAtWhatTheScreenAllows() {
        QFETCH(QSize, room);
        QFETCH(QSize, opening);
        QCOMPARE(OpeningClientSize(kTemplate, QSize(354, 142), room), opening);
    }
};

QTEST_MAIN(DialogLayoutTest)
#include "DialogLayoutTest.moc"
