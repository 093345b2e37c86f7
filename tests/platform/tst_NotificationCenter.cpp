/*
 * Checks that observers registered with `NotificationCenter`, as a member function or a lambda,
 * hear notices by name and, when a sender is given, only from that sender. `removeObserver` drops
 * every registration of an observer, and destroying an observer drops it too. Changes made during
 * delivery take effect from the next notice. `OrientationNotifier` posts
 * `InterfaceOrientationWillChangeNotification` on the default center, with the window as sender,
 * when a top-level window changes shape or the screen turns. Because both the default center and
 * the started notifier are shared by the whole process, each of those tests removes its observer
 * at the end. The late-window test is declared first so it runs before any test starts the
 * notifier.
 */
#include "platform/NotificationCenter.h"
#include "platform/OrientationNotifier.h"

#include <QScreen>
#include <QWidget>
#include <QtTest>

using platform::Notification;
using platform::NotificationCenter;

namespace {
class Listener : public QObject
{
public:
    // Records notice names in the order they arrive.
    QStringList heard;
    void hear(const Notification &n) { heard << n.name; }
};
} // namespace

class tst_NotificationCenter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void deliversByNameAndSender();
    void removeDropsEveryRegistration();
    void changesDuringDelivery();
    void destroyedObserverIsDropped();
    void refusesNonsense();
    void orientationNoticeForAWindowSeenLate(); // first: before the notifier runs
    void orientationNoticeOnShapeFlip();
    void orientationNoticeOnScreenTurn();
};

void tst_NotificationCenter::deliversByNameAndSender()
{
    NotificationCenter center;
    Listener any, fromA;
    QObject a, b;
    // Registered without a sender, so it hears "N" from `a`, from `b` and with no sender at all.
    center.addObserver(&any, &Listener::hear, QStringLiteral("N"));
    center.addObserver(&fromA, &Listener::hear, QStringLiteral("N"), &a);
    QVariantMap info;
    center.addObserver(&any, QStringLiteral("M"), [&](const Notification &n) {
        QCOMPARE(n.object.data(), &b);
        info = n.userInfo;
    });

    center.postNotification(QStringLiteral("N"), &a);
    center.postNotification(QStringLiteral("N"), &b);
    center.postNotification(QStringLiteral("N"));
    center.postNotification(QStringLiteral("other"), &a);
    center.postNotification(QStringLiteral("M"), &b, {{QStringLiteral("k"), 1}});
    // Three "N" notices; "other" is not observed, and the "M" registration goes to the lambda, not
    // to `hear`.
    QCOMPARE(any.heard, QStringList({"N", "N", "N"}));
    // Only the notice from `a`; a notice with no sender does not reach an observer that filters by
    // sender.
    QCOMPARE(fromA.heard, QStringList({"N"}));
    QCOMPARE(info.value(QStringLiteral("k")).toInt(), 1);
}

void tst_NotificationCenter::removeDropsEveryRegistration()
{
    NotificationCenter center;
    Listener l;
    center.addObserver(&l, &Listener::hear, QStringLiteral("A"));
    center.addObserver(&l, &Listener::hear, QStringLiteral("B"));
    // With no name, the count covers every registration: one observer under two names counts 2.
    QCOMPARE(center.observerCount(), 2);
    center.removeObserver(&l);
    QCOMPARE(center.observerCount(), 0);
    center.postNotification(QStringLiteral("A"));
    QVERIFY(l.heard.isEmpty());
    center.removeObserver(&l); // nothing left: harmless
}

void tst_NotificationCenter::changesDuringDelivery()
{
    NotificationCenter center;
    Listener first, second, late;
    // The first handler removes the second and adds a third: the second is not called, the
    // third only hears the next notice.
    center.addObserver(&first, QStringLiteral("N"), [&](const Notification &n) {
        first.hear(n);
        // `second` is removed before its turn and so misses this notice; `late`, added during this
        // delivery, must wait for the next one.
        center.removeObserver(&second);
        center.addObserver(&late, &Listener::hear, QStringLiteral("N"));
    });
    center.addObserver(&second, &Listener::hear, QStringLiteral("N"));
    center.postNotification(QStringLiteral("N"));
    QCOMPARE(first.heard.size(), 1);
    QVERIFY(second.heard.isEmpty());
    QVERIFY(late.heard.isEmpty());
    // With `first` gone, the second post reaches only `late`, and `first` keeps its single notice.
    center.removeObserver(&first);
    center.postNotification(QStringLiteral("N"));
    QCOMPARE(late.heard.size(), 1);
    QCOMPARE(first.heard.size(), 1);
}

void tst_NotificationCenter::destroyedObserverIsDropped()
{
    NotificationCenter center;
    auto l = std::make_unique<Listener>();
    center.addObserver(l.get(), &Listener::hear, QStringLiteral("N"));
    // The listener is destroyed without `removeObserver`; the center must drop its registration by
    // itself.
    l.reset();
    QCOMPARE(center.observerCount(QStringLiteral("N")), 0);
    center.postNotification(QStringLiteral("N")); // must not touch the dead observer
}

void tst_NotificationCenter::refusesNonsense()
{
    NotificationCenter center;
    Listener l;
    // `ignoreMessage` also makes the test fail if the warning is not logged, so both refusals must
    // be reported.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("addObserver needs"));
    center.addObserver(nullptr, QStringLiteral("N"), [](const Notification &) {});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("addObserver needs"));
    center.addObserver(&l, QString(), [](const Notification &) {});
    QCOMPARE(center.observerCount(), 0);
}

void tst_NotificationCenter::orientationNoticeOnShapeFlip()
{
    platform::OrientationNotifier::start();
    // The second call must change nothing.
    platform::OrientationNotifier::start(); // once per process
    QVERIFY(platform::OrientationNotifier::isRunning());
    Listener l;
    QList<QObject *> senders;
    NotificationCenter::defaultCenter().addObserver(
        &l, platform::InterfaceOrientationWillChangeNotification,
        [&](const Notification &n) { senders << n.object.data(); });

    QWidget window;
    window.resize(320, 480);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Still portrait, so no notice.
    window.resize(330, 500); // portrait to portrait
    QCOMPARE(senders.size(), 0);
    window.resize(480, 320); // to landscape
    QCOMPARE(senders, QList<QObject *>{&window});
    window.resize(500, 300); // landscape to landscape
    QCOMPARE(senders.size(), 1);
    // A square counts as portrait, so going from landscape to square is the second notice.
    window.resize(400, 400); // square counts as portrait
    QCOMPARE(senders.size(), 2);

    // Resizing a child changes no window's shape, so no notice follows.
    QWidget child(&window); // only windows count
    child.resize(10, 100);
    child.resize(100, 10);
    QCOMPARE(senders.size(), 2);
    NotificationCenter::defaultCenter().removeObserver(&l);
}

void tst_NotificationCenter::orientationNoticeForAWindowSeenLate()
{
    // A window sized and shown before the notifier started: its old size tells its shape.
    QVERIFY(!platform::OrientationNotifier::isRunning());
    QWidget window;
    // Shown without a real on-screen window, so the test does not wait for exposure.
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(320, 480);
    window.show();
    Listener l;
    int heard = 0;
    NotificationCenter::defaultCenter().addObserver(
        &l, platform::InterfaceOrientationWillChangeNotification,
        [&](const Notification &) { ++heard; });
    // The notifier starts after the window is already portrait-sized; it must still take that size
    // as the old shape, so the first landscape resize gives one notice.
    platform::OrientationNotifier::start();
    window.resize(480, 320);
    QCOMPARE(heard, 1);
    NotificationCenter::defaultCenter().removeObserver(&l);
}

void tst_NotificationCenter::orientationNoticeOnScreenTurn()
{
    // The offscreen screen cannot turn; its signal is what a turning screen sends.
    platform::OrientationNotifier::start();
    Listener l;
    QList<QObject *> senders;
    NotificationCenter::defaultCenter().addObserver(
        &l, platform::InterfaceOrientationWillChangeNotification,
        [&](const Notification &n) { senders << n.object.data(); });
    QScreen *screen = QGuiApplication::primaryScreen();
    // Emitting the signal by hand stands in for a turning screen; with no window shown there is no
    // window to post for.
    Q_EMIT screen->orientationChanged(Qt::LandscapeOrientation); // no window shown: no notice
    QVERIFY(senders.isEmpty());
    QWidget window;
    window.resize(320, 480);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Q_EMIT screen->orientationChanged(Qt::LandscapeOrientation);
    // Once a window is shown, the same signal posts one notice with that window as sender.
    QCOMPARE(senders, QList<QObject *>{&window});
    NotificationCenter::defaultCenter().removeObserver(&l);
}

QTEST_MAIN(tst_NotificationCenter)
#include "tst_NotificationCenter.moc"
