#include "platform/core/RepeatingTimer.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

using platform::RepeatingTimer;

// Real time is the point here. Lower bounds ("never early", "no burst") are checked exactly;
// upper bounds are loose, because a loaded 2-core CI machine can schedule this process late.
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
    void actionMayDeleteTheTimer();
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
    QVERIFY2(firstAt < 400'000'000, qPrintable(QString::number(firstAt / 1e6) + " ms"));
}

void tst_RepeatingTimer::keepsTheRate()
{
    QObject target;
    int firings = 0;
    std::unique_ptr<RepeatingTimer> timer(
        RepeatingTimer::scheduledTimer(0.1, &target, [&](RepeatingTimer *) { ++firings; }));
    QTest::qWait(1050);
    // Ten firings are due (0.1 s to 1.0 s): never more; a late loop may cost the last ones.
    QVERIFY2(firings <= 10 && firings >= 8, qPrintable(QString::number(firings)));
}

void tst_RepeatingTimer::missedFiringsAreNotMadeUp()
{
    QObject target;
    QElapsedTimer clock;
    QList<qint64> at;
    clock.start();
    std::unique_ptr<RepeatingTimer> timer(RepeatingTimer::scheduledTimer(
        0.05, &target, [&](RepeatingTimer *) { at.append(clock.elapsed()); }));
    // The loop is busy for five intervals: those firings are due but must not come in a burst
    // when it is free again. One firing comes, then the timer keeps to its original schedule,
    // each firing in its own slot (300 ms, 350 ms, ...), never earlier.
    QThread::msleep(260);
    QTRY_VERIFY_WITH_TIMEOUT(at.size() >= 3, 2000);
    QVERIFY2(at[0] >= 260, qPrintable(QString::number(at[0])));
    QVERIFY2(at[1] >= 300, qPrintable(QString::number(at[1])));
    QVERIFY2(at[2] >= 350, qPrintable(QString::number(at[2])));
    // Never more firings than slots have passed.
    for (qsizetype i = 0; i < at.size(); ++i)
        QVERIFY2(at[i] >= 50 * (i + 5), qPrintable(QString::number(at[i])));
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

void tst_RepeatingTimer::actionMayDeleteTheTimer()
{
    QObject target;
    int firings = 0;
    QPointer<RepeatingTimer> timer =
        RepeatingTimer::scheduledTimer(0.02, &target, [&](RepeatingTimer *t) {
            ++firings;
            delete t;
        });
    QTRY_VERIFY_WITH_TIMEOUT(timer.isNull(), 1000);
    QTest::qWait(60);
    QCOMPARE(firings, 1);
}

QTEST_GUILESS_MAIN(tst_RepeatingTimer)
#include "tst_RepeatingTimer.moc"
