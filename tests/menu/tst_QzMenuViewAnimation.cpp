/*
 * Checks the menu view's opening and closing animations and how it treats taps, with the test
 * clock stopping time at exact points. open() shows a QzMenuView over a 320 x 480 host, where it
 * is placed inside an overlay that covers the host. Advancing the clock by 250 ms finishes any 200
 * ms opening or closing. Checks compare frame(), the end frame, with presentationFrame(), what is
 * drawn now, alongside alpha, whether the rows are hidden, and the chain of parents. RemovalLog
 * shows the order in which widgets come off the host and the overlay on close. The third of the
 * four items has no target, so its row is disabled.
 */
#include "menu/QzMenuContentView.h"
#include "menu/QzMenuOverlay.h"
#include "menu/QzMenuView.h"
#include "support/AnimationClock.h"
#include "support/MenuFixture.h"

#include <QPointingDevice>
#include <QPushButton>
#include <QtTest>

using zktest::AnimationClock;
using zktest::PickRecorder;

namespace {
// Records, in order, which child each watched widget loses.
class RemovalLog : public QObject
{
public:
    // One line per widget child removed, in order, such as "host lost QzMenuOverlay".
    QStringList entries;
    void watch(QWidget *w, const QString &name)
    {
        // The watched widget must outlive this log or be removed before the log is destroyed,
        // since the filter stays installed on it.
        w->installEventFilter(this);
        names.insert(w, name);
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // Non-widget children are ignored, so only the widget hierarchy is logged.
        if (e->type() == QEvent::ChildRemoved) {
            QObject *child = static_cast<QChildEvent *>(e)->child();
            if (child->isWidgetType())
                entries << names.value(o) + QStringLiteral(" lost ") +
                               QString::fromLatin1(child->metaObject()->className());
        }
        // Never consumes the event; the log only observes.
        return false;
    }
    QHash<QObject *, QString> names;
};

// Only overlays placed directly in the host.
QList<QzMenuOverlay *> overlaysIn(QWidget *host)
{
    return host->findChildren<QzMenuOverlay *>(Qt::FindDirectChildrenOnly);
}
} // namespace

class tst_QzMenuViewAnimation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void opening();
    void closing();
    void secondTapWhileClosing();
    void tapOutsideDuringOpening_data();
    void tapOutsideDuringOpening();
    void overlayCoversTheHostAfterAResize();
    void dismissWithoutAnimation_data();
    void dismissWithoutAnimation();
    void dismissWhenNotShown();
    void pickARow();
    void tapsThatClose_data();
    void tapsThatClose();
    void dragIsNotATap();
    void cancelledTouchPicksNothing();
    void highlightOnlyWhilePressed();
    void emptyMenuOpensAndCloses();

private:
    QzMenuView *open();
    void finishAnimations() { clock->advanceBy(250); }
    // Centre of row i in host coordinates; this matches overlay coordinates because the overlay
    // covers the host from its origin.
    QPointF rowCentre(int i) const;

    std::unique_ptr<AnimationClock> clock;
    std::unique_ptr<QWidget> host;
    PickRecorder client;
    QzMenuItemList items;
    // The view is owned by the test; closing only detaches it, so cleanup deletes it.
    QPointer<QzMenuView> view;
    const QRectF source{100, 20, 100, 40};
};

void tst_QzMenuViewAnimation::init()
{
    clock = std::make_unique<AnimationClock>();
    host = std::make_unique<QWidget>();
    host->resize(320, 480);
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    client.picks = 0;
    client.lastItem = nullptr;
    client.onPick = nullptr;
    // Third item: no target, so a disabled row.
    items = {QzMenuItem::menuItem(QStringLiteral("Living room"), {}, &client, "menuItemAction", 0),
             QzMenuItem::menuItem(QStringLiteral("Bedroom"), {}, &client, "menuItemAction", 1),
             QzMenuItem::menuItem(QStringLiteral("Gone"), {}, nullptr, "menuItemAction", 2),
             QzMenuItem::menuItem(QStringLiteral("Kitchen"), {}, &client, "menuItemAction", 3)};
}

void tst_QzMenuViewAnimation::cleanup()
{
    // Deleting through a null QPointer is a no-op, so this works whether or not a view was made.
    delete view.data();
    host.reset();
    clock.reset();
}

QzMenuView *tst_QzMenuViewAnimation::open()
{
    view = new QzMenuView;
    view->showMenuInView(host.get(), source, items);
    return view;
}

QPointF tst_QzMenuViewAnimation::rowCentre(int i) const
{
    // Three offsets added together: the view's frame in the overlay, the content view's frame in
    // the view, and the row's frame in the content view.
    const QRectF content = QzMenuView::viewFrame(view->contentView());
    const QRectF row = view->rowsView()->rows().at(i).frame;
    return view->frame().topLeft() + content.topLeft() + row.center();
}

void tst_QzMenuViewAnimation::opening()
{
    open();
    // On screen at once: the overlay covers the host, on top of its children, and holds the menu.
    const auto overlays = overlaysIn(host.get());
    QCOMPARE(overlays.size(), 1);
    QCOMPARE(overlays[0]->geometry(), host->rect());
    // Last among the host's children, so it is stacked above every other child.
    QCOMPARE(host->children().last(), overlays[0]);
    QCOMPARE(view->parentWidget(), overlays[0]);
    QVERIFY(!overlays[0]->isWindow());

    // Start frame: 1 x 1 at the arrow tip, transparent, rows hidden; the frame is the final one.
    const QPointF tip(150, 60);
    QCOMPARE(view->presentationFrame(), QRectF(tip, QSizeF(1, 1)));
    QCOMPARE(view->alpha(), 0.0);
    QVERIFY(view->contentView()->isHidden());
    const QSizeF size = view->drawnSize();
    // With source (100, 20, 100, 40) the tip sits at the source's horizontal centre and bottom
    // edge, (150, 60); the panel is centred on x 150 with its top at y 60.
    const QRectF target(150 - size.width() / 2, 60, size.width(), size.height());
    QCOMPARE(view->frame(), target);
    QCOMPARE(view->arrowPoint(), tip);

    // 50 ms is a quarter of the 200 ms opening.
    clock->advanceTo(clock->now() + 50);
    // Ease-in-ease-out (0.42, 0, 0.58, 1): 12.9 % of the way after a quarter of the time.
    QVERIFY2(std::abs(view->alpha() - 0.129) < 0.01, qPrintable(QString::number(view->alpha())));
    clock->advanceBy(50);
    QVERIFY(std::abs(view->alpha() - 0.5) < 0.01);
    // The width is interpolated from 1 to the full width: with a full width of 201, halfway gives
    // 1 + 200 * 0.5 = 101, within 1 point.
    QVERIFY(std::abs(view->presentationFrame().width() - (1 + (size.width() - 1) * 0.5)) < 1);
    // The rows stay hidden for the whole opening.
    QVERIFY(view->contentView()->isHidden());

    // 200 ms in: the opening is over, the frame matches its target and the rows are shown.
    clock->advanceBy(100);
    QCOMPARE(view->alpha(), 1.0);
    QCOMPARE(view->presentationFrame(), target);
    QVERIFY(!view->contentView()->isHidden());
    QVERIFY(!view->isAnimating());
}

void tst_QzMenuViewAnimation::closing()
{
    open();
    finishAnimations();
    QzMenuOverlay *overlay = overlaysIn(host.get()).value(0);
    RemovalLog log;
    log.watch(host.get(), QStringLiteral("host"));
    log.watch(overlay, QStringLiteral("overlay"));

    // The rows hide as soon as the animated close starts.
    view->dismissMenu(true);
    QVERIFY(view->contentView()->isHidden());
    clock->advanceBy(100);
    // The closing also lasts 200 ms, so at 100 ms the eased alpha is at 0.5.
    QVERIFY2(std::abs(view->alpha() - 0.5) < 0.01, qPrintable(QString::number(view->alpha())));
    QCOMPARE(view->parentWidget(), overlay); // still on screen while it shrinks
    clock->advanceBy(100);
    QCOMPARE(view->presentationFrame(), QRectF(QPointF(150, 60), QSizeF(1, 1)));
    QCOMPARE(view->alpha(), 0.0);
    // Once the close ends the view has no parent and the host has no overlay left.
    QCOMPARE(view->parentWidget(), nullptr);
    QVERIFY(overlaysIn(host.get()).isEmpty());
    // The overlay leaves the host first, then the menu leaves the overlay.
    QCOMPARE(log.entries, QStringList({QStringLiteral("host lost QzMenuOverlay"),
                                       QStringLiteral("overlay lost QzMenuView")}));
    // A widget left without a parent would become a top-level window, so it must not be visible as
    // one.
    QVERIFY(!view->isWindow() || !view->isVisible());
    view->dismissMenu(true); // closed: nothing happens
    QVERIFY(!view->isAnimating());
}

void tst_QzMenuViewAnimation::secondTapWhileClosing()
{
    // A second tap while the menu shrinks neither cuts the close short nor restarts it.
    open();
    finishAnimations();
    // The first tap outside starts the close; the second comes 100 ms into it.
    QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {}, QPoint(20, 400));
    clock->advanceBy(100);
    QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {}, QPoint(20, 400));
    QVERIFY(view->parentWidget());
    // Still at 0.5: the second tap neither jumped the close to its end nor restarted it.
    QVERIFY(std::abs(view->alpha() - 0.5) < 0.01);
    clock->advanceBy(100);
    QCOMPARE(view->parentWidget(), nullptr);
    QCOMPARE(client.picks, 0);
}

void tst_QzMenuViewAnimation::tapOutsideDuringOpening_data()
{
    QTest::addColumn<int>("atMs");
    // 199 ms is the last moment before the 200 ms opening completes.
    for (int ms : {0, 20, 50, 100, 150, 199})
        QTest::newRow(qPrintable(QStringLiteral("%1 ms into the opening").arg(ms))) << ms;
}

void tst_QzMenuViewAnimation::tapOutsideDuringOpening()
{
    // The worked example: source (200, 20, 100, 40) in 320 x 480, arrow tip (250, 60). A tap
    // outside at any moment of the opening shrinks the panel into that tip, from the frame it
    // had reached.
    QFETCH(int, atMs);
    view = new QzMenuView;
    // Source x 200 to 300, so the tip is at x 250.
    view->showMenuInView(host.get(), QRectF(200, 20, 100, 40), items);
    const QPointF tip(250, 60);
    QCOMPARE(view->arrowPoint(), tip);
    clock->advanceBy(atMs);
    const QRectF reached = view->presentationFrame();
    const qreal alphaReached = view->alpha();
    QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {}, QPoint(20, 400));
    QVERIFY(view->isClosing());
    // The end frame becomes the tip at once, while the drawn frame and the alpha continue from
    // where the opening left them.
    QCOMPARE(view->frame(), QRectF(tip, QSizeF(1, 1)));
    QCOMPARE(view->presentationFrame(), reached); // no jump at the start of the close
    QCOMPARE(view->alpha(), alphaReached);
    clock->advanceBy(100);
    // Halfway (ease-in-ease-out: 50 %), between the frame reached and the tip.
    const QRectF half = view->presentationFrame();
    // Eased halfway, the position is the midpoint: at 0 ms the reached frame is the 1 x 1 tip
    // itself, so half.x() is 250.
    QVERIFY2(std::abs(half.x() - (reached.x() + tip.x()) / 2) < 1,
             qPrintable(QStringLiteral("x %1, reached %2").arg(half.x()).arg(reached.x())));
    QVERIFY(std::abs(half.y() - (reached.y() + tip.y()) / 2) < 1);
    clock->advanceBy(100);
    QCOMPARE(view->presentationFrame(), QRectF(tip, QSizeF(1, 1)));
    QCOMPARE(view->parentWidget(), nullptr);
    QCOMPARE(client.picks, 0);
}

void tst_QzMenuViewAnimation::overlayCoversTheHostAfterAResize()
{
    // A desktop window resized without turning: the overlay grows with it, and a tap in the new
    // area closes the menu rather than reaching what lies there.
    QPushButton *corner = new QPushButton(host.get());
    int clicks = 0;
    connect(corner, &QPushButton::clicked, this, [&] { ++clicks; });
    open();
    finishAnimations();
    // 360 x 560 is still taller than wide, so the menu stays open.
    host->resize(360, 560); // still portrait
    corner->setGeometry(330, 530, 25, 25);
    corner->show();
    const auto overlays = overlaysIn(host.get());
    QCOMPARE(overlays.size(), 1);
    QCOMPARE(overlays[0]->geometry(), host->rect());
    // The overlay was resized along with the host, so the new corner belongs to the overlay rather
    // than to the button.
    QCOMPARE(host->childAt(340, 540), overlays[0]);
    QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {}, QPoint(340, 540));
    QVERIFY(view->isClosing());
    finishAnimations();
    QCOMPARE(clicks, 0);
    QVERIFY(overlaysIn(host.get()).isEmpty());
    // With the menu closed the same point now reaches the button.
    QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {}, QPoint(340, 540));
    QCOMPARE(clicks, 1);
}

void tst_QzMenuViewAnimation::dismissWithoutAnimation_data()
{
    QTest::addColumn<bool>("whileClosing");
    QTest::newRow("during opening") << false;
    QTest::newRow("during closing") << true;
}

void tst_QzMenuViewAnimation::dismissWithoutAnimation()
{
    QFETCH(bool, whileClosing);
    open();
    // Either 100 ms into the opening, or 100 ms into an animated close started after the opening
    // finished.
    if (whileClosing) {
        finishAnimations();
        view->dismissMenu(true);
    }
    clock->advanceBy(100);
    QVERIFY(view->isAnimating());
    // The non-animated dismiss removes view and overlay at once from either state.
    view->dismissMenu(false);
    QCOMPARE(view->parentWidget(), nullptr);
    QVERIFY(overlaysIn(host.get()).isEmpty());
    QVERIFY(!view->isAnimating());
    // No animation still pending may reattach the view.
    finishAnimations(); // nothing pending puts it back
    QCOMPARE(view->parentWidget(), nullptr);
    QVERIFY(overlaysIn(host.get()).isEmpty());
    QVERIFY(!view->isVisible());
}

void tst_QzMenuViewAnimation::dismissWhenNotShown()
{
    QzMenuView fresh;
    // Both kinds of dismiss are no-ops on a view that was never shown; it keeps a zero alpha and
    // an empty frame.
    fresh.dismissMenu(true);
    fresh.dismissMenu(false);
    QVERIFY(!fresh.isAnimating());
    QCOMPARE(fresh.alpha(), 0.0);
    QCOMPARE(fresh.frame(), QRectF());
}

void tst_QzMenuViewAnimation::pickARow()
{
    open();
    finishAnimations();
    bool closingWhenPicked = false, stillOnScreen = false;
    // Runs inside the action, so it captures the state at the moment of the pick: the close has
    // started, the rows are hidden and the view is still parented.
    client.onPick = [&](QzMenuItem *) {
        closingWhenPicked = view->isAnimating() && view->contentView()->isHidden();
        stillOnScreen = view->parentWidget() != nullptr;
    };
    QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {}, rowCentre(3).toPoint());
    QCOMPARE(client.picks, 1);
    QCOMPARE(client.lastItem, items[3].get()); // found by position
    QVERIFY(closingWhenPicked);
    QVERIFY(stillOnScreen);
    finishAnimations();
    QCOMPARE(client.picks, 1);
    QCOMPARE(view->parentWidget(), nullptr);
    QVERIFY(overlaysIn(host.get()).isEmpty());
}

void tst_QzMenuViewAnimation::tapsThatClose_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("outside the menu") << "outside";
    QTest::newRow("on the panel's background") << "background";
    QTest::newRow("on the arrow") << "arrow";
    QTest::newRow("on a disabled row") << "disabled";
    QTest::newRow("in the shadow") << "shadow";
}

void tst_QzMenuViewAnimation::tapsThatClose()
{
    QFETCH(QString, where);
    open();
    finishAnimations();
    const QRectF f = view->frame();
    QPointF at;
    // Background: 12 points of top margin, then 4 points into it. Arrow: 6 points below the tip
    // (150, 60). Shadow: 1.5 points past the frame's right edge.
    if (where == "outside")
        at = QPointF(20, 400);
    else if (where == "background")
        at = QPointF(f.center().x(), f.top() + 12 + 4); // the margin above the first row
    else if (where == "arrow")
        at = QPointF(150, 66);
    else if (where == "disabled")
        at = rowCentre(2);
    else
        at = QPointF(f.right() + 1.5, f.center().y());
    // None of these picks anything, yet each one starts the animated close.
    QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {}, at.toPoint());
    QVERIFY(view->isAnimating());
    QVERIFY(view->contentView()->isHidden());
    finishAnimations();
    QCOMPARE(client.picks, 0);
    QCOMPARE(view->parentWidget(), nullptr);
    QVERIFY(overlaysIn(host.get()).isEmpty());
}

void tst_QzMenuViewAnimation::dragIsNotATap()
{
    open();
    finishAnimations();
    // Press, a 40-point move, then release: a drag, which leaves the menu open.
    QTest::mousePress(host->windowHandle(), Qt::LeftButton, {}, QPoint(20, 300));
    QTest::mouseMove(host->windowHandle(), QPoint(20, 340));
    QTest::mouseRelease(host->windowHandle(), Qt::LeftButton, {}, QPoint(20, 340));
    finishAnimations();
    QVERIFY(view->parentWidget());
    QVERIFY(!view->contentView()->isHidden());
    // The same press point without a move is a tap, and it closes the menu.
    QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {}, QPoint(20, 300)); // a tap closes
    finishAnimations();
    QCOMPARE(view->parentWidget(), nullptr);
}

void tst_QzMenuViewAnimation::cancelledTouchPicksNothing()
{
    open();
    finishAnimations();
    std::unique_ptr<QPointingDevice> touchscreen(QTest::createTouchDevice());
    const QPoint at = rowCentre(0).toPoint();
    // A touch press on row 0 marks it pressed.
    QTest::touchEvent(host->windowHandle(), touchscreen.get()).press(0, at, host->windowHandle());
    QzMenuContentView *rows = view->rowsView();
    QCOMPARE(rows->pressedRow(), 0);
    // The system cancels the touch: Qt delivers TouchCancel, then still a mouse release where
    // the finger was.
    QTouchEvent cancel(QEvent::TouchCancel, touchscreen.get());
    QCoreApplication::sendEvent(host->windowHandle(), &cancel);
    // The mouse release that follows the cancel must not pick the row.
    QTest::mouseRelease(host->windowHandle(), Qt::LeftButton, {}, at);
    finishAnimations();
    QCOMPARE(client.picks, 0);
    // The cancel also clears the pressed row back to -1.
    QCOMPARE(rows->pressedRow(), -1);
    // Nothing else happened either: the menu is still open.
    QVERIFY(view->parentWidget());
    QVERIFY(!view->contentView()->isHidden());
}

void tst_QzMenuViewAnimation::highlightOnlyWhilePressed()
{
    // A pressed row shows the blue highlight while the pointer stays inside it, as a button.
    open();
    finishAnimations();
    QzMenuContentView *rows = view->rowsView();
    const QPoint at = rowCentre(1).toPoint();
    const QPoint inRows = rows->mapFrom(host.get(), at);
    auto blueAt = [&] {
        const QImage shot = rows->grab().toImage();
        // Sampled 30 points left of the row's centre and scaled by the grab's device pixel ratio,
        // because the grabbed image is in device pixels.
        const QColor c = shot.pixelColor(QPointF(inRows.x() - 30, inRows.y()).toPoint() *
                                         shot.devicePixelRatio());
        // Opaque, mostly blue and low in red: the highlight colour.
        return c.alpha() == 255 && c.blue() > 200 && c.red() < 100;
    };
    QVERIFY(!blueAt());
    QTest::mousePress(host->windowHandle(), Qt::LeftButton, {}, at);
    QCOMPARE(rows->pressedRow(), 1);
    QVERIFY(blueAt());
    // Moving 40 points down leaves row 1, so the press no longer counts as being on it.
    QTest::mouseMove(host->windowHandle(), at + QPoint(0, 40)); // out of the row: no highlight
    QCOMPARE(rows->pressedRow(), -1);
    QVERIFY(!blueAt());
    QTest::mouseMove(host->windowHandle(), at);
    QVERIFY(blueAt());
    // Releasing inside the row removes the highlight and picks the item.
    QTest::mouseRelease(host->windowHandle(), Qt::LeftButton, {}, at);
    QVERIFY(!blueAt());
    QCOMPARE(client.picks, 1);
}

void tst_QzMenuViewAnimation::emptyMenuOpensAndCloses()
{
    items.clear();
    open();
    QCOMPARE(view->contentView(), nullptr);
    // An empty menu starts from the same 1 x 1 frame at the tip as any other.
    QCOMPARE(view->presentationFrame(), QRectF(150, 60, 1, 1));
    finishAnimations();
    // It ends 0 wide and 12 high at the tip, fully opaque, and a tap outside still closes it.
    QCOMPARE(view->presentationFrame(), QRectF(150, 60, 0, 12));
    QCOMPARE(view->alpha(), 1.0);
    QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {}, QPoint(20, 400));
    finishAnimations();
    QCOMPARE(view->parentWidget(), nullptr);
}

QTEST_MAIN(tst_QzMenuViewAnimation)
#include "tst_QzMenuViewAnimation.moc"
