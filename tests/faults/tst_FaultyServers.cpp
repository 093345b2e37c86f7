// The remote screen against servers that misbehave, on the private LAN: the app on the phone
// host, development servers with fault modes on a tv host. What must hold for every fault:
// - each press ends within the 2.0 s exchange limit (plus a scheduling tolerance on a shared
//   machine: the limit itself is libcurl's, measured at 2001-2002 ms);
// - a server that answers at once ends each press at once, also one that handles a single request
//   per connection and then holds the connection without reading it;
// - nothing is retried or followed: a server sees each press at most once;
// - afterwards the app is responsive (its event loop turns at once, the next press reaches a
//   healthy server at once) and holds no more descriptors than before;
// - resident memory stays flat over repeated rounds of every fault.

#include "support/DevServerProcess.h"
#include "support/LanHarness.h"
#include "support/Processes.h"
#include "support/RemoteScreen.h"
#include "support/WindowInput.h"

#include "platform/core/UserDefaults.h"
#include "platform/ui/Button.h"
#include "remote/ViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using zktest::DevServerProcess;
namespace lan = zktest::lan;

namespace {
constexpr int kLimitMs = 2000;
constexpr int kToleranceMs = 250; // scheduling on a loaded 2-core machine
} // namespace

class tst_FaultyServers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void eachPressEndsInTime_data();
    void eachPressEndsInTime();
    void heldArrowOnASilentServerStopsAtRelease();
    void memoryStaysFlat();

private:
    void select(const QString &fullIP);
    void checkResponsive();

    QTemporaryDir m_prefs;
    std::unique_ptr<DevServerProcess> m_healthy;
    // The servers are chosen by hand here; discovery is the subject of other tests.
    zktest::RemoteScreen m_screen;
};

void tst_FaultyServers::initTestCase()
{
    if (!lan::inside())
        QSKIP("runs inside scripts/lan (ctest starts it there)");
    QVERIFY(m_prefs.isValid());
    platform::UserDefaults::setStorageDirectory(m_prefs.path());
    m_healthy = std::make_unique<DevServerProcess>(QStringLiteral("tv1"), 8080);
    QVERIFY(m_healthy->start());
    // First use of the HTTP path (libcurl's one-time set-up) before any descriptor is counted.
    platform::UserDefaults::standardUserDefaults().setObject(m_healthy->hostAndPort(),
                                                             QStringLiteral("appleTVHost"));
    CommandProtocol().sendNavCommand(QStringLiteral("remoteCommand=menu"));
    QVERIFY(m_healthy->waitForRequests(1));
}

void tst_FaultyServers::init()
{
    QVERIFY(m_screen.open());
}

void tst_FaultyServers::cleanup()
{
    m_screen.close();
}

// As discovery does it: a delivery whose first device becomes the chosen server.
void tst_FaultyServers::select(const QString &fullIP)
{
    QVERIFY2(m_screen.select(fullIP), qPrintable(fullIP));
}

// The loop turns at once, and the next press reaches a healthy server at once.
void tst_FaultyServers::checkResponsive()
{
    bool turned = false;
    QElapsedTimer t;
    t.start();
    QTimer::singleShot(0, this, [&turned] { turned = true; });
    while (!turned && t.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QVERIFY2(turned && t.elapsed() < 200, qPrintable(QString::number(t.elapsed())));

    select(m_healthy->hostAndPort());
    m_healthy->clear();
    const qint64 ms = zktest::timedTap(m_screen.button("playButton"));
    QVERIFY2(ms < 500, qPrintable(QString::number(ms)));
    QVERIFY(m_healthy->waitForRequests(1));
    QCOMPARE(m_healthy->paths(), QStringList{QStringLiteral("remoteCommand=play")});
}

void tst_FaultyServers::eachPressEndsInTime_data()
{
    QTest::addColumn<QStringList>("serverArgs"); // empty: no server on that port
    QTest::addColumn<QString>("host");           // "" for tv2, or a fixed address
    QTest::addColumn<QByteArray>("buttonName");
    QTest::addColumn<int>("presses");
    QTest::addColumn<bool>("reachesServer");
    QTest::addColumn<bool>("atOnce"); // the exchange ends well within the limit

    const QByteArray menu = "menuButton";
    QTest::newRow("slow, answering in 1.5 s")
        << QStringList{"--delay-ms", "1500"} << "" << menu << 2 << true << false;
    QTest::newRow("slower than the limit")
        << QStringList{"--delay-ms", "6000"} << "" << menu << 2 << true << false;
    QTest::newRow("never answers") << QStringList{"--hang"} << "" << menu << 2 << true << false;
    QTest::newRow("closes without a reply")
        << QStringList{"--close"} << "" << menu << 10 << true << true;
    QTest::newRow("garbage") << QStringList{"--garbage"} << "" << menu << 10 << true << true;
    QTest::newRow("huge body (64 MiB)")
        << QStringList{"--huge-body"} << "" << menu << 2 << true << false;
    QTest::newRow("huge header (1 MiB)")
        << QStringList{"--huge-header"} << "" << menu << 5 << true << true;
    QTest::newRow("stalls in the body")
        << QStringList{"--stall"} << "" << menu << 2 << true << false;
    QTest::newRow("redirects (not followed)")
        << QStringList{"--status", "302"} << "" << menu << 10 << true << true;
    QTest::newRow("error status 500")
        << QStringList{"--status", "500"} << "" << menu << 10 << true << true;
    // A simple server: one request per connection, answered without "Connection: close", the
    // connection then held open and never read again. Five taps of Up, as a user would.
    QTest::newRow("one request per connection, then held unread")
        << QStringList{"--one-request"} << "" << QByteArray("upButton") << 5 << true << true;
    QTest::newRow("\"Connection: close\" after every reply")
        << QStringList{"--no-keep-alive"} << "" << QByteArray("upButton") << 5 << true << true;
    QTest::newRow("nothing listens (refused)")
        << QStringList{} << "" << menu << 10 << false << true;
    // An address of the LAN that no host has: the connection attempt itself runs into the limit.
    QTest::newRow("host that is not there")
        << QStringList{} << "absent" << menu << 2 << false << false;
}

void tst_FaultyServers::eachPressEndsInTime()
{
    QFETCH(QStringList, serverArgs);
    QFETCH(QString, host);
    QFETCH(QByteArray, buttonName);
    QFETCH(int, presses);
    QFETCH(bool, reachesServer);
    QFETCH(bool, atOnce);

    std::unique_ptr<DevServerProcess> server;
    QString fullIP = QStringLiteral("%1:9000").arg(lan::address(QStringLiteral("tv2")));
    if (!serverArgs.isEmpty()) {
        server = std::make_unique<DevServerProcess>(QStringLiteral("tv2"), 9000, serverArgs);
        QVERIFY(server->start());
    }
    if (host == QLatin1String("absent")) {
        QString ip = lan::address(QStringLiteral("phone"));
        ip.truncate(ip.lastIndexOf(QLatin1Char('.')));
        fullIP = ip + QStringLiteral(".250:8080");
    }
    const int descriptorsBefore = zktest::openDescriptors();
    const QString command = buttonName == "upButton" ? QStringLiteral("remoteCommand=up")
                                                     : QStringLiteral("remoteCommand=menu");

    select(fullIP);
    for (int i = 0; i < presses; ++i) {
        const qint64 ms = zktest::timedTap(m_screen.button(buttonName.constData()));
        // At once: far from the 2.0 s a lost exchange waits (a generous bound on a loaded
        // machine; a healthy exchange takes a millisecond).
        const int bound = atOnce ? kLimitMs / 2 : kLimitMs + kToleranceMs;
        QVERIFY2(ms <= bound, qPrintable(QStringLiteral("press %1 took %2 ms").arg(i).arg(ms)));
    }
    if (server) {
        if (reachesServer)
            QVERIFY(server->waitForRequests(presses, 5000));
        QTest::qWait(100);
        // Once per press: no retry, no redirect followed.
        QCOMPARE(server->paths(), QStringList(presses, command));
    }
    checkResponsive();
    QTest::qWait(50);
    QCOMPARE(zktest::openDescriptors(), descriptorsBefore);
}

void tst_FaultyServers::heldArrowOnASilentServerStopsAtRelease()
{
    DevServerProcess silent(QStringLiteral("tv2"), 9001, {QStringLiteral("--hang")});
    QVERIFY(silent.start());
    select(silent.hostAndPort());
    platform::Button *up = m_screen.button("upButton");

    QElapsedTimer t;
    t.start();
    // The press sends at once and waits for the exchange (2.0 s); the repeat's next send comes
    // 0.1 s after it ended and waits again.
    zktest::press(up);
    QTest::qWait(1000);
    zktest::release(up);
    const qint64 held = t.elapsed();
    QVERIFY2(held <= 2 * kLimitMs + 100 + kToleranceMs, qPrintable(QString::number(held)));
    QVERIFY(silent.waitForRequests(2, 3000));
    QTest::qWait(600);
    QCOMPARE(silent.paths(), QStringList(2, QStringLiteral("remoteCommand=up")));
    checkResponsive();
}

void tst_FaultyServers::memoryStaysFlat()
{
    // The quick faults, many presses each, in rounds; what a round leaves behind shows as growth
    // between the first and the last round.
    const QList<QStringList> faults{
        {"--close"}, {"--garbage"}, {"--huge-header"}, {"--status", "302"}, {"--status", "404"}};
    std::vector<std::unique_ptr<DevServerProcess>> servers;
    quint16 port = 9100;
    for (const QStringList &args : faults) {
        servers.push_back(std::make_unique<DevServerProcess>(QStringLiteral("tv2"), port++, args));
        QVERIFY(servers.back()->start());
    }
    const QString refused =
        QStringLiteral("%1:%2").arg(lan::address(QStringLiteral("tv2"))).arg(port);
    platform::Button *menu = m_screen.button("menuButton");
    auto round = [&] {
        for (const auto &server : servers) {
            select(server->hostAndPort());
            for (int i = 0; i < 40; ++i)
                zktest::timedTap(menu);
            server->clear();
        }
        select(refused);
        for (int i = 0; i < 40; ++i)
            zktest::timedTap(menu);
    };
    round(); // warm-up: first use of every path
    const qint64 before = zktest::residentKiB();
    const int descriptors = zktest::openDescriptors();
    for (int r = 0; r < 4; ++r)
        round();
    const qint64 after = zktest::residentKiB();
    qInfo("resident: %lld KiB after the warm-up round, %lld KiB after 4 more rounds (%d presses)",
          before, after, 4 * 40 * int(faults.size() + 1));
    if (zktest::kResidentSizeShowsLeaks)
        QVERIFY2(after - before < 2048,
                 qPrintable(QStringLiteral("grew by %1 KiB").arg(after - before)));
    QCOMPARE(zktest::openDescriptors(), descriptors);
}

QTEST_MAIN(tst_FaultyServers)
#include "tst_FaultyServers.moc"
