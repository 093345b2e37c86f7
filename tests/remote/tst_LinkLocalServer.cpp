// A server found only at a link-local IPv6 address, reached through the interface it was seen on,
// in the private LAN's phone host (scripts/lan --tv 0), where the test may make interfaces of its
// own. Interface names may hold characters that mean something in a URL ("#", "?", "[", "@",
// non-ASCII): the device record's "fullIP" carries the name percent-encoded, and the command still
// goes out on that interface and reaches the server.
#include "discovery/DeviceRecord.h"
#include "platform/core/SystemLog.h"
#include "platform/core/UserDefaults.h"
#include "remote/CommandProtocol.h"
#include "support/DevServerProcess.h"
#include "support/ScriptedDnsSd.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <net/if.h>

namespace {

bool ip(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("ip"), arguments);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class tst_LinkLocalServer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void commandReachesTheServer_data();
    void commandReachesTheServer();
    void zoneThatNamesNoInterfaceFailsAtOnce();

private:
    QTemporaryDir m_prefs;
    std::unique_ptr<zktest::DevServerProcess> m_server;
};

void tst_LinkLocalServer::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("ZK_LAN_DIR"))
        QSKIP("runs inside scripts/lan (ctest starts it there)");
    QVERIFY(m_prefs.isValid());
    platform::UserDefaults::setStorageDirectory(m_prefs.path());
    m_server = std::make_unique<zktest::DevServerProcess>(
        QStringList{QStringLiteral("--address"), QStringLiteral("::")});
    QVERIFY(m_server->start());
}

void tst_LinkLocalServer::commandReachesTheServer_data()
{
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("zone"); // as "fullIP" writes it
    QTest::newRow("plain name") << "zkplain"
                                << "fe80::77:1"
                                << "zkplain";
    QTest::newRow("number sign") << "zk#1"
                                 << "fe80::77:2"
                                 << "zk%231";
    QTest::newRow("question mark and brackets") << "zk?[1]"
                                                << "fe80::77:3"
                                                << "zk%3F%5B1%5D";
    QTest::newRow("at sign") << "zk@1"
                             << "fe80::77:4"
                             << "zk%401";
    QTest::newRow("non-ASCII") << QString::fromUtf8("zk\u00e91") << "fe80::77:5"
                               << "zk%C3%A91";
}

void tst_LinkLocalServer::commandReachesTheServer()
{
    QFETCH(QString, interface);
    QFETCH(QString, address);
    QFETCH(QString, zone);
    // A veth pair: one end carries the link-local address (its own, so no duplicate detection).
    const QString peer = QStringLiteral("zkpeer%1").arg(QTest::currentDataTag()[0] == 'p' ? 1 : 2);
    QVERIFY(ip({"link", "add", "name", interface, "type", "veth", "peer", "name", peer}));
    auto removeLink = qScopeGuard([&] { ip({"link", "del", interface}); });
    QVERIFY(ip({"link", "set", interface, "up"}));
    QVERIFY(ip({"link", "set", peer, "up"}));
    QVERIFY(ip({"-6", "addr", "add", address + "/64", "dev", interface, "nodad"}));
    const unsigned index = ::if_nametoindex(interface.toUtf8().constData());
    QVERIFY(index > 0);

    // As discovery would hand it over: the address with the interface it was seen on.
    ScriptedService service(QStringLiteral("Link Local TV"));
    service.resolveWithTimeout(5.0);
    service.succeed({ipv6Address(address.toLatin1().constData(), m_server->port(), index)},
                    txtRecord({"apiversion=1"}), QStringLiteral("ll.local"), m_server->port());
    platform::SystemLogCapture log;
    const std::optional<DeviceDictionary> device =
        DeviceRecord::stringDictionaryFromService(service);
    QVERIFY(device);
    const QString fullIP = QLatin1Char('[') + address + QStringLiteral("%25") + zone +
                           QStringLiteral("]:") + QString::number(m_server->port());
    QCOMPARE(device->value(QStringLiteral("fullIP")), fullIP);

    // Stored as the chosen server: the command goes out on that interface and arrives.
    platform::UserDefaults::standardUserDefaults().setObject(fullIP,
                                                             CommandProtocol::storedHostKey());
    m_server->clear();
    CommandProtocol protocol;
    QVERIFY(protocol.requestForAction(QStringLiteral("remoteCommand=up")).url.has_value());
    protocol.sendNavCommand(QStringLiteral("remoteCommand=up"));
    QVERIFY(protocol.hostAvailable());
    const auto seen = m_server->requests(2);
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0].target, QByteArray("/remoteCommand=up"));
    QCOMPARE(seen[1].target, QByteArray("/ap"));
    QVERIFY(log.lines().isEmpty());
}

void tst_LinkLocalServer::zoneThatNamesNoInterfaceFailsAtOnce()
{
    platform::UserDefaults::standardUserDefaults().setObject(
        QStringLiteral("[fe80::77:9%25zk%23none]:%1").arg(m_server->port()),
        CommandProtocol::storedHostKey());
    m_server->clear();
    platform::SystemLogCapture log;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!CommandProtocol().hostAvailable());
    QVERIFY(clock.elapsed() < 1000);
    QCOMPARE(log.lines().size(), 1);
    QVERIFY2(log.lines().first().contains(QStringLiteral("zk#none")),
             qPrintable(log.lines().first()));
    QVERIFY(m_server->requestsAfterQuiet(100).isEmpty());
}

QTEST_GUILESS_MAIN(tst_LinkLocalServer)
#include "tst_LinkLocalServer.moc"
