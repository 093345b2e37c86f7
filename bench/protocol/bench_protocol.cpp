// Command round trip against the development server on loopback, three ways, measured in
// alternating rounds of one run:
//   - sendNavCommand (the command protocol on libcurl), what the remote does per button press;
//   - a minimal raw-socket HTTP client sending the same bytes (the floor: connect, write, read
//     the response by its Content-Length, close);
//   - the curl command line, what a user would script (a process per command).
// Prints a markdown table of p50 and p99 with ratios to the floor.
//
//   build/bench/protocol/bench_protocol [rounds]     (scripts/bench runs it)
#include "platform/UserDefaults.h"
#include "remote/CommandProtocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString devServerPath()
{
    const QString fromEnv = qEnvironmentVariable("ZK_BUILD_DIR");
    const QString build =
        fromEnv.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/../..")
                          : fromEnv;
    return build + QStringLiteral("/src/devserver/zelkoran-devserver");
}

// The floor: one connection, the request bytes in one write, the response read up to the end of
// its body, close. Returns false when anything goes wrong.
bool rawRoundTrip(quint16 port, const QByteArray &request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ok = ok && ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) ==
                   ssize_t(request.size());
    QByteArray response;
    qsizetype headerEnd = -1;
    qint64 contentLength = -1;
    char buffer[4096];
    while (ok) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            ok = false;
            break;
        }
        response.append(buffer, n);
        if (headerEnd < 0) {
            headerEnd = response.indexOf("\r\n\r\n");
            if (headerEnd < 0)
                continue;
            const QByteArray lower = response.left(headerEnd).toLower();
            const qsizetype at = lower.indexOf("\r\ncontent-length:");
            contentLength = at < 0 ? 0 : lower.mid(at + 17).split('\r').first().trimmed().toLongLong();
        }
        if (response.size() - (headerEnd + 4) >= contentLength)
            break;
    }
    ::close(fd);
    return ok;
}

struct Series
{
    const char *name;
    QList<double> ms;
    int failures = 0;
    double percentile(double p) const
    {
        if (ms.isEmpty())
            return 0;
        QList<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const auto index = qsizetype(p * double(sorted.size() - 1) + 0.5);
        return sorted[std::min(index, sorted.size() - 1)];
    }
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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(10, atoi(argv[1])) : 2000;
    const int curlEvery = 10; // the command line costs a process per round: sample it

    QTemporaryDir workDir;
    const QString serverOut = workDir.filePath(QStringLiteral("server.out"));
    QProcess server;
    server.setProgram(devServerPath());
    server.setArguments({QStringLiteral("--port"), QStringLiteral("0")});
    // Its lines go to a file, so that a full pipe never slows the server down.
    server.setStandardOutputFile(serverOut);
    server.start();
    if (!server.waitForStarted(5000)) {
        std::fprintf(stderr, "bench_protocol: cannot start %s\n", qPrintable(devServerPath()));
        return 1;
    }
    quint16 port = 0;
    for (int i = 0; i < 500 && port == 0; ++i) {
        QFile out(serverOut);
        if (out.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> words = out.readLine().trimmed().split(' ');
            if (words.size() == 3 && words[0] == "LISTENING")
                port = quint16(words[2].toUInt());
        }
        if (port == 0)
            QThread::msleep(10);
    }
    if (port == 0) {
        std::fprintf(stderr, "bench_protocol: the server did not say its port\n");
        return 1;
    }

    platform::UserDefaults::setStorageDirectory(workDir.path());
    const QString hostAndPort = QStringLiteral("127.0.0.1:%1").arg(port);
    platform::UserDefaults::standardUserDefaults().setObject(hostAndPort,
                                                             QStringLiteral("appleTVHost"));
    CommandProtocol protocol;
    const QString command = QStringLiteral("remoteCommand=up");
    // The same bytes the protocol sends.
    const QByteArray rawRequest = "GET /remoteCommand=up HTTP/1.1\r\nHost: " +
                                  hostAndPort.toLatin1() +
                                  "\r\nAccept: */*\r\nContent-Type: text/xml\r\n"
                                  "User-Agent: X-User-Agent\r\n\r\n";
    const QStringList curlArgs = {QStringLiteral("-s"),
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
                                  QStringLiteral("http://%1/%2").arg(hostAndPort, command)};

    Series ours{"sendNavCommand (libcurl)", {}};
    Series floor{"raw socket (floor)", {}};
    Series curl{"curl command line", {}};
    auto sendOurs = [&] {
        return platform::sendSynchronousRequest(protocol.requestForAction(command)).ok;
    };
    auto sendRaw = [&] { return rawRoundTrip(port, rawRequest); };
    auto sendCurl = [&] { return QProcess::execute(QStringLiteral("curl"), curlArgs) == 0; };

    // Warm up all three (page cache, the server's first allocations).
    for (int i = 0; i < 50; ++i) {
        sendOurs();
        sendRaw();
    }
    sendCurl();

    // Alternating rounds, so that drift of the machine hits all alike. sendNavCommand itself
    // drops the outcome; the same request is timed through the client to count failures.
    for (int i = 0; i < rounds; ++i) {
        if (i % 2 == 0) {
            measure(ours, sendOurs);
            measure(floor, sendRaw);
        } else {
            measure(floor, sendRaw);
            measure(ours, sendOurs);
        }
        if (i % curlEvery == 0)
            measure(curl, sendCurl);
    }
    // And sendNavCommand exactly as the screen calls it.
    Series nav{"sendNavCommand as called", {}};
    for (int i = 0; i < rounds / 4; ++i)
        measure(nav, [&] {
            protocol.sendNavCommand(command);
            return true;
        });

    server.terminate();
    server.waitForFinished(3000);

    const double floorP50 = floor.percentile(0.5);
    const double floorP99 = floor.percentile(0.99);
    std::printf("### Command round trip on loopback (%d rounds, curl every %d)\n\n", rounds,
                curlEvery);
    std::printf("| client | n | p50 ms | p99 ms | p50 / floor | p99 / floor | failures |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    for (const Series *s : {&ours, &nav, &floor, &curl}) {
        std::printf("| %s | %lld | %.3f | %.3f | %.2fx | %.2fx | %d |\n", s->name,
                    static_cast<long long>(s->ms.size()), s->percentile(0.5),
                    s->percentile(0.99), s->percentile(0.5) / floorP50,
                    s->percentile(0.99) / floorP99, s->failures);
    }
    const double ratio = ours.percentile(0.5) / floorP50;
    std::printf("\nTarget: sendNavCommand within 1.30x of the raw-socket floor at p50: %.2fx, %s\n",
                ratio, ratio <= 1.3 ? "met" : "NOT met");
    return 0;
}
