/*
 * Checks the menu controller QzMenu: its shared instance, the static calls that forward to it, a
 * second show replacing the first, and when it registers for and drops the interface-orientation
 * notice. init() builds a test-set animation clock, a 320 x 480 host and a fresh controller for
 * each test, and cleanup() tears them down again, clock last, then requires that no orientation
 * observer is left. Any test that leaks a registration therefore fails in cleanup. Menus are found
 * by walking the host's direct-child overlays and, inside each, its direct-child menu views.
 */
#include "menu/QzMenu.h"
#include "menu/QzMenuOverlay.h"
#include "menu/QzMenuView.h"
#include "platform/core/NotificationCenter.h"
#include "support/AnimationClock.h"
#include "support/MenuFixture.h"

#include <QtTest>

using zktest::AnimationClock;
using zktest::PickRecorder;

class tst_QzMenu : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void sharedInstanceIsOneObject();
    void classMethodsForwardToTheSharedController();
    void secondShowReplacesTheFirst();
    void leftoverStateAfterAPickOrATap_data();
    void leftoverStateAfterAPickOrATap();
    void orientationNoticeClosesAtOnce();
    void windowTurningToLandscapeClosesTheMenu();
    void emptyListIsShown();
    void dismissWhenIdle();

private:
    // Number of observers of the orientation-will-change notice in the default center: 1 while a
    // controller observes, 0 once every controller has let go.
    int observers() const
    {
        return platform::NotificationCenter::defaultCenter().observerCount(
            platform::InterfaceOrientationWillChangeNotification);
    }
    // Direct children only, at both levels: a menu view counts only if it sits in an overlay that
    // sits directly in the host.
    QList<QzMenuView *> menusIn(QWidget *where) const
    {
        QList<QzMenuView *> menus;
        for (auto *overlay : where->findChildren<QzMenuOverlay *>(Qt::FindDirectChildrenOnly))
            menus += overlay->findChildren<QzMenuView *>(Qt::FindDirectChildrenOnly);
        return menus;
    }
    int overlaysIn(QWidget *where) const
    {
        return int(where->findChildren<QzMenuOverlay *>(Qt::FindDirectChildrenOnly).size());
    }
    // Two enabled items that send menuItemAction to the recorder, with indexes 0 and 1.
    QzMenuItemList twoItems()
    {
        return {QzMenuItem::menuItem(QStringLiteral("one"), {}, &client, "menuItemAction", 0),
                QzMenuItem::menuItem(QStringLiteral("two"), {}, &client, "menuItemAction", 1)};
    }

    std::unique_ptr<AnimationClock> clock;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<QzMenu> menu;
    PickRecorder client;
    const QRectF source{100, 20, 100, 40};
};

void tst_QzMenu::init()
{
    // The clock comes first so that animations started by show() run on test time rather than
    // wall-clock time.
    clock = std::make_unique<AnimationClock>();
    host = std::make_unique<QWidget>();
    host->resize(320, 480);
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host.get()));
    menu = std::make_unique<QzMenu>();
    client.picks = 0;
}

void tst_QzMenu::cleanup()
{
    // The local controller goes first, then the shared one is dismissed in case a test showed
    // through it. The clock is uninstalled only after everything that could still hold an
    // animation is gone.
    menu.reset();
    QzMenu::dismissMenu();
    host.reset();
    clock.reset();
    // A registration left behind by any test makes this comparison fail.
    QCOMPARE(observers(), 0);
}

void tst_QzMenu::sharedInstanceIsOneObject()
{
    // Two calls must return the same pointer, and the shared controller starts with no view and no
    // observation.
    QzMenu *first = QzMenu::sharedMenu();
    QVERIFY(first);
    QCOMPARE(QzMenu::sharedMenu(), first);
    QVERIFY(!first->menuView());
    QVERIFY(!first->isObserving());
}

void tst_QzMenu::classMethodsForwardToTheSharedController()
{
    // The static call goes through the shared controller, so the single menu in the host must be
    // that controller's view.
    QzMenu::showMenuInView(host.get(), source, twoItems());
    QVERIFY(QzMenu::sharedMenu()->isObserving());
    QCOMPARE(menusIn(host.get()), QList<QzMenuView *>{QzMenu::sharedMenu()->menuView()});
    QzMenu::dismissMenu();
    QVERIFY(!QzMenu::sharedMenu()->isObserving());
    QVERIFY(!QzMenu::sharedMenu()->menuView());
    QCOMPARE(overlaysIn(host.get()), 0);
}

void tst_QzMenu::secondShowReplacesTheFirst()
{
    menu->show(host.get(), source, twoItems());
    QPointer<QzMenuView> first = menu->menuView();
    clock->advanceBy(100); // halfway through the opening
    // The first menu is still opening when this show replaces it.
    menu->show(host.get(), QRectF(10, 400, 100, 40), twoItems());
    // Exactly one overlay and one menu, the new one; the old one left without animation.
    QCOMPARE(overlaysIn(host.get()), 1);
    QCOMPARE(menusIn(host.get()), QList<QzMenuView *>{menu->menuView()});
    QVERIFY(menu->menuView() != first.data());
    // QTRY because the old view may be deleted only on a later pass of the event loop; the
    // QPointer turns null once that happens.
    QTRY_VERIFY(first.isNull()); // the controller let go of it
    QCOMPARE(observers(), 1);    // registered once however often shown
    // The new view began opening 100 ms in; another 250 ms takes it past its 200 ms opening, so
    // alpha is 1.
    clock->advanceBy(250);
    QCOMPARE(menu->menuView()->alpha(), 1.0);
}

void tst_QzMenu::leftoverStateAfterAPickOrATap_data()
{
    QTest::addColumn<bool>("pick");
    QTest::newRow("after a pick") << true;
    QTest::newRow("after a tap on the overlay") << false;
}

void tst_QzMenu::leftoverStateAfterAPickOrATap()
{
    QFETCH(bool, pick);
    menu->show(host.get(), source, twoItems());
    clock->advanceBy(250);
    QzMenuView *view = menu->menuView();
    // For a pick, the tap lands 12 points of top margin plus 26 points into the rows, at the
    // frame's horizontal centre; otherwise (20, 400) lies outside the menu.
    const QPointF at = pick ? view->frame().topLeft() + QPointF(view->frame().width() / 2, 12 + 26)
                            : QPointF(20, 400);
    QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {}, at.toPoint());
    clock->advanceBy(250);
    QCOMPARE(client.picks, pick ? 1 : 0);
    // The view closed itself; the controller has not heard of it.
    QCOMPARE(overlaysIn(host.get()), 0);
    // After the view closes itself, the controller still holds it and still observes; this is the
    // leftover state.
    QCOMPARE(menu->menuView(), view);
    QVERIFY(menu->isObserving());
    QCOMPARE(observers(), 1);

    // Dismissing from the leftover state clears the view and removes the single registration.
    menu->dismiss();
    QVERIFY(!menu->isObserving());
    QVERIFY(!menu->menuView());
    QCOMPARE(observers(), 0);
    // A following show registers again.
    menu->show(host.get(), source, twoItems());
    QCOMPARE(observers(), 1);
}

void tst_QzMenu::orientationNoticeClosesAtOnce()
{
    menu->show(host.get(), source, twoItems());
    clock->advanceBy(250);
    // Posted with the host as the object; the comparisons follow without advancing the clock.
    platform::NotificationCenter::defaultCenter().postNotification(
        platform::InterfaceOrientationWillChangeNotification, host.get());
    // At once, without animation: no overlay, no menu, no observation.
    QCOMPARE(overlaysIn(host.get()), 0);
    QVERIFY(!menu->menuView());
    QVERIFY(!menu->isObserving());
    QCOMPARE(observers(), 0);

    // In the leftover state a notice only ends the observation.
    menu->show(host.get(), source, twoItems());
    clock->advanceBy(250);
    QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {}, QPoint(20, 400));
    clock->advanceBy(250);
    // Posted without an object; in the leftover state it only ends the observation.
    platform::NotificationCenter::defaultCenter().postNotification(
        platform::InterfaceOrientationWillChangeNotification);
    QVERIFY(!menu->isObserving());
    QVERIFY(!menu->menuView());
}

void tst_QzMenu::windowTurningToLandscapeClosesTheMenu()
{
    menu->show(host.get(), source, twoItems());
    clock->advanceBy(250);
    // 300 x 470 is still taller than wide, so the menu stays.
    host->resize(300, 470); // still portrait: stays open
    QCOMPARE(overlaysIn(host.get()), 1);
    // Wider than tall: the overlay is gone at once, with no clock advance in between.
    host->resize(480, 320); // landscape
    QCOMPARE(overlaysIn(host.get()), 0);
    QVERIFY(!menu->isObserving());
}

void tst_QzMenu::emptyListIsShown()
{
    // An empty list still produces an overlay and a view, but the view has no content view.
    menu->show(host.get(), source, {});
    QCOMPARE(overlaysIn(host.get()), 1);
    QVERIFY(menu->menuView());
    QCOMPARE(menu->menuView()->contentView(), nullptr);
}

void tst_QzMenu::dismissWhenIdle()
{
    // Dismissing a controller that never showed anything is a no-op.
    menu->dismiss();
    QVERIFY(!menu->isObserving());
    QVERIFY(!menu->menuView());
}

QTEST_MAIN(tst_QzMenu)
#include "tst_QzMenu.moc"
