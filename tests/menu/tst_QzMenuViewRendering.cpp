#include "menu/QzMenu.h"
#include "menu/QzMenuContentView.h"
#include "menu/QzMenuView.h"
#include "support/AnimationClock.h"
#include "support/MenuFixture.h"
#include "support/PixelCheck.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QtTest>

namespace {
const QColor kStart = QColor::fromRgbF(0.267f, 0.303f, 0.335f);
const QColor kEnd = QColor::fromRgbF(0.04f, 0.04f, 0.04f);
const QColor kClear(0, 0, 0, 0);

QImage drawPanel(QzMenuView &view, QSizeF size, qreal dpr)
{
    QImage image = pixel::canvas(size, dpr);
    QPainter painter(&image);
    view.drawBackground(QRectF(QPointF(0, 0), size), &painter);
    return image;
}
} // namespace

class tst_QzMenuViewRendering : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void freshView();
    void appearanceSlots();
    void panel_data();
    void panel();
    void tintKeepsTheBodyOpaque_data();
    void tintKeepsTheBodyOpaque();
    void arrowPositionIsNotClamped();
    void selectionHighlight_data();
    void selectionHighlight();
    void separatorLine_data();
    void separatorLine();
    void emptySeparatorDrawsNothing();
    void shadowAndFade();
    void shadow_data();
    void shadow();
    void halfFadeWithAndWithoutRows();
    void titlesIgnoreTheHostsStyleSheet_data();
    void titlesIgnoreTheHostsStyleSheet();
};

void tst_QzMenuViewRendering::initTestCase()
{
    // Both class-wide slots are empty in a new process, before anything sets them.
    QVERIFY(!QzMenu::tintColor().isValid());
    QVERIFY(!QzMenu::titleFont().has_value());
}

void tst_QzMenuViewRendering::init()
{
    QzMenu::setTintColor(QColor());
    QzMenu::setTitleFont(std::nullopt);
}

void tst_QzMenuViewRendering::freshView()
{
    QzMenuView view;
    QCOMPARE(view.alpha(), 0.0);
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(view.graphicsEffect());
    QVERIFY(effect);
    QCOMPARE(effect->opacity(), 0.0);
    QCOMPARE(view.arrowDirection(), QzMenuViewArrowDirectionNone);
    QCOMPARE(view.arrowPosition(), 0.0);
    QCOMPARE(view.contentView(), nullptr);
    QVERIFY(view.menuItems().isEmpty());
    QCOMPARE(view.children(), QObjectList{effect}); // the fade's effect, no child widget
    QCOMPARE(kArrowSize, 12.0);
}

void tst_QzMenuViewRendering::appearanceSlots()
{
    const QColor red(Qt::red);
    QzMenu::setTintColor(red);
    QzMenu::setTintColor(QzMenu::tintColor()); // the colour already held: unchanged
    QCOMPARE(QzMenu::tintColor(), red);
    QzMenu::setTintColor(QColor());
    QVERIFY(!QzMenu::tintColor().isValid());
    QFont font(QStringLiteral("DejaVu Serif"));
    QzMenu::setTitleFont(font);
    QCOMPARE(QzMenu::titleFont().value(), font);
    QzMenu::setTitleFont(std::nullopt);
    QVERIFY(!QzMenu::titleFont().has_value());
}

// One row per direction and pixel ratio: a point inside the arrow and one just beside it, the
// body rectangle, and the axis of its gradient.
void tst_QzMenuViewRendering::panel_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<qreal>("position");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QPointF>("inArrow");
    QTest::addColumn<QPointF>("besideArrow");
    QTest::addColumn<QColor>("arrowColor");
    QTest::addColumn<QRectF>("body");
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<qreal>("dpr");

    for (qreal dpr : {1.0, 3.0}) {
        const QByteArray at = dpr == 1.0 ? " @1x" : " @3x";
        QTest::newRow("none" + at) << 0 << 0.0 << QSizeF(200, 112) << QPointF() << QPointF()
                                   << QColor() << QRectF(0, 0, 200, 112) << false << dpr;
        QTest::newRow("out of range" + at)
            << 9 << 50.0 << QSizeF(200, 112) << QPointF() << QPointF() << QColor()
            << QRectF(0, 0, 200, 112) << false << dpr;
        // Arrow (50,0) (62,15) (38,15); body (0,12,200,100); gradient (0,12) to (0,112).
        QTest::newRow("up p=50" + at)
            << 1 << 50.0 << QSizeF(200, 112) << QPointF(50, 6) << QPointF(43, 6) << kStart
            << QRectF(0, 12, 200, 100) << false << dpr;
        QTest::newRow("down p=120" + at)
            << 2 << 120.0 << QSizeF(200, 112) << QPointF(120, 106) << QPointF(127, 106) << kEnd
            << QRectF(0, 0, 200, 100) << false << dpr;
        QTest::newRow("left p=30" + at)
            << 3 << 30.0 << QSizeF(212, 60) << QPointF(6, 30) << QPointF(6, 37) << kStart
            << QRectF(12, 0, 200, 60) << true << dpr;
        // Arrow (212,30) (197,18) (197,42); body (0,0,200,60); gradient (0,0) to (200,0).
        QTest::newRow("right p=30" + at)
            << 4 << 30.0 << QSizeF(212, 60) << QPointF(206, 30) << QPointF(206, 23) << kEnd
            << QRectF(0, 0, 200, 60) << true << dpr;
    }
}

void tst_QzMenuViewRendering::panel()
{
    QFETCH(int, direction);
    QFETCH(qreal, position);
    QFETCH(QSizeF, size);
    QFETCH(QPointF, inArrow);
    QFETCH(QPointF, besideArrow);
    QFETCH(QColor, arrowColor);
    QFETCH(QRectF, body);
    QFETCH(bool, horizontal);
    QFETCH(qreal, dpr);

    QzMenuView view;
    view.setArrow(QzMenuViewArrowDirection(direction), position);
    const QImage image = drawPanel(view, size, dpr);

    if (arrowColor.isValid()) {
        QCOMPARE_COLOR(pixel::at(image, inArrow), arrowColor);
        QCOMPARE_COLOR(pixel::at(image, besideArrow), kClear);
        // The triangle's sides: 24 points wide at its base, 15 deep, so at depth d (from the tip)
        // it is 24 * d / 15 wide. Across it, 2 points inside each side is arrow, 2 points
        // outside is clear, down to the body's edge 12 points from the tip.
        const QPointF tip = inArrow; // on the arrow's axis, 6 points from the tip
        const bool vertical = direction == 1 || direction == 2;
        const qreal sign = (direction == 1 || direction == 3) ? 1 : -1; // tip at the min edge
        const qreal tipAt =
            vertical ? (sign > 0 ? 0 : size.height()) : (sign > 0 ? 0 : size.width());
        for (qreal d : {3.0, 6.0, 9.0, 11.0}) {
            const qreal half = 12.0 * d / 15.0;
            for (qreal side : {-1.0, 1.0}) {
                for (auto [offset, expected] :
                     {std::pair{half - 2.0, arrowColor}, std::pair{half + 2.0, kClear}}) {
                    const qreal across = (vertical ? tip.x() : tip.y()) + side * offset;
                    const qreal along = tipAt + sign * d;
                    const QPointF p = vertical ? QPointF(across, along) : QPointF(along, across);
                    const QColor c = pixel::at(image, p);
                    QVERIFY2(pixel::near(c, expected),
                             qPrintable(QStringLiteral("depth %1, %2 points from the axis: %3")
                                            .arg(d)
                                            .arg(side * offset)
                                            .arg(pixel::describe(c))));
                }
            }
        }
    } else {
        // No arrow: nothing outside the body's rounded corners, the body fills the frame.
        QCOMPARE_COLOR(pixel::at(image, QPointF(0.2, 0.2)), kClear);
        QCOMPARE_COLOR(pixel::at(image, QPointF(size.width() - 0.2, size.height() - 0.2)), kClear);
    }

    // The gradient runs from the start colour at the body's top (left) edge to the end colour
    // at its bottom (right) edge, and is constant across.
    const qreal along = horizontal ? body.width() : body.height();
    for (qreal f : {0.05, 0.5, 0.95}) {
        const QPointF point = horizontal ? QPointF(body.left() + f * along, body.center().y())
                                         : QPointF(body.center().x(), body.top() + f * along);
        const QPointF centre = pixel::pixelCentre(image, point);
        const qreal t =
            horizontal ? (centre.x() - body.left()) / along : (centre.y() - body.top()) / along;
        QCOMPARE_COLOR(pixel::at(image, point), pixel::mix(kStart, kEnd, t));
    }
    // Rounded corners of radius 8: the body's corner pixel stays clear, 8 points in is painted.
    QCOMPARE_COLOR(pixel::at(image, body.topLeft() + QPointF(0.3, 0.3)), kClear);
    QVERIFY(pixel::at(image, body.topLeft() + QPointF(8, 8)).alpha() == 255);
    QCOMPARE_COLOR(pixel::at(image, body.bottomRight() - QPointF(0.3, 0.3)), kClear);
}

void tst_QzMenuViewRendering::tintKeepsTheBodyOpaque_data()
{
    QTest::addColumn<qreal>("dpr");
    QTest::newRow("@1x") << 1.0;
    QTest::newRow("@3x") << 3.0;
}

void tst_QzMenuViewRendering::tintKeepsTheBodyOpaque()
{
    QFETCH(qreal, dpr);
    QzMenu::setTintColor(QColor::fromRgbF(0.8f, 0.2f, 0.1f, 0.5f));
    QzMenuView view;
    view.setArrow(QzMenuViewArrowDirectionUp, 50);
    const QImage image = drawPanel(view, QSizeF(200, 112), dpr);
    const QColor tintOpaque = QColor::fromRgbF(0.8f, 0.2f, 0.1f, 1.0f);
    QCOMPARE_COLOR(pixel::at(image, QPointF(50, 6)), tintOpaque); // arrow in the start colour
    const QPointF top(100, 12.2), bottom(100, 111.8);
    QCOMPARE(pixel::at(image, top).alpha(), 255);
    QCOMPARE_COLOR(pixel::at(image, top), tintOpaque);
    QCOMPARE_COLOR(pixel::at(image, bottom), kEnd);

    QzMenu::setTintColor(QColor()); // empty slot: back to the slate grey
    const QImage plain = drawPanel(view, QSizeF(200, 112), dpr);
    QCOMPARE_COLOR(pixel::at(plain, QPointF(50, 6)), kStart);
}

void tst_QzMenuViewRendering::arrowPositionIsNotClamped()
{
    // The tip sits where the placement says, even beyond the body's rounded corner.
    QzMenuView view;
    view.setArrow(QzMenuViewArrowDirectionUp, -3);
    const QImage image = drawPanel(view, QSizeF(200, 112), 1);
    QCOMPARE_COLOR(pixel::at(image, QPointF(3, 13)), kStart); // arrow base fills the corner
    QCOMPARE_COLOR(pixel::at(image, QPointF(12, 5)), kClear);
}

void tst_QzMenuViewRendering::selectionHighlight_data()
{
    QTest::addColumn<qreal>("dpr");
    QTest::newRow("@1x") << 1.0;
    QTest::newRow("@3x") << 3.0;
}

void tst_QzMenuViewRendering::selectionHighlight()
{
    QFETCH(qreal, dpr);
    const QImage tall = QzMenuView::selectedImage(QSizeF(190, 34), dpr);
    const QImage flat = QzMenuView::selectedImage(QSizeF(190, 5), dpr);
    QCOMPARE(tall.deviceIndependentSize(), QSizeF(190, 34));
    QCOMPARE(tall.devicePixelRatio(), dpr);
    const QColor left = QColor::fromRgbF(0.216f, 0.471f, 0.871f);
    const QColor right = QColor::fromRgbF(0.059f, 0.353f, 0.839f);
    QCOMPARE_COLOR(pixel::at(tall, QPointF(0.1, 17)), left);
    QCOMPARE_COLOR(pixel::at(tall, QPointF(189.9, 17)), right);
    // Only left to right: every row looks the same, whatever the height.
    for (qreal x : {10.0, 95.0, 180.0}) {
        QCOMPARE(pixel::at(tall, QPointF(x, 0.1)), pixel::at(tall, QPointF(x, 33.9)));
        QCOMPARE(pixel::at(tall, QPointF(x, 20)), pixel::at(flat, QPointF(x, 2)));
    }
}

void tst_QzMenuViewRendering::separatorLine_data()
{
    selectionHighlight_data();
}

void tst_QzMenuViewRendering::separatorLine()
{
    QFETCH(qreal, dpr);
    const QImage line = QzMenuView::gradientLine(QSizeF(150, 1), dpr);
    QCOMPARE(line.deviceIndependentSize(), QSizeF(150, 1));
    int bestX = -1, bestAlpha = -1;
    for (int x = 0; x < line.width(); ++x) {
        if (line.pixelColor(x, 0).alpha() > bestAlpha) {
            bestAlpha = line.pixelColor(x, 0).alpha();
            bestX = x;
        }
    }
    // Most opaque at the middle (0.7), equally faint at both ends (0.1), 0.4 at 20 % and 80 %.
    QVERIFY2(std::abs(bestX / dpr - 75) <= 1.5, qPrintable(QString::number(bestX / dpr)));
    QVERIFY(std::abs(bestAlpha - 178) <= 3);
    const QColor first = pixel::at(line, QPointF(0.1, 0.5));
    const QColor last = pixel::at(line, QPointF(149.9, 0.5));
    QVERIFY(std::abs(first.alpha() - last.alpha()) <= 2);
    QVERIFY(first.alpha() <= 30);
    QVERIFY(std::abs(pixel::at(line, QPointF(30, 0.5)).alpha() - 102) <= 4);
    QVERIFY(std::abs(pixel::at(line, QPointF(120, 0.5)).alpha() - 102) <= 4);
    const QColor middle = pixel::at(line, QPointF(75, 0.5));
    QVERIFY(std::abs(middle.red() - 112) <= 3 && middle.red() == middle.blue());
}

void tst_QzMenuViewRendering::emptySeparatorDrawsNothing()
{
    const QImage none = QzMenuView::gradientLine(QSizeF(0, 1), 3);
    QImage target = pixel::canvas(QSizeF(10, 10), 1);
    QPainter painter(&target);
    painter.drawImage(QPointF(2, 2), none);
    painter.end();
    QImage clear = pixel::canvas(QSizeF(10, 10), 1);
    QCOMPARE(target, clear);
}

void tst_QzMenuViewRendering::shadowAndFade()
{
    // The fade and the shadow coexist: at alpha 1 the shadow shows right of and below the panel,
    // at alpha 0 nothing at all is drawn. Grabbed from the view itself, at the screen's ratio.
    QWidget host;
    host.resize(200, 150);
    QzMenuView view(&host);
    view.setFrame(QRectF(20, 20, 100, 50));
    view.setAlpha(1.0);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(view.geometry(), QRect(20, 20, 105, 55)); // room for the shadow

    const QImage shown = view.grab().toImage();
    QCOMPARE(shown.devicePixelRatio(), host.devicePixelRatio());
    QCOMPARE_COLOR(pixel::at(shown, QPointF(50, 1)), kStart);
    for (QPointF p : {QPointF(101, 25), QPointF(50, 51)}) {
        const QColor c = pixel::at(shown, p);
        QVERIFY2(c.alpha() > 40 && c.lightness() < 40, qPrintable(pixel::describe(c)));
    }
    // Soft: it fades out towards its far edge.
    QVERIFY(pixel::at(shown, QPointF(50, 53.9)).alpha() <
            pixel::at(shown, QPointF(50, 51)).alpha() / 2);

    view.setAlpha(0.0);
    const QImage hidden = view.grab().toImage();
    for (QPointF p : {QPointF(50, 1), QPointF(50, 25), QPointF(101, 25)})
        QCOMPARE(pixel::at(hidden, p).alpha(), 0);
}

void tst_QzMenuViewRendering::shadow_data()
{
    // Points (in the panel's frame) outside the panel, where the shadow alone is seen. Frame 200 x
    // 112; Down: body (0, 0, 200, 100), arrow tip (120, 112), base (108..132, 97); Up: body
    // (0, 12, 200, 100), tip (50, 0), base (38..62, 15).
    QTest::addColumn<int>("direction");
    QTest::addColumn<qreal>("position");
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<qreal>("dpr");
    struct Point
    {
        const char *what;
        int direction;
        qreal position;
        QPointF at;
    };
    const Point points[] = {
        {"right side, 0.5 outside", 2, 120, {200.5, 50}},
        {"right side, 1.5 outside", 2, 120, {201.5, 50}},
        {"right side, 2.5 outside", 2, 120, {202.5, 50}},
        {"right side, 3.5 outside", 2, 120, {203.5, 50}},
        {"right side, 4.5 outside", 2, 120, {204.5, 50}},
        {"bottom, 0.5 below", 2, 120, {50, 100.5}},
        {"bottom, 2 below", 2, 120, {50, 102}},
        {"bottom, 3.5 below", 2, 120, {50, 103.5}},
        {"bottom right corner", 2, 120, {200.5, 100.5}},
        {"beside the arrow's tip", 2, 120, {121.5, 112.5}},
        {"below the arrow's tip", 2, 120, {120.5, 114}},
        {"right of the arrow's right side", 2, 120, {128, 104}},
        {"further right of the arrow's right side", 2, 120, {129.5, 104}},
        {"left of the arrow's left side", 2, 120, {112, 104}},
        {"where the arrow's and the body's shadows meet", 2, 120, {134, 101.5}},
        {"right of an upward arrow", 1, 50, {58, 8}},
        {"further right of an upward arrow", 1, 50, {59.5, 8}},
        {"beside an upward arrow's base", 1, 50, {63.5, 11}},
    };
    for (qreal dpr : {1.0, 3.0}) {
        for (const Point &p : points)
            QTest::newRow(qPrintable(QStringLiteral("%1 @%2x").arg(QLatin1String(p.what)).arg(dpr)))
                << p.direction << p.position << p.at << dpr;
    }
}

void tst_QzMenuViewRendering::shadow()
{
    // The soft shadow of the panel and its arrow, against the numbers it is made of: the
    // silhouette (body and arrow) moved by (2, 2), blurred by a radius of 2 (a Gaussian of
    // standard deviation 1), at opacity 0.5. The expected opacity of a pixel is worked out here
    // from those numbers, averaged over the pixel's area.
    QFETCH(int, direction);
    QFETCH(qreal, position);
    QFETCH(QPointF, at);
    QFETCH(qreal, dpr);
    const QSizeF size(200, 112);
    QzMenuView view;
    view.setFrame(QRectF(QPointF(20, 20), size));
    view.setArrow(QzMenuViewArrowDirection(direction), position);
    view.setAlpha(1.0);
    QImage image = pixel::canvas(view.size(), dpr);
    view.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());

    // The silhouette, in the frame's coordinates.
    QPainterPath silhouette;
    const bool down = direction == 2;
    const QRectF body = down ? QRectF(0, 0, 200, 100) : QRectF(0, 12, 200, 100);
    silhouette.addRoundedRect(body, 8, 8);
    QPolygonF arrow;
    if (down)
        arrow << QPointF(position, 112) << QPointF(position + 12, 97) << QPointF(position - 12, 97);
    else
        arrow << QPointF(position, 0) << QPointF(position + 12, 15) << QPointF(position - 12, 15);
    silhouette.addPolygon(arrow);
    silhouette.setFillRule(Qt::WindingFill);
    silhouette = silhouette.simplified();
    QVERIFY2(!silhouette.contains(at), "the point must lie outside the panel");

    const qreal sigma = 1.0, opacity = 0.5, offset = 2.0;
    const QPoint device = pixel::devicePixel(image, at);
    double expected = 0;
    double weights = 0;
    const int steps = 24; // over +-3 standard deviations
    for (int sub = 0; sub < 4; ++sub) {
        const QPointF p((device.x() + 0.25 + 0.5 * (sub % 2)) / dpr,
                        (device.y() + 0.25 + 0.5 * (sub / 2)) / dpr);
        for (int i = 0; i <= steps; ++i) {
            for (int j = 0; j <= steps; ++j) {
                const double u = -3 * sigma + 6 * sigma * i / steps;
                const double v = -3 * sigma + 6 * sigma * j / steps;
                const double w = std::exp(-(u * u + v * v) / (2 * sigma * sigma));
                weights += w;
                if (silhouette.contains(p - QPointF(offset + u, offset + v)))
                    expected += w;
            }
        }
    }
    expected = opacity * expected / weights;
    const QColor actual = image.pixelColor(device);
    const int want = qRound(255 * expected);
    QVERIFY2(
        std::abs(actual.alpha() - want) <= 6 && actual.red() <= 2 && actual.green() <= 2,
        qPrintable(QStringLiteral("%1, expected alpha %2").arg(pixel::describe(actual)).arg(want)));
}

void tst_QzMenuViewRendering::halfFadeWithAndWithoutRows()
{
    // Half faded, the panel is half transparent whether the rows are shown (the view's opacity
    // effect fades them too) or hidden (the view fades its own painting).
    QWidget host;
    host.resize(200, 150);
    QzMenuView view(&host);
    view.setFrame(QRectF(20, 20, 100, 50));
    auto rows = std::make_unique<QWidget>();
    rows->setGeometry(0, 0, 100, 50);
    view.setContentView(std::move(rows));
    view.setAlpha(0.5);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QVERIFY(view.graphicsEffect()->isEnabled());
    const QColor withRows = pixel::at(view.grab().toImage(), QPointF(50, 25));
    view.contentView()->hide();
    QVERIFY(!view.graphicsEffect()->isEnabled());
    const QColor withoutRows = pixel::at(view.grab().toImage(), QPointF(50, 25));
    for (const QColor &c : {withRows, withoutRows})
        QVERIFY2(std::abs(c.alpha() - 128) <= 3, qPrintable(pixel::describe(c)));
    QVERIFY(pixel::near(withRows, withoutRows, 3));
    view.setAlpha(1.0);
    view.contentView()->show();
    QVERIFY(!view.graphicsEffect()->isEnabled()); // fully opaque: no offscreen pass
}

void tst_QzMenuViewRendering::titlesIgnoreTheHostsStyleSheet_data()
{
    QTest::addColumn<QString>("styleSheet");
    QTest::newRow("no style sheet") << QString();
    // The remote screen's own rule for its labels.
    QTest::newRow("QLabel colour") << QStringLiteral("QLabel { color: #e9edf2; }");
    QTest::newRow("every widget white, red text, big font")
        << QStringLiteral("QWidget { background: white; color: red; font-size: 30px; }");
    QTest::newRow("universal selector") << QStringLiteral(
        "* { background-color: #00ff00; color: #0000ff; border: 3px solid red; }");
}

void tst_QzMenuViewRendering::titlesIgnoreTheHostsStyleSheet()
{
    // Rendered, not read from a palette: the titles are white (or the item's colour), and the
    // rows lie on the panel's dark gradient, whatever the host's style sheet says.
    QFETCH(QString, styleSheet);
    zktest::AnimationClock clock;
    zktest::PickRecorder client;
    QWidget host;
    host.setStyleSheet(styleSheet);
    host.resize(320, 480);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    auto red = QzMenuItem::menuItem(QStringLiteral("WWW red"), {}, &client, "menuItemAction", 1);
    red->setForeColor(QColor(255, 0, 0));
    QzMenuView view;
    view.showMenuInView(
        &host, QRectF(100, 20, 100, 40),
        {QzMenuItem::menuItem(QStringLiteral("WWW white"), {}, &client, "menuItemAction", 0), red});
    clock.advanceBy(250);
    QzMenuContentView *rows = view.rowsView();
    QCOMPARE(rows->rows()[0].frame.height(), 32.0); // the layout's font, not the host's
    const QImage shot = view.grab().toImage();
    const QPointF origin = rows->mapTo(&view, QPoint(0, 0));
    auto titlePixels = [&](int row) {
        const auto &r = rows->rows()[row];
        const QRectF title = r.titleFrame.translated(r.frame.topLeft() + origin);
        QList<QColor> pixels;
        for (qreal y = title.top(); y < title.bottom(); y += 0.5)
            for (qreal x = title.left(); x < title.right(); x += 0.5)
                pixels << pixel::at(shot, QPointF(x, y));
        return pixels;
    };
    auto count = [](const QList<QColor> &pixels, auto test) {
        return std::count_if(pixels.cbegin(), pixels.cend(), test);
    };
    const auto white = titlePixels(0);
    QVERIFY2(count(white,
                   [](const QColor &c) {
                       return c.red() >= 250 && c.green() >= 250 && c.blue() >= 250;
                   }) > 10,
             "no white in the first title");
    QCOMPARE(count(white, [](const QColor &c) { return c.saturation() > 60 && c.value() > 80; }),
             0);
    const auto redTitle = titlePixels(1);
    QVERIFY2(count(redTitle,
                   [](const QColor &c) {
                       return c.red() >= 240 && c.green() <= 20 && c.blue() <= 20;
                   }) > 10,
             "no red in the second title");
    QCOMPARE(count(redTitle, [](const QColor &c) { return c.lightness() > 200; }), 0);
    // Between the titles and the panel's edge: the panel's own gradient, nothing of the host's.
    for (int row : {0, 1}) {
        const auto &r = rows->rows()[row];
        const QColor margin = pixel::at(shot, origin + r.frame.topLeft() + QPointF(8, 16));
        QVERIFY2(margin.lightness() < 90 && margin.saturation() < 80 && margin.alpha() == 255,
                 qPrintable(pixel::describe(margin)));
    }
}

QTEST_MAIN(tst_QzMenuViewRendering)
#include "tst_QzMenuViewRendering.moc"
