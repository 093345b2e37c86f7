// Scale: 200 servers on the private LAN (50 on each of tv1..tv4, published with avahi-publish).
// - time to the full list: ATVDeviceController from its creation to the first delivery that holds
//   every server, against avahi-browse -r from its start to its last server's resolved line, on
//   the same warm daemon, in alternating rounds;
// - the popup menu's open time with one row per server: QzMenu::showMenuInView() and the first
//   frame of the screen that shows it, against a QMenu of as many actions (popup and first frame).
//
//   scripts/lan --tv 4 -- build/bench/scale/bench_scale [servers] [rounds]
//   build/bench/scale/bench_scale --menu-only [rows] [rounds]    (the menu alone, no network)
#include "common/DiscoveryRounds.h"
#include "common/Machine.h"
#include "common/Statistics.h"
#include "common/Table.h"
#include "menu/QzMenu.h"
#include "menu/QzMenuItem.h"
#include "menu/QzMenuView.h"
#include "platform/core/SystemLog.h"
#include "support/AnimationClock.h"
#include "support/EventLoop.h"
#include "support/LanHarness.h"
#include "support/MenuFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <QWidget>

#include <cstdio>

namespace lan = zktest::lan;

namespace {

int g_servers = 200;

// Milliseconds to the first delivery that holds every server; -1 on time-out.
double controllerRound()
{
    return bench::controllerRound([](const DeviceList &list) { return list.size() >= g_servers; },
                                  60000);
}

// Milliseconds to avahi-browse's resolution of the last server; -1 on time-out.
double avahiBrowseRound(int timeoutMs = 60000)
{
    return bench::avahiBrowseRound(g_servers, timeoutMs, true);
}

// The popup menu with one row per server against a QMenu of as many actions, `rounds` times each,
// alternating: wall milliseconds from the show to the first frame grabbed, and the main thread's
// CPU time over the same span.
struct MenuTimes
{
    QList<double> ours, peer, oursCpu, peerCpu;
    QList<double> shown, shownCpu; // the show, the opening run to its end, the rows painted
};

MenuTimes menuRounds(int rounds)
{
    zktest::PickRecorder client;
    QzMenuItemList items;
    for (int i = 0; i < g_servers; ++i)
        items.append(QzMenuItem::menuItem(QStringLiteral("TV %1").arg(i + 1), {}, &client,
                                          "menuItemAction", i));
    QWidget screen;
    screen.resize(390, 844);
    screen.show();
    QCoreApplication::processEvents();
    MenuTimes t;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer clock;
        clock.start();
        qint64 cpu = bench::threadCpuNanos();
        QzMenu::showMenuInView(&screen, QRectF(20, 60, 350, 44), items);
        (void)screen.grab();
        t.oursCpu.append(double(bench::threadCpuNanos() - cpu) / 1e6);
        t.ours.append(double(clock.nsecsElapsed()) / 1e6);
        QzMenu::dismissMenu();
        zktest::runEventLoop(400);

        QMenu menu;
        for (int i = 0; i < g_servers; ++i)
            menu.addAction(QStringLiteral("TV %1").arg(i + 1));
        clock.restart();
        cpu = bench::threadCpuNanos();
        menu.popup(screen.mapToGlobal(QPoint(20, 104)));
        (void)menu.grab();
        t.peerCpu.append(double(bench::threadCpuNanos() - cpu) / 1e6);
        t.peer.append(double(clock.nsecsElapsed()) / 1e6);
        menu.close();
        QCoreApplication::processEvents();

        // The whole opening, on a clock moved on at once: rows built, shown and painted.
        {
            zktest::AnimationClock animations;
            clock.restart();
            cpu = bench::threadCpuNanos();
            QzMenu::showMenuInView(&screen, QRectF(20, 60, 350, 44), items);
            animations.advanceBy(250);
            (void)screen.grab();
            t.shownCpu.append(double(bench::threadCpuNanos() - cpu) / 1e6);
            t.shown.append(double(clock.nsecsElapsed()) / 1e6);
            QzMenu::dismissMenu();
        }
        zktest::runEventLoop(50);
    }
    return t;
}

void addMenuRows(bench::Table &table, const MenuTimes &t)
{
    const double mo = bench::median(t.ours), mp = bench::median(t.peer);
    const double co = bench::median(t.oursCpu), cp = bench::median(t.peerCpu);
    const QByteArray n = QByteArray::number(g_servers);
    table.addRow({"QzMenu with " + n + " rows: show + first frame", bench::fixed(mo, 2),
                  bench::fixed(co, 2)});
    table.addRow({"QMenu with " + n + " actions: popup + first frame", bench::fixed(mp, 2),
                  bench::fixed(cp, 2)});
    table.addRow(
        {"ratio (target: 1.2 or less)", bench::fixed(mo / mp, 2), bench::fixed(co / cp, 2)});
    table.addRow({"QzMenu with " + n + " rows: show, opening run to its end, rows painted",
                  bench::fixed(bench::median(t.shown), 2),
                  bench::fixed(bench::median(t.shownCpu), 2)});
    table.addRow({"ratio of that to the QMenu", bench::fixed(bench::median(t.shown) / mp, 2),
                  bench::fixed(bench::median(t.shownCpu) / cp, 2)});
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool menuOnly = args.removeAll(QStringLiteral("--menu-only")) > 0;
    g_servers = args.size() > 0 ? std::max(4, args.at(0).toInt()) : 200;
    const int rounds = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 5;
    if (menuOnly) {
        const MenuTimes t = menuRounds(std::max(20, rounds));
        printf("scale: the popup menu alone, %d rows, %lld rounds (median, ms)\n", g_servers,
               qlonglong(t.ours.size()));
        bench::Table table({"what", "wall ms", "CPU ms"}, "lrr");
        addMenuRows(table, t);
        table.print();
        printf("load average %s\n", bench::loadAverage().constData());
        return 0;
    }
    if (!lan::inside()) {
        fprintf(stderr, "run inside the private-LAN harness: scripts/lan --tv 4 -- %s\n", argv[0]);
        return 2;
    }
    platform::SystemLogCapture quiet; // "services: ..." lines for 200 servers

    QList<QProcess *> publishers;
    for (int i = 0; i < g_servers; ++i) {
        const int host = 1 + i % 4;
        publishers.append(lan::publish(
            QStringLiteral("tv%1").arg(host), QStringLiteral("TV %1").arg(i + 1), 8000 + i,
            {QStringLiteral("apiversion=1"), QStringLiteral("osversion=17.%1").arg(i % 10),
             QStringLiteral("osbuild=21K%1").arg(i)},
            &app));
    }
    auto endPublishers = [&] {
        for (QProcess *p : publishers) {
            p->kill();
            p->waitForFinished(2000);
        }
    };
    // Warm: every server announced and in the phone daemon's cache.
    QElapsedTimer warm;
    warm.start();
    while (avahiBrowseRound(20000) < 0 && warm.elapsed() < 120000) {
    }
    if (controllerRound() < 0) {
        fprintf(stderr, "bench_scale: the full list of %d servers did not come\n", g_servers);
        endPublishers();
        return 1;
    }
    QList<double> ours, peer;
    bench::alternate(
        rounds, controllerRound, [] { return avahiBrowseRound(); }, ours, peer);
    endPublishers();

    const MenuTimes menuTimes = menuRounds(20);

    if (ours.contains(-1) || peer.contains(-1)) {
        fprintf(stderr, "bench_scale: a round timed out\n");
        return 1;
    }
    const double o = bench::median(ours), a = bench::median(peer);
    printf("scale: %d servers on the private LAN, warm daemon, %d rounds (median, ms)\n", g_servers,
           rounds);
    bench::Table table({"what", "wall ms", "CPU ms"}, "lrr");
    table.addRow({"ATVDeviceController: creation -> full list delivered", bench::fixed(o, 1), ""});
    table.addRow({"avahi-browse -r: start -> last server resolved", bench::fixed(a, 1), ""});
    table.addRow({"ratio", bench::fixed(o / a, 2), ""});
    addMenuRows(table, menuTimes);
    table.print();
    printf("load average %s\n", bench::loadAverage().constData());
    return 0;
}
