/*
 * Checks that OrientationNotifier posts the will-change notification, with the window as its
 * object, when a top-level window's shape crosses between portrait and landscape, or when the
 * screen reports a turn while a window is shown. Each test observes the default NotificationCenter
 * through a Listener and removes it at the end. Once started, the notifier stays running for the
 * rest of the process. QtTest runs slots in their declared order, which is why the late-window
 * test is declared before the others that call start().
 */
#include "platform/core/NotificationCenter.h"
#include "platform/ui/OrientationNotifier.h"
#include "support/NotificationRecorder.h"

#include <QScreen>
#include <QWidget>
#include <QtTest>

using platform::Notification;
using platform::NotificationCenter;

using Listener = zktest::NotificationRecorder;

class tst_OrientationNotifier : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noticeForAWindowSeenLate(); // first: before the notifier runs
    void noticeOnShapeFlip();
    void noticeOnScreenTurn();
};

void tst_OrientationNotifier::noticeOnShapeFlip()
{
    platform::OrientationNotifier::start();
    platform::OrientationNotifier::start(); // once per process
    QVERIFY(platform::OrientationNotifier::isRunning());
    // l is the observer key. Removing it at the end stops later tests from calling a lambda that
    // holds references to this test's locals.
    Listener l;
    QList<QObject *> senders;
    NotificationCenter::defaultCenter().addObserver(
        &l, platform::InterfaceOrientationWillChangeNotification,
        [&](const Notification &n) { senders << n.object.data(); });

    // Shape is judged by width against height, so only resizes that cross that line notify.
    // Through the resizes below the count goes 0, 1, 1, 2.
    QWidget window;
    window.resize(320, 480);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.resize(330, 500); // portrait to portrait
    QCOMPARE(senders.size(), 0);
    window.resize(480, 320); // to landscape
    QCOMPARE(senders, QList<QObject *>{&window});
    window.resize(500, 300); // landscape to landscape
    QCOMPARE(senders.size(), 1);
    window.resize(400, 400); // square counts as portrait
    QCOMPARE(senders.size(), 2);

    // child is not a window, so both of its resizes leave the count at 2.
    QWidget child(&window); // only windows count
    child.resize(10, 100);
    child.resize(100, 10);
    QCOMPARE(senders.size(), 2);
    NotificationCenter::defaultCenter().removeObserver(&l);
}

void tst_OrientationNotifier::noticeForAWindowSeenLate()
{
    // A window sized and shown before the notifier started: its old size tells its shape.
    QVERIFY(!platform::OrientationNotifier::isRunning());
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(320, 480);
    window.show();
    Listener l;
    int heard = 0;
    NotificationCenter::defaultCenter().addObserver(
        &l, platform::InterfaceOrientationWillChangeNotification,
        [&](const Notification &) { ++heard; });
    platform::OrientationNotifier::start();
    // One notice shows that the notifier took the window's 320×480 portrait shape from before it
    // started. Otherwise this first resize it sees could not count as a flip.
    window.resize(480, 320);
    QCOMPARE(heard, 1);
    NotificationCenter::defaultCenter().removeObserver(&l);
}

void tst_OrientationNotifier::noticeOnScreenTurn()
{
    // The offscreen screen cannot turn; its signal is what a turning screen sends.
    platform::OrientationNotifier::start();
    Listener l;
    QList<QObject *> senders;
    NotificationCenter::defaultCenter().addObserver(
        &l, platform::InterfaceOrientationWillChangeNotification,
        [&](const Notification &n) { senders << n.object.data(); });
    QScreen *screen = QGuiApplication::primaryScreen();
    Q_EMIT screen->orientationChanged(Qt::LandscapeOrientation); // no window shown: no notice
    QVERIFY(senders.isEmpty());
    QWidget window;
    window.resize(320, 480);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // With a window shown, the same signal now produces one notice, with that window as its
    // sender.
    Q_EMIT screen->orientationChanged(Qt::LandscapeOrientation);
    QCOMPARE(senders, QList<QObject *>{&window});
    NotificationCenter::defaultCenter().removeObserver(&l);
}

QTEST_MAIN(tst_OrientationNotifier)
#include "tst_OrientationNotifier.moc"
