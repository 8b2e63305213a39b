/*
 * Checks the arithmetic that places dialog controls and sizes the dialog, working on plain
 * rectangles and sizes with no window shown. Qt Test calls each slot ending in _data first, then
 * runs the slot of the same name once for each row, and QFETCH finds its values by column name and
 * type. Rows share nothing but two constants, so the order of rows and tests does not matter.
 * Every expected value can be worked out by hand from the numbers in its row.
 */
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
        // The rows depend on the difference from the template's 500 x 300: +100 and +60 here, -50
        // and -20 for the smaller client.
        const QSize larger(600, 360);
        const QSize smaller(450, 280);
        QTest::newRow("none, larger") << Anchor::None << larger << rect;
        QTest::newRow("none, smaller") << Anchor::None << smaller << rect;
        QTest::newRow("right, larger") << Anchor::Right << larger << QRect(200, 50, 80, 20);
        QTest::newRow("right, smaller") << Anchor::Right << smaller << QRect(50, 50, 80, 20);
        // Growing takes the difference in both directions: 80 + 100 by 20 + 60 here. In the
        // smaller client it leaves 80 - 50 = 30 by 20 - 20 = 0, so a height may come down to zero.
        QTest::newRow("grow, larger") << Anchor::Grow << larger << QRect(100, 50, 180, 80);
        QTest::newRow("grow, smaller") << Anchor::Grow << smaller << QRect(100, 50, 30, 0);
        QTest::newRow("widen, larger") << Anchor::Widen << larger << QRect(100, 50, 180, 20);
        // Widening and following a widened control use only a gain in width. Below the template's
        // width both keep their template place.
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
    // stretches keeps 32 units each way; nothing runs past the window's edges.
    void smallestSizeKeepsControlsApart_data() {
        QTest::addColumn<std::vector<AnchoredControl>>("controls");
        QTest::addColumn<QSize>("smallest");
        const AnchoredControl name{QRect(10, 10, 140, 20), Anchor::Widen};
        const AnchoredControl infos{QRect(300, 10, 150, 60), Anchor::Right};
        const AnchoredControl content{QRect(10, 100, 400, 190), Anchor::Grow};
        const AnchoredControl below{QRect(200, 200, 40, 20), Anchor::Right};
        const AnchoredControl farRight{QRect(420, 260, 70, 30), Anchor::None};
        const AnchoredControl nearLeft{QRect(20, 120, 60, 20), Anchor::Right};
        // The gap from 150 to 300 may shrink to 4, so the width gives up 146: 500 - 146 = 354. The
        // height is the lowest bottom edge, 70, plus 4.
        QTest::newRow("side by side") << std::vector{name, infos} << QSize(354, 74);
        // The box can lose 400 - 32 = 368 in width and 190 - 32 = 158 in height, which leaves 132
        // x 142.
        QTest::newRow("stretching box") << std::vector{content} << QSize(132, 142);
        QTest::newRow("the tighter of the two")
            << std::vector{name, infos, content} << QSize(354, 142);
        // These two share no height, so the gap between them does not count. The lower one may
        // move left until its x is 4: 500 - 196 = 304.
        QTest::newRow("not side by side") << std::vector{name, below} << QSize(304, 224);
        // The fixed control ends at 490 and 290; with 4 more each way it outweighs the 132 x 142
        // the stretching box needs.
        QTest::newRow("what stays keeps inside")
            << std::vector{content, farRight} << QSize(494, 294);
        QTest::newRow("what moves left keeps inside") << std::vector{nearLeft} << QSize(484, 144);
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
        // The smallest size wins over the room, so the dialog may open larger than the screen
        // allows.
        QTest::newRow("below the smallest") << QSize(300, 100) << QSize(354, 142);
    }
    void opensAtWhatTheScreenAllows() {
        QFETCH(QSize, room);
        QFETCH(QSize, opening);
        QCOMPARE(OpeningClientSize(kTemplate, QSize(354, 142), room), opening);
    }

    // The frame a window manager tells once it has framed the window: the window is moved no
    // further than keeps the frame on the room, and shrunk only where moving is not enough.
    void frameIsFittedToTheRoom_data() {
        QTest::addColumn<QRect>("client");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("fitted");
        const QMargins titleBar(1, 20, 1, 5);
        const QRect screen(0, 0, 683, 384);
        QTest::newRow("fits already")
            << QRect(100, 50, 400, 300) << titleBar << screen << QRect(100, 50, 400, 300);
        // The frame takes 1 + 1 of the width and 20 + 5 of the height, leaving 681 x 359 at (1,
        // 20).
        QTest::newRow("the screen's size, past its bottom")
            << QRect(0, 0, 683, 384) << titleBar << screen << QRect(1, 20, 681, 359);
        // Only y changes: 384 - 5 - 300 = 79, which still leaves the title bar its 20 above.
        QTest::newRow("past the bottom, room to move")
            << QRect(100, 200, 400, 300) << titleBar << screen << QRect(100, 79, 400, 300);
        QTest::newRow("past the right edge")
            << QRect(400, 50, 400, 300) << titleBar << screen << QRect(282, 50, 400, 300);
        QTest::newRow("above and left of the room")
            << QRect(-50, -10, 400, 300) << titleBar << QRect(0, 30, 683, 354)
            << QRect(1, 50, 400, 300);
        QTest::newRow("a panel at the top") << QRect(0, 30, 683, 354) << titleBar
                                            << QRect(0, 30, 683, 354) << QRect(1, 50, 681, 329);
        // The frame leaves 280 x 100, under the least size of 300 x 150. The client stops
        // shrinking there and keeps its top left corner inside, running over at the right and
        // bottom.
        QTest::newRow("room below the least size")
            << QRect(0, 0, 320, 200) << QMargins(10, 40, 10, 10) << QRect(0, 0, 300, 150)
            << QRect(10, 40, 300, 150);
        QTest::newRow("no frame") << QRect(0, 0, 683, 384) << QMargins() << screen << screen;
    }
    void frameIsFittedToTheRoom() {
        QFETCH(QRect, client);
        QFETCH(QMargins, frame);
        QFETCH(QRect, available);
        QFETCH(QRect, fitted);
        QCOMPARE(FittedClientRect(client, frame, QSize(300, 150), available), fitted);
    }
};

QTEST_MAIN(DialogLayoutTest)
#include "DialogLayoutTest.moc"
