// Scale: 200 servers on the private LAN (50 on each of tv1..tv4, published with avahi-publish).
// - time to the full list: ATVDeviceController from its creation to the first delivery that holds
//   every server, and the same through the remote screen (the real layout and ViewController,
//   whose every delivery selects the first server and updates the labels), against avahi-browse
//   -r from its start to its last server's resolved line, on the same warm daemon, in alternating
//   rounds;
// - the main loop's longest stall while the 200 servers arrive at the screen: how late a 1 ms
//   precise timer fires (each gap between two ticks, less 1 ms), from the screen's window being up
//   to its full list, beside the same probe on an idle loop for as long right after, and beside
//   the 16.7 ms of a 60 Hz frame; with the main thread's CPU time in each gap and its wait for a
//   core, which tell the app's own work from the machine's other processes;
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
#include "platform/core/UserDefaults.h"
#include "platform/shell/Application.h"
#include "platform/shell/ClassRegistry.h"
#include "platform/shell/Window.h"
#include "remote/ViewController.h"
#include "support/AnimationClock.h"
#include "support/EventLoop.h"
#include "support/LanHarness.h"
#include "support/MenuFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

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

// Runs the loop until done() or ms have passed.
bool waitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
}

// How late a 1 ms timer fires on this thread's loop while it runs: each gap between two ticks,
// less the 1 ms asked for; with the thread's CPU time within each gap and the time it waited for
// a core (runnable, but another process had the core: /proc/thread-self/schedstat). A late gap
// that is as long in CPU time is work that kept the loop from turning; one spent waiting for a
// core is the machine's doing, as the idle loop beside it shows.
struct Gaps
{
    QList<double> late, cpu, queued;
    Gaps &operator+=(const Gaps &other)
    {
        late += other.late;
        cpu += other.cpu;
        queued += other.queued;
        return *this;
    }
};

class LoopProbe
{
public:
    LoopProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const qint64 cpu = bench::threadCpuNanos();
            const qint64 queued = queuedNanos();
            m_gaps.late.append(std::max(0.0, double(now - m_last) / 1e6 - 1.0));
            m_gaps.cpu.append(double(cpu - m_lastCpu) / 1e6);
            m_gaps.queued.append(double(queued - m_lastQueued) / 1e6);
            m_last = now;
            m_lastCpu = cpu;
            m_lastQueued = queued;
        });
    }
    ~LoopProbe()
    {
        if (m_schedstat >= 0)
            ::close(m_schedstat);
    }
    void start()
    {
        m_gaps = {};
        if (m_schedstat < 0)
            m_schedstat = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        m_clock.start();
        m_last = 0;
        m_lastCpu = bench::threadCpuNanos();
        m_lastQueued = queuedNanos();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    Gaps gaps() const { return m_gaps; }

private:
    // Nanoseconds this thread has waited on a run queue: schedstat's second field.
    qint64 queuedNanos() const
    {
        char text[96];
        const ssize_t n = m_schedstat < 0 ? -1 : ::pread(m_schedstat, text, sizeof text - 1, 0);
        if (n <= 0)
            return 0;
        text[n] = 0;
        unsigned long long running = 0, waiting = 0;
        return std::sscanf(text, "%llu %llu", &running, &waiting) == 2 ? qint64(waiting) : 0;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_schedstat = -1;
    qint64 m_last = 0;
    qint64 m_lastCpu = 0;
    qint64 m_lastQueued = 0;
    Gaps m_gaps;
};

struct ScreenRound
{
    double fullListMs = -1;
    Gaps gaps;
};

// The remote screen (layout, window, ViewController with its real discovery) from its creation
// to the delivery that holds every server, with the loop probe running once the window is up.
ScreenRound screenRound()
{
    ScreenRound round;
    LoopProbe probe;
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<platform::Window> window =
        platform::makeWindowFromLayout(QStringLiteral(":/Main.ui"));
    auto *vc = window ? qobject_cast<ViewController *>(window->rootViewController()) : nullptr;
    if (!vc)
        return round;
    window->show();
    window->repaint();
    // The probe starts once the window is up: building it from the layout and its first frame are
    // a stall of their own, at start-up, before any server can arrive.
    probe.start();
    const bool ok = waitUntil([vc] { return vc->services().size() >= g_servers; }, 60000);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    probe.stop();
    window.reset();
    QCoreApplication::processEvents();
    if (ok) {
        round.fullListMs = ms;
        round.gaps = probe.gaps();
    }
    return round;
}

// The same probe on an idle loop, for ms.
ScreenRound idleRound(double ms)
{
    LoopProbe probe;
    probe.start();
    waitUntil([] { return false; }, int(ms));
    probe.stop();
    return {ms, probe.gaps()};
}

// One shell per tv host starts that host's publishers and ends them when it is terminated: a
// QProcess per publisher would put some 600 descriptors on this process's event loop, which every
// turn of the loop then polls (the app has none of them), and the probe above would measure that.
QList<QProcess *> publish(QObject *parent)
{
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
        auto *p = new QProcess(parent);
        p->setStandardOutputFile(QProcess::nullDevice());
        p->setStandardErrorFile(QProcess::nullDevice());
        p->start(QStringLiteral("lan-exec"), {QStringLiteral("tv%1").arg(host),
                                              QStringLiteral("sh"), QStringLiteral("-c"), script});
        publishers.append(p);
    }
    return publishers;
}

QByteArray maxima(const QList<double> &values)
{
    QByteArrayList out;
    for (double v : values)
        out << bench::fixed(v, 1);
    return out.join(' ');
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

    QTemporaryDir prefs;
    platform::UserDefaults::setStorageDirectory(prefs.path());
    platform::registerClass(ViewController::staticMetaObject);

    const QList<QProcess *> publishers = publish(&app);
    auto endPublishers = [&] {
        for (QProcess *p : publishers)
            lan::stop(p);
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
    QList<double> ours, onScreen, peer;
    Gaps screenGaps, idleGaps;
    QList<double> screenMax, idleMax;
    for (int r = 0; r < rounds; ++r) {
        // Alternating order, so that no client always meets a daemon just woken by another.
        QList<std::function<void()>> steps = {[&] { ours.append(controllerRound()); },
                                              [&] {
                                                  const ScreenRound s = screenRound();
                                                  onScreen.append(s.fullListMs);
                                                  screenGaps += s.gaps;
                                                  screenMax.append(bench::maximum(s.gaps.late));
                                                  const ScreenRound idle =
                                                      idleRound(std::max(100.0, s.fullListMs));
                                                  idleGaps += idle.gaps;
                                                  idleMax.append(bench::maximum(idle.gaps.late));
                                              },
                                              [&] { peer.append(avahiBrowseRound()); }};
        if (r % 2)
            std::reverse(steps.begin(), steps.end());
        for (const auto &step : steps)
            step();
    }
    endPublishers();

    const MenuTimes menuTimes = menuRounds(20);

    if (ours.contains(-1) || onScreen.contains(-1) || peer.contains(-1)) {
        fprintf(stderr, "bench_scale: a round timed out\n");
        return 1;
    }
    const double o = bench::median(ours), sc = bench::median(onScreen), a = bench::median(peer);
    printf("scale: %d servers on the private LAN, warm daemon, %d rounds (median, ms)\n", g_servers,
           rounds);
    bench::Table table({"what", "wall ms", "CPU ms"}, "lrr");
    table.addRow({"ATVDeviceController: creation -> full list delivered", bench::fixed(o, 1), ""});
    table.addRow({"remote screen: creation -> full list shown", bench::fixed(sc, 1), ""});
    table.addRow({"avahi-browse -r: start -> last server resolved", bench::fixed(a, 1), ""});
    table.addRow(
        {"ratio, controller / avahi-browse (target: 1.2 or less)", bench::fixed(o / a, 2), ""});
    table.addRow(
        {"ratio, screen / avahi-browse (target: 1.2 or less)", bench::fixed(sc / a, 2), ""});
    addMenuRows(table, menuTimes);
    table.print();

    printf("\nmain loop while the %d servers arrive at the screen: lateness of a 1 ms timer (ms; "
           "%lld ticks over %d rounds; the idle loop probed for as long right after each); in "
           "each gap, the main thread's CPU time and its wait for a core (another process had "
           "it)\n\n",
           g_servers, static_cast<long long>(screenGaps.late.size()), rounds);
    bench::Table probes({"probe", "p50", "p99", "max", "max of each round", "max / 16.7 ms",
                         "CPU in a gap, max", "a gap less its wait for a core, max",
                         "gaps of 16.7 ms or more (CPU; wait for a core)"},
                        "lrrrrrrrl");
    // The longest stretch that was not the machine's: each gap less its wait for a core.
    auto own = [](const Gaps &g) {
        double worst = 0;
        for (qsizetype i = 0; i < g.late.size(); ++i)
            worst = std::max(worst, g.late.at(i) - g.queued.at(i));
        return worst;
    };
    auto probeRow = [&probes, &own](const char *what, const Gaps &g, const QList<double> &maxes) {
        QByteArrayList longGaps;
        for (qsizetype i = 0; i < g.late.size(); ++i) {
            if (g.late.at(i) >= 16.7)
                longGaps << bench::fixed(g.late.at(i), 1) + " (" + bench::fixed(g.cpu.at(i), 1) +
                                "; " + bench::fixed(g.queued.at(i), 1) + ")";
        }
        probes.addRow({what, bench::fixed(bench::percentile(g.late, 0.5), 3),
                       bench::fixed(bench::percentile(g.late, 0.99), 3),
                       bench::fixed(bench::maximum(g.late), 2), maxima(maxes),
                       bench::fixed(bench::maximum(g.late) / 16.7, 2),
                       bench::fixed(bench::maximum(g.cpu), 2), bench::fixed(own(g), 2),
                       longGaps.isEmpty() ? "none" : longGaps.join(", ")});
    };
    probeRow("screen receiving the servers", screenGaps, screenMax);
    probeRow("idle loop (peer)", idleGaps, idleMax);
    probes.print();
    const double worst = bench::maximum(screenGaps.late);
    const double notQueued = own(screenGaps);
    printf("\ntarget, the longest stall under one 60 Hz frame (16.7 ms): %.2f ms, %s; less the "
           "time the main thread waited for a core: %.2f ms, %s (CPU time between two turns of "
           "the loop at most %.2f ms)\n",
           worst, worst < 16.7 ? "met" : "NOT met", notQueued, notQueued < 16.7 ? "met" : "NOT met",
           bench::maximum(screenGaps.cpu));
    printf("load average %s\n", bench::loadAverage().constData());
    return 0;
}
