// zelkoran-cli's discovery against real daemons on the private LAN (scripts/lan --tv 3): list and
// use by name, with servers announced by the development server (tv1, tv2) and by
// python3-zeroconf, an mDNS implementation of its own (tv3: odd TXT entries, an IPv6-only server
// and one whose host never resolves); then send reaches the server chosen by name.
#include "support/CliProcess.h"
#include "support/DevServerProcess.h"
#include "support/EventLoop.h"
#include "support/LanHarness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace lan = zktest::lan;
using zktest::CliResult;
using zktest::DevServerProcess;

namespace {

QString zeroconfScript()
{
    return qEnvironmentVariable("ZK_SOURCE_DIR") +
           QStringLiteral("/tests/discovery/lan_zeroconf.py");
}

// The servers of a `list --json` output by service name; empty when it is not such an array.
QMap<QString, QJsonObject> byName(const QString &json)
{
    QMap<QString, QJsonObject> servers;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    for (const QJsonValue &entry : doc.array()) {
        const QJsonObject object = entry.toObject();
        servers.insert(object.value("name").toString(), object.value("device").toObject());
    }
    return servers;
}

} // namespace

class tst_CliLan : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void nothingAnnouncedListsNothing();
    void listShowsEveryServer();
    void plainListIsAligned();
    void useByNameThenSend();
    void useOfAnUnknownNameKeepsTheStoredHost();

private:
    CliResult cli(const QStringList &args) { return zktest::runCli(args, m_prefs.path()); }
    std::optional<QString> stored() const;
    // Runs list --json until it shows `count` servers (the announcements take a moment).
    QMap<QString, QJsonObject> listUntil(int count, CliResult *last);

    QTemporaryDir m_prefs;
    std::vector<std::unique_ptr<DevServerProcess>> m_servers;
    QProcess *m_zeroconf = nullptr;
};

std::optional<QString> tst_CliLan::stored() const
{
    const QVariant value = QSettings(m_prefs.filePath("zelkoran-remote.conf"), QSettings::IniFormat)
                               .value("appleTVHost");
    return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
}

QMap<QString, QJsonObject> tst_CliLan::listUntil(int count, CliResult *last)
{
    QMap<QString, QJsonObject> servers;
    for (int attempt = 0; attempt < 6 && servers.size() < count; ++attempt) {
        *last = cli({"list", "--json"});
        servers = byName(last->out);
    }
    return servers;
}

void tst_CliLan::initTestCase()
{
    if (!lan::inside())
        QSKIP("runs inside the private-LAN harness only (ctest runs it through scripts/lan)");
    QVERIFY(m_prefs.isValid());
    // python3-zeroconf wants tv3's port 5353 to itself.
    QVERIFY(lan::avahi("tv3", "stop", 10000));
}

void tst_CliLan::cleanupTestCase()
{
    if (m_zeroconf)
        lan::stop(m_zeroconf, true);
    m_servers.clear();
}

// Before anything is announced: an empty list, a message, exit 1; --json gives "[]".
void tst_CliLan::nothingAnnouncedListsNothing()
{
    const CliResult plain = cli({"list"});
    QVERIFY2(plain.status == 1, qPrintable(plain.describe()));
    QCOMPARE(plain.out, QString());
    QCOMPARE(plain.err, QString("zelkoran-cli: list: no Zelkoran server found on the network\n"));
    const CliResult json = cli({"list", "--json", "--timeout", "10"});
    QCOMPARE(json.status, 1);
    QCOMPARE(json.out, QString("[]\n"));
    // With nothing on the network it gives up once the network has had time to answer, not at
    // its time limit.
    QVERIFY2(json.ms < 8000, qPrintable(json.describe()));
}

void tst_CliLan::listShowsEveryServer()
{
    for (int i = 1; i <= 2; ++i) {
        m_servers.push_back(std::make_unique<DevServerProcess>(
            QString("tv%1").arg(i), quint16(8080),
            QStringList{"--name", i == 1 ? "Living Room" : "Bedroom", "--apiversion",
                        QString::number(i + 1), "--osversion", QString("17.%1").arg(i), "--osbuild",
                        QString("21K%1").arg(i), "--txt", "model=box"}));
        QVERIFY(m_servers.back()->start());
    }
    m_zeroconf = lan::startOnHost("tv3",
                                  {zeroconfScript(), lan::address("tv3"), lan::address6("tv3"),
                                   "9000", "odd", "v6only", "ghost"},
                                  this);
    QVERIFY(m_zeroconf->waitForReadyRead(15000));

    CliResult last;
    const QMap<QString, QJsonObject> servers = listUntil(4, &last);
    QVERIFY2(last.status == 0, qPrintable(last.describe()));
    QCOMPARE(servers.keys(), (QStringList{"Bedroom", "Living Room", "Odd TXT", "Six Only"}));
    QVERIFY(last.err.isEmpty());

    const QJsonObject living = servers.value("Living Room");
    QCOMPARE(living.value("fullIP").toString(), lan::address("tv1") + ":8080");
    QCOMPARE(living.value("hostname").toString(), QString("tv1.local"));
    QCOMPARE(living.value("apiversion").toString(), QString("2"));
    QCOMPARE(living.value("osversion").toString(), QString("17.1"));
    QCOMPARE(living.value("osbuild").toString(), QString("21K1"));
    QCOMPARE(living.value("model").toString(), QString("box"));
    QCOMPARE(servers.value("Bedroom").value("fullIP").toString(), lan::address("tv2") + ":8080");

    // The device record's rules, from another implementation's announcement: "flag" without a
    // value is kept empty, the first "dup" wins, a value that is not text is left out.
    const QJsonObject odd = servers.value("Odd TXT");
    QCOMPARE(odd.value("fullIP").toString(), lan::address("tv3") + ":9000");
    QCOMPARE(odd.value("hostname").toString(), QString("oddhost.local"));
    QCOMPARE(odd.value("flag").toString(), QString(""));
    QCOMPARE(odd.value("dup").toString(), QString("1"));
    QCOMPARE(odd.value("a").toString(), QString("b=c"));
    QVERIFY(!odd.contains("bin"));
    const QJsonObject six = servers.value("Six Only");
    QCOMPARE(six.value("fullIP").toString(), "[" + lan::address6("tv3") + "]:9001");

    // "Ghost" never resolves: list waited for its resolution (5 s) and then ended by itself,
    // long before its time limit.
    const CliResult timed = cli({"list", "--json", "--timeout", "30"});
    QCOMPARE(timed.status, 0);
    QCOMPARE(byName(timed.out).size(), 4);
    QVERIFY2(timed.ms < 15000, qPrintable(timed.describe()));
    // At its time limit it lists what has resolved by then: the servers with an IPv4 address
    // (an IPv6-only one is reported once its resolution has waited for an IPv4 answer, near
    // the 5 s limit).
    const CliResult cut = cli({"list", "--json", "--timeout", "2.5"});
    QCOMPARE(cut.status, 0);
    const QStringList early = byName(cut.out).keys();
    for (const QString name : {"Bedroom", "Living Room", "Odd TXT"})
        QVERIFY2(early.contains(name), qPrintable(cut.describe()));
    QVERIFY(!early.contains("Ghost"));
    QVERIFY2(cut.ms < 4500, qPrintable(cut.describe()));
}

void tst_CliLan::plainListIsAligned()
{
    const CliResult result = cli({"list"});
    QVERIFY2(result.status == 0, qPrintable(result.describe()));
    const QStringList lines = result.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    const QString living = lines.filter("Living Room").value(0);
    QVERIFY2(living.contains(QRegularExpression("^Living Room +tv1\\.local +" +
                                                QRegularExpression::escape(lan::address("tv1")) +
                                                ":8080 +2 +17\\.1 \\(21K1\\)$")),
             qPrintable(living));
    // Every column starts at the same place on every line.
    const QString address = lan::address("tv1") + ":8080";
    const qsizetype hostColumn = living.indexOf("tv1.local");
    const qsizetype addressColumn = living.indexOf(address);
    for (const QString &line : lines) {
        QVERIFY2(line.at(hostColumn - 1) == ' ' && line.at(hostColumn) != ' ', qPrintable(line));
        QVERIFY2(line.at(addressColumn - 1) == ' ' && line.at(addressColumn) != ' ',
                 qPrintable(line));
    }
    QVERIFY(lines.filter("Six Only")
                .value(0)
                .contains("sixhost.local  [" + lan::address6("tv3") + "]:9001"));
}

// A name from list chooses that server (service name without regard to case, or host name) and
// the next command goes there.
void tst_CliLan::useByNameThenSend()
{
    const CliResult bedroom = cli({"use", "bedroom"});
    QVERIFY2(bedroom.status == 0, qPrintable(bedroom.describe()));
    QCOMPARE(bedroom.out, lan::address("tv2") + ":8080\n");
    QCOMPARE(stored(), std::optional<QString>(lan::address("tv2") + ":8080"));
    const CliResult sent = cli({"send", "up", "select"});
    QVERIFY2(sent.status == 0, qPrintable(sent.describe()));
    QCOMPARE(m_servers[1]->paths(), (QStringList{"remoteCommand=up", "remoteCommand=select"}));
    QVERIFY(m_servers[0]->requestsAfterQuiet(100).isEmpty());

    // A host name as list shows it: the discovered port, not 80.
    const CliResult byHost = cli({"use", "tv1.local"});
    QVERIFY2(byHost.status == 0, qPrintable(byHost.describe()));
    QCOMPARE(stored(), std::optional<QString>(lan::address("tv1") + ":8080"));
    QCOMPARE(cli({"text", "hi there"}).status, 0);
    QCOMPARE(m_servers[0]->paths(), QStringList{"enterText=hi%20there"});
    QCOMPARE(cli({"probe"}).status, 0);
}

// A name that no server carries: exit 1, the names found, and the stored host as it was. A host
// name with a dot that discovery does not know is taken as an address on port 80.
void tst_CliLan::useOfAnUnknownNameKeepsTheStoredHost()
{
    const std::optional<QString> before = stored();
    QVERIFY(before);
    const CliResult unknown = cli({"use", "Kitchen"});
    QCOMPARE(unknown.status, 1);
    QVERIFY2(
        unknown.err.startsWith("zelkoran-cli: use: no server named \"Kitchen\" found (found: "),
        qPrintable(unknown.err));
    QVERIFY(unknown.err.contains("\"Living Room\""));
    QVERIFY(unknown.out.isEmpty());
    QCOMPARE(stored(), before);

    const CliResult elsewhere = cli({"use", "kitchen.example"});
    QCOMPARE(elsewhere.status, 0);
    QVERIFY(elsewhere.err.contains("was not found by discovery; it is stored as the address "
                                   "kitchen.example:80"));
    QCOMPARE(stored(), std::optional<QString>("kitchen.example:80"));
}

QTEST_GUILESS_MAIN(tst_CliLan)
#include "tst_CliLan.moc"
