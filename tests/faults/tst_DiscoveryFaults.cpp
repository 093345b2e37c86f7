// Discovery when the network misbehaves, on the private LAN (scripts/lan --tv 3), the controller
// on the phone host. (The phone's own daemon killed and restarted mid-browse, and a daemon missing
// at start, are shown by tests/discovery/tst_DiscoveryLan.)
// - a tv host's avahi-daemon is killed mid-browse and restarted: the phone keeps discovering the
//   other hosts meanwhile, and afterwards follows that host again (a new server there appears,
//   a stopped one leaves), with every server listed once;
// - a service that appears and disappears over and over: after each appearance the list holds it
//   once, after each disappearance not at all, and memory and descriptors stay flat. On the real
//   daemons each cycle takes about 2.5 s (probing, and the 1 s an mDNS goodbye takes to act), so
//   CI runs 15 of them; the long run (ZK_LONG_RUN=1: ctest's tst_DiscoveryFaults_long, run by
//   scripts/test --long) runs 1,000, which take about 35 minutes; ZK_FLAP_CYCLES sets any number.
//   The same 1,000 cycles run every time against the controller on a scripted browser, where
//   they take a second.

#include "support/DevServerProcess.h"
#include "support/Devices.h"
#include "support/EventLoop.h"
#include "support/LanHarness.h"
#include "support/Processes.h"
#include "support/RecordingDelegate.h"
#include "support/ScriptedDnsSd.h"

#include "discovery/ATVDeviceController.h"
#include "platform/core/SystemLog.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <vector>

using zktest::DevServerProcess;
using zktest::RecordingDelegate;
using zktest::waitUntil;
namespace lan = zktest::lan;

namespace {

int countFullIP(const DeviceList &list, const QString &fullIP)
{
    return zktest::countWith(list, QStringLiteral("fullIP"), fullIP);
}

} // namespace

class tst_DiscoveryFaults : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void tvDaemonKilledAndRestartedMidBrowse();
    void flappingServiceOnTheLan();
    void flappingServiceThousandTimesScripted();

private:
    // A development server on a host, announced as `name`, once it listens (null when it did
    // not start); stopped at the end of the test.
    DevServerProcess *devserver(const QString &host, const QString &name, int port);

    std::vector<std::unique_ptr<DevServerProcess>> m_servers;
};

void tst_DiscoveryFaults::initTestCase()
{
    if (!lan::inside())
        QSKIP("runs inside scripts/lan (ctest starts it there)");
}

void tst_DiscoveryFaults::cleanup()
{
    m_servers.clear();
}

DevServerProcess *tst_DiscoveryFaults::devserver(const QString &host, const QString &name, int port)
{
    auto server = std::make_unique<DevServerProcess>(host, quint16(port),
                                                     QStringList{QStringLiteral("--name"), name,
                                                                 QStringLiteral("--apiversion"),
                                                                 QStringLiteral("2")});
    if (!server->start())
        return nullptr;
    m_servers.push_back(std::move(server));
    return m_servers.back().get();
}

void tst_DiscoveryFaults::tvDaemonKilledAndRestartedMidBrowse()
{
    QVERIFY(devserver(QStringLiteral("tv1"), QStringLiteral("TV 1"), 8001));
    DevServerProcess *tv2 = devserver(QStringLiteral("tv2"), QStringLiteral("TV 2"), 8002);
    QVERIFY(tv2);
    const QString one = lan::address(QStringLiteral("tv1")) + QStringLiteral(":8001");
    const QString two = tv2->hostAndPort();
    const QString three = lan::address(QStringLiteral("tv3")) + QStringLiteral(":8003");
    const QString twoB = lan::address(QStringLiteral("tv2")) + QStringLiteral(":8004");

    platform::SystemLogCapture log;
    RecordingDelegate delegate;
    ATVDeviceController controller;
    controller.setDelegate(&delegate);
    QVERIFY(waitUntil(
        [&] {
            return countFullIP(delegate.last(), one) == 1 && countFullIP(delegate.last(), two) == 1;
        },
        15000));

    // tv2's daemon dies mid-browse (no goodbye: the phone cannot tell yet).
    QVERIFY(lan::avahi(QStringLiteral("tv2"), QStringLiteral("kill")));
    QTest::qWait(500);
    // Discovery goes on for everyone else.
    QVERIFY(devserver(QStringLiteral("tv3"), QStringLiteral("TV 3"), 8003));
    QVERIFY(waitUntil([&] { return countFullIP(delegate.last(), three) == 1; }, 15000));

    // Back again: the server there announces itself anew; the phone follows that host again.
    QVERIFY(lan::avahi(QStringLiteral("tv2"), QStringLiteral("start")));
    QVERIFY(devserver(QStringLiteral("tv2"), QStringLiteral("TV 2b"), 8004));
    QVERIFY(waitUntil([&] { return countFullIP(delegate.last(), twoB) == 1; }, 20000));
    const DeviceList all = delegate.last();
    QCOMPARE(countFullIP(all, one), 1);
    QCOMPARE(countFullIP(all, two), 1);
    QCOMPARE(countFullIP(all, three), 1);
    QCOMPARE(all.size(), 4);
    // A server that leaves tv2 now leaves the list (removal causes no delivery of its own).
    tv2->stop();
    QVERIFY(waitUntil([&] { return controller.services().size() == 3; }, 10000));
    QVERIFY(controller.searching());
}

void tst_DiscoveryFaults::flappingServiceOnTheLan()
{
    const int cycles = qEnvironmentVariableIsSet("ZK_FLAP_CYCLES")
                           ? qEnvironmentVariableIntValue("ZK_FLAP_CYCLES")
                           : (qEnvironmentVariableIsSet("ZK_LONG_RUN") ? 1000 : 15);
    QVERIFY(devserver(QStringLiteral("tv1"), QStringLiteral("Steady"), 8001));
    const QString steady = lan::address(QStringLiteral("tv1")) + QStringLiteral(":8001");
    const QString flap = lan::address(QStringLiteral("tv3")) + QStringLiteral(":9300");

    platform::SystemLogCapture log;
    RecordingDelegate delegate;
    ATVDeviceController controller;
    controller.setDelegate(&delegate);
    QVERIFY(waitUntil([&] { return countFullIP(delegate.last(), steady) == 1; }, 15000));
    // Servers of the test before may still be in the daemon's cache for a second after their
    // goodbyes: start from a list of the steady server alone.
    QVERIFY(waitUntil([&] { return controller.services().size() == 1; }, 15000));

    qint64 rssAfterFirst = 0;
    int fdsAfterFirst = 0;
    for (int i = 0; i < cycles; ++i) {
        delegate.deliveries.clear();
        // The daemon's own publishing tool: announces while it runs, says goodbye when ended.
        std::unique_ptr<QProcess> p(lan::publish(QStringLiteral("tv3"),
                                                 QStringLiteral("Flapping TV"), 9300,
                                                 {QStringLiteral("apiversion=1")}, nullptr));
        // A new delivery (removals make none), holding the two servers once each.
        QVERIFY2(waitUntil([&] { return countFullIP(delegate.last(), flap) == 1; }, 15000),
                 qPrintable(QStringLiteral("cycle %1: did not appear").arg(i)));
        lan::stop(p.get());
        p.reset();
        QVERIFY2(waitUntil([&] { return controller.services().size() == 1; }, 15000),
                 qPrintable(QStringLiteral("cycle %1: did not leave").arg(i)));
        QCOMPARE(countFullIP(delegate.last(), steady), 1);
        QCOMPARE(delegate.last().size(), 2);
        if (i == 0) {
            rssAfterFirst = zktest::residentKiB();
            fdsAfterFirst = zktest::openDescriptors();
        }
    }
    QTest::qWait(200);
    qInfo("%d cycles: resident %lld -> %lld KiB, descriptors %d -> %d", cycles, rssAfterFirst,
          zktest::residentKiB(), fdsAfterFirst, zktest::openDescriptors());
    QCOMPARE(zktest::openDescriptors(), fdsAfterFirst);
    if (zktest::kResidentSizeShowsLeaks)
        QVERIFY(zktest::residentKiB() - rssAfterFirst < 1024);
    QVERIFY(controller.searching());
}

void tst_DiscoveryFaults::flappingServiceThousandTimesScripted()
{
    auto owned = std::make_unique<ScriptedBrowser>();
    ScriptedBrowser *browser = owned.get();
    platform::SystemLogCapture log;
    RecordingDelegate delegate;
    ATVDeviceController controller(std::move(owned));
    controller.setDelegate(&delegate);
    browser->willSearchNow();
    auto steady = browser->find(QStringLiteral("Steady"));
    steady->succeed({ipv4Address("10.0.0.1", 80)}, txtRecord({"apiversion=1"}),
                    QStringLiteral("s.local"));
    QTest::qWait(1);

    qint64 rss = 0;
    int fds = 0;
    for (int i = 0; i < 1000; ++i) {
        if (i == 100) {
            rss = zktest::residentKiB();
            fds = zktest::openDescriptors();
            log.clear();
        }
        auto flap = browser->find(QStringLiteral("Flapping TV"));
        // Every other time it leaves before its resolution ended.
        if (i % 2 == 0) {
            flap->succeed({ipv4Address("10.0.0.2", 9300)}, txtRecord({"apiversion=2"}),
                          QStringLiteral("f.local"));
            QCOMPARE(delegate.last().size(), 2);
        }
        browser->remove(QStringLiteral("Flapping TV"));
        QCOMPARE(controller.services().size(), 1);
        flap.reset();
        if (i % 100 == 0)
            QCoreApplication::processEvents(); // let deleteLater()s run
        delegate.deliveries.clear();
        log.clear();
    }
    QCoreApplication::processEvents();
    QCOMPARE(controller.services().size(), 1);
    QCOMPARE(zktest::openDescriptors(), fds);
    qInfo("resident %lld -> %lld KiB over 900 cycles", rss, zktest::residentKiB());
    if (zktest::kResidentSizeShowsLeaks)
        QVERIFY(zktest::residentKiB() - rss < 512);
}

QTEST_MAIN(tst_DiscoveryFaults)
#include "tst_DiscoveryFaults.moc"
