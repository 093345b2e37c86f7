/*
 * Tests CommandProtocol, which builds GET requests to a host:port stored in UserDefaults and sends
 * navigation commands, typed text and an availability probe to it. Each test points UserDefaults
 * at a fresh temporary directory, so no stored host carries over between tests. Most tests run a
 * DevServerProcess that records exactly what arrives on the wire. The tests fix the request
 * format, how text is escaped into the path, which outcomes make the probe fail and log one line,
 * how long a silent server may hold it, and that the stored host is read again for each request
 * unless one is given to the constructor.
 */
#include "remote/CommandProtocol.h"

#include "platform/core/SystemLog.h"
#include "platform/core/UserDefaults.h"
#include "support/DevServerProcess.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

using platform::SystemLogCapture;
using platform::UserDefaults;
using zktest::DevServerProcess;

namespace {
// Writes host under the key that every CommandProtocol built without a host reads. Tests call it
// just before the requests that should use it.
void storeHost(const QString &host)
{
    UserDefaults::standardUserDefaults().setObject(host, QStringLiteral("appleTVHost"));
}
} // namespace

class tst_CommandProtocol : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void builtRequest();
    void requestOnTheWire_data();
    void requestOnTheWire();
    void escaping_data();
    void escaping();
    void probe_data();
    void probe();
    void outcomeOfAnExchange_data();
    void outcomeOfAnExchange();
    void givenHostLeavesTheStoredOneAlone();
    void newStoredHostAppliesToTheNextRequest();
    void noStoredHostFailsAtOnce();
    void hostThatDoesNotParseFailsAtOnce();

private:
    // Owns the directory UserDefaults writes into during one test.
    std::unique_ptr<QTemporaryDir> m_prefs;
    // A single instance is shared by every test function. It must pick up each test's stored host,
    // as newStoredHostAppliesToTheNextRequest checks.
    CommandProtocol protocol;
};

void tst_CommandProtocol::init()
{
    m_prefs = std::make_unique<QTemporaryDir>();
    UserDefaults::setStorageDirectory(m_prefs->path());
}

void tst_CommandProtocol::cleanup()
{
    // UserDefaults is detached first, then the directory it pointed at is removed.
    UserDefaults::setStorageDirectory(QString());
    m_prefs.reset();
}

void tst_CommandProtocol::builtRequest()
{
    storeHost(QStringLiteral("192.168.0.7:8080"));
    for (const auto &request : {protocol.requestForAction(QStringLiteral("remoteCommand=up")),
                                protocol.hostAvailableRequest()}) {
        QVERIFY(request.url.has_value());
        QCOMPARE(request.url->host(), QStringLiteral("192.168.0.7"));
        QCOMPARE(request.url->port(), 8080);
        // The command goes into the path and not into a query string.
        QVERIFY(!request.url->hasQuery());
        QCOMPARE(request.httpMethod, QStringLiteral("GET"));
        QCOMPARE(request.timeoutInterval, 2.0);
        QCOMPARE(request.allHTTPHeaderFields(),
                 (QList<QPair<QString, QString>>{{"Content-Type", "text/xml"},
                                                 {"User-Agent", "X-User-Agent"}}));
    }
    QCOMPARE(protocol.requestForAction(QStringLiteral("remoteCommand=up")).url->path(),
             QStringLiteral("/remoteCommand=up"));
    QCOMPARE(protocol.hostAvailableRequest().url->path(), QStringLiteral("/ap"));
}

// What the server receives, byte for byte.
void tst_CommandProtocol::requestOnTheWire_data()
{
    QTest::addColumn<QString>("commandPath"); // "" for the probe
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("up") << "remoteCommand=up" << QByteArray("/remoteCommand=up");
    QTest::newRow("selecth") << "remoteCommand=selecth" << QByteArray("/remoteCommand=selecth");
    QTest::newRow("menu") << "remoteCommand=menu" << QByteArray("/remoteCommand=menu");
    QTest::newRow("probe") << "" << QByteArray("/ap");
    QTest::newRow("text with a space") << CommandProtocol::enterTextCommand(QStringLiteral("a b"))
                                       << QByteArray("/enterText=a%20b");
    QTest::newRow("text with a question mark")
        << CommandProtocol::enterTextCommand(QStringLiteral("why?x=1 y"))
        << QByteArray("/enterText=why?x=1%20y");
    QTest::newRow("text with brackets, hash and percent")
        << CommandProtocol::enterTextCommand(QStringLiteral("[#%]"))
        << QByteArray("/enterText=%5B%23%25%5D");
    QTest::newRow("non-ASCII text") << CommandProtocol::enterTextCommand(QStringLiteral("é日"))
                                    << QByteArray("/enterText=%C3%A9%E6%97%A5");
    // Dot segments are sent as they are, not collapsed into a shorter path.
    QTest::newRow("text with dot segments")
        << CommandProtocol::enterTextCommand(QStringLiteral("a/../b/./c"))
        << QByteArray("/enterText=a/../b/./c");
    QTest::newRow("empty text") << CommandProtocol::enterTextCommand(QString())
                                << QByteArray("/enterText=");
    // The lone surrogate becomes the bytes of the replacement character, so the typed ? is the
    // only raw one.
    QTest::newRow("text with a lone surrogate")
        << CommandProtocol::enterTextCommand(QStringLiteral("a") + QChar(0xd800) +
                                             QStringLiteral("?b"))
        << QByteArray("/enterText=a%EF%BF%BD?b");
}

void tst_CommandProtocol::requestOnTheWire()
{
    QFETCH(QString, commandPath);
    QFETCH(QByteArray, target);
    // Each row starts its own server. The host is stored after start() because the port is only
    // known then.
    DevServerProcess server;
    QVERIFY(server.start());
    storeHost(server.hostAndPort());
    if (commandPath.isEmpty())
        QVERIFY(protocol.hostAvailable());
    else
        protocol.sendNavCommand(commandPath);
    // Collects what arrived once the server has been quiet for 50 ms, so a second, stray request
    // would show in the count.
    const auto seen = server.requestsAfterQuiet(50);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].method, QByteArray("GET"));
    QCOMPARE(seen[0].target, target);
    QCOMPARE(seen[0].contentType, std::optional<QByteArray>("text/xml"));
    QCOMPARE(seen[0].userAgent, std::optional<QByteArray>("X-User-Agent"));
    // The user-agent value travels in the User-Agent header, not in a header of its own name.
    QVERIFY(!seen[0].fieldNames.contains("X-User-Agent"));
    // The order of fields is checked too: Host and Accept come before the two set on the request.
    QCOMPARE(seen[0].fieldNames,
             (QList<QByteArray>{"Host", "Accept", "Content-Type", "User-Agent"}));
}

void tst_CommandProtocol::escaping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("space") << "a b"
                           << "a%20b";
    QTest::newRow("ampersand and equals stay") << "a&b=c"
                                               << "a&b=c";
    QTest::newRow("question mark stays") << "a?b"
                                         << "a?b";
    QTest::newRow("empty") << ""
                           << "";
    // Letters, digits, marks and reserved characters all pass through unchanged. The rows below
    // show what does get escaped.
    QTest::newRow("reserved and marks stay") << "AZaz09-_.!~*'();/?:@&=+$,"
                                             << "AZaz09-_.!~*'();/?:@&=+$,";
    QTest::newRow("double quote") << "\""
                                  << "%22";
    QTest::newRow("angle brackets") << "<a>"
                                    << "%3Ca%3E";
    QTest::newRow("braces") << "{}"
                            << "%7B%7D";
    QTest::newRow("bar, backslash, caret, grave") << "|\\^`"
                                                  << "%7C%5C%5E%60";
    QTest::newRow("number sign") << "#1"
                                 << "%231";
    // The percent sign itself is escaped, so typed text such as "%20" cannot be mistaken for an
    // escape.
    QTest::newRow("percent sign") << "100%"
                                  << "100%25";
    QTest::newRow("square brackets") << "[x]"
                                     << "%5Bx%5D";
    QTest::newRow("control characters") << "\t\n\x7f"
                                        << "%09%0A%7F";
    // Non-ASCII characters are written as their UTF-8 bytes, each byte as %XX.
    QTest::newRow("e acute") << "é"
                             << "%C3%A9";
    QTest::newRow("Japanese") << "日本"
                              << "%E6%97%A5%E6%9C%AC";
    QTest::newRow("emoji") << "😀"
                           << "%F0%9F%98%80";
    // Text that is not valid UTF-16 (a lone surrogate, as a broken input method may hand over):
    // U+FFFD, never a "?" that would start a query.
    QTest::newRow("lone high surrogate")
        << (QStringLiteral("a") + QChar(0xd83d) + QStringLiteral("b")) << "a%EF%BF%BDb";
    QTest::newRow("lone low surrogate at the end")
        << (QStringLiteral("x") + QChar(0xde00)) << "x%EF%BF%BD";
    // A low surrogate before a high one is not a pair, so each becomes a replacement character.
    // The real pair after them encodes as one four-byte character.
    QTest::newRow("low before high, then a pair")
        << (QString(QChar(0xde00)) + QChar(0xd83d) + QString::fromUtf8("😀"))
        << "%EF%BF%BD%EF%BF%BD%F0%9F%98%80";
}

void tst_CommandProtocol::escaping()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(CommandProtocol::escapedText(text), escaped);
    // For every row, enterTextCommand is the prefix followed by escapedText.
    QCOMPARE(CommandProtocol::enterTextCommand(text), QStringLiteral("enterText=") + escaped);
}

// Any HTTP answer counts; only a failed exchange returns false, with exactly one log line.
void tst_CommandProtocol::probe_data()
{
    QTest::addColumn<QStringList>("serverArgs"); // {"refused"} for a port nobody listens on
    QTest::addColumn<bool>("available");
    QTest::addColumn<QString>("loggedStatus");
    // Bounds in ms for hostAvailable(). The two stalled rows must last about the 2 s timeout,
    // between 1.9 s and 2.6 s.
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");
    QTest::newRow("200") << QStringList{} << true << "" << 0 << 1000;
    QTest::newRow("404") << QStringList{"--status", "404"} << true << "" << 0 << 1000;
    QTest::newRow("500") << QStringList{"--status", "500"} << true << "" << 0 << 1000;
    // loggedStatus is the status in the log line, and it is 0 when no HTTP status arrived at all.
    QTest::newRow("refused") << QStringList{"refused"} << false << "0" << 0 << 1000;
    QTest::newRow("closed without reply") << QStringList{"--close"} << false << "0" << 0 << 1000;
    QTest::newRow("garbage") << QStringList{"--garbage"} << false << "0" << 0 << 1000;
    QTest::newRow("never replies") << QStringList{"--hang"} << false << "0" << 1900 << 2600;
    // A status line arrives before the stall, so the log shows 200 even though the exchange
    // failed.
    QTest::newRow("stalls after the status line")
        << QStringList{"--stall"} << false << "200" << 1900 << 2600;
}

void tst_CommandProtocol::probe()
{
    QFETCH(QStringList, serverArgs);
    QFETCH(bool, available);
    QFETCH(QString, loggedStatus);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);

    std::unique_ptr<DevServerProcess> server;
    // refusedPort() gives a local port that nobody listens on, so no server is started for this
    // row.
    if (serverArgs == QStringList{QStringLiteral("refused")}) {
        storeHost(QStringLiteral("127.0.0.1:%1").arg(zktest::refusedPort()));
    } else {
        server = std::make_unique<DevServerProcess>(serverArgs);
        QVERIFY(server->start());
        storeHost(server->hostAndPort());
    }

    // Capture starts after setup, so only the probe's own lines are checked.
    SystemLogCapture log;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(protocol.hostAvailable(), available);
    const qint64 ms = clock.elapsed();
    QVERIFY2(ms >= minMs && ms <= maxMs, qPrintable(QString::number(ms) + " ms"));
    if (available) {
        QVERIFY(log.lines().isEmpty());
    } else {
        QCOMPARE(log.lines().size(), 1);
        // The line starts with the status and fixed separators, followed by some error text, so
        // only its start is compared.
        const QString prefix = QStringLiteral("theResponse: %1 theError; ").arg(loggedStatus);
        QVERIFY2(log.lines().first().startsWith(prefix), qPrintable(log.lines().first()));
        QVERIFY(log.lines().first().size() > prefix.size()); // the error is described
    }
    if (server) {
        // Even a failed probe reaches the server exactly once.
        const auto seen = server->requestsAfterQuiet(50);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].target, QByteArray("/ap"));
    }

    // A command to the same server is silent, whatever happens to it.
    SystemLogCapture commandLog;
    // For the failing rows this command fails too, and still nothing is logged.
    protocol.sendNavCommand(QStringLiteral("remoteCommand=play"));
    QVERIFY(commandLog.lines().isEmpty());
}

// What sendNavCommand() drops and the command line reports: the status, or why there was none.
void tst_CommandProtocol::outcomeOfAnExchange_data()
{
    QTest::addColumn<QStringList>("serverArgs"); // {"refused"} for a port nobody listens on
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("status");
    QTest::newRow("200") << QStringList{} << true << 200;
    QTest::newRow("404") << QStringList{"--status", "404"} << true << 404;
    // A redirect counts as an answer: ok with status 302. paths() below shows that no second
    // request follows it.
    QTest::newRow("302") << QStringList{"--status", "302"} << true << 302;
    QTest::newRow("refused") << QStringList{"refused"} << false << 0;
    // A malformed reply counts as no status at all, so the result is 0 with error text.
    QTest::newRow("garbage") << QStringList{"--garbage"} << false << 0;
}

void tst_CommandProtocol::outcomeOfAnExchange()
{
    QFETCH(QStringList, serverArgs);
    QFETCH(bool, ok);
    QFETCH(int, status);
    std::unique_ptr<DevServerProcess> server;
    if (serverArgs == QStringList{QStringLiteral("refused")}) {
        storeHost(QStringLiteral("127.0.0.1:%1").arg(zktest::refusedPort()));
    } else {
        server = std::make_unique<DevServerProcess>(serverArgs);
        QVERIFY(server->start());
        storeHost(server->hostAndPort());
    }
    SystemLogCapture log;
    // The command and the probe give the same outcome for a given server, and error text is set
    // exactly when ok is false.
    for (const platform::HttpResult &result :
         {protocol.sendCommand(QStringLiteral("remoteCommand=menu")), protocol.sendProbe()}) {
        QCOMPARE(result.ok, ok);
        QCOMPARE(result.statusCode, status);
        QCOMPARE(result.error.isEmpty(), ok);
    }
    QVERIFY(log.lines().isEmpty()); // the probe's log line belongs to hostAvailable() alone
    if (server)
        QCOMPARE(server->paths(), (QStringList{"remoteCommand=menu", "ap"}));
}

void tst_CommandProtocol::givenHostLeavesTheStoredOneAlone()
{
    DevServerProcess stored;
    DevServerProcess given;
    QVERIFY(stored.start());
    QVERIFY(given.start());
    storeHost(stored.hostAndPort());
    // The given host is used instead of the stored one and is not written back, as the last check
    // shows.
    const CommandProtocol once(given.hostAndPort());
    QVERIFY(once.sendCommand(QStringLiteral("remoteCommand=up")).ok);
    QVERIFY(once.hostAvailable());
    QCOMPARE(once.requestForAction(QStringLiteral("remoteCommand=up")).url->port(), given.port());
    QCOMPARE(given.paths(), (QStringList{"remoteCommand=up", "ap"}));
    QVERIFY(stored.requestsAfterQuiet(50).isEmpty());
    QCOMPARE(UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("appleTVHost")),
             std::optional<QString>(stored.hostAndPort()));
}

void tst_CommandProtocol::newStoredHostAppliesToTheNextRequest()
{
    DevServerProcess first;
    DevServerProcess second;
    QVERIFY(first.start());
    QVERIFY(second.start());

    storeHost(first.hostAndPort());
    protocol.sendNavCommand(QStringLiteral("remoteCommand=left"));
    // Changing the stored host between calls redirects the very next command, and the probe after
    // it.
    storeHost(second.hostAndPort());
    protocol.sendNavCommand(QStringLiteral("remoteCommand=right"));
    QVERIFY(protocol.hostAvailable());

    const auto atFirst = first.requestsAfterQuiet(50);
    const auto atSecond = second.requests(2);
    QCOMPARE(atFirst.size(), 1);
    QCOMPARE(atFirst[0].target, QByteArray("/remoteCommand=left"));
    QCOMPARE(atSecond.size(), 2);
    QCOMPARE(atSecond[0].target, QByteArray("/remoteCommand=right"));
    QCOMPARE(atSecond[1].target, QByteArray("/ap"));
}

void tst_CommandProtocol::noStoredHostFailsAtOnce()
{
    // The fresh storage directory from init() has no host stored.
    QCOMPARE(UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("appleTVHost")),
             std::nullopt);
    QVERIFY(!protocol.requestForAction(QStringLiteral("remoteCommand=up")).url.has_value());
    QVERIFY(!protocol.hostAvailableRequest().url.has_value());

    SystemLogCapture log;
    QElapsedTimer clock;
    clock.start();
    // With no host the command is dropped without a log line, while the probe below logs one line
    // with status 0.
    protocol.sendNavCommand(QStringLiteral("remoteCommand=up"));
    QVERIFY(log.lines().isEmpty());
    QVERIFY(!protocol.hostAvailable());
    // No name lookup, no connection: both end at once.
    QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(log.lines().size(), 1);
    QVERIFY2(log.lines().first().startsWith(QStringLiteral("theResponse: 0 theError; ")),
             qPrintable(log.lines().first()));
}

void tst_CommandProtocol::hostThatDoesNotParseFailsAtOnce()
{
    // A value that does not parse as a host gives no URL. The probe then fails within 100 ms and
    // logs once, just as it does with no host.
    storeHost(QStringLiteral("not a host"));
    QVERIFY(!protocol.requestForAction(QStringLiteral("remoteCommand=up")).url.has_value());
    SystemLogCapture log;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!protocol.hostAvailable());
    QVERIFY(clock.elapsed() < 100);
    QCOMPARE(log.lines().size(), 1);
}

// Nothing here needs widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(tst_CommandProtocol)
#include "tst_CommandProtocol.moc"
