// Scale: 200 servers on the private LAN (50 on each of tv1..tv4, published with avahi-publish).
// - time to the full list: ATVDeviceController from its creation to the first delivery that holds
//   every server, and the same through the remote screen (the real layout and ViewController,
//   whose every delivery selects the first server and updates the labels), against avahi-browse
//   -r from its start to its last server's resolved line, on the same warm daemon, in
//   alternating rounds;
// - the main loop's longest stall while the 200 servers arrive at the screen: how late a 1 ms
//   precise timer fires (the gap between two ticks, less 1 ms), from the screen's creation to its
//   full list, beside the same probe on an idle loop for as long, and the 16.7 ms of a 60 Hz frame;
// - the popup menu's open time with one row per server: QzMenu::showMenuInView() and the first
//   frame of the screen that shows it, against a QMenu of as many actions (popup and first frame).
//
//   scripts/lan --tv 4 -- build/bench/scale/bench_scale [servers] [rounds]
#include "discovery/ATVDeviceController.h"
#include "menu/QzMenu.h"
#include "menu/QzMenuItem.h"
#include "menu/QzMenuView.h"
#include "platform/core/SystemLog.h"
#include "platform/core/UserDefaults.h"
#include "platform/shell/Application.h"
#include "platform/shell/ClassRegistry.h"
#include "platform/shell/Window.h"
#include "remote/ViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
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

// How late a 1 ms timer fires on this thread's loop while it runs: each gap between two ticks,
// less the 1 ms asked for.
class LoopProbe
{
public:
    LoopProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_late.append(std::max(0.0, double(now - m_last) / 1e6 - 1.0));
            m_last = now;
        });
    }
    void start()
    {
        m_late.clear();
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    QList<double> lateness() const { return m_late; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    QList<double> m_late;
};

struct ScreenRound
{
    double fullListMs = -1;
    QList<double> lateness;
};

// The remote screen (layout, window, ViewController with its real discovery) from its creation
// to the delivery that holds every server, with the loop probe running all along.
ScreenRound screenRound()
{
    ScreenRound round;
    LoopProbe probe;
    probe.start();
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<platform::Window> window =
        platform::makeWindowFromLayout(QStringLiteral(":/Main.ui"));
    auto *vc = window ? qobject_cast<ViewController *>(window->rootViewController()) : nullptr;
    if (!vc)
        return round;
    window->show();
    const bool ok = waitUntil([vc] { return vc->services().size() >= g_servers; }, 60000);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    probe.stop();
    window.reset();
    QCoreApplication::processEvents();
    if (ok) {
        round.fullListMs = ms;
        round.lateness = probe.lateness();
    }
    return round;
}

// The same probe on an idle loop, for ms.
QList<double> idleRound(double ms)
{
    LoopProbe probe;
    probe.start();
    waitUntil([] { return false; }, int(ms));
    probe.stop();
    return probe.lateness();
}

double percentile(QList<double> v, double p)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, qsizetype(p * double(v.size() - 1) + 0.5))];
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

    // One shell per tv host starts that host's publishers and ends them when it is terminated:
    // a QProcess per publisher would put some 600 descriptors on this process's event loop,
    // which every turn of the loop then polls (the app has none of them).
    QList<QProcess *> publishers;
    for (int host = 1; host <= 4; ++host) {
        QString script = QStringLiteral("pids=''; ");
        for (int i = host - 1; i < g_servers; i += 4) {
            script += QStringLiteral("avahi-publish -s 'TV %1' _zelkoran._tcp %2 apiversion=1 "
                                     "osversion=17.%3 osbuild=21K%4 >/dev/null 2>&1 & "
                                     "pids=\"$pids $!\"; ")
                          .arg(i + 1)
                          .arg(8000 + i)
                          .arg(i % 10)
                          .arg(i);
        }
        script += QStringLiteral("trap 'kill $pids; exit 0' TERM; wait");
        auto *p = new QProcess(&app);
        p->setStandardOutputFile(QProcess::nullDevice());
        p->setStandardErrorFile(QProcess::nullDevice());
        p->start(QStringLiteral("lan-exec"), {QStringLiteral("tv%1").arg(host),
                                              QStringLiteral("sh"), QStringLiteral("-c"), script});
        publishers.append(p);
    }
    auto endPublishers = [&] {
        for (QProcess *p : publishers) {
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(2000);
            }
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
    QTemporaryDir prefs;
    platform::UserDefaults::setStorageDirectory(prefs.path());
    platform::registerClass(ViewController::staticMetaObject);
    QList<double> ours, onScreen, peer;
    QList<double> screenLate, idleLate, screenMax, idleMax;
    for (int r = 0; r < rounds; ++r) {
        // Alternating order, so that drift of the machine hits every client alike.
        QList<std::function<void()>> steps = {[&] { ours.append(controllerRound()); },
                                              [&] {
                                                  const ScreenRound s = screenRound();
                                                  onScreen.append(s.fullListMs);
                                                  screenLate += s.lateness;
                                                  screenMax.append(percentile(s.lateness, 1.0));
                                                  const QList<double> idle =
                                                      idleRound(std::max(100.0, s.fullListMs));
                                                  idleLate += idle;
                                                  idleMax.append(percentile(idle, 1.0));
                                              },
                                              [&] { peer.append(avahiBrowseRound()); }};
        if (r % 2)
            std::reverse(steps.begin(), steps.end());
        for (const auto &step : steps)
            step();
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

    if (ours.contains(-1) || onScreen.contains(-1) || peer.contains(-1)) {
        fprintf(stderr, "bench_scale: a round timed out\n");
        return 1;
    }
    const double o = median(ours), sc = median(onScreen), a = median(peer);
    printf("scale: %d servers on the private LAN, warm daemon, %d rounds (median, ms)\n", g_servers,
           rounds);
    printf("| %-66s | %10s |\n", "what", "ms");
    printf("|%s|%s|\n", QByteArray(68, '-').constData(), QByteArray(12, '-').constData());
    printf("| %-66s | %10.1f |\n", "ATVDeviceController: creation -> full list delivered", o);
    printf("| %-66s | %10.1f |\n", "remote screen: creation -> full list shown", sc);
    printf("| %-66s | %10.1f |\n", "avahi-browse -r: start -> last server resolved", a);
    printf("| %-66s | %10.2f |\n", "ratio, controller / avahi-browse (target <= 1.20)", o / a);
    printf("| %-66s | %10.2f |\n", "ratio, screen / avahi-browse (target <= 1.20)", sc / a);
    printf("\nmain loop while the %d servers arrive at the screen: lateness of a 1 ms timer (ms; "
           "%lld ticks over %d rounds; the idle loop probed for as long right after each round)\n",
           g_servers, static_cast<long long>(screenLate.size()), rounds);
    printf("| %-40s | %8s | %8s | %8s | %14s | %10s |\n", "probe", "p50", "p99", "max",
           "max per round", "max / 16.7");
    printf("|%s|%s|%s|%s|%s|%s|\n", QByteArray(42, '-').constData(),
           QByteArray(10, '-').constData(), QByteArray(10, '-').constData(),
           QByteArray(10, '-').constData(), QByteArray(16, '-').constData(),
           QByteArray(12, '-').constData());
    auto probeRow = [](const char *what, const QList<double> &late, const QList<double> &maxes) {
        QStringList perRound;
        for (double m : maxes)
            perRound << QString::number(m, 'f', 1);
        printf("| %-40s | %8.3f | %8.3f | %8.2f | %14s | %10.2f |\n", what, percentile(late, 0.5),
               percentile(late, 0.99), percentile(late, 1.0), qPrintable(perRound.join(u' ')),
               percentile(late, 1.0) / 16.7);
    };
    probeRow("screen receiving the servers", screenLate, screenMax);
    probeRow("idle loop (peer)", idleLate, idleMax);
    printf("\ntarget, longest stall under one 60 Hz frame (16.7 ms): %.2f ms, %s\n\n",
           percentile(screenLate, 1.0), percentile(screenLate, 1.0) < 16.7 ? "met" : "NOT met");
    printf("| %-66s | %10s |\n", "menu", "ms");
    printf("|%s|%s|\n", QByteArray(68, '-').constData(), QByteArray(12, '-').constData());
    const double mo = median(menuOurs), mp = median(menuPeer);
    printf("| %-66s | %10.2f |\n",
           qPrintable(QStringLiteral("QzMenu with %1 rows: show + first frame").arg(g_servers)),
           mo);
    printf("| %-66s | %10.2f |\n",
           qPrintable(QStringLiteral("QMenu with %1 actions: popup + first frame").arg(g_servers)),
           mp);
    printf("| %-66s | %10.2f |\n", "ratio", mo / mp);
    printf("load average %s\n", loadAverage().constData());
    return 0;
}

#include "bench_scale.moc"
