// How the IPv4 and IPv6 lookups of one resolution make its one outcome, on scripted lookup
// reports (what Avahi's resolver callbacks and the engine's timers would say), without a daemon.
#include "platform/dnssd/avahi/ResolveSession.h"

#include <QtTest>

using platform::ResolveSession;

namespace {

// Plays the engine: records what the session asks and what it finally says.
class RecordingDriver : public ResolveSession::Driver
{
public:
    QStringList calls;                         // "start 4", "free 6", ...
    QList<ResolveSession::Outcome> outcomes;   // finish() calls
    QMap<ResolveSession::Family, int> refuses; // startLookup() fails with this error

    int startLookup(ResolveSession::Family f) override
    {
        calls << QStringLiteral("start %1").arg(name(f));
        return refuses.value(f, 0);
    }
    void freeLookup(ResolveSession::Family f) override
    {
        calls << QStringLiteral("free %1").arg(name(f));
    }
    void finish(const ResolveSession::Outcome &o) override { outcomes.append(o); }

    static QString name(ResolveSession::Family f) { return f == ResolveSession::IPv4 ? "4" : "6"; }
};

ResolveSession::Answer answer(ResolveSession::Family f)
{
    const QByteArray tag = f == ResolveSession::IPv4 ? "4" : "6";
    return {"address" + tag, "txt" + tag, QStringLiteral("host") + QString::fromLatin1(tag),
            quint16(f == ResolveSession::IPv4 ? 80 : 81)};
}

// The outcome in short: "" none yet, "4" the IPv4 address alone, "46" IPv4 then IPv6, "6" the
// IPv6 address alone (its TXT and host), "e<code>" a failure.
QString summary(const QList<ResolveSession::Outcome> &outcomes)
{
    QStringList out;
    for (const ResolveSession::Outcome &o : outcomes) {
        if (!o.found) {
            out << QStringLiteral("e%1").arg(o.error);
            continue;
        }
        QString s;
        for (const QByteArray &a : o.addresses)
            s += QString::fromLatin1(a.right(1));
        // TXT, host and port come with the first address.
        if (o.txt.right(1) != o.addresses.first().right(1) ||
            o.host.right(1) != QString::fromLatin1(o.addresses.first().right(1)))
            s += QStringLiteral("(mixed)");
        out << s;
    }
    return out.join(QLatin1Char(','));
}

} // namespace

class tst_ResolveSession : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answersCombine_data();
    void answersCombine();
    void lookupsStartWhenTheDaemonComes();
    void cancelFreesAndSilences();
};

// A script of events, each a word:
//   4+ / 6+       the lookup of that family found the service
//   4-N / 6-N     it failed with error -N
//   j             the IPv6 join time (a second after the start)
//   f             the fallback time (shortly before the resolution's limit)
//   L / C         the daemon lost / connected again
void tst_ResolveSession::answersCombine_data()
{
    QTest::addColumn<QString>("refused"); // families whose lookup cannot start: "4", "6", "46"
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("calls"); // what was asked of the engine, in order

    // Order: IPv4 first, whichever answer came first.
    QTest::newRow("IPv4 at once: the IPv6 lookup never starts") << ""
                                                                << "4+"
                                                                << "4"
                                                                << "start 4,free 4";
    QTest::newRow("IPv6 answered first, IPv4 later: IPv4 first, then IPv6")
        << ""
        << "j 6+ 4+"
        << "46"
        << "start 4,start 6,free 6,free 4";
    QTest::newRow("IPv4 answered, IPv6 still out: ends at once without it")
        << ""
        << "j 4+ 6+"
        << "4"
        << "start 4,start 6,free 4,free 6";
    // The grace period: an IPv6 answer alone waits for IPv4 until the fallback time.
    QTest::newRow("IPv6 alone is not delivered before the fallback time")
        << ""
        << "j 6+"
        << ""
        << "start 4,start 6,free 6";
    QTest::newRow("IPv4 slower than a second still wins within the limit")
        << ""
        << "j 6+ 4+ f"
        << "46"
        << "start 4,start 6,free 6,free 4";
    QTest::newRow("fallback: IPv6 alone for a server without IPv4")
        << ""
        << "j 6+ f"
        << "6"
        << "start 4,start 6,free 6,free 4";
    QTest::newRow("fallback time with nothing found changes nothing") << ""
                                                                      << "j f"
                                                                      << ""
                                                                      << "start 4,start 6";
    // The late joiner: IPv4 failing brings the IPv6 lookup in before its time.
    QTest::newRow("IPv4 failed: IPv6 joins at once and stands alone")
        << ""
        << "4-15 6+"
        << "6"
        << "start 4,free 4,start 6,free 6";
    QTest::newRow("IPv4 failed after IPv6 found: IPv6 at once") << ""
                                                                << "j 6+ 4-15"
                                                                << "6"
                                                                << "start 4,start 6,free 6,free 4";
    QTest::newRow("IPv4 cannot start: IPv6 joins at once") << "4"
                                                           << "6+"
                                                           << "6"
                                                           << "start 4,start 6,free 6";
    QTest::newRow("a late join after IPv4 failed does not start IPv6 twice")
        << ""
        << "4-15 j 6+"
        << "6"
        << "start 4,free 4,start 6,free 6";
    // Which error wins: IPv4's, in either order.
    QTest::newRow("both fail, IPv4 first: IPv4's error") << ""
                                                         << "4-15 6-2"
                                                         << "e-15"
                                                         << "start 4,free 4,start 6,free 6";
    QTest::newRow("both fail, IPv6 first: IPv4's error") << ""
                                                         << "j 6-2 4-15"
                                                         << "e-15"
                                                         << "start 4,start 6,free 6,free 4";
    QTest::newRow("neither can start: IPv4's error, at once") << "46"
                                                              << ""
                                                              << "e-17"
                                                              << "start 4,start 6";
    // The daemon goes away: what was found is forgotten, both lookups start again when it is
    // back (the IPv6 one had joined already).
    QTest::newRow("daemon lost after an IPv6 answer, then IPv4 after the restart")
        << ""
        << "j 6+ L C 4+"
        << "4"
        << "start 4,start 6,free 6,free 4,start 4,start 6,free 4,free 6";
    // One outcome, whatever comes after it.
    QTest::newRow("reports after the outcome are ignored") << ""
                                                           << "4+ 6+ 4-15 f j"
                                                           << "4"
                                                           << "start 4,free 4";
}

void tst_ResolveSession::answersCombine()
{
    QFETCH(QString, refused);
    QFETCH(QString, script);
    QFETCH(QString, outcome);
    QFETCH(QString, calls);

    RecordingDriver driver;
    if (refused.contains(QLatin1Char('4')))
        driver.refuses.insert(ResolveSession::IPv4, -17);
    if (refused.contains(QLatin1Char('6')))
        driver.refuses.insert(ResolveSession::IPv6, -17);
    ResolveSession session(&driver);
    session.start(true);
    for (const QString &word : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const auto family =
            word.startsWith(QLatin1Char('6')) ? ResolveSession::IPv6 : ResolveSession::IPv4;
        if (word == QLatin1String("j"))
            session.ipv6JoinDue();
        else if (word == QLatin1String("f"))
            session.fallbackDue();
        else if (word == QLatin1String("L"))
            session.daemonLost();
        else if (word == QLatin1String("C"))
            session.daemonConnected();
        else if (word.endsWith(QLatin1Char('+')))
            session.found(family, answer(family));
        else
            session.failed(family, word.mid(1).toInt());
    }
    QCOMPARE(summary(driver.outcomes), outcome);
    QCOMPARE(driver.calls.join(QLatin1Char(',')), calls);
    QCOMPARE(session.isRunning(), outcome.isEmpty());
    if (!outcome.isEmpty()) {
        // Nothing left out once the outcome is given.
        QVERIFY(!session.isLookingUp(ResolveSession::IPv4));
        QVERIFY(!session.isLookingUp(ResolveSession::IPv6));
    }
}

void tst_ResolveSession::lookupsStartWhenTheDaemonComes()
{
    RecordingDriver driver;
    ResolveSession session(&driver);
    session.start(false);
    session.ipv6JoinDue();
    QVERIFY(driver.calls.isEmpty());
    session.daemonConnected();
    QCOMPARE(driver.calls, (QStringList{"start 4", "start 6"}));
    session.found(ResolveSession::IPv4, answer(ResolveSession::IPv4));
    QCOMPARE(summary(driver.outcomes), QStringLiteral("4"));
}

void tst_ResolveSession::cancelFreesAndSilences()
{
    RecordingDriver driver;
    ResolveSession session(&driver);
    session.start(true);
    session.ipv6JoinDue();
    session.cancel();
    QCOMPARE(driver.calls, (QStringList{"start 4", "start 6", "free 4", "free 6"}));
    session.found(ResolveSession::IPv4, answer(ResolveSession::IPv4));
    session.fallbackDue();
    QVERIFY(driver.outcomes.isEmpty());
    // And a new resolution starts from scratch.
    session.start(true);
    session.found(ResolveSession::IPv4, answer(ResolveSession::IPv4));
    QCOMPARE(summary(driver.outcomes), QStringLiteral("4"));
}

QTEST_GUILESS_MAIN(tst_ResolveSession)
#include "tst_ResolveSession.moc"
