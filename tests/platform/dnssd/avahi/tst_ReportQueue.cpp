// The line of reports from the DNS-SD thread to the main thread: order across channels, closed
// channels, and the loop turning between slices of a long backlog.
#include "platform/dnssd/avahi/ReportChannel.h"
#include "platform/dnssd/avahi/ReportQueue.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QtTest>

using platform::ReportChannel;
using platform::ReportQueue;

class tst_ReportQueue : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void orderAcrossChannelsAndThreads();
    void closedChannelDropsItsReports();
    void loopTurnsDuringABacklog();
};

void tst_ReportQueue::orderAcrossChannelsAndThreads()
{
    QObject waker;
    auto queue = std::make_shared<ReportQueue>(&waker);
    auto a = std::make_shared<ReportChannel>(queue);
    auto b = std::make_shared<ReportChannel>(queue);
    QStringList ran;
    // Posted from another thread, alternating channels; they run here, in that order.
    std::unique_ptr<QThread> poster(QThread::create([&] {
        for (int i = 0; i < 100; ++i) {
            auto &channel = i % 3 ? a : b;
            channel->post([&ran, i, &channel, &a] {
                QCOMPARE(QThread::currentThread(), qApp->thread());
                ran << QStringLiteral("%1%2").arg(&channel == &a ? "a" : "b").arg(i);
            });
        }
    }));
    poster->start();
    QVERIFY(poster->wait(5000));
    QVERIFY(ran.isEmpty()); // nothing inside post(): only from the loop
    QTRY_COMPARE(ran.size(), 100);
    for (int i = 0; i < 100; ++i)
        QCOMPARE(ran[i], QStringLiteral("%1%2").arg(i % 3 ? "a" : "b").arg(i));
}

void tst_ReportQueue::closedChannelDropsItsReports()
{
    QObject waker;
    auto queue = std::make_shared<ReportQueue>(&waker);
    auto kept = std::make_shared<ReportChannel>(queue);
    auto closed = std::make_shared<ReportChannel>(queue);
    QStringList ran;
    kept->post([&] { ran << "kept 1"; });
    closed->post([&] { ran << "closed 1"; });
    // A report may close another channel: its reports still waiting are dropped too.
    kept->post([&] {
        ran << "kept 2";
        closed->close();
    });
    closed->post([&] { ran << "closed 2"; });
    kept->post([&] { ran << "kept 3"; });
    QTRY_COMPARE(ran.size(), 4);
    QTest::qWait(20);
    QCOMPARE(ran, (QStringList{"kept 1", "closed 1", "kept 2", "kept 3"}));

    // Detached (the DNS-SD thread has ended): nothing more runs.
    queue->detach();
    kept->post([&] { ran << "late"; });
    QTest::qWait(20);
    QCOMPARE(ran.size(), 4);
}

void tst_ReportQueue::loopTurnsDuringABacklog()
{
    QObject waker;
    auto queue = std::make_shared<ReportQueue>(&waker);
    auto channel = std::make_shared<ReportChannel>(queue);
    // Fifty reports of 2 ms each wait at once (100 ms of work): a timer due meanwhile fires
    // between them, not after the last.
    int done = 0;
    int doneWhenTimerFired = -1;
    for (int i = 0; i < 50; ++i) {
        channel->post([&done] {
            QElapsedTimer busy;
            busy.start();
            while (busy.nsecsElapsed() < 2000000) {
            }
            ++done;
        });
    }
    QTimer::singleShot(0, this, [&] { doneWhenTimerFired = done; });
    QTRY_COMPARE(done, 50);
    QVERIFY(doneWhenTimerFired >= 0);
    // One slice is ReportQueue::sliceMs of work: the timer came after a few reports at most.
    QVERIFY2(doneWhenTimerFired < 50, qPrintable(QString::number(doneWhenTimerFired)));
    QVERIFY2(doneWhenTimerFired <= ReportQueue::sliceMs / 2 + 1,
             qPrintable(QString::number(doneWhenTimerFired)));
}

QTEST_GUILESS_MAIN(tst_ReportQueue)
#include "tst_ReportQueue.moc"
