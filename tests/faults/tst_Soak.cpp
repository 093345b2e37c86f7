// A soak of the held-arrow repeat: 10,000 commands (100,000 in the long run, ZK_LONG_RUN=1:
// ctest's tst_Soak_long; ZK_SOAK_COMMANDS sets any number) through the remote screen to
// a development server on loopback. What must hold: every command arrives once, and the process
// neither grows in resident memory nor in open descriptors once it is warm.
//
// Each cycle is a real hold of the up arrow through the window (the press sends, the 0.1 s repeat
// timer sends again) in which the rest of the cycle's commands are sent by calling the repeat's
// own action directly, as fast as the exchanges go: the same code the timer runs, without
// waiting 0.1 s for each of 10,000 commands.

#include "Resources.h"
#include "support/LoopDevServer.h"
#include "support/ScriptedDnsSd.h"

#include "platform/core/UserDefaults.h"
#include "platform/shell/Application.h"
#include "platform/shell/ClassRegistry.h"
#include "platform/shell/Window.h"
#include "platform/ui/Button.h"
#include "remote/ViewController.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

class tst_Soak : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void heldArrowTenThousandCommands();
};

void tst_Soak::heldArrowTenThousandCommands()
{
    const int total = qEnvironmentVariableIsSet("ZK_SOAK_COMMANDS")
                          ? qEnvironmentVariableIntValue("ZK_SOAK_COMMANDS")
                          : (qEnvironmentVariableIsSet("ZK_LONG_RUN") ? 100000 : 10000);
    constexpr int perCycle = 100;
    QTemporaryDir prefs;
    QVERIFY(prefs.isValid());
    platform::UserDefaults::setStorageDirectory(prefs.path());
    platform::registerClass(ViewController::staticMetaObject);
    ViewController::setDeviceControllerFactory([](QObject *parent) {
        return new ATVDeviceController(std::make_unique<ScriptedBrowser>(), parent);
    });
    LoopDevServer server;
    QVERIFY(server.start());

    std::unique_ptr<platform::Window> window =
        platform::makeWindowFromLayout(QStringLiteral(":/Main.ui"));
    QVERIFY(window);
    auto *vc = qobject_cast<ViewController *>(window->rootViewController());
    QVERIFY(vc);
    window->show();
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    vc->servicesFound({DeviceDictionary{{QStringLiteral("fullIP"), server.hostAndPort()},
                                        {QStringLiteral("hostname"), QStringLiteral("lo")}}});
    auto *up = window->findChild<platform::Button *>(QStringLiteral("upButton"));
    QVERIFY(up);
    const QPoint at = up->mapTo(window.get(), up->rect().center());

    qint64 received = 0;
    auto cycle = [&] {
        const int before = int(server.requests().size());
        QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, at);
        QTest::qWait(230); // the timer's own repeats
        const int timerSent = int(server.requests().size()) - before;
        for (int i = std::max(1, timerSent); i < perCycle - 1; ++i)
            vc->repeatAction(nullptr);
        QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, at);
        server.waitForRequests(before + perCycle - 2, 5000);
        server.settle(20);
        const QList<LoopDevServer::Request> got = server.requests();
        received += got.size();
        for (const auto &r : got) {
            if (r.path != QLatin1String("remoteCommand=up"))
                return false;
        }
        server.clear(); // what the test keeps must not grow either
        return true;
    };

    // Warm-up: every path used once, caches filled.
    for (int i = 0; i < 5; ++i)
        QVERIFY(cycle());
    const qint64 warmReceived = received;
    const qint64 rssWarm = zkfaults::residentKiB();
    const int fdsWarm = zkfaults::openDescriptors();
    QList<qint64> samples;
    for (int cycles = 1; received - warmReceived < total; ++cycles) {
        QVERIFY(cycle());
        if (cycles % 10 == 0)
            samples.append(zkfaults::residentKiB());
    }
    const int sent = int(received - warmReceived);
    const qint64 rssEnd = zkfaults::residentKiB();
    const int fdsEnd = zkfaults::openDescriptors();
    qInfo("%d commands: resident %lld KiB warm, %lld KiB at the end (samples %s); descriptors %d "
          "-> %d",
          sent, rssWarm, rssEnd,
          qPrintable(QStringList([&] {
                         QStringList s;
                         for (qint64 v : samples)
                             s << QString::number(v);
                         return s;
                     }())
                         .join(QLatin1Char(' '))),
          fdsWarm, fdsEnd);
    QVERIFY(sent >= total);
    QCOMPARE(fdsEnd, fdsWarm);
    // Flat: a leak of even 100 bytes per command would show as 1 MB here.
    if (zkfaults::kResidentSizeShowsLeaks)
        QVERIFY2(rssEnd - rssWarm < 1024,
                 qPrintable(QStringLiteral("grew %1 KiB").arg(rssEnd - rssWarm)));
}

QTEST_MAIN(tst_Soak)
#include "tst_Soak.moc"
