/*
 * Checks the development server's command-line parsing and how it reports requests. options_data
 * lists argument sets, whether DevServerOptions::parse should accept each one and, when it does, a
 * one-line summary. options rebuilds that summary from the parsed fields and compares the two.
 * rawBytesAreReportedAsSent starts a real server process, writes two pipelined requests over one
 * TCP connection and reads back what the server recorded for each.
 */
#include "devserver/DevServer.h"
#include "devserver/DevServerOptions.h"

#include "support/DevServerProcess.h"

#include <QTcpSocket>
#include <QtTest>

class tst_DevServer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void options_data();
    void options();
    void rawBytesAreReportedAsSent();
};

void tst_DevServer::options_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("what"); // a summary of the parsed options
    QTest::newRow("defaults") << QStringList{} << true << "127.0.0.1:0 200 0 none";
    QTest::newRow("all HTTP options")
        << QStringList{"--address", "10.0.0.1",   "--port", "8080",  "--status",
                       "404",       "--delay-ms", "50",     "--hang"}
        << true << "10.0.0.1:8080 404 50 hang";
    // A TXT value keeps everything after the first '=', so "a=b=c" gives key a and value b=c. An
    // empty value ("flag=") is accepted, as the summary's "a=b=c,flag=" shows.
    QTest::newRow("announcement") << QStringList{"--name",      "TV 1",  "--apiversion", "3",
                                                 "--osversion", "17.1",  "--osbuild",    "21A",
                                                 "--txt",       "a=b=c", "--txt",        "flag="}
                                  << true << "127.0.0.1:0 200 0 none TV 1|3|17.1|21A|a=b=c,flag=";
    QTest::newRow("one request per connection") << QStringList{"--one-request", "--status", "204"}
                                                << true << "127.0.0.1:0 204 0 one-request";
    // Faults exclude each other. Two fault options, or --one-request with a fault, are refused
    // rather than letting one of them win.
    QTest::newRow("two faults") << QStringList{"--close", "--hang"} << false << "";
    QTest::newRow("one request and a fault")
        << QStringList{"--one-request", "--garbage"} << false << "";
    // 65536 is one past the largest 16-bit port.
    QTest::newRow("port out of range") << QStringList{"--port", "65536"} << false << "";
    QTest::newRow("status out of range") << QStringList{"--status", "1000"} << false << "";
    // Only a literal address is taken; a host name such as localhost is refused.
    QTest::newRow("not an address") << QStringList{"--address", "localhost"} << false << "";
    QTest::newRow("txt without key") << QStringList{"--txt", "=v"} << false << "";
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << false << "";
    QTest::newRow("stray argument") << QStringList{"x"} << false << "";
}

void tst_DevServer::options()
{
    QFETCH(QStringList, args);
    QFETCH(bool, valid);
    QFETCH(QString, what);
    QString error;
    const auto options =
        DevServerOptions::parse(QStringList{QStringLiteral("zelkoran-devserver")} + args, &error);
    QCOMPARE(options.has_value(), valid);
    if (!valid) {
        // Every refusal must come with a message.
        QVERIFY(!error.isEmpty());
        return;
    }
    QString summary = QStringLiteral("%1:%2 %3 %4 %5")
                          .arg(options->address.toString())
                          .arg(options->port)
                          .arg(options->status)
                          .arg(options->delayMs)
                          .arg(QLatin1String(faultName(options->fault)));
    // Mirrors the summary format: the announcement part appears only when a name was parsed.
    if (!options->name.isEmpty()) {
        QStringList txt;
        for (const auto &[key, value] : options->txt)
            txt.append(key + QLatin1Char('=') + value);
        summary += QStringLiteral(" %1|%2|%3|%4|%5")
                       .arg(options->name, options->apiVersion, options->osVersion,
                            options->osBuild, txt.join(QLatin1Char(',')));
    }
    QCOMPARE(summary, what);
}

// Bytes a client sends are reported as sent, not as Qt's URL parser would rewrite them.
void tst_DevServer::rawBytesAreReportedAsSent()
{
    zktest::DevServerProcess server;
    QVERIFY(server.start());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(socket.waitForConnected(3000));
    // Two requests go out in one write. The first target has percent escapes, braces and a double
    // slash that a URL parser would rewrite. The second shows that the server keeps reading the
    // same connection.
    socket.write("GET /a%41{b}%7e//c?x=%20 HTTP/1.1\r\nHost: h\r\nUser-Agent: u\r\n\r\n"
                 "GET /second HTTP/1.1\r\nHost: h\r\n\r\n");
    QVERIFY(socket.waitForBytesWritten(3000));
    const auto seen = server.requests(2);
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0].target, QByteArray("/a%41{b}%7e//c?x=%20"));
    QCOMPARE(seen[0].userAgent, std::optional<QByteArray>("u"));
    // No Content-Type header was sent, so it is absent (nullopt) rather than empty, while the
    // User-Agent "u" is kept as sent.
    QCOMPARE(seen[0].contentType, std::nullopt);
    QCOMPARE(seen[1].target, QByteArray("/second"));
    // The recorded time of the second request must not be earlier than that of the first.
    QVERIFY(seen[1].usec >= seen[0].usec);
}

QTEST_GUILESS_MAIN(tst_DevServer)
#include "tst_DevServer.moc"
