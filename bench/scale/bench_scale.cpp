// Scale: 200 servers on the private LAN (50 on each of tv1..tv4, published with avahi-publish).
// - time to the full list: ATVDeviceController from its creation to the first delivery that holds
//   every server, against avahi-browse -r from its start to its last server's resolved line, on
//   the same warm daemon, in alternating rounds;
// - the popup menu's open time with one row per server: QzMenu::showMenuInView() and the first
//   frame of the screen that shows it, against a QMenu of as many actions (popup and first frame).
//
//   scripts/lan --tv 4 -- build/bench/scale/bench_scale [servers] [rounds]
#include "discovery/ATVDeviceController.h"
#include "menu/QzMenu.h"
#include "menu/QzMenuItem.h"
#include "menu/QzMenuView.h"
#include "platform/core/SystemLog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QSet>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

int g_servers = 200;

class FullList : public QObject, public ATVDeviceControllerDelegate
{
    Q_OBJECT
    Q_INTERFACES(ATVDeviceControllerDelegate)
public:
    bool full = false;
    void servicesFound(const DeviceList &services) override
    {
        full = full || services.size() >= g_servers;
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

double controllerRound()
{
    FullList delegate;
    QElapsedTimer clock;
    clock.start();
    auto controller = std::make_unique<ATVDeviceController>();
    controller->setDelegate(&delegate);
    const bool ok = waitUntil([&] { return delegate.full; }, 60000);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    controller.reset();
    QCoreApplication::processEvents();
    return ok ? ms : -1;
}

double avahiBrowseRound(int timeoutMs = 60000)
{
    QProcess browse;
    QElapsedTimer clock;
    clock.start();
    browse.start(QStringLiteral("avahi-browse"),
                 {QStringLiteral("-rp"), QStringLiteral("_zelkoran._tcp")});
    QSet<QByteArray> resolved;
    QByteArray pending;
    while (resolved.size() < g_servers && clock.elapsed() < timeoutMs &&
           browse.waitForReadyRead(timeoutMs)) {
        pending += browse.readAllStandardOutput();
        const qsizetype cut = pending.lastIndexOf('\n');
        if (cut < 0)
            continue;
        for (const QByteArray &line : pending.left(cut).split('\n')) {
            const QList<QByteArray> f = line.split(';');
            if (f.size() > 3 && f[0] == "=" && f[2] == "IPv4")
                resolved.insert(f[3]);
        }
        pending = pending.mid(cut + 1);
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    browse.kill();
    browse.waitForFinished(2000);
    return resolved.size() >= g_servers ? ms : -1;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty()
               ? 0
               : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').mid(0, 3).join(' ')
                                       : QByteArray("?");
}

class Client : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void menuItemAction(QObject *) {}
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("ZK_LAN_DIR")) {
        fprintf(stderr, "run inside the private-LAN harness: scripts/lan --tv 4 -- %s\n", argv[0]);
        return 2;
    }
    g_servers = argc > 1 ? std::max(4, atoi(argv[1])) : 200;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    platform::SystemLogCapture quiet; // "services: ..." lines for 200 servers

    QList<QProcess *> publishers;
    for (int i = 0; i < g_servers; ++i) {
        const int host = 1 + i % 4;
        auto *p = new QProcess(&app);
        p->start(QStringLiteral("lan-exec"),
                 {QStringLiteral("tv%1").arg(host), QStringLiteral("avahi-publish"),
                  QStringLiteral("-s"), QStringLiteral("TV %1").arg(i + 1),
                  QStringLiteral("_zelkoran._tcp"), QString::number(8000 + i),
                  QStringLiteral("apiversion=1"), QStringLiteral("osversion=17.%1").arg(i % 10),
                  QStringLiteral("osbuild=21K%1").arg(i)});
        publishers.append(p);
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
    for (int r = 0; r < rounds; ++r) {
        if (r % 2) {
            ours.append(controllerRound());
            peer.append(avahiBrowseRound());
        } else {
            peer.append(avahiBrowseRound());
            ours.append(controllerRound());
        }
    }
    endPublishers();

    // The menu with one row per server.
    Client client;
    QzMenuItemList items;
    for (int i = 0; i < g_servers; ++i)
        items.append(QzMenuItem::menuItem(QStringLiteral("TV %1").arg(i + 1), {}, &client,
                                          "menuItemAction", i));
    QWidget screen;
    screen.resize(390, 844);
    screen.show();
    QCoreApplication::processEvents();
    QList<double> menuOurs, menuPeer;
    for (int r = 0; r < 20; ++r) {
        QElapsedTimer clock;
        clock.start();
        QzMenu::showMenuInView(&screen, QRectF(20, 60, 350, 44), items);
        (void)screen.grab();
        menuOurs.append(double(clock.nsecsElapsed()) / 1e6);
        QzMenu::dismissMenu();
        waitUntil([] { return false; }, 400);

        QMenu menu;
        for (int i = 0; i < g_servers; ++i)
            menu.addAction(QStringLiteral("TV %1").arg(i + 1));
        clock.restart();
        menu.popup(screen.mapToGlobal(QPoint(20, 104)));
        (void)menu.grab();
        menuPeer.append(double(clock.nsecsElapsed()) / 1e6);
        menu.close();
        QCoreApplication::processEvents();
    }

    if (ours.contains(-1) || peer.contains(-1)) {
        fprintf(stderr, "bench_scale: a round timed out\n");
        return 1;
    }
    const double o = median(ours), a = median(peer);
    printf("scale: %d servers on the private LAN, warm daemon, %d rounds (median, ms)\n", g_servers,
           rounds);
    printf("| %-56s | %10s |\n", "what", "ms");
    printf("|%s|%s|\n", QByteArray(58, '-').constData(), QByteArray(12, '-').constData());
    printf("| %-56s | %10.1f |\n", "ATVDeviceController: creation -> full list delivered", o);
    printf("| %-56s | %10.1f |\n", "avahi-browse -r: start -> last server resolved", a);
    printf("| %-56s | %10.2f |\n", "ratio", o / a);
    const double mo = median(menuOurs), mp = median(menuPeer);
    printf("| %-56s | %10.2f |\n",
           qPrintable(QStringLiteral("QzMenu with %1 rows: show + first frame").arg(g_servers)),
           mo);
    printf("| %-56s | %10.2f |\n",
           qPrintable(QStringLiteral("QMenu with %1 actions: popup + first frame").arg(g_servers)),
           mp);
    printf("| %-56s | %10.2f |\n", "ratio", mo / mp);
    printf("load average %s\n", loadAverage().constData());
    return 0;
}

#include "bench_scale.moc"
