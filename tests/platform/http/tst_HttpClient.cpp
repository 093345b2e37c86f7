/*
 * Tests platform::sendSynchronousRequest, which blocks the calling thread until one HTTP exchange
 * ends, against two servers: the DevServerProcess helper, whose arguments select how it answers
 * and which records the requests it receives, and CountingServer, a poll loop on its own thread
 * that counts connections and requests. Rows check that any complete response is ok whatever its
 * status, that broken, stalled or late exchanges fail within their limits, that malformed requests
 * are refused before anything is sent, that header fields reach the wire as set, that environment
 * proxies are bypassed, and that each exchange opens and closes a connection of its own.
 */
#include "platform/http/HttpClient.h"

#include "support/DevServerProcess.h"

#include <QElapsedTimer>
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using platform::HttpRequest;
using platform::HttpResult;
using platform::sendSynchronousRequest;
using zktest::DevServerProcess;

namespace {
HttpRequest requestTo(const QString &hostAndPort, const QString &path, double timeout = 2.0)
{
    HttpRequest request;
    request.url = QUrl(QStringLiteral("http://%1/%2").arg(hostAndPort, path));
    request.timeoutInterval = timeout;
    request.setValue(QStringLiteral("text/xml"), QStringLiteral("Content-Type"));
    request.setValue(QStringLiteral("X-User-Agent"), QStringLiteral("User-Agent"));
    return request;
}

// A minimal HTTP server on its own thread (the client blocks the test's thread), counting the
// connections it accepts and the requests it answers. How it treats a connection after each
// reply: keeps it open, closes it silently (as a server whose idle time-out ran out), or says
// "Connection: close" and closes it.
class CountingServer
{
public:
    enum class AfterReply { Keep, CloseSilently, SayClose };

    explicit CountingServer(AfterReply after) : m_after(after)
    {
        // Binds to loopback with port 0 so the system picks a free port, then reads it back with
        // getsockname; if any step fails the thread is not started and m_port stays 0.
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(m_listener, 8) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        // The thread starts only after the listener is listening and m_port is set.
        m_thread = std::thread([this] { run(); });
    }
    ~CountingServer()
    {
        // Setting m_stop ends run() within one 20 ms poll; joining before closing the listener
        // keeps the thread from polling a closed descriptor.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }
    QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // Read from the test thread while run() updates them, hence the atomic members below.
    int connections() const { return m_connections; }
    int openConnections() const { return m_open; }
    int requests() const { return m_requests; }

private:
    void run()
    {
        // Slot 0 is the listener; pending holds one buffer per slot, with an unused one at index
        // 0, so both vectors share indices.
        std::vector<pollfd> fds{{m_listener, POLLIN, 0}};
        std::vector<QByteArray> pending{{}};
        while (!m_stop) {
            // The 20 ms poll timeout lets the loop recheck m_stop even when there is no traffic.
            if (::poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                // One connection is accepted per ready round; its revents is still 0, so it is
                // first read in a later round.
                fds.push_back({::accept(m_listener, nullptr, nullptr), POLLIN, 0});
                pending.emplace_back();
                ++m_connections;
                ++m_open;
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                // Closed slots keep fd -1 instead of being erased, so indices stay aligned; poll
                // ignores negative descriptors.
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                    continue;
                char buffer[4096];
                const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
                // Zero or an error means the client closed or reset the connection: it is closed
                // here and no longer counted as open.
                if (n <= 0) {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                    --m_open;
                    continue;
                }
                pending[i].append(buffer, n);
                // A request counts as complete at the blank line ending its header; no body is
                // read, and requestTo sets none.
                if (!pending[i].contains("\r\n\r\n"))
                    continue;
                pending[i].clear();
                ++m_requests;
                // Content-Length 3 matches the body "ok" plus a newline; MSG_NOSIGNAL keeps a send
                // to a departed client from raising SIGPIPE.
                const QByteArray reply =
                    m_after == AfterReply::SayClose
                        ? "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\nok\n"
                        : "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nok\n";
                (void)::send(fds[i].fd, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
                // Only Keep leaves the connection for the client to close; the other two modes
                // close it and drop it from the open count right after the reply.
                if (m_after != AfterReply::Keep) {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                    --m_open;
                }
            }
        }
        // Connections still open when the loop stops are closed here.
        for (size_t i = 1; i < fds.size(); ++i)
            if (fds[i].fd >= 0)
                ::close(fds[i].fd);
    }

    AfterReply m_after;
    int m_listener = -1;
    quint16 m_port = 0;
    // m_open rises on accept and falls on every close from either side; connectionPerExchange
    // waits for it to reach zero.
    std::atomic<int> m_connections = 0;
    std::atomic<int> m_requests = 0;
    std::atomic<int> m_open = 0;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

} // namespace

class tst_HttpClient : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void outcome_data();
    void outcome();
    void refusedConnection();
    void requestOnTheWire();
    void headerFields();
    void proxyFromTheEnvironmentIsIgnored();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void connectionPerExchange_data();
    void connectionPerExchange();
};

// Any whole response is an answer, whatever its status; anything broken is a failure. Each row
// sends a burst of requests: every one of them reaches the server exactly once (nothing retried,
// no redirect followed), and each ends on its own (none waits on another's connection).
void tst_HttpClient::outcome_data()
{
    // Arguments passed to DevServerProcess to select the server behaviour each row name describes.
    QTest::addColumn<QStringList>("serverArgs");
    QTest::addColumn<double>("timeout");
    QTest::addColumn<bool>("ok");
    // Expected statusCode; minMs and maxMs bound the elapsed time of every single exchange.
    QTest::addColumn<long>("status");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");

    QTest::newRow("200") << QStringList{} << 2.0 << true << 200L << 0 << 1000;
    QTest::newRow("404") << QStringList{"--status", "404"} << 2.0 << true << 404L << 0 << 1000;
    QTest::newRow("500") << QStringList{"--status", "500"} << 2.0 << true << 500L << 0 << 1000;
    QTest::newRow("unknown status 999")
        << QStringList{"--status", "999"} << 2.0 << true << 999L << 0 << 1000;
    QTest::newRow("redirect is an answer")
        << QStringList{"--status", "302"} << 2.0 << true << 302L << 0 << 1000;
    QTest::newRow("slow but in time")
        << QStringList{"--delay-ms", "300"} << 2.0 << true << 200L << 300 << 1500;
    QTest::newRow("huge body") << QStringList{"--huge-body"} << 2.0 << true << 200L << 0 << 2100;
    QTest::newRow("closed without reply")
        << QStringList{"--close"} << 2.0 << false << 0L << 0 << 1000;
    QTest::newRow("garbage") << QStringList{"--garbage"} << 2.0 << false << 0L << 0 << 1000;
    // A failed exchange may still carry the status already read: here ok is false with 200, as in
    // the stall row.
    QTest::newRow("huge header") << QStringList{"--huge-header"} << 2.0 << false << 200L << 0
                                 << 1000;
    QTest::newRow("stall after the status line")
        << QStringList{"--stall"} << 2.0 << false << 200L << 1900 << 2600;
    QTest::newRow("never replies") << QStringList{"--hang"} << 2.0 << false << 0L << 1900 << 2600;
    // With a 0.5 s limit the failure must come between 450 and 1100 ms.
    QTest::newRow("never replies, shorter timeout")
        << QStringList{"--hang"} << 0.5 << false << 0L << 450 << 1100;
    // A 3000 ms delay against a 1 s limit must fail between 950 and 1600 ms, with status 0.
    QTest::newRow("too slow") << QStringList{"--delay-ms", "3000"} << 1.0 << false << 0L << 950
                              << 1600;
    // A simple server: one request per connection, answered without "Connection: close", the
    // connection then held open and never read again.
    QTest::newRow("one request per connection, held open")
        << QStringList{"--one-request"} << 2.0 << true << 200L << 0 << 1000;
    QTest::newRow("\"Connection: close\" after each reply")
        << QStringList{"--no-keep-alive"} << 2.0 << true << 200L << 0 << 1000;
}

void tst_HttpClient::outcome()
{
    QFETCH(QStringList, serverArgs);
    QFETCH(double, timeout);
    QFETCH(bool, ok);
    QFETCH(long, status);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);

    DevServerProcess server(serverArgs);
    QVERIFY(server.start());
    // The slow rows each take the whole timeout: fewer of them.
    const int burst = maxMs > 1000 ? 2 : 5;
    for (int i = 0; i < burst; ++i) {
        QElapsedTimer clock;
        clock.start();
        const HttpResult result = sendSynchronousRequest(
            requestTo(server.hostAndPort(), QStringLiteral("ap%1").arg(i), timeout));
        const qint64 ms = clock.elapsed();

        QCOMPARE(result.ok, ok);
        QCOMPARE(result.statusCode, status);
        // ok, an empty error text and a zero error code must always go together.
        QCOMPARE(result.error.isEmpty(), ok);
        QCOMPARE(result.errorCode == 0, ok);
        QVERIFY2(ms >= minMs && ms <= maxMs,
                 qPrintable(QStringLiteral("exchange %1: %2 ms").arg(i).arg(ms)));
    }
    // Every request once, in order, never a second time.
    QStringList targets;
    // The recorded targets must be exactly /ap0 up to the last index, in sending order, each once.
    for (const auto &seen : server.requestsAfterQuiet(100))
        targets.append(QString::fromLatin1(seen.target));
    QStringList expected;
    for (int i = 0; i < burst; ++i)
        expected.append(QStringLiteral("/ap%1").arg(i));
    QCOMPARE(targets, expected);
}

void tst_HttpClient::refusedConnection()
{
    // zktest::refusedPort() supplies a port expected to refuse connections; the failure must come
    // within a second, with a positive error code and no status.
    const QString target = QStringLiteral("127.0.0.1:%1").arg(zktest::refusedPort());
    QElapsedTimer clock;
    clock.start();
    const HttpResult result = sendSynchronousRequest(requestTo(target, QStringLiteral("ap")));
    QVERIFY(!result.ok);
    QCOMPARE(result.statusCode, 0L);
    QVERIFY(result.errorCode > 0);
    QVERIFY(!result.error.isEmpty());
    QVERIFY(clock.elapsed() < 1000);
}

void tst_HttpClient::requestOnTheWire()
{
    DevServerProcess server;
    QVERIFY(server.start());
    QVERIFY(
        sendSynchronousRequest(requestTo(server.hostAndPort(), QStringLiteral("a%20b?q=1"))).ok);
    const auto seen = server.requests(1);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].method, QByteArray("GET"));
    QCOMPARE(seen[0].target, QByteArray("/a%20b?q=1"));
    QCOMPARE(seen[0].contentType, std::optional<QByteArray>("text/xml"));
    QCOMPARE(seen[0].userAgent, std::optional<QByteArray>("X-User-Agent"));
    // Host and Accept are the client's own; nothing else is added (no body, so no length).
    QCOMPARE(seen[0].fieldNames,
             (QList<QByteArray>{"Host", "Accept", "Content-Type", "User-Agent"}));
}

void tst_HttpClient::headerFields()
{
    HttpRequest request;
    // Field names match case-insensitively: setting first replaces the value of First but keeps
    // its first spelling, so two fields remain.
    request.setValue(QStringLiteral("a"), QStringLiteral("First"));
    request.setValue(QStringLiteral("b"), QStringLiteral("Second"));
    request.setValue(QStringLiteral("c"), QStringLiteral("first")); // same field, other case
    QCOMPARE(request.valueForHTTPHeaderField(QStringLiteral("FIRST")),
             std::optional<QString>(QStringLiteral("c")));
    QCOMPARE(request.allHTTPHeaderFields().size(), 2);
    QCOMPARE(request.allHTTPHeaderFields().first().first, QStringLiteral("First"));
    // std::nullopt removes a field; removing one that was never set changes nothing.
    request.setValue(std::nullopt, QStringLiteral("first"));
    request.setValue(std::nullopt, QStringLiteral("Never-Set"));
    QCOMPARE(request.valueForHTTPHeaderField(QStringLiteral("First")), std::nullopt);
    QCOMPARE(request.allHTTPHeaderFields().size(), 1);

    DevServerProcess server;
    QVERIFY(server.start());
    HttpRequest empty;
    empty.url = QUrl(QStringLiteral("http://%1/x").arg(server.hostAndPort()));
    // An empty value is still sent as an empty User-Agent, while a field never set, here
    // Content-Type, is absent.
    empty.setValue(QString(), QStringLiteral("User-Agent"));
    QVERIFY(sendSynchronousRequest(empty).ok);
    const auto seen = server.requests(1);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].userAgent, std::optional<QByteArray>(""));
    QCOMPARE(seen[0].contentType, std::nullopt);
}

void tst_HttpClient::proxyFromTheEnvironmentIsIgnored()
{
    DevServerProcess server;
    QVERIFY(server.start());
    // A proxy that would refuse everything: the request must go straight to the server.
    const QByteArray deadProxy = "http://127.0.0.1:" + QByteArray::number(zktest::refusedPort());
    const QList<QByteArray> names = {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
    // Lower- and upper-case spellings of both variables point at the refusing port.
    for (const auto &name : names)
        qputenv(name.constData(), deadProxy);
    const HttpResult result =
        sendSynchronousRequest(requestTo(server.hostAndPort(), QStringLiteral("ap")));
    // Unset before checking, since a failing QVERIFY returns at once and would leave the proxy set
    // for the tests that follow.
    for (const auto &name : names)
        qunsetenv(name.constData());
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(server.requests(1).size(), 1);
}

void tst_HttpClient::refusedBeforeSending_data()
{
    QTest::addColumn<QString>("url"); // "" for no URL at all
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("headerValue");
    QTest::newRow("no URL") << QString() << "GET"
                            << "";
    QTest::newRow("https") << "https://HOST/ap"
                           << "GET"
                           << "";
    QTest::newRow("ftp") << "ftp://HOST/ap"
                         << "GET"
                         << "";
    QTest::newRow("file") << "file:///etc/passwd"
                          << "GET"
                          << "";
    QTest::newRow("no host") << "http:///ap"
                             << "GET"
                             << "";
    QTest::newRow("method with a space") << "http://HOST/ap"
                                         << "GET /x"
                                         << "";
    QTest::newRow("header with a line break") << "http://HOST/ap"
                                              << "GET"
                                              << "text/xml\r\nX-Injected: 1";
}

void tst_HttpClient::refusedBeforeSending()
{
    QFETCH(QString, url);
    QFETCH(QString, method);
    QFETCH(QString, headerValue);
    DevServerProcess server;
    QVERIFY(server.start());
    HttpRequest request;
    // HOST becomes the live server's address, so a request that got through would be recorded
    // there.
    if (!url.isEmpty())
        request.url = QUrl(QString(url).replace(QStringLiteral("HOST"), server.hostAndPort()));
    // A space in the method and a CR LF inside a header value must both be refused.
    request.httpMethod = method;
    if (!headerValue.isEmpty())
        request.setValue(headerValue, QStringLiteral("Content-Type"));
    QElapsedTimer clock;
    clock.start();
    const HttpResult result = sendSynchronousRequest(request);
    // Under 100 ms: the refusal comes before any connection, and the server must record no
    // request.
    QVERIFY(clock.elapsed() < 100);
    QVERIFY(!result.ok);
    QCOMPARE(result.statusCode, 0L);
    QVERIFY(!result.error.isEmpty());
    QCOMPARE(server.requestsAfterQuiet(100).size(), 0);
}

// Every exchange opens a connection of its own and has closed it when it returns, whatever the
// server does with the connection after its reply.
void tst_HttpClient::connectionPerExchange_data()
{
    QTest::addColumn<int>("after");
    QTest::newRow("server keeps the connection") << int(CountingServer::AfterReply::Keep);
    QTest::newRow("server closes silently") << int(CountingServer::AfterReply::CloseSilently);
    QTest::newRow("\"Connection: close\"") << int(CountingServer::AfterReply::SayClose);
}

void tst_HttpClient::connectionPerExchange()
{
    QFETCH(int, after);
    // Two servers in the same mode; the order a, a, b, a, b, b switches between them so no
    // connection can carry over from one exchange to the next.
    CountingServer a{CountingServer::AfterReply(after)}, b{CountingServer::AfterReply(after)};
    for (const CountingServer *s : {&a, &a, &b, &a, &b, &b}) {
        const HttpResult result =
            sendSynchronousRequest(requestTo(s->hostAndPort(), QStringLiteral("up")));
        QVERIFY2(result.ok, qPrintable(result.error));
        // The server sees the client's close at once; nothing is left open for a next command.
        QTRY_COMPARE_WITH_TIMEOUT(a.openConnections() + b.openConnections(), 0, 1000);
    }
    // Three requests over three connections on each server means no connection was reused, even
    // when the server kept it open.
    QCOMPARE(a.requests(), 3);
    QCOMPARE(a.connections(), 3);
    QCOMPARE(b.requests(), 3);
    QCOMPARE(b.connections(), 3);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(tst_HttpClient)
#include "tst_HttpClient.moc"
