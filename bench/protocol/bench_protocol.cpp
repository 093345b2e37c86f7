// Command round trip against the development server on loopback, measured in alternating rounds
// of one run:
//   - sendNavCommand (the command protocol on libcurl), what the remote does per button press.
//     The remote keeps its connection to the server open between commands; it is measured so,
//     and also against a server that closes after every reply, where every command opens a
//     connection of its own;
//   - a minimal raw-socket HTTP client sending the same bytes, the same two ways: on one kept
//     connection, and with a connection per command (connect, write, read the response by its
//     Content-Length, close), the floor;
//   - the curl command line, what a user would script (a process and a connection per command).
// Prints a markdown table of p50 and p99 with ratios to the floor and to the raw client that
// uses its connection the same way.
//
//   build/bench/protocol/bench_protocol [rounds]     (scripts/bench runs it)
#include "common/RawHttp.h"
#include "common/Statistics.h"
#include "common/Table.h"
#include "platform/core/UserDefaults.h"
#include "remote/CommandProtocol.h"
#include "support/DevServerProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

struct Series
{
    const char *name;
    QList<double> ms;
    int failures = 0;
    double percentile(double p) const { return bench::percentile(ms, p); }
};

template<typename F> void measure(Series &series, F &&roundTrip)
{
    QElapsedTimer clock;
    clock.start();
    const bool ok = roundTrip();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (ok)
        series.ms.append(ms);
    else
        ++series.failures;
}

// A development server on a free loopback port. Its lines go to a file, so that a full pipe never
// slows the server down (nobody reads them while the rounds run).
bool startServer(zktest::DevServerProcess &server, const QString &dir, const QString &name)
{
    server.setOutputFile(dir + QStringLiteral("/server-%1.out").arg(name));
    return server.start();
}

QByteArray rawRequestFor(const QString &hostAndPort)
{
    // The same bytes the protocol sends.
    return "GET /remoteCommand=up HTTP/1.1\r\nHost: " + hostAndPort.toLatin1() +
           "\r\nAccept: */*\r\nContent-Type: text/xml\r\nUser-Agent: X-User-Agent\r\n\r\n";
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(10, atoi(argv[1])) : 2000;
    const int curlEvery = 10; // the command line costs a process per round: sample it

    QTemporaryDir workDir;
    zktest::DevServerProcess keeping;
    zktest::DevServerProcess closing({QStringLiteral("--no-keep-alive")});
    if (!startServer(keeping, workDir.path(), QStringLiteral("keeping")) ||
        !startServer(closing, workDir.path(), QStringLiteral("closing"))) {
        std::fprintf(stderr, "bench_protocol: cannot start %s\n",
                     qPrintable(zktest::devServerPath()));
        return 1;
    }

    platform::UserDefaults::setStorageDirectory(workDir.path());
    auto select = [](const zktest::DevServerProcess &server) {
        platform::UserDefaults::standardUserDefaults().setObject(server.hostAndPort(),
                                                                 QStringLiteral("appleTVHost"));
    };
    CommandProtocol protocol;
    const QString command = QStringLiteral("remoteCommand=up");
    const QByteArray keepingRequest = rawRequestFor(keeping.hostAndPort());
    const QByteArray closingRequest = rawRequestFor(closing.hostAndPort());
    const QStringList curlArgs = {
        QStringLiteral("-s"),
        QStringLiteral("-o"),
        QStringLiteral("/dev/null"),
        QStringLiteral("--noproxy"),
        QStringLiteral("*"),
        QStringLiteral("-m"),
        QStringLiteral("2"),
        QStringLiteral("-H"),
        QStringLiteral("Content-Type: text/xml"),
        QStringLiteral("-H"),
        QStringLiteral("User-Agent: X-User-Agent"),
        QStringLiteral("http://%1/%2").arg(keeping.hostAndPort(), command)};

    Series oursKept{"sendNavCommand (libcurl), kept connection", {}};
    Series rawKept{"raw socket, kept connection", {}};
    Series oursFresh{"sendNavCommand (libcurl), a connection per command", {}};
    Series floor{"raw socket, a connection per command (the floor)", {}};
    Series curl{"curl command line", {}};
    // sendNavCommand itself drops the outcome; the same request is timed through the client to
    // count failures.
    auto sendOurs = [&] {
        return platform::sendSynchronousRequest(protocol.requestForAction(command)).ok;
    };
    auto sendCurl = [&] { return QProcess::execute(QStringLiteral("curl"), curlArgs) == 0; };
    // One step of a round: the kept pair against the keeping server, the per-command pair
    // against the closing one. The stored host is switched before each block of pairs, as a user
    // choosing another server does; the switch is not timed.
    auto pair = [&](Series &ourSeries, Series &rawSeries, const std::function<bool()> &sendRaw,
                    bool oursFirst) {
        if (oursFirst)
            measure(ourSeries, sendOurs);
        measure(rawSeries, sendRaw);
        if (!oursFirst)
            measure(ourSeries, sendOurs);
    };
    bench::KeptConnection kept(keeping.port());
    auto keptPair = [&](bool oursFirst) {
        pair(
            oursKept, rawKept, [&] { return kept.roundTrip(keepingRequest); }, oursFirst);
    };
    auto freshPair = [&](bool oursFirst) {
        pair(
            oursFresh, floor, [&] { return bench::roundTrip(closing.port(), closingRequest); },
            oursFirst);
    };

    // Warm up everything (page cache, the servers' first allocations, the preferences file).
    for (int r = 0; r < 2; ++r) {
        select(keeping);
        for (int i = 0; i < 50; ++i)
            keptPair(i % 2 == 0);
        select(closing);
        for (int i = 0; i < 50; ++i)
            freshPair(i % 2 == 0);
    }
    sendCurl();
    for (Series *s : {&oursKept, &rawKept, &oursFresh, &floor}) {
        s->ms.clear();
        s->failures = 0;
    }

    // The kept and the per-command halves run in blocks (switching servers before every command
    // would make every kept command a new connection); inside a block, alternating order, so
    // that drift of the machine hits both clients alike.
    const int block = 50;
    for (int i = 0; i < rounds; i += block) {
        select(keeping);
        keptPair(true); // the first after a switch reads the changed preferences file: untimed
        oursKept.ms.removeLast();
        rawKept.ms.removeLast();
        for (int j = 0; j < block; ++j)
            keptPair((i + j) % 2 == 0);
        select(closing);
        freshPair(true);
        oursFresh.ms.removeLast();
        floor.ms.removeLast();
        for (int j = 0; j < block; ++j)
            freshPair((i + j) % 2 == 0);
        for (int j = 0; j < block; j += curlEvery)
            measure(curl, sendCurl);
    }
    // And sendNavCommand exactly as the screen calls it, on its kept connection.
    select(keeping);
    Series nav{"sendNavCommand as the screen calls it, kept connection", {}};
    for (int i = 0; i < rounds / 4; ++i)
        measure(nav, [&] {
            protocol.sendNavCommand(command);
            return true;
        });

    const double floorP50 = floor.percentile(0.5);
    const double floorP99 = floor.percentile(0.99);
    std::printf("### Command round trip on loopback (%d rounds of each, curl every %d)\n\n", rounds,
                curlEvery);
    bench::Table table({"client", "n", "p50 ms", "p99 ms", "p50 / floor", "p99 / floor",
                        "p50 / raw socket used alike", "failures"},
                       "lrrrrrrr");
    auto row = [&](const Series &s, const Series *alike) {
        using bench::fixed;
        table.addRow(
            {s.name, QByteArray::number(s.ms.size()), fixed(s.percentile(0.5), 3),
             fixed(s.percentile(0.99), 3), fixed(s.percentile(0.5) / floorP50, 2) + 'x',
             fixed(s.percentile(0.99) / floorP99, 2) + 'x',
             alike ? fixed(s.percentile(0.5) / alike->percentile(0.5), 2) + 'x' : QByteArray(),
             QByteArray::number(s.failures)});
    };
    row(oursKept, &rawKept);
    row(nav, &rawKept);
    row(rawKept, &rawKept);
    row(oursFresh, &floor);
    row(floor, &floor);
    row(curl, nullptr);
    table.print();
    const double ratio = oursKept.percentile(0.5) / floorP50;
    std::printf("\nTarget: sendNavCommand, as the remote sends (on its kept connection), within "
                "1.30x of the raw-socket floor at p50: %.2fx, %s\n",
                ratio, ratio <= 1.3 ? "met" : "NOT met");
    std::printf("Same footing: on a kept connection %.2fx the raw socket's p50; with a connection "
                "per command %.2fx\n",
                oursKept.percentile(0.5) / rawKept.percentile(0.5),
                oursFresh.percentile(0.5) / floorP50);
    return 0;
}
