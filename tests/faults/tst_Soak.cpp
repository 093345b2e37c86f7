// A soak of the held-arrow repeat: 10,000 commands (100,000 in the long run, ZK_LONG_RUN=1:
// ctest's tst_Soak_long; ZK_SOAK_COMMANDS sets any number) through the remote screen to
// a development server on loopback. What must hold: every command arrives once, and the process
// neither grows in resident memory nor in open descriptors once it is warm.
//
// Each cycle is a real hold of the up arrow through the window (the press sends, the 0.1 s repeat
// timer sends again) in which the rest of the cycle's commands are sent by calling the repeat's
// own action directly, as fast as the exchanges go: the same code the timer runs, without
// waiting 0.1 s for each of 10,000 commands.

#include "support/DevServerProcess.h"
#include "support/EventLoop.h"
#include "support/Processes.h"
#include "support/RemoteScreen.h"
#include "support/WindowInput.h"

#include "platform/core/UserDefaults.h"
#include "platform/ui/Button.h"
#include "remote/ViewController.h"

#include <QTemporaryDir>
#include <QTest>

class tst_Soak : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void heldArrowTenThousandCommands();
};

void tst_Soak::heldArrowTenThousandCommands()
{
    const int total = qEnvironmentVariableIsSet("ZK_SOAK_COMMANDS")
                          ? qEnvironmentVariableIntValue("ZK_SOAK_COMMANDS")
                          : (qEnvironmentVariableIsSet("ZK_LONG_RUN") ? 100000 : 10000);
    constexpr int perCycle = 100;
    QTemporaryDir prefs;
    QVERIFY(prefs.isValid());
    platform::UserDefaults::setStorageDirectory(prefs.path());
    zktest::DevServerProcess server;
    QVERIFY(server.start());

    zktest::RemoteScreen screen;
    QVERIFY(screen.open());
    ViewController *vc = screen.controller();
    QVERIFY(screen.select(server.hostAndPort(), QStringLiteral("lo")));
    platform::Button *up = screen.button("upButton");
    QVERIFY(up);

    qint64 received = 0;
    auto cycle = [&] {
        const int before = int(server.requests().size());
        zktest::press(up);
        QTest::qWait(230); // the timer's own repeats
        const int timerSent = int(server.requests().size()) - before;
        for (int i = std::max(1, timerSent); i < perCycle - 1; ++i)
            vc->repeatAction(nullptr);
        zktest::release(up);
        server.waitForRequests(before + perCycle - 2, 5000);
        zktest::runEventLoop(20);
        const QStringList got = server.paths();
        received += got.size();
        if (got.count(QStringLiteral("remoteCommand=up")) != got.size())
            return false;
        server.clear(); // what the test keeps must not grow either
        return true;
    };

    // Warm-up: every path used once, caches filled.
    for (int i = 0; i < 5; ++i)
        QVERIFY(cycle());
    const qint64 warmReceived = received;
    const qint64 rssWarm = zktest::residentKiB();
    const int fdsWarm = zktest::openDescriptors();
    QList<qint64> samples;
    for (int cycles = 1; received - warmReceived < total; ++cycles) {
        QVERIFY(cycle());
        if (cycles % 10 == 0)
            samples.append(zktest::residentKiB());
    }
    const int sent = int(received - warmReceived);
    const qint64 rssEnd = zktest::residentKiB();
    const int fdsEnd = zktest::openDescriptors();
    qInfo("%d commands: resident %lld KiB warm, %lld KiB at the end (samples %s); descriptors %d "
          "-> %d",
          sent, rssWarm, rssEnd,
          qPrintable(QStringList([&] {
                         QStringList s;
                         for (qint64 v : samples)
                             s << QString::number(v);
                         return s;
                     }())
                         .join(QLatin1Char(' '))),
          fdsWarm, fdsEnd);
    QVERIFY(sent >= total);
    QCOMPARE(fdsEnd, fdsWarm);
    // Flat: a leak of even 100 bytes per command would show as 1 MB here.
    if (zktest::kResidentSizeShowsLeaks)
        QVERIFY2(rssEnd - rssWarm < 1024,
                 qPrintable(QStringLiteral("grew %1 KiB").arg(rssEnd - rssWarm)));
}

QTEST_MAIN(tst_Soak)
#include "tst_Soak.moc"
