// Command round trip against the development server on loopback, measured in alternating order
// within one run:
//   - sendNavCommand (the command protocol on libcurl), what the remote does per button press:
//     every command opens a connection of its own and closes it;
//   - a minimal raw-socket HTTP client sending the same bytes the same way (connect, write, read
//     the response by its Content-Length, close): the floor;
//   - the request building alone (the stored host read, the URL parsed), the part of
//     sendNavCommand that is not libcurl;
//   - the curl command line, what a user would script (a process and a connection per command).
// Prints a markdown table of p50 and p99 with ratios to the floor.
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
    zktest::DevServerProcess server;
    // Its lines go to a file, so that a full pipe never slows the server down (nobody reads them
    // while the rounds run).
    server.setOutputFile(workDir.filePath(QStringLiteral("server.out")));
    if (!server.start()) {
        std::fprintf(stderr, "bench_protocol: cannot start %s\n",
                     qPrintable(zktest::devServerPath()));
        return 1;
    }

    platform::UserDefaults::setStorageDirectory(workDir.path());
    platform::UserDefaults::standardUserDefaults().setObject(server.hostAndPort(),
                                                             QStringLiteral("appleTVHost"));
    CommandProtocol protocol;
    const QString command = QStringLiteral("remoteCommand=up");
    const QByteArray rawRequest = rawRequestFor(server.hostAndPort());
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
        QStringLiteral("http://%1/%2").arg(server.hostAndPort(), command)};

    Series ours{"sendNavCommand (libcurl), a connection per command", {}};
    Series floor{"raw socket, a connection per command (the floor)", {}};
    Series building{"(request building alone: stored host, URL)", {}};
    Series curl{"curl command line", {}};
    // sendNavCommand itself drops the outcome; the same request is timed through the client to
    // count failures.
    auto sendOurs = [&] {
        return platform::sendSynchronousRequest(protocol.requestForAction(command)).ok;
    };
    auto sendRaw = [&] { return bench::roundTrip(server.port(), rawRequest); };
    auto build = [&] { return protocol.requestForAction(command).url.has_value(); };
    auto sendCurl = [&] { return QProcess::execute(QStringLiteral("curl"), curlArgs) == 0; };
    // Alternating order, so that drift of the machine hits both clients alike.
    auto pair = [&](bool oursFirst) {
        if (oursFirst)
            measure(ours, sendOurs);
        measure(floor, sendRaw);
        if (!oursFirst)
            measure(ours, sendOurs);
        measure(building, build);
    };

    // Warm up everything (page cache, the server's first allocations, the preferences file).
    for (int i = 0; i < 200; ++i)
        pair(i % 2 == 0);
    sendCurl();
    for (Series *s : {&ours, &floor, &building}) {
        s->ms.clear();
        s->failures = 0;
    }
    for (int i = 0; i < rounds; ++i) {
        pair(i % 2 == 0);
        if (i % curlEvery == 0)
            measure(curl, sendCurl);
    }
    // And sendNavCommand exactly as the screen calls it.
    Series nav{"sendNavCommand as the screen calls it", {}};
    for (int i = 0; i < rounds / 4; ++i)
        measure(nav, [&] {
            protocol.sendNavCommand(command);
            return true;
        });

    const double floorP50 = floor.percentile(0.5);
    const double floorP99 = floor.percentile(0.99);
    std::printf("### Command round trip on loopback (%d rounds of each, curl every %d)\n\n", rounds,
                curlEvery);
    bench::Table table(
        {"client", "n", "p50 ms", "p99 ms", "p50 / floor", "p99 / floor", "failures"}, "lrrrrrr");
    auto row = [&](const Series &s) {
        using bench::fixed;
        table.addRow({s.name, QByteArray::number(s.ms.size()), fixed(s.percentile(0.5), 3),
                      fixed(s.percentile(0.99), 3), fixed(s.percentile(0.5) / floorP50, 2) + 'x',
                      fixed(s.percentile(0.99) / floorP99, 2) + 'x',
                      QByteArray::number(s.failures)});
    };
    row(ours);
    row(nav);
    row(floor);
    row(building);
    row(curl);
    table.print();
    const double ratio = ours.percentile(0.5) / floorP50;
    std::printf("\nTarget: sendNavCommand, a connection per command like the raw-socket floor, "
                "within 1.50x of it at p50: %.2fx, %s\n",
                ratio, ratio <= 1.5 ? "met" : "NOT met");
    return 0;
}
