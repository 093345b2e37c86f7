// Discovery against real daemons, in the private-LAN harness (scripts/lan --tv 4): the controller
// runs on the phone host; development servers announce themselves on tv1..tv3 through avahi-daemon,
// and python3-zeroconf, an mDNS implementation of its own, publishes on tv4.
#include "discovery/ATVDeviceController.h"
#include "platform/core/SystemLog.h"
#include "platform/dnssd/avahi/DnsSdThread.h"
#include "support/DevServerProcess.h"
#include "support/Devices.h"
#include "support/EventLoop.h"
#include "support/LanHarness.h"
#include "support/Processes.h"
#include "support/RecordingDelegate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <vector>

using zktest::DevServerProcess;
using zktest::RecordingDelegate;
using zktest::waitUntil;
namespace lan = zktest::lan;

namespace {

DeviceDictionary byHost(const DeviceList &list, const QString &host)
{
    return zktest::firstWith(list, QStringLiteral("hostname"), host);
}

} // namespace

class tst_DiscoveryLan : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void threeServersDeliverThreeDevices();
    void stoppedServerLeavesTheList();
    void nameCollisionTakesTheNextName();
    void announcementReturnsAfterItsDaemonRestarts();
    void overlongTxtStringIsRefused();
    void neverResolvingHostGivesOneErrorAndIsDropped();
    void independentImplementationWithOddTxtAndIPv6Only();
    void hungDaemonBlocksNothing();
    void daemonRestartRecovers();
    void missingDaemonIsWaitedFor();
    void delegateMayDestroyTheControllerDuringADelivery();

private:
    // Starts a command on a host; stopped at the end of the test case (the zeroconf script by
    // closing its stdin, which withdraws what it announced).
    QProcess *onHost(const QString &host, const QStringList &command);
    // A development server on a host, announced as `name`, once it listens (null when it did
    // not start); stopped at the end of the test case.
    DevServerProcess *devserver(const QString &host, const QString &name, int port,
                                const QStringList &extra);

    QList<QProcess *> processes;
    std::vector<std::unique_ptr<DevServerProcess>> servers;
    std::unique_ptr<ATVDeviceController> controller;
    RecordingDelegate delegate;
    std::unique_ptr<platform::SystemLogCapture> log;
};

QProcess *tst_DiscoveryLan::onHost(const QString &host, const QStringList &command)
{
    QProcess *p = lan::startOnHost(host, command, this);
    processes.append(p);
    return p;
}

DevServerProcess *tst_DiscoveryLan::devserver(const QString &host, const QString &name, int port,
                                              const QStringList &extra)
{
    auto server = std::make_unique<DevServerProcess>(
        host, quint16(port), QStringList{QStringLiteral("--name"), name} + extra);
    server->keepErrorOutput();
    if (!server->start())
        return nullptr;
    servers.push_back(std::move(server));
    return servers.back().get();
}

void tst_DiscoveryLan::initTestCase()
{
    if (!lan::inside())
        QSKIP("runs inside the private-LAN harness only (ctest runs it through scripts/lan)");
    // tv4 hosts python3-zeroconf, which wants port 5353 to itself.
    QVERIFY(lan::avahi(QStringLiteral("tv4"), QStringLiteral("stop"), 10000));

    log = std::make_unique<platform::SystemLogCapture>();
    for (int i = 1; i <= 3; ++i) {
        DevServerProcess *server = devserver(
            QStringLiteral("tv%1").arg(i), QStringLiteral("TV %1").arg(i), 8000 + i,
            {QStringLiteral("--apiversion"), QString::number(i), QStringLiteral("--osversion"),
             QStringLiteral("17.%1").arg(i), QStringLiteral("--osbuild"),
             QStringLiteral("21K%1").arg(i), QStringLiteral("--txt"), QStringLiteral("dup=first"),
             QStringLiteral("--txt"), QStringLiteral("dup=second"), QStringLiteral("--txt"),
             QStringLiteral("hostname=from-txt")});
        QVERIFY(server && server->isRunning());
    }
    controller = std::make_unique<ATVDeviceController>();
    controller->setDelegate(&delegate);
}

void tst_DiscoveryLan::cleanupTestCase()
{
    controller.reset();
    for (QProcess *p : std::as_const(processes))
        lan::stop(p);
    servers.clear();
}

void tst_DiscoveryLan::threeServersDeliverThreeDevices()
{
    QVERIFY2(waitUntil([this] { return delegate.last().size() == 3; }, 10000),
             qPrintable(QStringLiteral("deliveries: %1").arg(delegate.deliveries.size())));
    QVERIFY(controller->searching());
    const DeviceList devices = delegate.last();
    for (int i = 1; i <= 3; ++i) {
        const QString host = QStringLiteral("tv%1.local").arg(i);
        // One service seen over IPv4 and IPv6 transports is one entry.
        QCOMPARE(zktest::countWith(devices, QStringLiteral("hostname"), host), 1);
        const DeviceDictionary d = byHost(devices, host);
        const QString ip = lan::address(QStringLiteral("tv%1").arg(i));
        QCOMPARE(d.value("fullIP"), QStringLiteral("%1:%2").arg(ip).arg(8000 + i));
        QCOMPARE(d.value("apiversion"), QString::number(i));
        QCOMPARE(d.value("osversion"), QStringLiteral("17.%1").arg(i));
        QCOMPARE(d.value("osbuild"), QStringLiteral("21K%1").arg(i));
        // Wire order kept through the daemon: the first of duplicate keys wins.
        QCOMPARE(d.value("dup"), QStringLiteral("first"));
        QCOMPARE(d.size(), 6);
    }
    // At least one delivery per resolution, each the whole list found so far.
    QVERIFY(delegate.deliveries.size() >= 3);
    for (int n = 1; n < delegate.deliveries.size(); ++n)
        QVERIFY(delegate.deliveries[n].size() >= delegate.deliveries[n - 1].size());
    QCOMPARE(controller->services().size(), 3);
}

void tst_DiscoveryLan::stoppedServerLeavesTheList()
{
    const int before = int(delegate.deliveries.size());
    servers.at(1)->stop(); // "TV 2" withdraws its service
    QVERIFY(waitUntil([this] { return controller->services().size() == 2; }, 10000));
    QTest::qWait(300);
    QCOMPARE(int(delegate.deliveries.size()), before); // a removal causes no delivery

    // The next delivery, caused by another server, no longer holds it.
    QVERIFY(devserver(QStringLiteral("tv2"), QStringLiteral("TV 2 again"), 8022,
                      {QStringLiteral("--apiversion"), QStringLiteral("22")}));
    QVERIFY(waitUntil([this, before] { return delegate.deliveries.size() > before; }, 10000));
    const DeviceList devices = delegate.last();
    QCOMPARE(devices.size(), 3);
    QCOMPARE(byHost(devices, "tv2.local").value("apiversion"), QStringLiteral("22"));
    QCOMPARE(byHost(devices, "tv2.local").value("fullIP"), lan::address("tv2") + ":8022");
}

void tst_DiscoveryLan::nameCollisionTakesTheNextName()
{
    DevServerProcess *twin = devserver(QStringLiteral("tv3"), QStringLiteral("TV 1"), 8031, {});
    QVERIFY(twin);
    QVERIFY(waitUntil(
                [twin] {
                    return twin->readErrorOutput().contains("announced as \"TV 1 #2\"") ||
                           !twin->isRunning();
                },
                10000) &&
            twin->isRunning());
    QVERIFY(waitUntil([this] { return controller->services().size() == 4; }, 10000));
    QStringList names;
    for (const platform::NetServicePtr &s : controller->services())
        names.append(s->name());
    QVERIFY2(names.contains("TV 1") && names.contains("TV 1 #2"), qPrintable(names.join(", ")));
    twin->stop(); // withdrawn on exit
    QVERIFY(waitUntil([this] { return controller->services().size() == 3; }, 10000));
}

void tst_DiscoveryLan::announcementReturnsAfterItsDaemonRestarts()
{
    lan::avahi(QStringLiteral("tv1"), QStringLiteral("stop"));
    QVERIFY(waitUntil([this] { return controller->services().size() == 2; }, 10000));
    const int before = int(delegate.deliveries.size());
    QVERIFY(lan::avahi(QStringLiteral("tv1"), QStringLiteral("start")));
    // The development server publishes again by itself.
    QVERIFY(waitUntil(
        [this, before] {
            return delegate.deliveries.size() > before &&
                   !byHost(delegate.last(), "tv1.local").isEmpty();
        },
        15000));
    QCOMPARE(byHost(delegate.last(), "tv1.local").value("fullIP"), lan::address("tv1") + ":8001");
    QCOMPARE(controller->services().size(), 3);
}

void tst_DiscoveryLan::overlongTxtStringIsRefused()
{
    // A TXT string holds at most 255 bytes: refused (and said so), never cut short.
    DevServerProcess *p =
        devserver(QStringLiteral("tv3"), QStringLiteral("Too Long"), 8033,
                  {QStringLiteral("--txt"), QStringLiteral("k=") + QString(254, QLatin1Char('x'))});
    QVERIFY(p);
    QByteArray err;
    QVERIFY(waitUntil(
        [&] {
            err += p->readErrorOutput();
            return err.contains("cannot announce");
        },
        10000));
    QVERIFY(p->isRunning()); // still serving HTTP
    QTest::qWait(500);
    QCOMPARE(controller->services().size(), 3);
    p->stop();
}

void tst_DiscoveryLan::neverResolvingHostGivesOneErrorAndIsDropped()
{
    log->clear();
    const int servicesBefore = int(controller->services().size());
    const int deliveriesBefore = int(delegate.deliveries.size());
    QProcess *zc = onHost(QStringLiteral("tv4"),
                          {QFINDTESTDATA("lan_zeroconf.py"), lan::address("tv4"),
                           lan::address6("tv4"), QStringLiteral("9100"), QStringLiteral("ghost")});
    QVERIFY(zc->waitForReadyRead(15000));
    QVERIFY(waitUntil([&] { return controller->services().size() == servicesBefore + 1; }, 10000));
    QElapsedTimer sinceFound;
    sinceFound.start();
    const QString errorLine = QStringLiteral("An error occurred. Error code = -15");
    QVERIFY(waitUntil([&] { return log->lines().contains(errorLine); }, 8000));
    const qint64 elapsed = sinceFound.elapsed();
    // The 5.0 s limit, not earlier (the test sees "found" a little late, more so on a loaded
    // machine: hence the slack below).
    QVERIFY2(elapsed >= 4500 && elapsed <= 7000, qPrintable(QString::number(elapsed)));
    QCOMPARE(controller->services().size(), servicesBefore);
    QTest::qWait(500);
    QCOMPARE(log->lines().count(errorLine), 1);
    QCOMPARE(int(delegate.deliveries.size()), deliveriesBefore);
    lan::stop(zc, true);
}

void tst_DiscoveryLan::independentImplementationWithOddTxtAndIPv6Only()
{
    const int before = int(delegate.deliveries.size());
    QProcess *zc =
        onHost(QStringLiteral("tv4"),
               {QFINDTESTDATA("lan_zeroconf.py"), lan::address("tv4"), lan::address6("tv4"),
                QStringLiteral("9200"), QStringLiteral("odd"), QStringLiteral("v6only")});
    QVERIFY(zc->waitForReadyRead(15000));
    QVERIFY(waitUntil(
        [&] {
            return !byHost(delegate.last(), "oddhost.local").isEmpty() &&
                   !byHost(delegate.last(), "sixhost.local").isEmpty();
        },
        10000));
    QVERIFY(delegate.deliveries.size() > before);
    const DeviceDictionary odd = byHost(delegate.last(), "oddhost.local");
    const DeviceDictionary expectedOdd{{"flag", ""},
                                       {"dup", "1"},
                                       {"a", "b=c"},
                                       {"empty", ""},
                                       {"apiversion", "9.9"},
                                       {"fullIP", lan::address("tv4") + ":9200"},
                                       {"hostname", "oddhost.local"}};
    QCOMPARE(odd, expectedOdd);
    const DeviceDictionary six = byHost(delegate.last(), "sixhost.local");
    QCOMPARE(six.value("fullIP"), "[" + lan::address6("tv4") + "]:9201");
    QCOMPARE(six.value("apiversion"), QStringLiteral("6"));
    lan::stop(zc, true);
    QVERIFY(waitUntil([this] { return controller->services().size() == 3; }, 10000));
}

// The phone's daemon stopped (SIGSTOP): it keeps its name on the bus, so every call to it waits
// for libdbus's 25 s reply timeout. Those calls wait on the DNS-SD thread; the main thread goes
// on, a resolution ends at its own limit with one timeout, and what was asked meanwhile happens
// once the daemon continues.
void tst_DiscoveryLan::hungDaemonBlocksNothing()
{
    QFile pidFile(QStringLiteral("/run/avahi-daemon/pid")); // the phone host's own daemon
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(pidFile.readAll().trimmed().toInt());
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    auto resume = qScopeGuard([pid] { ::kill(pid, SIGCONT); });

    // The main loop's longest gap between ticks of a 10 ms timer.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    connect(&probe, &QTimer::timeout, this,
            [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    sinceTick.start();
    probe.start(10);

    // A resolution: its time limit is kept on the main thread.
    QList<int> outcomes;
    auto service = std::make_shared<platform::NetService>(
        QStringLiteral("local."), QStringLiteral("_zelkoran._tcp."), QStringLiteral("TV 1"));
    connect(service.get(), &platform::NetService::didResolveAddress, this,
            [&] { outcomes.append(0); });
    connect(service.get(), &platform::NetService::didNotResolve, this,
            [&](platform::NetService *, const QVariantMap &error) {
                outcomes.append(error.value(platform::NetService::ErrorCodeKey).toInt());
            });
    QElapsedTimer sinceStart;
    sinceStart.start();
    service->resolveWithTimeout(2.0);
    // A new controller: browsing is asked for, and waits for the daemon.
    RecordingDelegate second;
    auto other = std::make_unique<ATVDeviceController>();
    other->setDelegate(&second);

    QVERIFY(waitUntil([&] { return !outcomes.isEmpty(); }, 6000));
    const qint64 ended = sinceStart.elapsed();
    QCOMPARE(outcomes, QList<int>{platform::NetService::TimeoutError});
    QVERIFY2(ended >= 1950 && ended < 3000, qPrintable(QString::number(ended)));
    QTest::qWait(500);
    QVERIFY(second.deliveries.isEmpty());
    QCOMPARE(controller->services().size(), 3);
    // Not one wait for the daemon on this thread (a generous bound: a loaded machine, not 25 s).
    QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));

    ::kill(pid, SIGCONT);
    resume.dismiss();
    QVERIFY(waitUntil([&] { return second.last().size() == 3; }, 30000));
    QVERIFY(other->searching());
    QCOMPARE(controller->services().size(), 3);
    QVERIFY(controller->searching());
    // The resolution ended once; what its late resolver found is not reported.
    QTest::qWait(500);
    QCOMPARE(outcomes.size(), 1);
}

void tst_DiscoveryLan::daemonRestartRecovers()
{
    QTest::qWait(300); // let every earlier object be reclaimed
    const int filesBefore = zktest::openDescriptors();
    log->clear();
    const int before = int(delegate.deliveries.size());

    QVERIFY(lan::avahi(QStringLiteral("phone"), QStringLiteral("kill"), 10000));
    // Everything the browse had found is gone with the daemon; the browse has stopped.
    QVERIFY(waitUntil([this] { return !controller->searching(); }, 5000));
    QCOMPARE(controller->services().size(), 0);
    QVERIFY(log->lines().contains(QStringLiteral("services: ()")));
    QCOMPARE(int(delegate.deliveries.size()), before);

    QVERIFY(lan::avahi(QStringLiteral("phone"), QStringLiteral("start"), 15000));
    QVERIFY(waitUntil(
        [this, before] {
            return controller->searching() && delegate.last().size() == 3 &&
                   delegate.deliveries.size() > before + 2;
        },
        15000));
    const DeviceList devices = delegate.last();
    QCOMPARE(byHost(devices, "tv1.local").value("fullIP"), lan::address("tv1") + ":8001");
    QCOMPARE(byHost(devices, "tv2.local").value("fullIP"), lan::address("tv2") + ":8022");
    QCOMPARE(byHost(devices, "tv3.local").value("fullIP"), lan::address("tv3") + ":8003");
    QCOMPARE(controller->services().size(), 3);

    // Nothing leaks: the old client's sockets and the handles of before are gone.
    QTest::qWait(300);
    QCOMPARE(zktest::openDescriptors(), filesBefore);
}

void tst_DiscoveryLan::missingDaemonIsWaitedFor()
{
    controller.reset(); // the last user: the connection to the daemon closes
    QCoreApplication::processEvents();
    QVERIFY(lan::avahi(QStringLiteral("phone"), QStringLiteral("stop"), 10000));
    QVERIFY(waitUntil([] { return !lan::avahi(QStringLiteral("phone"), QStringLiteral("status")); },
                      5000));

    const int before = int(delegate.deliveries.size());
    controller = std::make_unique<ATVDeviceController>();
    controller->setDelegate(&delegate);
    // The browse does not wait until the fresh daemon has registered its own host name (it
    // probes for the better part of a second): it starts as soon as the daemon answers. Reports
    // reach the main thread in the order they were made, so the browse had started by the time
    // the daemon's "running" is heard here exactly when it started before registration ended.
    bool heardRunning = false;
    bool searchingWhenRunning = false;
    QObject context;
    connect(platform::DnsSdThread::shared().get(), &platform::DnsSdThread::daemonRunning, &context,
            [&] {
                if (heardRunning)
                    return;
                heardRunning = true;
                searchingWhenRunning = controller->searching();
            });
    QTest::qWait(1000);
    QVERIFY(!controller->searching());
    QCOMPARE(int(delegate.deliveries.size()), before);

    QVERIFY(lan::avahi(QStringLiteral("phone"), QStringLiteral("start"), 15000));
    QVERIFY(waitUntil([&] { return heardRunning && delegate.last().size() == 3; }, 15000));
    QVERIFY(searchingWhenRunning);
    QVERIFY(controller->searching());
}

void tst_DiscoveryLan::delegateMayDestroyTheControllerDuringADelivery()
{
    // The delivery runs inside an Avahi callback; the controller, its handles and (being the
    // last user) the connection to the daemon go with it.
    controller.reset();
    RecordingDelegate destroying;
    auto doomed = std::make_unique<ATVDeviceController>();
    destroying.onDelivery = [&doomed] { doomed.reset(); };
    doomed->setDelegate(&destroying);
    QVERIFY(waitUntil([&doomed] { return !doomed; }, 10000));
    QTest::qWait(200);

    // And discovery works again from scratch.
    const int before = int(delegate.deliveries.size());
    controller = std::make_unique<ATVDeviceController>();
    controller->setDelegate(&delegate);
    QVERIFY(waitUntil(
        [this, before] {
            return delegate.deliveries.size() >= before + 3 && delegate.last().size() == 3;
        },
        10000));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    tst_DiscoveryLan test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_DiscoveryLan.moc"
