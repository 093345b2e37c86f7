// The browse's bookkeeping and life, on scripted browser reports (what Avahi's browser callback
// and the connection would say), without a daemon: services and their instances, the failed
// browse that comes back by itself, the daemon that goes and returns.
#include "platform/dnssd/avahi/BrowseSession.h"

#include <QtTest>

using platform::BrowseSession;

namespace {

class RecordingDriver : public BrowseSession::Driver
{
public:
    QStringList calls;
    BrowseSession::StartResult nextStart; // what startBrowser() answers

    BrowseSession::StartResult startBrowser() override
    {
        calls << QStringLiteral("start");
        return nextStart;
    }
    void freeBrowser() override { calls << QStringLiteral("free"); }
    void armRetry(int ms) override { calls << QStringLiteral("retry %1").arg(ms); }
    void cancelRetry() override { calls << QStringLiteral("cancel retry"); }
    void willSearch() override { calls << QStringLiteral("will"); }
    void found(const BrowseSession::Service &s) override { calls << "found " + s.name; }
    void removed(const BrowseSession::Service &s) override { calls << "removed " + s.name; }
    void didStopSearch() override { calls << QStringLiteral("stopped"); }
    void didNotSearch(int error) override { calls << QStringLiteral("not %1").arg(error); }

    QStringList take()
    {
        QStringList out;
        out.swap(calls);
        return out;
    }
};

const QString type = QStringLiteral("_zelkoran._tcp.");
const QString domain = QStringLiteral("local.");

} // namespace

class tst_BrowseSession : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void instances_data();
    void instances();
    void failedBrowseComesBack();
    void browserThatCannotBeMade();
    void daemonGoesAndComesBack();
    void stopIsSilent();
};

// A script of instance reports, each "+<interface>/<protocol>/<name>" (new) or "-..." (removed),
// and the services reported found and removed.
void tst_BrowseSession::instances_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("reports");

    QTest::newRow("one service over IPv4 and IPv6: found once, removed with the last")
        << QStringList{"+2/0/TV", "+2/1/TV", "-2/0/TV", "-2/1/TV"}
        << QStringList{"found TV", "removed TV"};
    QTest::newRow("one of two instances removed keeps the service")
        << QStringList{"+2/0/TV", "+3/0/TV", "-3/0/TV"} << QStringList{"found TV"};
    QTest::newRow("a duplicate new is ignored: one removal ends it")
        << QStringList{"+2/0/TV", "+2/0/TV", "-2/0/TV"} << QStringList{"found TV", "removed TV"};
    QTest::newRow("removing an instance that was never reported changes nothing")
        << QStringList{"-2/0/Ghost", "+2/0/TV", "-3/1/TV"} << QStringList{"found TV"};
    // One name rule with NetService::isEqual: DNS names fold in ASCII only.
    QTest::newRow("names differing in ASCII case are one service, under its first spelling")
        << QStringList{"+2/0/TV", "+3/0/tv", "-2/0/TV", "-3/0/tv"}
        << QStringList{"found TV", "removed TV"};
    QTest::newRow("names differing in non-ASCII case are two services")
        << QStringList{QString::fromUtf8("+2/0/\u00C9cran"), QString::fromUtf8("+2/0/\u00E9cran")}
        << QStringList{QString::fromUtf8("found \u00C9cran"),
                       QString::fromUtf8("found \u00E9cran")};
    QTest::newRow("order found is kept; a service back after removal is found again")
        << QStringList{"+2/0/A", "+2/0/B", "-2/0/A", "+2/0/A"}
        << QStringList{"found A", "found B", "removed A", "found A"};
}

void tst_BrowseSession::instances()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, reports);
    RecordingDriver driver;
    BrowseSession session(&driver);
    session.start(true);
    QCOMPARE(driver.take(), (QStringList{"start", "will"}));
    for (const QString &step : script) {
        const QStringList parts = step.mid(1).split(QLatin1Char('/'));
        if (step.startsWith(QLatin1Char('+')))
            session.instanceNew(parts[0].toInt(), parts[1].toInt(), parts[2], type, domain);
        else
            session.instanceRemoved(parts[0].toInt(), parts[1].toInt(), parts[2], type, domain);
    }
    QCOMPARE(driver.take(), reports);
}

void tst_BrowseSession::failedBrowseComesBack()
{
    RecordingDriver driver;
    BrowseSession session(&driver);
    session.start(true);
    session.instanceNew(2, 0, QStringLiteral("TV"), type, domain);
    driver.take();

    // The daemon reports the browse failed: what it found is gone, and it comes back by itself.
    session.failed(-1);
    QCOMPARE(driver.take(), (QStringList{"free", "removed TV", "stopped", "retry 1000"}));
    QVERIFY(!session.isBrowsing());
    session.retryDue();
    QCOMPARE(driver.take(), (QStringList{"start", "will"}));
    session.instanceNew(2, 0, QStringLiteral("TV"), type, domain);
    QCOMPARE(driver.take(), QStringList{"found TV"});

    // Failing again and again, the wait doubles up to 30 s.
    QStringList waits;
    for (int i = 0; i < 7; ++i) {
        session.failed(-1);
        const QStringList calls = driver.take();
        waits << calls.last();
        session.retryDue();
        QCOMPARE(driver.take(), (QStringList{"start", "will"}));
    }
    // (The browse before the first of these had worked: it had found TV.)
    QCOMPARE(waits, (QStringList{"retry 1000", "retry 2000", "retry 4000", "retry 8000",
                                 "retry 16000", "retry 30000", "retry 30000"}));
    // A browse that works (its cache read) starts the count again.
    session.working();
    session.failed(-1);
    QCOMPARE(driver.take().last(), QStringLiteral("retry 1000"));
}

void tst_BrowseSession::browserThatCannotBeMade()
{
    RecordingDriver driver;
    driver.nextStart = {-17, false}; // too many objects, say: worth another try
    BrowseSession session(&driver);
    session.start(true);
    QCOMPARE(driver.take(), (QStringList{"start", "retry 1000"}));
    driver.nextStart = {};
    session.retryDue();
    QCOMPARE(driver.take(), (QStringList{"start", "will"}));

    // An error the next try would meet again (a bad type): said once, not tried again.
    RecordingDriver refused;
    refused.nextStart = {-11, true};
    BrowseSession bad(&refused);
    bad.start(true);
    QCOMPARE(refused.take(), (QStringList{"start", "not -11"}));
    bad.retryDue();
    bad.daemonLost();
    bad.daemonConnected();
    QVERIFY(refused.take().isEmpty());
}

void tst_BrowseSession::daemonGoesAndComesBack()
{
    RecordingDriver driver;
    BrowseSession session(&driver);
    session.start(false); // no daemon yet: waits
    QVERIFY(driver.take().isEmpty());
    session.daemonConnected();
    QCOMPARE(driver.take(), (QStringList{"start", "will"}));
    session.instanceNew(2, 0, QStringLiteral("A"), type, domain);
    session.instanceNew(2, 1, QStringLiteral("B"), type, domain);
    driver.take();

    session.daemonLost();
    QCOMPARE(driver.take(), (QStringList{"free", "removed A", "removed B", "stopped"}));
    session.daemonConnected();
    QCOMPARE(driver.take(), (QStringList{"start", "will"}));

    // A retry pending when the daemon goes is dropped; the daemon's return starts at once.
    session.failed(-1);
    driver.take();
    session.daemonLost();
    QCOMPARE(driver.take(), QStringList{"cancel retry"});
    session.daemonConnected();
    QCOMPARE(driver.take(), (QStringList{"start", "will"}));
}

void tst_BrowseSession::stopIsSilent()
{
    RecordingDriver driver;
    BrowseSession session(&driver);
    session.start(true);
    session.instanceNew(2, 0, QStringLiteral("TV"), type, domain);
    driver.take();
    session.stop();
    QCOMPARE(driver.take(), QStringList{"free"});
    session.instanceNew(2, 0, QStringLiteral("Late"), type, domain);
    session.failed(-1);
    session.daemonLost();
    QVERIFY(driver.take().isEmpty());
    QVERIFY(session.services().isEmpty());
}

QTEST_GUILESS_MAIN(tst_BrowseSession)
#include "tst_BrowseSession.moc"
