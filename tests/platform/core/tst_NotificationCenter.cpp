/*
 * Tests a notification center that sends each posted notification to observers registered for its
 * name, optionally only from one sender, through either a member function or a lambda. The tests
 * cover filtering by name and sender, removing every registration of one observer, adding and
 * removing observers from inside a handler, dropping an observer once it is destroyed, and
 * refusing a null observer or an empty name with a warning. Each test builds its own center and
 * listeners, so the tests share no state.
 */
#include "platform/core/NotificationCenter.h"
#include "support/NotificationRecorder.h"

#include <QtTest>

using platform::Notification;
using platform::NotificationCenter;

using Listener = zktest::NotificationRecorder;

class tst_NotificationCenter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void deliversByNameAndSender();
    void removeDropsEveryRegistration();
    void changesDuringDelivery();
    void destroyedObserverIsDropped();
    void refusesNonsense();
};

void tst_NotificationCenter::deliversByNameAndSender()
{
    NotificationCenter center;
    Listener any, fromA;
    QObject a, b;
    // Registered with no sender, so this observer hears "N" from any sender, and also when none is
    // given.
    center.addObserver(&any, &Listener::hear, QStringLiteral("N"));
    center.addObserver(&fromA, &Listener::hear, QStringLiteral("N"), &a);
    QVariantMap info;
    // This lambda registration for any handles "M" itself and never adds to any.heard.
    center.addObserver(&any, QStringLiteral("M"), [&](const Notification &n) {
        QCOMPARE(n.object.data(), &b);
        info = n.userInfo;
    });

    center.postNotification(QStringLiteral("N"), &a);
    center.postNotification(QStringLiteral("N"), &b);
    center.postNotification(QStringLiteral("N"));
    center.postNotification(QStringLiteral("other"), &a);
    center.postNotification(QStringLiteral("M"), &b, {{QStringLiteral("k"), 1}});
    // Trace: three posts are named "N" (from a, from b, and with no sender), so any hears three;
    // fromA hears only the one from a; "other" reaches no one.
    QCOMPARE(any.heard, QStringList({"N", "N", "N"}));
    QCOMPARE(fromA.heard, QStringList({"N"}));
    QCOMPARE(info.value(QStringLiteral("k")).toInt(), 1);
}

void tst_NotificationCenter::removeDropsEveryRegistration()
{
    NotificationCenter center;
    Listener l;
    center.addObserver(&l, &Listener::hear, QStringLiteral("A"));
    center.addObserver(&l, &Listener::hear, QStringLiteral("B"));
    // One observer registered under two names counts as two registrations.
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
        center.removeObserver(&second);
        center.addObserver(&late, &Listener::hear, QStringLiteral("N"));
    });
    center.addObserver(&second, &Listener::hear, QStringLiteral("N"));
    center.postNotification(QStringLiteral("N"));
    QCOMPARE(first.heard.size(), 1);
    QVERIFY(second.heard.isEmpty());
    QVERIFY(late.heard.isEmpty());
    // With first removed, its handler cannot run again on the next post, so that post shows only
    // what late hears and first's count stays at one.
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
    l.reset();
    // Destroying the listener must drop its registration even though removeObserver was never
    // called.
    QCOMPARE(center.observerCount(QStringLiteral("N")), 0);
    center.postNotification(QStringLiteral("N")); // must not touch the dead observer
}

void tst_NotificationCenter::refusesNonsense()
{
    NotificationCenter center;
    Listener l;
    // Each expected warning is declared before the call that emits it; QTest fails the test if a
    // declared message never appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("addObserver needs"));
    center.addObserver(nullptr, QStringLiteral("N"), [](const Notification &) {});
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("addObserver needs"));
    center.addObserver(&l, QString(), [](const Notification &) {});
    // Neither refused call may leave a registration behind.
    QCOMPARE(center.observerCount(), 0);
}

QTEST_MAIN(tst_NotificationCenter)
#include "tst_NotificationCenter.moc"
