// bench_screen: the remote screen measured as a user feels it, each figure beside a peer
// measured in the same run.
//
//  1. press-to-server latency: a pointer press on the down arrow (which sends at once), driven
//  through
//     the window of the real screen (layout, machinery, controller, command protocol), from the
//     moment the press is sent to the moment the development server logs the request; beside the
//     same request sent on a raw socket (the floor: nothing but connect, write, read). The very
//     first press is shown on its own: it opens libcurl, which the app loads at its first
//     request rather than at start.
//  2. held-arrow cadence: the intervals between the server's arrivals while the up arrow is held,
//     against the 100 ms the repeat promises.
//  3. start to first frame and peak memory of the zelkoran-remote executable (on the display in
//     DISPLAY, else offscreen), beside a minimal Qt Widgets window (bench_screen_peer); with the
//     main thread's time on a core until then and its time waiting for one (schedstat read when
//     the first frame is reported): the first is the program's own work and moves little with
//     the machine's load, the second is the machine.
//     The executable discovers servers, so run this part only inside the private LAN:
//     bench/screen/run does that.
//
// Usage: bench_screen [--presses N] [--hold-ms N] [--starts N] [--no-startup]

#include "common/Machine.h"
#include "common/RawHttp.h"
#include "common/Statistics.h"
#include "common/Table.h"
#include "support/DevServerProcess.h"
#include "support/EventLoop.h"
#include "support/Processes.h"
#include "support/RemoteScreen.h"
#include "support/WindowInput.h"

#include "platform/core/RepeatingTimer.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Button.h"
#include "remote/ViewController.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

using bench::monotonicMicros;
using bench::percentile;

// One GET on a connection of its own, read to its end: the least any client can do.
bool rawGet(quint16 port, const QByteArray &path)
{
    return bench::roundTrip(port, "GET /" + path +
                                      " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n"
                                      "User-Agent: X-User-Agent\r\nConnection: close\r\n\r\n");
}

struct Startup
{
    double firstFrameMs = -1;
    double peakMb = -1;
    double mainOnCoreMs = -1;  // the main thread's time on a core, start to first frame
    double mainWaitingMs = -1; // its time runnable but waiting for a core
};

// The first two fields of a thread's /proc/.../schedstat: nanoseconds on a core, nanoseconds
// waiting on a run queue.
bool readSchedstat(qint64 pid, double *onCoreMs, double *waitingMs)
{
    QFile file(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    if (fields.size() < 2)
        return false;
    *onCoreMs = double(fields.at(0).toLongLong()) / 1e6;
    *waitingMs = double(fields.at(1).toLongLong()) / 1e6;
    return true;
}

// Starts a program that prints "first frame <monotonic us>" and reports when that came, then its
// peak resident memory (VmHWM) once it has settled.
Startup measureStart(const QString &program, const QProcessEnvironment &env)
{
    Startup result;
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProgram(program);
    const qint64 t0 = monotonicMicros();
    p.start();
    if (!p.waitForStarted(5000))
        return result;
    QByteArray err;
    const qint64 deadline = t0 + 15000000;
    while (monotonicMicros() < deadline && !err.contains("first frame ")) {
        p.waitForReadyRead(50);
        err += p.readAllStandardError();
    }
    const int at = int(err.indexOf("first frame "));
    if (at >= 0) {
        readSchedstat(p.processId(), &result.mainOnCoreMs, &result.mainWaitingMs);
        const qint64 stamp = err.mid(at + 12, 20).split('\n').first().trimmed().toLongLong();
        result.firstFrameMs = double(stamp - t0) / 1000.0;
        QTest::qWait(700);
        const qint64 peakKiB = zktest::statusKiB("VmHWM", p.processId());
        if (peakKiB >= 0)
            result.peakMb = double(peakKiB) / 1024.0;
    }
    p.kill();
    p.waitForFinished(3000);
    return result;
}

// A table of our figures beside the peer's.
class Comparison
{
public:
    void add(const char *what, double ours, const char *peerName, double peer, const char *unit)
    {
        const QByteArray suffix = QByteArray(" ") + unit;
        m_table.addRow({what, bench::fixed(ours, 3) + suffix, peerName,
                        bench::fixed(peer, 3) + suffix,
                        "x" + bench::fixed(peer > 0 ? ours / peer : 0.0, 2)});
    }
    void print() const { m_table.print(); }

private:
    bench::Table m_table{{"measure", "ours", "peer", "peer's", "ours / peer"}, "lrlrr"};
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const QString &name, int fallback) {
        const int i = int(args.indexOf(name));
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1).toInt() : fallback;
    };
    const int presses = option("--presses", 200);
    const int holdMs = option("--hold-ms", 10000);
    const int starts = option("--starts", 5);
    const bool startup = !args.contains("--no-startup");

    QTemporaryDir prefs;
    platform::UserDefaults::setStorageDirectory(prefs.path());
    zktest::DevServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "bench_screen: cannot start %s\n",
                     qPrintable(zktest::devServerPath()));
        return 1;
    }
    platform::UserDefaults::standardUserDefaults().setObject(server.hostAndPort(), "appleTVHost");
    // The screen's discovery never browses here: it talks to its server only. Pointer presses
    // need no active window (there is no window manager on the benchmark's display).
    zktest::RemoteScreen screen;
    if (!screen.open(zktest::RemoteScreen::Until::Exposed))
        return 1;
    platform::Button *down = screen.button("downButton");
    platform::Button *up = screen.button("upButton");
    if (!down || !up)
        return 1;

    // 1. latency, app and floor interleaved so that both see the same machine. The down arrow
    //    sends at the press; its release (and the repaint of the pressed state) come after the
    //    measured span, as they would for a person, and before the next press.
    QList<double> appLatency, rawLatency, protocolLatency;
    double firstPress = -1, firstRaw = -1;
    CommandProtocol protocol;
    server.clear();
    for (int i = 0; i < presses + 10; ++i) {
        const int before = int(server.requests().size());
        const qint64 t0 = monotonicMicros();
        zktest::press(down);
        server.waitForRequests(before + 1);
        zktest::release(down);
        zktest::runEventLoop(5);
        const qint64 t1 = monotonicMicros();
        rawGet(server.port(), "remoteCommand=down");
        server.waitForRequests(before + 2);
        const qint64 t2 = monotonicMicros();
        protocol.sendNavCommand(QStringLiteral("remoteCommand=down"));
        server.waitForRequests(before + 3);
        zktest::runEventLoop(5);
        const auto reqs = server.requests();
        if (i == 0 && reqs.size() >= before + 3) { // the HTTP library is opened by this press
            firstPress = double(reqs.at(before).usec - t0) / 1000.0;
            firstRaw = double(reqs.at(before + 1).usec - t1) / 1000.0;
        }
        if (i >= 10 && reqs.size() >= before + 3) { // the first ten warm up
            appLatency << double(reqs.at(before).usec - t0) / 1000.0;
            rawLatency << double(reqs.at(before + 1).usec - t1) / 1000.0;
            protocolLatency << double(reqs.at(before + 2).usec - t2) / 1000.0;
        }
    }

    // 2. cadence of a held arrow.
    server.clear();
    // Held in a real event loop: QTest::qWait sleeps 10 ms between its passes over the events,
    // which made every firing of the repeat up to 10 ms late.
    zktest::press(up);
    zktest::runEventLoop(holdMs);
    zktest::release(up);
    zktest::runEventLoop(300);
    QList<double> intervals;
    const auto held = server.requests();
    for (int i = 1; i < held.size(); ++i)
        intervals << double(held.at(i).usec - held.at(i - 1).usec) / 1000.0;

    // The peer of the cadence: the same 0.1 s repeating timer in this process sending the same
    // command on a raw socket, for as long; what the machine's own timer and scheduling jitter
    // give, without the screen.
    server.clear();
    {
        QObject target;
        platform::RepeatingTimer *timer = platform::RepeatingTimer::scheduledTimer(
            0.1, &target,
            [&server](platform::RepeatingTimer *) { rawGet(server.port(), "remoteCommand=up"); },
            true, nullptr);
        rawGet(server.port(), "remoteCommand=up");
        zktest::runEventLoop(holdMs);
        timer->invalidate();
        delete timer;
        zktest::runEventLoop(300);
    }
    QList<double> timerIntervals;
    const auto timed = server.requests();
    for (int i = 1; i < timed.size(); ++i)
        timerIntervals << double(timed.at(i).usec - timed.at(i - 1).usec) / 1000.0;

    std::printf("%d presses through the window; up arrow held %d ms (%lld sends)\n\n", presses,
                holdMs, static_cast<long long>(held.size()));
    Comparison screenTable;
    screenTable.add("press-to-server p50", percentile(appLatency, 0.5), "raw socket p50",
                    percentile(rawLatency, 0.5), "ms");
    screenTable.add("press-to-server p99", percentile(appLatency, 0.99), "raw socket p99",
                    percentile(rawLatency, 0.99), "ms");
    screenTable.add("first press-to-server (opens libcurl)", firstPress, "first raw socket",
                    firstRaw, "ms");
    screenTable.add("(command protocol alone) p50", percentile(protocolLatency, 0.5),
                    "raw socket p50", percentile(rawLatency, 0.5), "ms");
    screenTable.add("held-arrow interval p50", percentile(intervals, 0.5), "promised interval",
                    100.0, "ms");
    screenTable.add("held-arrow interval p99", percentile(intervals, 0.99), "promised interval",
                    100.0, "ms");
    screenTable.add("held-arrow interval p50", percentile(intervals, 0.5),
                    "bare 0.1 s timer + raw socket p50", percentile(timerIntervals, 0.5), "ms");
    screenTable.add("held-arrow interval p99", percentile(intervals, 0.99),
                    "bare 0.1 s timer + raw socket p99", percentile(timerIntervals, 0.99), "ms");
    screenTable.print();
    screen.close();

    // 3. start to first frame, peak memory.
    if (startup) {
        const QString dir = QCoreApplication::applicationDirPath();
        const QString appPath =
            qEnvironmentVariable("ZK_BUILD_DIR", dir + "/../..") + "/src/app/zelkoran-remote";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZK_TRACE_STARTUP", "1");
        env.insert("ZK_PREFERENCES_DIR", prefs.path());
        if (env.value("DISPLAY").isEmpty())
            env.insert("QT_QPA_PLATFORM", "offscreen");
        else
            env.remove("QT_QPA_PLATFORM");
        QList<double> ours, peer, oursMb, peerMb, oursCore, peerCore, oursWait, peerWait;
        for (int i = 0; i < starts + 1; ++i) {
            const Startup a = measureStart(appPath, env);
            const Startup b = measureStart(dir + "/bench_screen_peer", env);
            if (i == 0)
                continue; // the first start fills the disk cache
            ours << a.firstFrameMs;
            peer << b.firstFrameMs;
            oursMb << a.peakMb;
            peerMb << b.peakMb;
            oursCore << a.mainOnCoreMs;
            peerCore << b.mainOnCoreMs;
            oursWait << a.mainWaitingMs;
            peerWait << b.mainWaitingMs;
        }
        std::printf("\nstart-up on %s, %d starts\n\n",
                    env.value("DISPLAY").isEmpty() ? "offscreen"
                                                   : qPrintable("display " + env.value("DISPLAY")),
                    starts);
        Comparison startTable;
        startTable.add("start to first frame p50", percentile(ours, 0.5), "minimal Qt window p50",
                       percentile(peer, 0.5), "ms");
        startTable.add("peak memory (VmHWM) p50", percentile(oursMb, 0.5), "minimal Qt window p50",
                       percentile(peerMb, 0.5), "MiB");
        startTable.add("main thread on a core p50", percentile(oursCore, 0.5),
                       "minimal Qt window p50", percentile(peerCore, 0.5), "ms");
        startTable.add("main thread waiting p50", percentile(oursWait, 0.5),
                       "minimal Qt window p50", percentile(peerWait, 0.5), "ms");
        startTable.print();
    }
    return 0;
}
