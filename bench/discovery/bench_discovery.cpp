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
#include "common/DiscoveryRounds.h"
#include "common/Machine.h"
#include "common/Statistics.h"
#include "common/Table.h"
#include "support/LanHarness.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

#include <cstdio>

namespace lan = zktest::lan;

namespace {

// Milliseconds to the first delivery that holds a server; -1 on time-out.
double controllerRound()
{
    return bench::controllerRound([](const DeviceList &list) { return !list.isEmpty(); }, 10000);
}

// Milliseconds to avahi-browse's first resolved line; -1 on time-out.
double avahiBrowseRound()
{
    return bench::avahiBrowseRound(1, 10000, false);
}

// Restarts the phone host's avahi-daemon: its cache is empty afterwards.
bool restartDaemon()
{
    for (const char *step : {"stop", "start"}) {
        if (!lan::avahi(QStringLiteral("phone"), QString::fromLatin1(step))) {
            fprintf(stderr, "bench_discovery: lan-avahi phone %s failed\n", step);
            return false;
        }
    }
    // The old connection's loss reaches this process through its event loop.
    QCoreApplication::processEvents();
    return true;
}

// The table of one kind of round.
void report(const QList<double> &ours, const QList<double> &peer, const char *medianRatio)
{
    bench::Table table({"what", "ms"}, "lr");
    table.addRow(
        {"ATVDeviceController: creation -> first delivery", bench::fixed(bench::median(ours), 2)});
    table.addRow(
        {"avahi-browse -r: start -> first resolved line", bench::fixed(bench::median(peer), 2)});
    table.addRow({medianRatio, bench::fixed(bench::median(ours) / bench::median(peer), 2)});
    table.addRow({"ratio of the fastest rounds",
                  bench::fixed(bench::minimum(ours) / bench::minimum(peer), 2)});
    table.print();
    printf("fastest/slowest: ours %.2f/%.2f ms, avahi-browse %.2f/%.2f ms\n", bench::minimum(ours),
           bench::maximum(ours), bench::minimum(peer), bench::maximum(peer));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!lan::inside()) {
        fprintf(stderr, "run inside the private-LAN harness: scripts/lan --tv 3 -- %s\n", argv[0]);
        return 2;
    }
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 25;
    const int coldRounds = argc > 2 ? std::max(0, atoi(argv[2])) : 6;

    QList<QProcess *> publishers;
    for (int i = 1; i <= 3; ++i) {
        publishers.append(
            lan::publish(QStringLiteral("tv%1").arg(i), QStringLiteral("TV %1").arg(i), 8000 + i,
                         {QStringLiteral("apiversion=1"), QStringLiteral("osversion=17.%1").arg(i),
                          QStringLiteral("osbuild=21K%1").arg(i)},
                         &app));
    }
    // Warm the phone's daemon: the services and their records are in its cache from here on.
    QTimer::singleShot(1500, &app, &QCoreApplication::quit);
    app.exec();
    if (avahiBrowseRound() < 0 || controllerRound() < 0) {
        fprintf(stderr, "bench_discovery: no server found\n");
        return 1;
    }

    QList<double> ours, peer;
    bench::alternate(rounds, controllerRound, avahiBrowseRound, ours, peer);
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

    printf("discovery: time to the first resolved server, warm daemon, %d rounds (median, ms)\n",
           rounds);
    report(ours, peer, "ratio of the medians (target <= 1.20)");
    printf("load average %s\n", bench::loadAverage().constData());
    if (coldRounds > 0) {
        printf("\ndiscovery: time to the first resolved server, cold (the phone's daemon restarted "
               "before each measurement), %d rounds each (median, ms)\n",
               coldRounds);
        report(oursCold, peerCold, "ratio of the medians");
    }
    return 0;
}
