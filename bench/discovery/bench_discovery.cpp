// Time to the first discovered server: ATVDeviceController from its creation to its first
// delivery, against avahi-browse -r from its start to its first resolved line. Both run on the
// phone host of the private-LAN harness, in alternating rounds, twice over:
//   - warm: against the same running avahi-daemon, whose cache holds the servers already;
//   - cold: the phone's avahi-daemon restarted before every single measurement, so that the
//     servers are asked for on the network (its start is not in the time: the measurement
//     begins once the daemon answers on D-Bus, as lan-avahi start waits for).
// Three servers are published on tv1..tv3 with avahi-publish.
//
//   scripts/lan --tv 3 -- build/bench/discovery/bench_discovery [rounds] [cold rounds]
#include "discovery/ATVDeviceController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

class FirstDelivery : public QObject, public ATVDeviceControllerDelegate
{
    Q_OBJECT
    Q_INTERFACES(ATVDeviceControllerDelegate)
public:
    bool delivered = false;
    void servicesFound(const DeviceList &services) override
    {
        delivered = delivered || !services.isEmpty();
    }
};

bool waitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
}

// Milliseconds from creating the controller to its first non-empty delivery; -1 on time-out.
double controllerRound()
{
    FirstDelivery delegate;
    QElapsedTimer clock;
    clock.start();
    auto controller = std::make_unique<ATVDeviceController>();
    controller->setDelegate(&delegate);
    const bool ok = waitUntil([&] { return delegate.delivered; }, 10000);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    controller.reset();
    // Let the connection to the daemon close before the next round.
    QCoreApplication::processEvents();
    return ok ? ms : -1;
}

// Milliseconds from starting avahi-browse -r to its first resolved ("=") line; -1 on time-out.
double avahiBrowseRound()
{
    QProcess browse;
    QElapsedTimer clock;
    clock.start();
    browse.start(QStringLiteral("avahi-browse"),
                 {QStringLiteral("-rp"), QStringLiteral("_zelkoran._tcp")});
    bool ok = false;
    QByteArray pending;
    while (!ok && clock.elapsed() < 10000 && browse.waitForReadyRead(10000)) {
        pending += browse.readAllStandardOutput();
        for (const QByteArray &line : pending.split('\n'))
            ok = ok || line.startsWith('=');
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    browse.kill();
    browse.waitForFinished(2000);
    return ok ? ms : -1;
}

QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').mid(0, 3).join(' ')
                                       : QByteArray("?");
}

// Restarts the phone host's avahi-daemon: its cache is empty afterwards.
bool restartDaemon()
{
    for (const char *step : {"stop", "start"}) {
        QProcess p;
        p.start(QStringLiteral("lan-avahi"), {QStringLiteral("phone"), QString::fromLatin1(step)});
        if (!p.waitForFinished(20000) || p.exitCode() != 0) {
            fprintf(stderr, "bench_discovery: lan-avahi phone %s failed\n", step);
            return false;
        }
    }
    // The old connection's loss reaches this process through its event loop.
    QCoreApplication::processEvents();
    return true;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty()
               ? 0
               : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("ZK_LAN_DIR")) {
        fprintf(stderr, "run inside the private-LAN harness: scripts/lan --tv 3 -- %s\n", argv[0]);
        return 2;
    }
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 25;
    const int coldRounds = argc > 2 ? std::max(0, atoi(argv[2])) : 6;

    QList<QProcess *> publishers;
    for (int i = 1; i <= 3; ++i) {
        auto *p = new QProcess(&app);
        p->start(QStringLiteral("lan-exec"),
                 {QStringLiteral("tv%1").arg(i), QStringLiteral("avahi-publish"),
                  QStringLiteral("-s"), QStringLiteral("TV %1").arg(i),
                  QStringLiteral("_zelkoran._tcp"), QString::number(8000 + i),
                  QStringLiteral("apiversion=1"), QStringLiteral("osversion=17.%1").arg(i),
                  QStringLiteral("osbuild=21K%1").arg(i)});
        publishers.append(p);
    }
    // Warm the phone's daemon: the services and their records are in its cache from here on.
    QTimer::singleShot(1500, &app, &QCoreApplication::quit);
    app.exec();
    if (avahiBrowseRound() < 0 || controllerRound() < 0) {
        fprintf(stderr, "bench_discovery: no server found\n");
        return 1;
    }

    QList<double> ours, peer;
    for (int r = 0; r < rounds; ++r) {
        // Alternate which goes first, so that neither always meets a daemon just woken by the
        // other.
        if (r % 2) {
            ours.append(controllerRound());
            peer.append(avahiBrowseRound());
        } else {
            peer.append(avahiBrowseRound());
            ours.append(controllerRound());
        }
    }
    QList<double> oursCold, peerCold;
    bool restarted = true;
    for (int r = 0; r < coldRounds && restarted; ++r) {
        for (int which : {r % 2, 1 - r % 2}) {
            restarted = restarted && restartDaemon();
            if (restarted)
                (which ? oursCold : peerCold)
                    .append(which ? controllerRound() : avahiBrowseRound());
        }
    }
    for (QProcess *p : publishers) {
        p->kill();
        p->waitForFinished(2000);
    }
    if (!restarted)
        return 1;
    if (ours.contains(-1) || peer.contains(-1) || oursCold.contains(-1) || peerCold.contains(-1)) {
        fprintf(stderr, "bench_discovery: a round timed out\n");
        return 1;
    }

    const double o = median(ours), a = median(peer);
    printf("discovery: time to the first resolved server, warm daemon, %d rounds (median, ms)\n",
           rounds);
    printf("| %-48s | %10s |\n", "what", "ms");
    printf("|%s|%s|\n", QByteArray(50, '-').constData(), QByteArray(12, '-').constData());
    printf("| %-48s | %10.2f |\n", "ATVDeviceController: creation -> first delivery", o);
    printf("| %-48s | %10.2f |\n", "avahi-browse -r: start -> first resolved line", a);
    const double oMin = *std::min_element(ours.begin(), ours.end());
    const double aMin = *std::min_element(peer.begin(), peer.end());
    printf("| %-48s | %10.2f |\n", "ratio of the medians (target <= 1.20)", o / a);
    printf("| %-48s | %10.2f |\n", "ratio of the fastest rounds", oMin / aMin);
    printf("fastest/slowest: ours %.2f/%.2f ms, avahi-browse %.2f/%.2f ms; load average %s\n", oMin,
           *std::max_element(ours.begin(), ours.end()), aMin,
           *std::max_element(peer.begin(), peer.end()), loadAverage().constData());
    if (coldRounds > 0) {
        const double oc = median(oursCold), ac = median(peerCold);
        printf("\ndiscovery: time to the first resolved server, cold (the phone's daemon restarted "
               "before each measurement), %d rounds each (median, ms)\n",
               coldRounds);
        printf("| %-48s | %10s |\n", "what", "ms");
        printf("|%s|%s|\n", QByteArray(50, '-').constData(), QByteArray(12, '-').constData());
        printf("| %-48s | %10.2f |\n", "ATVDeviceController: creation -> first delivery", oc);
        printf("| %-48s | %10.2f |\n", "avahi-browse -r: start -> first resolved line", ac);
        printf("| %-48s | %10.2f |\n", "ratio of the medians", oc / ac);
        printf("fastest/slowest: ours %.2f/%.2f ms, avahi-browse %.2f/%.2f ms\n",
               *std::min_element(oursCold.begin(), oursCold.end()),
               *std::max_element(oursCold.begin(), oursCold.end()),
               *std::min_element(peerCold.begin(), peerCold.end()),
               *std::max_element(peerCold.begin(), peerCold.end()));
    }
    return 0;
}

#include "bench_discovery.moc"
