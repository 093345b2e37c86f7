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
//   scripts/test --long) runs 1,000, which take about 45 minutes; ZK_FLAP_CYCLES sets any number.
//   The same 1,000 cycles run every time against the controller on a scripted browser, where
//   they take a second.

#include "Resources.h"
#include "support/ScriptedDnsSd.h"

#include "discovery/ATVDeviceController.h"
#include "platform/core/SystemLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <functional>

namespace {

class RecordingDelegate : public QObject, public ATVDeviceControllerDelegate
{
    Q_OBJECT
    Q_INTERFACES(ATVDeviceControllerDelegate)
public:
    QList<DeviceList> deliveries;
    void servicesFound(const DeviceList &services) override { deliveries.append(services); }
    DeviceList last() const { return deliveries.isEmpty() ? DeviceList() : deliveries.last(); }
};

QString ip(const QString &host)
{
    return qEnvironmentVariable(qPrintable(QStringLiteral("ZK_LAN_%1_IP").arg(host.toUpper())));
}

int countFullIP(const DeviceList &list, const QString &fullIP)
{
    int n = 0;
    for (const DeviceDictionary &d : list)
        n += d.value(QStringLiteral("fullIP")) == fullIP;
    return n;
}

bool waitFor(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

bool runOk(const QString &program, const QStringList &arguments, int ms = 15000)
{
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(ms) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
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
    QProcess *devserver(const QString &host, const QString &name, int port);
    QProcess *publish(const QString &host, const QString &name, int port);
    static void stop(QProcess *p);

    QList<QProcess *> m_processes;
};

void tst_DiscoveryFaults::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("ZK_LAN_DIR"))
        QSKIP("runs inside scripts/lan (ctest starts it there)");
}

void tst_DiscoveryFaults::cleanup()
{
    for (QProcess *p : std::as_const(m_processes)) {
        stop(p);
        delete p;
    }
    m_processes.clear();
}

QProcess *tst_DiscoveryFaults::devserver(const QString &host, const QString &name, int port)
{
    auto *p = new QProcess;
    m_processes.append(p);
    p->start(
        QStringLiteral("lan-exec"),
        {host,
         qEnvironmentVariable("ZK_BUILD_DIR") + QStringLiteral("/src/devserver/zelkoran-devserver"),
         QStringLiteral("--address"), QStringLiteral("0.0.0.0"), QStringLiteral("--port"),
         QString::number(port), QStringLiteral("--name"), name, QStringLiteral("--apiversion"),
         QStringLiteral("2")});
    if (!p->waitForReadyRead(10000) || !p->readLine().startsWith("LISTENING"))
        qWarning() << "devserver on" << host << "did not start";
    return p;
}

// The daemon's own publishing tool: announces while it runs, says goodbye when terminated.
QProcess *tst_DiscoveryFaults::publish(const QString &host, const QString &name, int port)
{
    auto *p = new QProcess;
    m_processes.append(p);
    p->start(QStringLiteral("lan-exec"),
             {host, QStringLiteral("avahi-publish"), QStringLiteral("-s"), name,
              QStringLiteral("_zelkoran._tcp"), QString::number(port),
              QStringLiteral("apiversion=1")});
    p->waitForStarted(5000);
    return p;
}

void tst_DiscoveryFaults::stop(QProcess *p)
{
    if (p->state() == QProcess::NotRunning)
        return;
    p->terminate();
    if (!p->waitForFinished(3000)) {
        p->kill();
        p->waitForFinished(3000);
    }
}

void tst_DiscoveryFaults::tvDaemonKilledAndRestartedMidBrowse()
{
    devserver(QStringLiteral("tv1"), QStringLiteral("TV 1"), 8001);
    QProcess *tv2 = devserver(QStringLiteral("tv2"), QStringLiteral("TV 2"), 8002);
    const QString one = ip(QStringLiteral("tv1")) + QStringLiteral(":8001");
    const QString two = ip(QStringLiteral("tv2")) + QStringLiteral(":8002");
    const QString three = ip(QStringLiteral("tv3")) + QStringLiteral(":8003");
    const QString twoB = ip(QStringLiteral("tv2")) + QStringLiteral(":8004");

    platform::SystemLogCapture log;
    RecordingDelegate delegate;
    ATVDeviceController controller;
    controller.setDelegate(&delegate);
    QVERIFY(waitFor(
        [&] {
            return countFullIP(delegate.last(), one) == 1 && countFullIP(delegate.last(), two) == 1;
        },
        15000));

    // tv2's daemon dies mid-browse (no goodbye: the phone cannot tell yet).
    QVERIFY(runOk(QStringLiteral("lan-avahi"), {QStringLiteral("tv2"), QStringLiteral("kill")}));
    QTest::qWait(500);
    // Discovery goes on for everyone else.
    devserver(QStringLiteral("tv3"), QStringLiteral("TV 3"), 8003);
    QVERIFY(waitFor([&] { return countFullIP(delegate.last(), three) == 1; }, 15000));

    // Back again: the server there announces itself anew; the phone follows that host again.
    QVERIFY(runOk(QStringLiteral("lan-avahi"), {QStringLiteral("tv2"), QStringLiteral("start")}));
    devserver(QStringLiteral("tv2"), QStringLiteral("TV 2b"), 8004);
    QVERIFY(waitFor([&] { return countFullIP(delegate.last(), twoB) == 1; }, 20000));
    const DeviceList all = delegate.last();
    QCOMPARE(countFullIP(all, one), 1);
    QCOMPARE(countFullIP(all, two), 1);
    QCOMPARE(countFullIP(all, three), 1);
    QCOMPARE(all.size(), 4);
    // A server that leaves tv2 now leaves the list (removal causes no delivery of its own).
    stop(tv2);
    QVERIFY(waitFor([&] { return controller.services().size() == 3; }, 10000));
    QVERIFY(controller.searching());
}

void tst_DiscoveryFaults::flappingServiceOnTheLan()
{
    const int cycles = qEnvironmentVariableIsSet("ZK_FLAP_CYCLES")
                           ? qEnvironmentVariableIntValue("ZK_FLAP_CYCLES")
                           : (qEnvironmentVariableIsSet("ZK_LONG_RUN") ? 1000 : 15);
    devserver(QStringLiteral("tv1"), QStringLiteral("Steady"), 8001);
    const QString steady = ip(QStringLiteral("tv1")) + QStringLiteral(":8001");
    const QString flap = ip(QStringLiteral("tv3")) + QStringLiteral(":9300");

    platform::SystemLogCapture log;
    RecordingDelegate delegate;
    ATVDeviceController controller;
    controller.setDelegate(&delegate);
    QVERIFY(waitFor([&] { return countFullIP(delegate.last(), steady) == 1; }, 15000));
    // Servers of the test before may still be in the daemon's cache for a second after their
    // goodbyes: start from a list of the steady server alone.
    QVERIFY(waitFor([&] { return controller.services().size() == 1; }, 15000));

    qint64 rssAfterFirst = 0;
    int fdsAfterFirst = 0;
    for (int i = 0; i < cycles; ++i) {
        delegate.deliveries.clear();
        QProcess *p = publish(QStringLiteral("tv3"), QStringLiteral("Flapping TV"), 9300);
        // A new delivery (removals make none), holding the two servers once each.
        QVERIFY2(waitFor([&] { return countFullIP(delegate.last(), flap) == 1; }, 15000),
                 qPrintable(QStringLiteral("cycle %1: did not appear").arg(i)));
        stop(p);
        m_processes.removeOne(p);
        delete p;
        QVERIFY2(waitFor([&] { return controller.services().size() == 1; }, 15000),
                 qPrintable(QStringLiteral("cycle %1: did not leave").arg(i)));
        QCOMPARE(countFullIP(delegate.last(), steady), 1);
        QCOMPARE(delegate.last().size(), 2);
        if (i == 0) {
            rssAfterFirst = zkfaults::residentKiB();
            fdsAfterFirst = zkfaults::openDescriptors();
        }
    }
    QTest::qWait(200);
    qInfo("%d cycles: resident %lld -> %lld KiB, descriptors %d -> %d", cycles, rssAfterFirst,
          zkfaults::residentKiB(), fdsAfterFirst, zkfaults::openDescriptors());
    QCOMPARE(zkfaults::openDescriptors(), fdsAfterFirst);
    if (zkfaults::kResidentSizeShowsLeaks)
        QVERIFY(zkfaults::residentKiB() - rssAfterFirst < 1024);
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
            rss = zkfaults::residentKiB();
            fds = zkfaults::openDescriptors();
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
    QCOMPARE(zkfaults::openDescriptors(), fds);
    qInfo("resident %lld -> %lld KiB over 900 cycles", rss, zkfaults::residentKiB());
    if (zkfaults::kResidentSizeShowsLeaks)
        QVERIFY(zkfaults::residentKiB() - rss < 512);
}

QTEST_MAIN(tst_DiscoveryFaults)
#include "tst_DiscoveryFaults.moc"
