#include "menu/QzMenuOverlay.h"
#include "menu/QzMenuView.h"

#include <QtTest>

namespace {
std::unique_ptr<QWidget> contentOfSize(QSizeF size)
{
    auto content = std::make_unique<QWidget>();
    content->setGeometry(QRectF(QPointF(0, 0), size).toRect());
    return content;
}
} // namespace

class tst_QzMenuViewPlacement : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void placement_data();
    void placement();
    void noneLeavesTheContentFrame();
    void emptyListOpensAnEmptyPanel();
    void arrowPointOutOfRange();
};

void tst_QzMenuViewPlacement::placement_data()
{
    QTest::addColumn<QSizeF>("host");
    QTest::addColumn<QRectF>("source");
    QTest::addColumn<QSizeF>("content");
    QTest::addColumn<int>("direction");
    QTest::addColumn<qreal>("position");
    QTest::addColumn<QRectF>("contentFrame");
    QTest::addColumn<QRectF>("frame");
    QTest::addColumn<QPointF>("tip");

    const QSizeF phone(320, 480), panel(190, 86);
    // 98 < 420: below; x = 155 is pushed back to 125 by the right edge.
    QTest::newRow("below, pushed from the right")
        << phone << QRectF(200, 20, 100, 40) << panel << 1 << 125.0 << QRectF(0, 12, 190, 86)
        << QRectF(125, 60, 190, 98) << QPointF(250, 60);
    // 98 < 40 fails, 98 < 400: above; x = -35 is raised to 5.
    QTest::newRow("above, raised from the left")
        << phone << QRectF(10, 400, 100, 40) << panel << 2 << 55.0 << QRectF(0, 0, 190, 86)
        << QRectF(5, 302, 190, 98) << QPointF(60, 400);
    // Below is preferred even with more room above.
    QTest::newRow("below wins over more room above")
        << phone << QRectF(100, 300, 100, 40) << panel << 1 << 95.0 << QRectF(0, 12, 190, 86)
        << QRectF(55, 340, 190, 98) << QPointF(150, 340);
    // Exactly H + 12 below and above: both strict tests fail; the right side has room.
    QTest::newRow("strict: exact room is not room")
        << QSizeF(320, 236) << QRectF(10, 98, 100, 40) << panel << 3 << 43.0
        << QRectF(12, 0, 190, 86) << QRectF(110, 75, 202, 86) << QPointF(110, 118);
    // No room below, above or right: left of the source.
    QTest::newRow("left of the source")
        << QSizeF(320, 236) << QRectF(210, 98, 100, 40) << panel << 4 << 43.0
        << QRectF(0, 0, 190, 86) << QRectF(8, 75, 202, 86) << QPointF(210, 118);
    // Centre 2 points from the left edge: x = 5, the tip 3 points left of the panel.
    QTest::newRow("tip beyond the panel's corner")
        << phone << QRectF(0, 20, 4, 40) << panel << 1 << -3.0 << QRectF(0, 12, 190, 86)
        << QRectF(5, 60, 190, 98) << QPointF(2, 60);
    // 20 points wider than the host: x = VW - W - 5 = -25, overhanging the left edge.
    QTest::newRow("wider than the host")
        << phone << QRectF(100, 20, 100, 40) << QSizeF(340, 86) << 1 << 175.0
        << QRectF(0, 12, 340, 86) << QRectF(-25, 60, 340, 98) << QPointF(150, 60);
    // Room only to the right, the source near the top: the panel is lowered to 5 points from the
    // top; the tip stays at the source's middle (25 points down the panel).
    QTest::newRow("right of the source, lowered from the top")
        << QSizeF(320, 120) << QRectF(10, 10, 100, 40) << panel << 3 << 25.0
        << QRectF(12, 0, 190, 86) << QRectF(110, 5, 202, 86) << QPointF(110, 30);
    // The source near the bottom: raised to 5 points from the bottom (y = 120 - 86 - 5).
    QTest::newRow("right of the source, raised from the bottom")
        << QSizeF(320, 120) << QRectF(10, 70, 100, 40) << panel << 3 << 61.0
        << QRectF(12, 0, 190, 86) << QRectF(110, 29, 202, 86) << QPointF(110, 90);
    // Left of the source in a host lower than the panel plus 10: the bottom rule wins, and the
    // panel overhangs the top edge (y = 90 - 86 - 5 = -1).
    QTest::newRow("left of the source, lower host than panel")
        << QSizeF(320, 90) << QRectF(210, 20, 100, 40) << panel << 4 << 41.0
        << QRectF(0, 0, 190, 86) << QRectF(8, -1, 202, 86) << QPointF(210, 40);
    // Exactly W + 12 to the right and too little to the left: centred.
    QTest::newRow("strict: exact room to the right is not room")
        << QSizeF(320, 120) << QRectF(18, 10, 100, 40) << panel << 0 << 0.0 << QRectF(0, 0, 190, 86)
        << QRectF(65, 17, 190, 86) << QPointF(160, 60);
    // Exactly W + 12 to the left: centred; one point more, and the panel goes there.
    QTest::newRow("strict: exact room to the left is not room")
        << QSizeF(320, 120) << QRectF(202, 10, 100, 40) << panel << 0 << 0.0
        << QRectF(0, 0, 190, 86) << QRectF(65, 17, 190, 86) << QPointF(160, 60);
    QTest::newRow("one point more to the left")
        << QSizeF(320, 120) << QRectF(203, 10, 100, 40) << panel << 4 << 25.0
        << QRectF(0, 0, 190, 86) << QRectF(1, 5, 202, 86) << QPointF(203, 30);
    // No room on any side: centred, no arrow.
    QTest::newRow("no room: centred")
        << QSizeF(200, 100) << QRectF(50, 30, 100, 40) << panel << 0 << 0.0 << QRectF(0, 0, 190, 86)
        << QRectF(5, 7, 190, 86) << QPointF(100, 50);
}

void tst_QzMenuViewPlacement::placement()
{
    QFETCH(QSizeF, host);
    QFETCH(QRectF, source);
    QFETCH(QSizeF, content);
    QFETCH(int, direction);
    QFETCH(qreal, position);
    QFETCH(QRectF, contentFrame);
    QFETCH(QRectF, frame);
    QFETCH(QPointF, tip);

    QWidget hostView;
    hostView.resize(host.toSize());
    QzMenuView view;
    view.setContentView(contentOfSize(content));
    view.setupFrameInView(&hostView, source);
    QCOMPARE(int(view.arrowDirection()), direction);
    QCOMPARE(view.arrowPosition(), position);
    QCOMPARE(QzMenuView::viewFrame(view.contentView()), contentFrame);
    QCOMPARE(view.frame(), frame);
    QCOMPARE(view.arrowPoint(), tip);
}

void tst_QzMenuViewPlacement::noneLeavesTheContentFrame()
{
    QWidget host;
    host.resize(200, 100);
    QzMenuView view;
    auto content = contentOfSize(QSizeF(190, 86));
    view.setContentView(std::move(content));
    view.setArrow(QzMenuViewArrowDirectionNone, 17); // untouched by a None placement
    view.setupFrameInView(&host, QRectF(50, 30, 100, 40));
    QCOMPARE(view.arrowDirection(), QzMenuViewArrowDirectionNone);
    QCOMPARE(view.arrowPosition(), 17.0);
    QCOMPARE(QzMenuView::viewFrame(view.contentView()), QRectF(0, 0, 190, 86));
}

void tst_QzMenuViewPlacement::emptyListOpensAnEmptyPanel()
{
    // Content 0 x 0: with room below, the frame is (x, maxY, 0, 12), x = midX kept within
    // [5, VW - 5].
    QWidget host;
    host.resize(320, 480);
    for (auto [source, x] :
         {std::pair{QRectF(100, 20, 100, 40), 150.0}, std::pair{QRectF(0, 20, 4, 40), 5.0},
          std::pair{QRectF(310, 20, 10, 40), 315.0}}) {
        QzMenuView view;
        view.setupFrameInView(&host, source);
        QCOMPARE(view.contentView(), nullptr);
        QCOMPARE(view.arrowDirection(), QzMenuViewArrowDirectionUp);
        QCOMPARE(view.frame(), QRectF(x, 60, 0, 12));
    }
}

void tst_QzMenuViewPlacement::arrowPointOutOfRange()
{
    QzMenuView view;
    view.setFrame(QRectF(10, 20, 100, 50));
    view.setArrow(QzMenuViewArrowDirection(7), 30);
    QCOMPARE(view.arrowPoint(), QPointF(60, 45));
}

QTEST_MAIN(tst_QzMenuViewPlacement)
#include "tst_QzMenuViewPlacement.moc"
