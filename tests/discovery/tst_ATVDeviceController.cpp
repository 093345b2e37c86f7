// The controller against a scripted browser: orderings of reports that a real daemon cannot be
// made to produce on demand. The real thing is exercised by tst_DiscoveryLan in the harness.
#include "discovery/ATVDeviceController.h"
#include "platform/core/SystemLog.h"
#include "support/RecordingDelegate.h"
#include "support/ScriptedDnsSd.h"

#include <QRegularExpression>
#include <QTest>

using zktest::RecordingDelegate;

// A QObject that does not implement the delegate interface.
class NotADelegate : public QObject
{
    Q_OBJECT
};

class tst_ATVDeviceController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Builds a new controller for every test function around a ScriptedBrowser that the function
    // then drives. The raw pointer is kept because the controller takes ownership of the browser.
    void init();
    void cleanup();
    void startsBrowsingForTheServiceTypeAtConstruction();
    void everyResolutionDeliversTheWholeListInFoundOrder();
    void withoutDelegateOnlyTheTraceLine_data();
    void withoutDelegateOnlyTheTraceLine();
    void unresolvedEntriesAreLeftOut();
    void removalChangesTheListOnly();
    void failedResolutionIsLoggedAndDropped_data();
    void failedResolutionIsLoggedAndDropped();
    void burstStartsOneResolutionPerReport();
    void duplicatesAreNotMerged();
    void searchingFollowsTheBrowserAndStopLogsServices();
    void delegateMayDestroyTheController();

private:
    // Owned by the controller, so it is only used while controller exists.
    ScriptedBrowser *browser = nullptr;
    std::unique_ptr<ATVDeviceController> controller;
    std::unique_ptr<RecordingDelegate> delegate;
    // Captures system log lines during each function so they can be compared exactly.
    std::unique_ptr<platform::SystemLogCapture> log;

    // Drops lines matching a regular expression, used to remove the trace lines whose object
    // address varies from run to run.
    static QStringList without(const QStringList &lines, const QString &pattern)
    {
        QStringList kept;
        const QRegularExpression re(pattern);
        for (const QString &l : lines) {
            if (!re.match(l).hasMatch())
                kept.append(l);
        }
        return kept;
    }
};

namespace {
// The trace line logged on each resolution the controller handles. The object address in it
// changes per run, hence the hex pattern.
const QString traceLine =
    QStringLiteral("^<ATVDeviceController: 0x[0-9a-f]+> addressesComplete:forServiceType:$");

void resolve(ScriptedService &s, const char *ip, quint16 port, const QByteArray &txt = {})
{
    s.succeed({ipv4Address(ip, port)}, txt, QString::fromUtf8(ip) + QStringLiteral(".host"));
}

// Collects each entry's fullIP in list order, which makes order easy to compare.
QStringList fullIPs(const DeviceList &list)
{
    QStringList ips;
    for (const DeviceDictionary &d : list)
        ips.append(d.value(QStringLiteral("fullIP")));
    return ips;
}
} // namespace

void tst_ATVDeviceController::init()
{
    log = std::make_unique<platform::SystemLogCapture>();
    auto scripted = std::make_unique<ScriptedBrowser>();
    browser = scripted.get();
    controller = std::make_unique<ATVDeviceController>(std::move(scripted));
    delegate = std::make_unique<RecordingDelegate>();
    controller->setDelegate(delegate.get());
}

void tst_ATVDeviceController::cleanup()
{
    controller.reset();
    delegate.reset();
    log.reset();
}

void tst_ATVDeviceController::startsBrowsingForTheServiceTypeAtConstruction()
{
    // Exactly one browse has been started by the constructor alone. searching() stays false until
    // the browser reports that it searches.
    QCOMPARE(browser->searches, QStringList({"_zelkoran._tcp.|"}));
    QVERIFY(!controller->searching());
    QCOMPARE(controller->services().size(), 0);
}

void tst_ATVDeviceController::everyResolutionDeliversTheWholeListInFoundOrder()
{
    // Found in the order A, B, C but resolved in the order C, A, B. Each delivery lists every
    // resolved entry in found order, not resolution order.
    auto a = browser->find("A");
    auto b = browser->find("B");
    auto c = browser->find("C");
    resolve(*c, "10.0.0.3", 3, txtRecord({"apiversion=3"}));
    resolve(*a, "10.0.0.1", 1);
    resolve(*b, "10.0.0.2", 2);
    // One delivery per resolution, so three resolutions give three lists of growing length.
    QCOMPARE(delegate->deliveries.size(), 3);
    QCOMPARE(fullIPs(delegate->deliveries[0]), QStringList({"10.0.0.3:3"}));
    QCOMPARE(fullIPs(delegate->deliveries[1]), QStringList({"10.0.0.1:1", "10.0.0.3:3"}));
    QCOMPARE(fullIPs(delegate->deliveries[2]),
             QStringList({"10.0.0.1:1", "10.0.0.2:2", "10.0.0.3:3"}));
    // TXT keys and the resolved host name end up in the device dictionaries.
    QCOMPARE(delegate->deliveries[2][2].value("apiversion"), QStringLiteral("3"));
    QCOMPARE(delegate->deliveries[2][2].value("hostname"), QStringLiteral("10.0.0.3.host"));
    // One trace line per delivery; the two unresolved at the first delivery logged theirs.
    QCOMPARE(without(log->lines(), traceLine),
             QStringList({"no addresses resolved!?!?", "no addresses resolved!?!?",
                          "no addresses resolved!?!?"}));
}

void tst_ATVDeviceController::withoutDelegateOnlyTheTraceLine_data()
{
    QTest::addColumn<int>("kind");
    // Kind 0 sets the delegate to null. Kind 1 destroys the delegate after it was set, which the
    // controller sees through its weak reference. Kind 2 sets a QObject without the delegate
    // interface, which is stored but cannot be called.
    QTest::newRow("never set") << 0;
    QTest::newRow("destroyed (weak reference)") << 1;
    QTest::newRow("does not implement the protocol") << 2;
}

void tst_ATVDeviceController::withoutDelegateOnlyTheTraceLine()
{
    QFETCH(int, kind);
    NotADelegate other;
    if (kind == 0)
        controller->setDelegate(nullptr);
    else if (kind == 1)
        delegate.reset();
    else
        controller->setDelegate(&other);
    // Only kind 2 leaves a non-null stored delegate.
    QCOMPARE(controller->delegate() == nullptr, kind != 2);

    auto a = browser->find("A");
    // With no usable delegate, B's missing addresses are never logged, so the trace line is the
    // only log line.
    auto b = browser->find("B"); // unresolved: would log if anything were built
    resolve(*a, "10.0.0.1", 1);
    QCOMPARE(log->lines().size(), 1);
    QVERIFY(QRegularExpression(traceLine).match(log->lines().first()).hasMatch());
}

void tst_ATVDeviceController::unresolvedEntriesAreLeftOut()
{
    auto first = browser->find("first");
    auto second = browser->find("second");
    // Only "second" resolves. "first" is found but left out of the list, and it produces one log
    // line.
    resolve(*second, "10.0.0.2", 80);
    QCOMPARE(delegate->deliveries.size(), 1);
    QCOMPARE(fullIPs(delegate->deliveries[0]), QStringList({"10.0.0.2:80"}));
    QCOMPARE(without(log->lines(), traceLine), QStringList({"no addresses resolved!?!?"}));
}

void tst_ATVDeviceController::removalChangesTheListOnly()
{
    auto a = browser->find("A");
    auto b = browser->find("B");
    resolve(*a, "10.0.0.1", 1);
    resolve(*b, "10.0.0.2", 2);
    QCOMPARE(delegate->deliveries.size(), 2);
    // QPointer shows whether the controller deletes its handle. The local shared pointer is
    // dropped first so that only the controller still refers to it.
    QPointer<platform::NetService> aHandle(a.get());
    a.reset();

    // Removal matches names without regard to case and triggers no delivery; the change shows in
    // the next one. processEvents runs before the check so a deferred deletion has happened.
    browser->remove("a");                     // DNS names: case does not matter
    QCOMPARE(delegate->deliveries.size(), 2); // no delivery of its own
    QCOMPARE(controller->services().size(), 1);
    QCoreApplication::processEvents();
    QVERIFY(!aHandle); // given up

    auto c = browser->find("C");
    resolve(*c, "10.0.0.3", 3);
    QCOMPARE(fullIPs(delegate->deliveries.last()), QStringList({"10.0.0.2:2", "10.0.0.3:3"}));
    // Removing a name that is not in the list leaves the list as it was.
    browser->remove("nothing such"); // unknown: no effect
    QCOMPARE(controller->services().size(), 2);
}

void tst_ATVDeviceController::failedResolutionIsLoggedAndDropped_data()
{
    // The two ways a resolution ends without success: the service reports an error, or the
    // resolution's time limit runs out.
    QTest::addColumn<bool>("byTimeLimit");
    QTest::newRow("reported failure") << false;
    QTest::newRow("own time limit") << true;
}

void tst_ATVDeviceController::failedResolutionIsLoggedAndDropped()
{
    QFETCH(bool, byTimeLimit);
    auto good = browser->find("good");
    auto bad = browser->find("bad");
    resolve(*good, "10.0.0.1", 1);
    // Clears the lines from good's resolution so only the failure's line remains to compare.
    log->clear(); // the trace and "no addresses resolved!?!?" for "bad"
    if (byTimeLimit) {
        // The controller asked for 5.0 s; the handle's own limit ends it.
        QTRY_COMPARE_WITH_TIMEOUT(controller->services().size(), 1, 7000);
    } else {
        bad->fail(-15);
    }
    // Both rows expect the same line, so an end by time limit is logged with the same code as the
    // scripted failure.
    QCOMPARE(without(log->lines(), traceLine),
             QStringList({"An error occurred. Error code = -15"}));
    QCOMPARE(controller->services().size(), 1);
    QCOMPARE(delegate->deliveries.size(), 1); // no delivery for a failure
    // The failed handle has been dropped, so a further report from it logs nothing and changes
    // nothing.
    bad->fail(-2);                            // a late report of a given-up handle reaches nobody
    QCOMPARE(log->lines().size(), 1);

    // Back only when found again, as a new entry at the end.
    auto again = browser->find("bad");
    // The service found again is a new entry after good. Good's second success neither adds an
    // entry nor causes a delivery, so only one more delivery is counted.
    resolve(*again, "10.0.0.9", 9);
    resolve(*good, "10.0.0.1", 1); // a second success of the same handle is ignored
    QCOMPARE(fullIPs(delegate->deliveries.last()), QStringList({"10.0.0.1:1", "10.0.0.9:9"}));
    QCOMPARE(delegate->deliveries.size(), 2);
}

void tst_ATVDeviceController::burstStartsOneResolutionPerReport()
{
    // All five reports come in one burst, and the second argument differs for the last one. Each
    // report still starts exactly one resolution at once.
    QList<std::shared_ptr<ScriptedService>> found;
    for (int i = 0; i < 5; ++i)
        found.append(browser->find(QStringLiteral("S%1").arg(i), i < 4));
    for (const auto &s : found) {
        QCOMPARE(s->resolveStarts, 1);
        QVERIFY(s->isResolving());
    }
}

void tst_ATVDeviceController::duplicatesAreNotMerged()
{
    // Two services with the same name stay separate entries, and removal by that name takes both.
    auto one = browser->find("Same");
    auto two = browser->find("Same");
    resolve(*one, "10.0.0.1", 1);
    resolve(*two, "10.0.0.2", 2);
    QCOMPARE(fullIPs(delegate->deliveries.last()), QStringList({"10.0.0.1:1", "10.0.0.2:2"}));
    browser->remove("Same"); // every matching entry goes
    QCOMPARE(controller->services().size(), 0);
}

void tst_ATVDeviceController::searchingFollowsTheBrowserAndStopLogsServices()
{
    // searching() follows the browser's start and stop reports. Only the stop logs, listing each
    // known service in its NetService description.
    browser->willSearchNow();
    QVERIFY(controller->searching());
    QCOMPARE(log->lines(), QStringList()); // the start of a browse logs nothing
    auto a = browser->find("Den TV");
    browser->didStopNow();
    QVERIFY(!controller->searching());
    QCOMPARE(log->lines().size(), 1);
    QVERIFY2(QRegularExpression(
                 "^services: \\(<NetService 0x[0-9a-f]+ local\\. _zelkoran\\._tcp\\. Den TV>\\)$")
                 .match(log->lines().first())
                 .hasMatch(),
             qPrintable(log->lines().first()));
    browser->willSearchNow();
    QVERIFY(controller->searching());
    QCOMPARE(log->lines().size(), 1);
}

// The delegate destroys the controller inside the delivery callback. That must end cleanly and
// release the handles the controller held, as aHandle shows.
void tst_ATVDeviceController::delegateMayDestroyTheController()
{
    auto a = browser->find("A");
    auto b = browser->find("B");
    QPointer<platform::NetService> aHandle(a.get());
    a.reset();
    delegate->onDelivery = [this] { controller.reset(); };
    resolve(*b, "10.0.0.2", 2);
    QVERIFY(!controller);
    QVERIFY(!aHandle); // handles go with the controller
    QVERIFY(!b->isResolving());
}

QTEST_GUILESS_MAIN(tst_ATVDeviceController)
#include "tst_ATVDeviceController.moc"
