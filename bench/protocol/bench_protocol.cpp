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
#include "platform/core/UserDefaults.h"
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
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString devServerPath()
{
    const QString fromEnv = qEnvironmentVariable("ZK_BUILD_DIR");
    const QString build = fromEnv.isEmpty()
                              ? QCoreApplication::applicationDirPath() + QStringLiteral("/../..")
                              : fromEnv;
    return build + QStringLiteral("/src/devserver/zelkoran-devserver");
}

// Reads one response (up to the end of its body, by Content-Length) from fd.
bool readResponse(int fd)
{
    QByteArray response;
    qsizetype headerEnd = -1;
    qint64 contentLength = -1;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        response.append(buffer, n);
        if (headerEnd < 0) {
            headerEnd = response.indexOf("\r\n\r\n");
            if (headerEnd < 0)
                continue;
            const QByteArray lower = response.left(headerEnd).toLower();
            const qsizetype at = lower.indexOf("\r\ncontent-length:");
            contentLength =
                at < 0 ? 0 : lower.mid(at + 17).split('\r').first().trimmed().toLongLong();
        }
        if (response.size() - (headerEnd + 4) >= contentLength)
            return true;
    }
}

int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool sendAll(int fd, const QByteArray &request)
{
    return ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) ==
           ssize_t(request.size());
}

// The floor: one connection, the request bytes in one write, the response read up to the end of
// its body, close. Returns false when anything goes wrong.
bool rawRoundTrip(quint16 port, const QByteArray &request)
{
    const int fd = connectTo(port);
    if (fd < 0)
        return false;
    const bool ok = sendAll(fd, request) && readResponse(fd);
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

// A development server on a free loopback port; port() is 0 when it did not start.
class Server
{
public:
    Server(const QString &dir, const QStringList &extra)
    {
        const QString out = dir + QStringLiteral("/server-%1.out").arg(extra.join(QString()));
        m_process.setProgram(devServerPath());
        m_process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0")} + extra);
        // Its lines go to a file, so that a full pipe never slows the server down.
        m_process.setStandardOutputFile(out);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return;
        for (int i = 0; i < 500 && m_port == 0; ++i) {
            QFile file(out);
            if (file.open(QIODevice::ReadOnly)) {
                const QList<QByteArray> words = file.readLine().trimmed().split(' ');
                if (words.size() == 3 && words[0] == "LISTENING")
                    m_port = quint16(words[2].toUInt());
            }
            if (m_port == 0)
                QThread::msleep(10);
        }
    }
    ~Server()
    {
        m_process.terminate();
        m_process.waitForFinished(3000);
    }
    quint16 port() const { return m_port; }
    QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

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
    Server server(workDir.path(), {});
    if (server.port() == 0) {
        std::fprintf(stderr, "bench_protocol: cannot start %s\n", qPrintable(devServerPath()));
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
    auto sendRaw = [&] { return rawRoundTrip(server.port(), rawRequest); };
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
    std::printf("| client | n | p50 ms | p99 ms | p50 / floor | p99 / floor | failures |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    auto row = [&](const Series &s) {
        std::printf("| %s | %lld | %.3f | %.3f | %.2fx | %.2fx | %d |\n", s.name,
                    static_cast<long long>(s.ms.size()), s.percentile(0.5), s.percentile(0.99),
                    s.percentile(0.5) / floorP50, s.percentile(0.99) / floorP99, s.failures);
    };
    row(ours);
    row(nav);
    row(floor);
    row(building);
    row(curl);
    const double ratio = ours.percentile(0.5) / floorP50;
    std::printf("\nTarget: sendNavCommand, a connection per command like the raw-socket floor, "
                "within 1.50x of it at p50: %.2fx, %s\n",
                ratio, ratio <= 1.5 ? "met" : "NOT met");
    return 0;
}
