#include "platform/RepeatingTimer.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

using platform::RepeatingTimer;

// Real time is the point here. Lower bounds ("never early") are checked exactly; upper bounds
// allow 80 ms, because a loaded 2-core CI machine can schedule this process late.
class tst_RepeatingTimer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstFiringOneIntervalAfterScheduling();
    void keepsTheRate();
    void missedFiringsAreNotMadeUp();
    void invalidateStopsForGood_data();
    void invalidateStopsForGood();
    void oneShotFiresOnceThenIsInvalid();
    void destroyedTargetInvalidates();
};

void tst_RepeatingTimer::firstFiringOneIntervalAfterScheduling()
{
    QObject target;
    QElapsedTimer clock;
    qint64 firstAt = -1;
    clock.start();
    auto *timer = RepeatingTimer::scheduledTimer(0.1, &target, [&](RepeatingTimer *t) {
        if (firstAt < 0)
            firstAt = clock.nsecsElapsed();
        t->invalidate();
    });
    std::unique_ptr<RepeatingTimer> owner(timer);
    QVERIFY(timer->isValid());
    QCOMPARE(timer->timeInterval(), 0.1);
    QTRY_VERIFY_WITH_TIMEOUT(firstAt >= 0, 2000);
    QVERIFY2(firstAt >= 100'000'000, qPrintable(QString::number(firstAt / 1e6) + " ms"));
    QVERIFY2(firstAt < 180'000'000, qPrintable(QString::number(firstAt / 1e6) + " ms"));
}

void tst_RepeatingTimer::keepsTheRate()
{
    QObject target;
    int firings = 0;
    std::unique_ptr<RepeatingTimer> timer(
        RepeatingTimer::scheduledTimer(0.1, &target, [&](RepeatingTimer *) { ++firings; }));
    QTest::qWait(1050);
    // Ten firings are due (0.1 s to 1.0 s); the schedule does not drift, so a late loop costs at
    // most the last one.
    QVERIFY2(firings == 10 || firings == 9, qPrintable(QString::number(firings)));
}

void tst_RepeatingTimer::missedFiringsAreNotMadeUp()
{
    QObject target;
    QElapsedTimer clock;
    QList<qint64> at;
    clock.start();
    std::unique_ptr<RepeatingTimer> timer(RepeatingTimer::scheduledTimer(
        0.05, &target, [&](RepeatingTimer *) { at.append(clock.elapsed()); }));
    // The loop is busy for five intervals: those firings are due but must not come in a burst.
    QThread::msleep(260);
    QTest::qWait(30);
    QCOMPARE(at.size(), 1);
    // Then it keeps to the original schedule: next at 300 ms, 350 ms, ...
    QTRY_VERIFY_WITH_TIMEOUT(at.size() >= 2, 1000);
    QVERIFY2(at[1] >= 300, qPrintable(QString::number(at[1])));
    QVERIFY2(at[1] < 380, qPrintable(QString::number(at[1])));
}

void tst_RepeatingTimer::invalidateStopsForGood_data()
{
    QTest::addColumn<bool>("fromAction");
    QTest::newRow("inside the action") << true;
    QTest::newRow("before the first firing") << false;
}

void tst_RepeatingTimer::invalidateStopsForGood()
{
    QFETCH(bool, fromAction);
    QObject target;
    int firings = 0;
    std::unique_ptr<RepeatingTimer> timer(
        RepeatingTimer::scheduledTimer(0.02, &target, [&](RepeatingTimer *t) {
            ++firings;
            if (fromAction)
                t->invalidate();
        }));
    if (!fromAction)
        timer->invalidate();
    QVERIFY(fromAction || !timer->isValid());
    QTest::qWait(150);
    QCOMPARE(firings, fromAction ? 1 : 0);
    QVERIFY(!timer->isValid());
}

void tst_RepeatingTimer::oneShotFiresOnceThenIsInvalid()
{
    QObject target;
    int firings = 0;
    bool validDuringAction = true;
    std::unique_ptr<RepeatingTimer> timer(RepeatingTimer::scheduledTimer(
        0.02, &target,
        [&](RepeatingTimer *t) {
            ++firings;
            validDuringAction = t->isValid();
        },
        false));
    QVERIFY(timer->isValid());
    QTest::qWait(150);
    QCOMPARE(firings, 1);
    QVERIFY(!validDuringAction);
    QVERIFY(!timer->isValid());
}

void tst_RepeatingTimer::destroyedTargetInvalidates()
{
    auto target = std::make_unique<QObject>();
    int firings = 0;
    std::unique_ptr<RepeatingTimer> timer(
        RepeatingTimer::scheduledTimer(0.02, target.get(), [&](RepeatingTimer *) { ++firings; }));
    target.reset();
    QVERIFY(!timer->isValid());
    QTest::qWait(100);
    QCOMPARE(firings, 0);
}

QTEST_GUILESS_MAIN(tst_RepeatingTimer)
#include "tst_RepeatingTimer.moc"
