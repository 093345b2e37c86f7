// zelkoran-cli as scripts run it, one process per call, beside what a script would run otherwise;
// on the phone host of the private LAN (scripts/lan --tv 3), rounds alternating between the two:
//   - send: `zelkoran-cli send up` to the chosen server (stored, as after `use`), against the
//     curl command line sending the same request, each from its start to its exit; beside them
//     bench_cli_floor, the same request from a program that only links Qt Core and libcurl
//     (what loading Qt Core costs any Qt program);
//   - list: `zelkoran-cli list` against `avahi-browse -rt _zelkoran._tcp`, each from its start to
//     its exit (right after its last line), three servers announced by development servers on
//     tv1..tv3; a round counts only when all three are in the output.
//
//   scripts/lan --tv 3 -- build/bench/cli/bench_cli [send rounds] [list rounds]
#include "cli/ServerDiscovery.h"
#include "common/Machine.h"
#include "common/Statistics.h"
#include "common/Table.h"
#include "support/DevServerProcess.h"
#include "support/LanHarness.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace lan = zktest::lan;

namespace {

// A program run to its exit, stdout in a file: milliseconds from the spawn to the end of waitpid,
// or -1 when it failed to start or exited with another status than `wanted`.
double timedRun(const QStringList &argv, const QString &outputFile, int wanted = 0)
{
    QList<QByteArray> bytes;
    for (const QString &arg : argv)
        bytes << QFile::encodeName(arg);
    std::vector<char *> args;
    for (QByteArray &b : bytes)
        args.push_back(b.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, QFile::encodeName(outputFile).constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const qint64 start = bench::monotonicMicros();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    int status = 0;
    if (spawned == 0)
        waitpid(pid, &status, 0);
    const qint64 end = bench::monotonicMicros();
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != wanted)
        return -1;
    return double(end - start) / 1000.0;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The times of each program of a comparison; the first is ours, the last the peer.
struct Series
{
    QList<QByteArray> names;
    QList<std::function<double()>> runs;
    QList<QList<double>> times;
    int invalid = 0;
};

// Runs every program once per round, the order turning from round to round, so that none always
// meets a daemon or a cache that another has just warmed.
void rotate(int rounds, Series &s)
{
    s.times.resize(s.runs.size());
    for (int r = 0; r < rounds; ++r) {
        for (qsizetype k = 0; k < s.runs.size(); ++k) {
            const qsizetype which = (r + k) % s.runs.size();
            const double ms = s.runs[which]();
            if (ms < 0)
                ++s.invalid;
            else
                s.times[which].append(ms);
        }
    }
}

void report(const Series &s, double target)
{
    bench::Table table({"what", "median ms", "p90 ms", "fastest ms"}, "lrrr");
    for (qsizetype k = 0; k < s.runs.size(); ++k)
        table.addRow({s.names[k], bench::fixed(bench::median(s.times[k]), 2),
                      bench::fixed(bench::percentile(s.times[k], 0.9), 2),
                      bench::fixed(bench::minimum(s.times[k]), 2)});
    auto ratioRow = [&](qsizetype a, qsizetype b, const QByteArray &name) {
        table.addRow(
            {name, bench::fixed(bench::median(s.times[a]) / bench::median(s.times[b]), 2),
             bench::fixed(bench::percentile(s.times[a], 0.9) / bench::percentile(s.times[b], 0.9),
                          2),
             bench::fixed(bench::minimum(s.times[a]) / bench::minimum(s.times[b]), 2)});
    };
    const qsizetype peer = s.runs.size() - 1;
    ratioRow(0, peer,
             "ratio, ours / " + s.names[peer].split(' ').first() +
                 " (target <= " + bench::fixed(target, 2) + ")");
    for (qsizetype k = 1; k < peer; ++k)
        ratioRow(k, peer,
                 "ratio, " + s.names[k].split(' ').first() + " / " +
                     s.names[peer].split(' ').first());
    table.print();
    if (s.invalid)
        printf("(%d rounds failed and are left out)\n", s.invalid);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!lan::inside()) {
        fprintf(stderr, "run inside the private-LAN harness: scripts/lan --tv 3 -- %s\n", argv[0]);
        return 2;
    }
    const int sendRounds = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    const int listRounds = argc > 2 ? std::max(0, atoi(argv[2])) : 12;
    const QString build = qEnvironmentVariable("ZK_BUILD_DIR");
    const QString cli = build + QStringLiteral("/src/cli/zelkoran-cli");

    QTemporaryDir work;
    qputenv("ZK_PREFERENCES_DIR", QFile::encodeName(work.path()));
    const QString out = work.filePath(QStringLiteral("out"));

    // Three development servers, announced; each prints its requests to a file.
    std::vector<std::unique_ptr<zktest::DevServerProcess>> servers;
    const QStringList names = {"Living Room", "Bedroom", "Den"};
    for (int i = 1; i <= 3; ++i) {
        auto server = std::make_unique<zktest::DevServerProcess>(
            QStringLiteral("tv%1").arg(i), quint16(8080),
            QStringList{QStringLiteral("--name"), names[i - 1]});
        server->setOutputFile(work.filePath(QStringLiteral("tv%1.log").arg(i)));
        if (!server->start()) {
            fprintf(stderr, "bench_cli: the server on tv%d did not start\n", i);
            return 1;
        }
        servers.push_back(std::move(server));
    }
    const QString target = lan::address(QStringLiteral("tv1")) + QStringLiteral(":8080");
    if (timedRun({cli, QStringLiteral("use"), target}, out) < 0) {
        fprintf(stderr, "bench_cli: zelkoran-cli use %s failed\n", qPrintable(target));
        return 1;
    }
    const QStringList ourSend = {cli, QStringLiteral("send"), QStringLiteral("up")};
    const QStringList curlSend = {QStringLiteral("curl"),
                                  QStringLiteral("-s"),
                                  QStringLiteral("-o"),
                                  QStringLiteral("/dev/null"),
                                  QStringLiteral("-H"),
                                  QStringLiteral("Content-Type: text/xml"),
                                  QStringLiteral("-H"),
                                  QStringLiteral("User-Agent: X-User-Agent"),
                                  QStringLiteral("http://%1/remoteCommand=up").arg(target)};
    const QStringList ourList = {cli, QStringLiteral("list")};
    const QStringList peerList = {QStringLiteral("avahi-browse"), QStringLiteral("-rt"),
                                  QStringLiteral("_zelkoran._tcp")};

    // Warm up: programs and libraries in the page cache, the phone's daemon holding the services.
    QThread::msleep(1500);
    const QStringList floorSend = {build + QStringLiteral("/bench/cli/bench_cli_floor"),
                                   curlSend.last()};
    for (int i = 0; i < 5; ++i) {
        timedRun(ourSend, out);
        timedRun(floorSend, out);
        timedRun(curlSend, out);
    }
    timedRun(ourList, out);
    timedRun(peerList, out);

    printf("load average at the start %s\n\n", bench::loadAverage().constData());

    Series send;
    send.names = {"zelkoran-cli send up", "bench_cli_floor (Qt Core and libcurl loaded)",
                  "curl -H ... http://<tv1>:8080/remoteCommand=up"};
    send.runs = {[&] { return timedRun(ourSend, out); }, [&] { return timedRun(floorSend, out); },
                 [&] { return timedRun(curlSend, out); }};
    rotate(sendRounds, send);
    const qsizetype received =
        contents(work.filePath(QStringLiteral("tv1.log"))).count("GET /remoteCommand=up ");
    printf("send: one command as a whole process, %d rounds each, tv1 received %lld commands\n",
           sendRounds, qlonglong(received));
    report(send, 1.5);

    // A round of list counts when all three servers are in its output.
    // (avahi-browse: a resolved service is a line "=  eth0 IPv4 <name>  _zelkoran._tcp  local".)
    auto listedAll = [&](double ms, bool ours) {
        const QList<QByteArray> lines = contents(out).split('\n');
        for (const QString &name : names) {
            const bool found = std::any_of(lines.cbegin(), lines.cend(), [&](const QByteArray &l) {
                return l.contains(name.toUtf8()) &&
                       (ours || (l.startsWith('=') && l.contains(" IPv4 ")));
            });
            if (!found)
                return -1.0;
        }
        return ms;
    };
    Series list;
    list.names = {"zelkoran-cli list", "avahi-browse -rt _zelkoran._tcp"};
    list.runs = {[&] { return listedAll(timedRun(ourList, out), true); },
                 [&] { return listedAll(timedRun(peerList, out), false); }};
    rotate(listRounds, list);
    printf("\nlist: three servers, start to exit, %d rounds each\n", listRounds);
    report(list, 1.2);
    printf("zelkoran-cli list ends %d ms after the last server resolved (its quiet period); "
           "avahi-browse -t ends at the daemon's all-for-now report, about 1 s after the browse "
           "starts\n",
           ServerDiscovery::quietMs);
    printf("\nload average at the end %s\n", bench::loadAverage().constData());
    for (auto &server : servers)
        server->stop();
    return send.times[0].isEmpty() || (listRounds > 0 && list.times[0].isEmpty()) ? 1 : 0;
}
