// The address a person types: every accepted form with the text it is stored as, every refusal
// with the words that say what is wrong; and a stored address makes a command URL that libcurl
// sends to that very host and port.
#include "platform/core/UserDefaults.h"
#include "remote/CommandProtocol.h"
#include "remote/ServerAddress.h"
#include "support/DevServerProcess.h"

#include <QTemporaryDir>
#include <QtTest>

class tst_ServerAddress : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void storedFormMakesACommandUrl_data();
    void storedFormMakesACommandUrl();
    void commandReachesATypedAddress();
};

void tst_ServerAddress::accepted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("hasPort");
    // The kind column is declared int, so the enum values are converted here once and accepted()
    // converts kind() the same way before comparing.
    const int v4 = ServerAddress::IPv4, v6 = ServerAddress::IPv6, name = ServerAddress::HostName;

    QTest::newRow("IPv4, port 80 by default") << "192.168.1.20"
                                              << "192.168.1.20:80" << v4 << false;
    QTest::newRow("IPv4 and port") << "10.0.0.5:8080"
                                   << "10.0.0.5:8080" << v4 << true;
    QTest::newRow("IPv4 edges") << "0.0.0.0:1"
                                << "0.0.0.0:1" << v4 << true;
    QTest::newRow("port 65535") << "255.255.255.255:65535"
                                << "255.255.255.255:65535" << v4 << true;
    // Leading zeros are dropped from a four-digit port, so "0080" is stored as 80, yet
    // refused_data refuses the six-digit "000080", which has the same value.
    QTest::newRow("port with leading zeros") << "10.0.0.5:0080"
                                             << "10.0.0.5:80" << v4 << true;
    // Spaces, tabs and a newline around the text are trimmed before parsing, while a space inside
    // the text is refused.
    QTest::newRow("white space around") << " \t10.0.0.5:8080\n"
                                        << "10.0.0.5:8080" << v4 << true;
    QTest::newRow("IPv6 in brackets") << "[fd77::5]"
                                      << "[fd77::5]:80" << v6 << false;
    QTest::newRow("IPv6 and port") << "[fd77:77:5::12]:8080"
                                   << "[fd77:77:5::12]:8080" << v6 << true;
    // IPv6 is stored in its compressed, lower-case spelling, so two spellings of one address give
    // one stored text and one stored key.
    QTest::newRow("IPv6 written short, lower case") << "[FD77:0:0:0:0:0:0:5]:8080"
                                                    << "[fd77::5]:8080" << v6 << true;
    QTest::newRow("IPv6 loopback") << "[::1]:9"
                                   << "[::1]:9" << v6 << true;
    // An IPv4-mapped address keeps its dotted tail and still counts as IPv6.
    QTest::newRow("IPv4-mapped IPv6") << "[::ffff:10.0.0.5]"
                                      << "[::ffff:10.0.0.5]:80" << v6 << false;
    // The zone as typed (ip addr) and as the app's label shows it (URL form): one stored form.
    QTest::newRow("link-local, zone typed") << "[fe80::1%eth0]:8080"
                                            << "[fe80::1%25eth0]:8080" << v6 << true;
    // A zone already written as "%25" is not encoded a second time, so this row and the one above
    // give one stored form.
    QTest::newRow("link-local, zone in URL form") << "[fe80::1%25eth0]:8080"
                                                  << "[fe80::1%25eth0]:8080" << v6 << true;
    QTest::newRow("link-local, numeric zone") << "[fe80::1%3]"
                                              << "[fe80::1%253]:80" << v6 << false;
    // "%25" on its own is read as a zone named "25" that has not been encoded, not as an encoded
    // empty zone. Its "%" becomes "%25", which gives "%2525".
    QTest::newRow("link-local, zone 25") << "[fe80::1%25]"
                                         << "[fe80::1%2525]:80" << v6 << false;
    QTest::newRow("host name") << "tv.local"
                               << "tv.local:80" << name << false;
    QTest::newRow("host name and port") << "Living-Room.local:8080"
                                        << "Living-Room.local:8080" << name << true;
    QTest::newRow("single label") << "tvbox:1234"
                                  << "tvbox:1234" << name << true;
    // The final dot of a fully qualified name is kept, both in the stored form and in the host.
    QTest::newRow("final dot kept") << "tv.local.:8080"
                                    << "tv.local.:8080" << name << true;
    QTest::newRow("digits in labels") << "1tv.2local"
                                      << "1tv.2local:80" << name << false;
    // These are the longest label and the longest name accepted. refused_data builds 64 and 254
    // characters the same way.
    const QString label63 = QString(63, u'a');
    // Four 63-character labels joined by three dots make 255 characters. Cut to 253, the last
    // label keeps 61.
    const QString name253 = QStringList(4, label63).join(u'.').left(253);
    QTest::newRow("63-character label") << label63 << label63 + ":80" << name << false;
    QTest::newRow("253-character name") << name253 << name253 + ":80" << name << false;
}

void tst_ServerAddress::accepted()
{
    // hasPort tells whether the text named a port. The stored form always carries one, so stored
    // text alone cannot show this.
    QFETCH(QString, text);
    QFETCH(QString, stored);
    QFETCH(int, kind);
    QFETCH(bool, hasPort);
    // whyNot starts non-empty, so a failed row prints something even if parse leaves the message
    // untouched.
    QString whyNot = "untouched";
    const std::optional<ServerAddress> address = ServerAddress::parse(text, &whyNot);
    QVERIFY2(address, qPrintable(whyNot));
    QCOMPARE(address->fullIP(), stored);
    QCOMPARE(int(address->kind()), kind);
    QCOMPARE(address->hasPort(), hasPort);
    // host() is rebuilt into the stored text together with port(), so host() keeps the brackets
    // and the "%25"-encoded zone, as in "[fe80::1%25eth0]" plus ":8080".
    QCOMPARE(address->host() + ':' + QString::number(address->port()), stored);
    // The stored form reads back as itself.
    QCOMPARE(ServerAddress::parse(stored)->fullIP(), stored);
}

void tst_ServerAddress::refused_data()
{
    QTest::addColumn<QString>("text");
    // refused() checks that the message contains this text, so a row pins only the words that
    // matter and not the whole sentence.
    QTest::addColumn<QString>("says"); // a part of the message

    QTest::newRow("empty") << ""
                           << "the address is empty";
    QTest::newRow("only white space") << "  \t "
                                      << "the address is empty";
    QTest::newRow("space inside") << "10.0.0.5 :80"
                                  << "no spaces";
    QTest::newRow("name with a space") << "Living Room"
                                       << "no spaces";
    QTest::newRow("URL") << "http://10.0.0.5:8080"
                         << "without \"http://\"";
    QTest::newRow("path") << "10.0.0.5:8080/ap"
                          << "no path: leave out \"/ap\"";
    QTest::newRow("port 0") << "10.0.0.5:0"
                            << "bad port \"0\": give a number from 1 to 65535";
    QTest::newRow("port 65536") << "10.0.0.5:65536"
                                << "bad port \"65536\"";
    QTest::newRow("port 99999") << "tv.local:99999"
                                << "bad port \"99999\"";
    QTest::newRow("port not a number") << "10.0.0.5:http"
                                       << "bad port \"http\"";
    QTest::newRow("negative port") << "10.0.0.5:-1"
                                   << "bad port \"-1\"";
    QTest::newRow("port with sign") << "10.0.0.5:+80"
                                    << "bad port \"+80\"";
    // Six digits are refused even though the value is 80, while accepted_data takes "0080". The
    // length of the port text counts, not only its value.
    QTest::newRow("long port") << "10.0.0.5:000080"
                               << "bad port \"000080\"";
    QTest::newRow("colon, no port") << "10.0.0.5:"
                                    << "the port is missing";
    QTest::newRow("port, no host") << ":8080"
                                   << "the host is missing";
    // The message quotes the text that was judged, so the user sees which part was wrong.
    QTest::newRow("IPv4 out of range") << "10.0.0.256"
                                       << "bad IPv4 address \"10.0.0.256\"";
    QTest::newRow("IPv4 three parts") << "10.0.5"
                                      << "bad IPv4 address";
    QTest::newRow("IPv4 five parts") << "10.0.0.5.1"
                                     << "bad IPv4 address";
    QTest::newRow("IPv4 leading zero") << "010.0.0.5"
                                       << "bad IPv4 address";
    QTest::newRow("IPv4 empty part") << "10..0.5"
                                     << "bad IPv4 address";
    QTest::newRow("bare IPv6") << "fd77::5"
                               << "in brackets";
    // Without brackets, a port cannot be told apart from a last group of the address, so bare IPv6
    // text is refused with a hint to use brackets.
    QTest::newRow("bare IPv6 and port") << "fd77::5:8080"
                                        << "in brackets";
    QTest::newRow("no closing bracket") << "[fd77::5:8080"
                                        << "\"]\" is missing";
    QTest::newRow("empty brackets") << "[]:80"
                                    << "bad IPv6 address \"\"";
    QTest::newRow("not IPv6") << "[fd77::g]"
                              << "bad IPv6 address \"fd77::g\"";
    QTest::newRow("IPv4 in brackets") << "[10.0.0.5]"
                                      << "bad IPv6 address \"10.0.0.5\"";
    QTest::newRow("junk after bracket") << "[fd77::5]8080"
                                        << "unexpected \"8080\" after \"]\"";
    QTest::newRow("bad port after bracket") << "[fd77::5]:0"
                                            << "bad port \"0\"";
    // A link-local address is refused unless it carries a zone. accepted_data shows each zone form
    // it takes.
    QTest::newRow("link-local without zone") << "[fe80::1]:8080"
                                             << "\"fe80::1\" needs its interface";
    QTest::newRow("zone on a global address") << "[fd77::5%eth0]"
                                              << "belongs only to a link-local address";
    // A "%" with nothing after it is reported as the zone "%".
    QTest::newRow("empty zone") << "[fe80::1%]"
                                << "bad zone \"%\"";
    // A slash inside a zone is reported as a path, the same message the "path" row gets.
    QTest::newRow("zone with a slash") << "[fe80::1%et/h0]"
                                       << "no path";
    QTest::newRow("zone with a percent") << "[fe80::1%e%h]"
                                         << "bad zone";
    // This zone has sixteen letters.
    QTest::newRow("zone too long") << "[fe80::1%abcdefghijklmnop]"
                                   << "bad zone";
    QTest::newRow("non-ASCII in IPv6") << "[fé80::1%eth0]"
                                       << "bad IPv6 address";
    const QString label64 = QString(64, u'a');
    // The message names both the length found and the limit: 64 against 63 here, and 254 against
    // 253 for the whole name below.
    QTest::newRow("label too long") << label64 + ".local"
                                    << "is too long: 64 characters, at most 63";
    const QString name254 = QStringList(4, QString(63, u'a')).join(u'.').left(254);
    QTest::newRow("name too long") << name254 << "too long: 254 characters, at most 253";
    QTest::newRow("empty label") << "tv..local"
                                 << "empty label";
    QTest::newRow("leading dot") << ".tv"
                                 << "empty label";
    // A lone dot gets the IPv4 message, not the "empty label" message that ".tv" gets.
    QTest::newRow("only a dot") << "."
                                << "bad IPv4 address";
    QTest::newRow("label starting with -") << "-tv.local"
                                           << "\"-tv\" starts or ends with \"-\"";
    QTest::newRow("label ending with -") << "tv-.local"
                                         << "starts or ends with \"-\"";
    QTest::newRow("user in front") << "me@tv.local"
                                   << "\"@\" has no place in a host name";
    QTest::newRow("underscore") << "my_tv"
                                << "\"_\" has no place in a host name";
    QTest::newRow("non-ASCII name") << "télé.local"
                                    << "\"é\" has no place";
    // A control character is named by its code point, "U+0001", not written into the message as it
    // stands.
    QTest::newRow("control character")
        << QString("tv\x01.local") << "\"U+0001\" has no place in a host name";
    QTest::newRow("query") << "tv.local?x"
                           << "\"?\" has no place";
}

// Besides containing the expected words, a refusal must be a single line, and parse must refuse
// the text just the same when no message pointer is passed.
void tst_ServerAddress::refused()
{
    QFETCH(QString, text);
    QFETCH(QString, says);
    QString whyNot;
    const std::optional<ServerAddress> address = ServerAddress::parse(text, &whyNot);
    // If the text was accepted by mistake, the failure prints the fullIP it was stored as.
    QVERIFY2(!address, qPrintable(address ? address->fullIP() : QString()));
    QVERIFY2(whyNot.contains(says), qPrintable(whyNot));
    QVERIFY(!whyNot.contains(u'\n'));
    QVERIFY(!ServerAddress::parse(text)); // no message wanted: refused all the same
}

// The stored form is the host part of every command URL: it parses, and names the same host and
// port.
void tst_ServerAddress::storedFormMakesACommandUrl_data()
{
    QTest::addColumn<QString>("text");
    // host() of QUrl drops the brackets and decodes the zone: the stored "%25eth0" reads back as
    // "%eth0".
    QTest::addColumn<QString>("host"); // as QUrl reads it
    QTest::addColumn<int>("port");
    QTest::newRow("IPv4") << "10.0.0.5"
                          << "10.0.0.5" << 80;
    QTest::newRow("IPv6") << "[fd77::5]:8080"
                          << "fd77::5" << 8080;
    QTest::newRow("link-local") << "[fe80::1%eth0]:8080"
                                << "fe80::1%eth0" << 8080;
    QTest::newRow("host name") << "tv.local:1234"
                               << "tv.local" << 1234;
}

void tst_ServerAddress::storedFormMakesACommandUrl()
{
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    // parse() is dereferenced unchecked, so every row must hold text that parses. The command URL
    // is built from fullIP() alone.
    const CommandProtocol protocol(ServerAddress::parse(text)->fullIP());
    const platform::HttpRequest request =
        protocol.requestForAction(QStringLiteral("remoteCommand=up"));
    QVERIFY(request.url.has_value());
    QCOMPARE(request.url->host(), host);
    QCOMPARE(request.url->port(), port);
    QCOMPARE(request.url->path(), QStringLiteral("/remoteCommand=up"));
}

// A typed loopback address, in both families, is where the command arrives.
void tst_ServerAddress::commandReachesATypedAddress()
{
    // The preferences live in a temporary directory for this test only. The last line sets the
    // path back to empty before prefs is deleted.
    QTemporaryDir prefs;
    platform::UserDefaults::setStorageDirectory(prefs.path());
    zktest::DevServerProcess server;
    QVERIFY(server.start());
    // One numeric IPv4 address and one name that must be looked up, each filled with the server's
    // port through %1.
    for (const QString &text : {QStringLiteral("127.0.0.1:%1"), QStringLiteral("localhost:%1")}) {
        const std::optional<ServerAddress> address = ServerAddress::parse(text.arg(server.port()));
        QVERIFY(address);
        const platform::HttpResult result =
            CommandProtocol(address->fullIP()).sendCommand(QStringLiteral("remoteCommand=up"));
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.statusCode, 200);
    }
    // Both passes reached this one server. paths() lists the targets without their leading "/".
    QCOMPARE(server.paths(), (QStringList{"remoteCommand=up", "remoteCommand=up"}));
    platform::UserDefaults::setStorageDirectory(QString());
}

QTEST_GUILESS_MAIN(tst_ServerAddress)
#include "tst_ServerAddress.moc"
