// list's discovery on a scripted browser (the test plays the daemon, on a timeline): when a run
// ends (quiet, a resolution under way, nothing found, a silent daemon, the time limit) and what it
// returns; then the list's two outputs and how use finds a name among the servers found.
#include "cli/CliDiscovery.h"
#include "support/ScriptedDnsSd.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QtTest>

namespace {

// A discovery whose controller browses on a scripted browser; steps run at their times (ms from
// the start of run()) with the browser.
class Timeline
{
public:
    using Step = std::function<void(ScriptedBrowser &)>;
    // Steps are only stored here; run() schedules them, so their times count from its start.
    void at(int ms, Step step) { m_steps.append({ms, std::move(step)}); }

    QList<FoundServer> run(double timeoutSeconds, qint64 *elapsedMs, bool *searched)
    {
        // The factory records the browser it creates so that the scheduled steps can drive it.
        ServerDiscovery discovery([this](QObject *parent) {
            auto browser = std::make_unique<ScriptedBrowser>();
            m_browser = browser.get();
            return new ATVDeviceController(std::move(browser), parent);
        });
        for (const auto &[ms, step] : std::as_const(m_steps)) {
            // Each timer has the discovery as its context, so it is dropped with it; PreciseTimer
            // keeps the step times close enough for the bounds the tests check.
            QTimer::singleShot(ms, Qt::PreciseTimer, &discovery, [this, step = step] {
                // m_browser is a QPointer, null before the controller is made or after the browser
                // is gone, and a step then does nothing.
                if (m_browser)
                    step(*m_browser);
            });
        }
        QElapsedTimer clock;
        clock.start();
        // The steps only fire while run() is under way, so their effects show in what it returns;
        // the clock measures when the run ends.
        const QList<FoundServer> found = discovery.run(timeoutSeconds);
        *elapsedMs = clock.elapsed();
        *searched = discovery.searched();
        return found;
    }

    // The handle found under a name, to resolve it later.
    std::shared_ptr<ScriptedService> &service(const QString &name) { return m_services[name]; }

    Step find(const QString &name)
    {
        // Announces the service on the browser and keeps its handle under the name.
        return [this, name](ScriptedBrowser &b) { service(name) = b.find(name); };
    }
    Step resolve(const QString &name, const char *ip, quint16 port, const QString &host)
    {
        // Resolves to an IPv4 address, a TXT record of apiversion=2, the host and the port; a name
        // never found is skipped.
        return [this, name, ip, port, host](ScriptedBrowser &) {
            if (auto s = service(name))
                s->succeed({ipv4Address(ip, port)}, txtRecord({"apiversion=2"}), host, port);
        };
    }

private:
    QList<QPair<int, Step>> m_steps;
    QPointer<ScriptedBrowser> m_browser;
    QMap<QString, std::shared_ptr<ScriptedService>> m_services;
};

QStringList names(const QList<FoundServer> &servers)
{
    QStringList out;
    for (const FoundServer &s : servers)
        out << s.name;
    return out;
}

FoundServer server(const QString &name, const DeviceDictionary &device)
{
    return {name, device};
}

} // namespace

class tst_CliDiscovery : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void endsOnceQuiet();
    void resolutionUnderWayHoldsTheEnd();
    void nothingFoundEndsAfterTheLongerWait();
    void silentDaemonEndsAtTheTimeLimit();
    void timeLimitCutsAResolution();
    void lostServersAreLeftOut();
    void table();
    void json();
    void findByName_data();
    void findByName();
};

// Two servers resolve at 150 and 450 ms; the run ends the quiet period after the last, with both
// in the order found, well before its 10 s limit.
void tst_CliDiscovery::endsOnceQuiet()
{
    Timeline t;
    // willSearchNow starts the browse; without it the run never counts as having searched.
    t.at(20, [](ScriptedBrowser &b) { b.willSearchNow(); });
    t.at(100, t.find("Living Room"));
    t.at(150, t.resolve("Living Room", "10.0.0.11", 8080, "tv1.local"));
    t.at(400, t.find("Bedroom"));
    t.at(450, t.resolve("Bedroom", "10.0.0.12", 8080, "tv2.local"));
    qint64 ms = 0;
    bool searched = false;
    const QList<FoundServer> found = t.run(10, &ms, &searched);
    QCOMPARE(names(found), (QStringList{"Living Room", "Bedroom"}));
    // The device dictionary carries fullIP as address and port, the host name, and the TXT keys.
    QCOMPARE(found[1].device.value("fullIP"), QString("10.0.0.12:8080"));
    QCOMPARE(found[1].device.value("hostname"), QString("tv2.local"));
    QCOMPARE(found[1].device.value("apiversion"), QString("2"));
    QVERIFY(searched);
    // The run ends no sooner than one quiet period after the last resolution at 450 ms.
    QVERIFY2(ms >= 450 + ServerDiscovery::quietMs, qPrintable(QString::number(ms)));
    QVERIFY2(ms < 5000, qPrintable(QString::number(ms))); // ended by quiet, not by the limit
}

// A service found at 100 ms resolves only at 1.2 s: the run waits for it.
void tst_CliDiscovery::resolutionUnderWayHoldsTheEnd()
{
    Timeline t;
    t.at(20, [](ScriptedBrowser &b) { b.willSearchNow(); });
    t.at(50, t.find("Quick"));
    t.at(60, t.resolve("Quick", "10.0.0.1", 80, "quick.local"));
    t.at(100, t.find("Slow"));
    // Slow is found at 100 ms but resolves only at 1200 ms, and the end waits one quiet period
    // after that.
    t.at(1200, t.resolve("Slow", "10.0.0.2", 80, "slow.local"));
    qint64 ms = 0;
    bool searched = false;
    QCOMPARE(names(t.run(10, &ms, &searched)), (QStringList{"Quick", "Slow"}));
    QVERIFY2(ms >= 1200 + ServerDiscovery::quietMs, qPrintable(QString::number(ms)));
}

void tst_CliDiscovery::nothingFoundEndsAfterTheLongerWait()
{
    Timeline t;
    t.at(20, [](ScriptedBrowser &b) { b.willSearchNow(); });
    qint64 ms = 0;
    bool searched = false;
    QVERIFY(t.run(10, &ms, &searched).isEmpty());
    QVERIFY(searched);
    // With nothing found the run waits emptyQuietMs from the browse start at 20 ms, ending well
    // before its 10 s limit.
    QVERIFY2(ms >= 20 + ServerDiscovery::emptyQuietMs && ms < 6000,
             qPrintable(QString::number(ms)));
}

void tst_CliDiscovery::silentDaemonEndsAtTheTimeLimit()
{
    Timeline t; // the browse never starts: no willSearch
    qint64 ms = 0;
    // searched starts true so that the run has to set it to false.
    bool searched = true;
    QVERIFY(t.run(2.5, &ms, &searched).isEmpty());
    QVERIFY(!searched);
    // With no browse started, only the 2.5 s limit ends the run.
    QVERIFY2(ms >= 2500 && ms < 6000, qPrintable(QString::number(ms)));
}

// One server resolves, another never does: the time limit ends the run with the first.
void tst_CliDiscovery::timeLimitCutsAResolution()
{
    Timeline t;
    t.at(20, [](ScriptedBrowser &b) { b.willSearchNow(); });
    // Ghost is found but never resolved, so only the 1.5 s limit ends the run, still returning
    // Real.
    t.at(50, t.find("Ghost"));
    t.at(60, t.find("Real"));
    t.at(80, t.resolve("Real", "10.0.0.3", 80, "real.local"));
    qint64 ms = 0;
    bool searched = false;
    QCOMPARE(names(t.run(1.5, &ms, &searched)), QStringList{"Real"});
    QVERIFY2(ms >= 1500 && ms < 4000, qPrintable(QString::number(ms)));
}

// A server removed, or whose resolution failed, is not listed, though a delivery showed it.
void tst_CliDiscovery::lostServersAreLeftOut()
{
    Timeline t;
    t.at(20, [](ScriptedBrowser &b) { b.willSearchNow(); });
    t.at(40, t.find("Gone"));
    t.at(50, t.resolve("Gone", "10.0.0.4", 80, "gone.local"));
    t.at(60, t.find("Stays"));
    t.at(70, t.resolve("Stays", "10.0.0.5", 80, "stays.local"));
    t.at(80, t.find("Fails"));
    // The resolution of Fails fails with an error code, so it is left out.
    t.at(90, [&t](ScriptedBrowser &) { t.service("Fails")->fail(-15); });
    // Gone had resolved; its removal at 200 ms still keeps it out of the result.
    t.at(200, [](ScriptedBrowser &b) { b.remove("Gone"); });
    qint64 ms = 0;
    bool searched = false;
    QCOMPARE(names(t.run(10, &ms, &searched)), QStringList{"Stays"});
}

void tst_CliDiscovery::table()
{
    const QList<FoundServer> servers = {
        server("Living Room", {{"hostname", "tv1.local"},
                               {"fullIP", "10.77.5.11:8080"},
                               {"apiversion", "2"},
                               {"osversion", "17.1"},
                               {"osbuild", "21K69"}}),
        server("Den", {{"hostname", "den.local"}, {"fullIP", "[fd77::5]:80"}}),
        server(
            "Evil\x1b[2J",
            {{"hostname", "x\ty"}, {"fullIP", "10.0.0.1:80"}, {"osversion", "1"}, {"osbuild", ""}}),
    };
    // Columns are padded to their widest entry and separated by two spaces; a missing apiversion
    // or osversion shows "-", an empty osbuild shows "(-)", and control characters are escaped as
    // \x1b and \x09.
    QCOMPARE(listTable(servers),
             QString("Living Room  tv1.local  10.77.5.11:8080  2  17.1 (21K69)\n"
                     "Den          den.local  [fd77::5]:80     -  -\n"
                     "Evil\\x1b[2J  x\\x09y     10.0.0.1:80      -  1 (-)\n"));
    // An empty list gives empty text, with no header.
    QCOMPARE(listTable({}), QString());
}

void tst_CliDiscovery::json()
{
    const DeviceDictionary device{{"hostname", "tv1.local"},
                                  {"fullIP", "10.77.5.11:8080"},
                                  {"apiversion", "2"},
                                  {"flag", ""},
                                  {"quote", "a\"b"}};
    const QByteArray text = listJson({server("Living Room", device), server("Den", {})});
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(text.endsWith('\n'));
    const QJsonArray array = doc.array();
    QCOMPARE(array.size(), 2);
    const QJsonObject first = array.at(0).toObject();
    // QJsonObject sorts its keys, so each entry reads "device" and then "name".
    QCOMPARE(first.keys(), (QStringList{"device", "name"}));
    QCOMPARE(first.value("name").toString(), QString("Living Room"));
    // Device values stay strings, an empty one and one with a quote included.
    QCOMPARE(first.value("device").toObject().toVariantMap(),
             (QVariantMap{{"hostname", "tv1.local"},
                          {"fullIP", "10.77.5.11:8080"},
                          {"apiversion", "2"},
                          {"flag", ""},
                          {"quote", "a\"b"}}));
    // Even an empty list is valid JSON ending in a newline.
    QCOMPARE(listJson({}), QByteArray("[]\n"));
}

void tst_CliDiscovery::findByName_data()
{
    QTest::addColumn<QString>("name");
    // found holds the service name of the match, "" for none.
    QTest::addColumn<QString>("found"); // the service name, "" for none
    QTest::newRow("service name") << "Living Room"
                                  << "Living Room";
    // Service names match without regard to case.
    QTest::newRow("service name, other case") << "living room"
                                              << "Living Room";
    QTest::newRow("host name") << "tv2.local"
                               << "Bedroom";
    // Host names match without regard to case, and a final dot on either side is ignored.
    QTest::newRow("host name, final dot") << "tv2.local."
                                          << "Bedroom";
    QTest::newRow("host name, other case") << "TV2.LOCAL"
                                           << "Bedroom";
    QTest::newRow("host name reported with a dot") << "den.local"
                                                   << "Den";
    // "tv3.local" is Office's host name but also the name of a later server, and the service name
    // wins.
    QTest::newRow("a service name before a host name") << "tv3.local"
                                                       << "tv3.local";
    // Two servers share a host name and the first in the list wins.
    QTest::newRow("two with one host name: the first") << "shared.local"
                                                       << "Bedroom 2";
    QTest::newRow("not there") << "Kitchen"
                               << "";
    // Only whole names match.
    QTest::newRow("part of a name") << "Living"
                                    << "";
    // An empty name matches nothing, not even the server with no host name.
    QTest::newRow("empty") << ""
                           << "";
}

void tst_CliDiscovery::findByName()
{
    QFETCH(QString, name);
    QFETCH(QString, found);
    const QList<FoundServer> servers = {
        server("Living Room", {{"hostname", "tv1.local"}}),
        server("Bedroom", {{"hostname", "tv2.local"}}),
        server("Den", {{"hostname", "den.local."}}),
        server("Office", {{"hostname", "tv3.local"}}),
        server("tv3.local", {{"hostname", "other.local"}}),
        server("Bedroom 2", {{"hostname", "shared.local"}}),
        server("Bedroom 3", {{"hostname", "shared.local"}}),
        server("No host", {}),
    };
    // The result is null when nothing matches, and otherwise points into servers.
    const FoundServer *match = findServer(servers, name);
    QCOMPARE(match ? match->name : QString(), found);
}

QTEST_GUILESS_MAIN(tst_CliDiscovery)
#include "tst_CliDiscovery.moc"
