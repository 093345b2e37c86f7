/*
 * Tests platform::NetService through a subclass whose backend only counts start and stop calls, so
 * each test plays the backend by calling the success and failure hooks itself. The TXT tests feed
 * wire-format records, each string preceded by one length byte, to the static decoder and compare
 * the resulting key map, including which values are null. The resolution tests call
 * resolveWithTimeout, then inject backend results or let the limit pass, and check through signal
 * spies that one outcome is signalled, from the event loop, with the backend stopped once. The
 * equality tests build services from domain, type and name triples and compare them both ways.
 */
#include "platform/dnssd/NetService.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using TxtMap = QMap<QString, QByteArray>;

// A handle whose backend never answers unless the test makes it.
class ManualService : public platform::NetService
{
public:
    // The domain is empty, which the equality rows below treat as equal to "local.".
    ManualService()
        : platform::NetService(QStringLiteral(""), QStringLiteral("_zelkoran._tcp."),
                               QStringLiteral("TV"))
    {
    }
    // Counts of startResolving and stopResolving calls, used to check that an accepted resolution
    // starts the backend once and its end stops it once.
    int starts = 0;
    int stops = 0;
    using platform::NetService::resolutionFailed;
    using platform::NetService::resolutionSucceeded;

protected:
    void startResolving() override { ++starts; }
    void stopResolving() override { ++stops; }
};

class tst_NetService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dictionaryFromTXTRecordData_data();
    void dictionaryFromTXTRecordData();
    void resolutionEndsOnce_data();
    void resolutionEndsOnce();
    void timeLimitIsNotEarly();
    void outcomesComeFromTheLoop();
    void handleMayBeDestroyedInItsOwnSignal();
    void equality_data();
    void equality();
};

namespace {
// Builds TXT wire data: each string becomes one length byte followed by its bytes, so
// wire({"a=1"}) is four bytes, the first being 3. Callers keep each string at most 255 bytes, the
// most one length byte holds.
QByteArray wire(const QList<QByteArray> &strings)
{
    QByteArray w;
    for (const QByteArray &s : strings) {
        w.append(char(s.size()));
        w.append(s);
    }
    return w;
}
} // namespace

void tst_NetService::dictionaryFromTXTRecordData_data()
{
    QTest::addColumn<QByteArray>("txt");
    QTest::addColumn<TxtMap>("expected");
    // Keys whose decoded value must be a null QByteArray; every other key's value must be
    // non-null, even when it is empty.
    QTest::addColumn<QStringList>("nullValues");

    QTest::newRow("no data") << QByteArray() << TxtMap{} << QStringList{};
    // A single zero byte is one string of length zero, which yields no key.
    QTest::newRow("empty record: one zero-length string")
        << QByteArray(1, '\0') << TxtMap{} << QStringList{};
    QTest::newRow("three keys") << wire({"apiversion=1.2", "osversion=17.1", "osbuild=21K69"})
                                << TxtMap{{"apiversion", "1.2"},
                                          {"osversion", "17.1"},
                                          {"osbuild", "21K69"}}
                                << QStringList{};
    // wire gives the four bytes for a=1, then a length of 9 follows with only three bytes after
    // it; a=1 is kept and the short tail dropped.
    QTest::newRow("length running past the end drops only that string")
        << wire({"a=1"}) + QByteArray("\x09"
                                      "b=2",
                                      4)
        << TxtMap{{"a", "1"}} << QStringList{};
    // Six bytes: length 0, then length 3 with a=1, then length 0 again.
    QTest::newRow("zero-length strings in between are skipped")
        << QByteArray("\x00\x03"
                      "a=1\x00",
                      6)
        << TxtMap{{"a", "1"}} << QStringList{};
    // flag is listed in nullValues, so its value must be null, unlike the k= row below whose value
    // is empty but not null.
    QTest::newRow("key without = is present with no value")
        << wire({"flag", "k=v"}) << TxtMap{{"flag", QByteArray()}, {"k", "v"}}
        << QStringList{"flag"};
    QTest::newRow("k= has an empty value")
        << wire({"k="}) << TxtMap{{"k", QByteArray("")}} << QStringList{};
    QTest::newRow("a string starting with = is ignored")
        << wire({"=v", "=", "a=1"}) << TxtMap{{"a", "1"}} << QStringList{};
    QTest::newRow("first of duplicate keys wins, case-insensitively")
        << wire({"a=1", "a=2", "Key=x", "KEY=y"}) << TxtMap{{"a", "1"}, {"Key", "x"}}
        << QStringList{};
    // Keys fold in ASCII only: the Kelvin sign is not "K", so it hides no later "key".
    QTest::newRow("non-ASCII letters do not fold")
        << wire({"\xe2\x84\xaa"
                 "ey=1",
                 "key=2", "\xc3\x89t\xc3\xa9=3", "\xc3\xa9t\xc3\xa9=4"})
        << TxtMap{{QString::fromUtf8("\u212Aey"), "1"},
                  {"key", "2"},
                  {QString::fromUtf8("\u00C9t\u00E9"), "3"},
                  {QString::fromUtf8("\u00E9t\u00E9"), "4"}}
        << QStringList{};
    QTest::newRow("= inside the value") << wire({"a=b=c"}) << TxtMap{{"a", "b=c"}} << QStringList{};
    QTest::newRow("value bytes are opaque")
        << wire({QByteArray("bin=\xff\x00\x01", 7)})
        << TxtMap{{"bin", QByteArray("\xff\x00\x01", 3)}} << QStringList{};
    QTest::newRow("key that is not UTF-8 is dropped")
        << wire({"\xff\xfe=1", "ok=1"}) << TxtMap{{"ok", "1"}} << QStringList{};
    // "k=" plus 253 bytes makes 255, the longest string a single length byte can describe.
    const QByteArray longValue(253, 'x');
    QTest::newRow("255-byte string")
        << wire({"k=" + longValue}) << TxtMap{{"k", longValue}} << QStringList{};
    // Found by fuzz/fuzz_txt_record: the decoder dropped a leading byte order mark.
    QTest::newRow("a byte order mark is part of the key")
        << wire({"\xef\xbb\xbf=v",
                 "\xef\xbb\xbf"
                 "apiversion=2",
                 "apiversion=1"})
        << TxtMap{{QString(QChar(0xfeff)), "v"},
                  {QChar(0xfeff) + QStringLiteral("apiversion"), "2"},
                  {"apiversion", "1"}}
        << QStringList{};
    // A length of 5 with nothing after it yields an empty map.
    QTest::newRow("only a length byte") << QByteArray("\x05", 1) << TxtMap{} << QStringList{};
}

void tst_NetService::dictionaryFromTXTRecordData()
{
    QFETCH(QByteArray, txt);
    QFETCH(TxtMap, expected);
    QFETCH(QStringList, nullValues);
    const TxtMap actual = platform::NetService::dictionaryFromTXTRecordData(txt);
    QCOMPARE(actual, expected);
    // QByteArray equality treats null and empty as equal, so the map comparison cannot see
    // nullness; it is checked key by key here.
    for (auto it = actual.cbegin(); it != actual.cend(); ++it)
        QCOMPARE(it.value().isNull(), nullValues.contains(it.key()));
}

void tst_NetService::resolutionEndsOnce_data()
{
    QTest::addColumn<QString>("script");
    // s: backend success, f: backend failure, t: wait past the limit
    QTest::newRow("success, then failure and the limit") << "sft";
    QTest::newRow("failure, then success and the limit") << "fst";
    QTest::newRow("limit, then late failure and success") << "tfs";
}

void tst_NetService::resolutionEndsOnce()
{
    QFETCH(QString, script);
    ManualService service;
    QSignalSpy resolved(&service, &platform::NetService::didResolveAddress);
    QSignalSpy failed(&service, &platform::NetService::didNotResolve);
    // A limit of 0.2 seconds; each t step waits 400 ms, twice that, so the limit has passed by the
    // next step.
    service.resolveWithTimeout(0.2);
    QCOMPARE(service.starts, 1);
    // Steps after the first outcome must change nothing: late backend reports and a passed limit
    // are ignored.
    for (QChar step : script) {
        // A success carries one 16-byte address, a one-byte TXT record, host h.local and port 80;
        // a failure carries backend code -12.
        if (step == QLatin1Char('s'))
            service.resolutionSucceeded({QByteArray(16, '\1')}, QByteArray(1, '\0'), "h.local", 80);
        else if (step == QLatin1Char('f'))
            service.resolutionFailed(-12);
        else
            QTest::qWait(400);
    }
    // Exactly one of the two signals fires, whatever the order of steps.
    QCOMPARE(resolved.size() + failed.size(), 1);
    QCOMPARE(service.stops, 1); // the backend is stopped as soon as the outcome is known
    QVERIFY(!service.isResolving());
    // Only a script starting with s succeeds; for fst the backend failure came first, for tfs the
    // limit, which reports TimeoutError instead of a backend code.
    if (script.startsWith(QLatin1Char('s'))) {
        QCOMPARE(service.addresses().size(), 1);
        QCOMPARE(service.hostName(), QStringLiteral("h.local"));
    } else {
        // The second argument of didNotResolve is a map holding the error code under ErrorCodeKey.
        const int code =
            failed.first().at(1).toMap().value(platform::NetService::ErrorCodeKey).toInt();
        QCOMPARE(code, script.startsWith(QLatin1Char('t')) ? int(platform::NetService::TimeoutError)
                                                           : -12);
        QVERIFY(service.addresses().isEmpty());
    }
}

void tst_NetService::timeLimitIsNotEarly()
{
    // Correctness, not speed: the limit must not cut a resolution short.
    ManualService service;
    QSignalSpy failed(&service, &platform::NetService::didNotResolve);
    QElapsedTimer clock;
    clock.start();
    // 0.3 seconds is 300 ms; the check below accepts 299 ms or more, and the spy waits up to 2000
    // ms for the time-out failure.
    service.resolveWithTimeout(0.3);
    QVERIFY(failed.wait(2000));
    QVERIFY2(clock.elapsed() >= 299, qPrintable(QString::number(clock.elapsed())));
}

void tst_NetService::outcomesComeFromTheLoop()
{
    ManualService service;
    QSignalSpy failed(&service, &platform::NetService::didNotResolve);
    // Five seconds is far beyond anything the test waits, so this first resolution is still
    // running when checked below.
    service.resolveWithTimeout(5.0);
    service.resolveWithTimeout(5.0); // while one runs: refused, the first goes on
    // The refusal is not emitted inside the call: the spy is still empty, and the failure arrives
    // only once wait() runs the event loop.
    QCOMPARE(failed.size(), 0);
    QVERIFY(failed.wait(1000));
    QCOMPARE(failed.first().at(1).toMap().value(platform::NetService::ErrorCodeKey).toInt(),
             int(platform::NetService::ActivityInProgressError));
    // The refused second call leaves the first one running; stop() ends it and clears isResolving.
    QVERIFY(service.isResolving());
    service.stop();
    QVERIFY(!service.isResolving());

    ManualService invalid;
    QSignalSpy invalidFailed(&invalid, &platform::NetService::didNotResolve);
    // A zero limit is rejected: its failure also comes later from the loop, and the backend is
    // never started.
    invalid.resolveWithTimeout(0);
    QCOMPARE(invalidFailed.size(), 0);
    QVERIFY(invalidFailed.wait(1000));
    QCOMPARE(invalid.starts, 0);
}

void tst_NetService::handleMayBeDestroyedInItsOwnSignal()
{
    // Allocated with new because the slot deletes it; the QPointer becomes null once the object is
    // destroyed.
    auto *service = new ManualService;
    QPointer<platform::NetService> guard(service);
    // The lambda deletes the sender from inside its own didNotResolve emission.
    connect(service, &platform::NetService::didNotResolve, this, [service] { delete service; });
    service->resolveWithTimeout(0.05); // ends from its own timer
    // QTRY_VERIFY spins the event loop so the 50 ms timer fires; passing means the delete ran to
    // completion and cleared the pointer.
    QTRY_VERIFY(!guard);
}

void tst_NetService::equality_data()
{
    QTest::addColumn<QStringList>("a");
    QTest::addColumn<QStringList>("b");
    QTest::addColumn<bool>("equal");
    // Each list is domain, type and name, passed to the NetService constructor in that order.
    QTest::newRow("same") << QStringList{"local.", "_zelkoran._tcp.", "TV"}
                          << QStringList{"local.", "_zelkoran._tcp.", "TV"} << true;
    // Missing trailing dots and differing ASCII case still compare equal.
    QTest::newRow("dots and case") << QStringList{"local", "_Zelkoran._tcp", "tv"}
                                   << QStringList{"local.", "_zelkoran._tcp.", "TV"} << true;
    QTest::newRow("empty domain is local")
        << QStringList{"", "_zelkoran._tcp.", "TV"}
        << QStringList{"local.", "_zelkoran._tcp.", "TV"} << true;
    QTest::newRow("other name") << QStringList{"local.", "_zelkoran._tcp.", "TV"}
                                << QStringList{"local.", "_zelkoran._tcp.", "TV #2"} << false;
    QTest::newRow("other type") << QStringList{"local.", "_zelkoran._tcp.", "TV"}
                                << QStringList{"local.", "_http._tcp.", "TV"} << false;
    // One rule with the browser: ASCII letters fold, nothing else does.
    QTest::newRow("non-ASCII case differs")
        << QStringList{"local.", "_zelkoran._tcp.", QString::fromUtf8("\u00C9cran")}
        << QStringList{"local.", "_zelkoran._tcp.", QString::fromUtf8("\u00E9cran")} << false;
    QTest::newRow("Kelvin sign is not K")
        << QStringList{"local.", "_zelkoran._tcp.", "TV\u212A"}
        << QStringList{"local.", "_zelkoran._tcp.", "TVk"} << false;
    QTest::newRow("accented letters with ASCII case")
        << QStringList{"local.", "_zelkoran._tcp.", QString::fromUtf8("Salle \u00E0 Manger")}
        << QStringList{"local.", "_zelkoran._tcp.", QString::fromUtf8("SALLE \u00E0 MANGER")}
        << true;
}

void tst_NetService::equality()
{
    QFETCH(QStringList, a);
    QFETCH(QStringList, b);
    QFETCH(bool, equal);
    const platform::NetService x(a[0], a[1], a[2]);
    const platform::NetService y(b[0], b[1], b[2]);
    // Both directions are checked so that the comparison is shown to be symmetric for every row.
    QCOMPARE(x.isEqual(y), equal);
    QCOMPARE(y.isEqual(x), equal);
}

QTEST_GUILESS_MAIN(tst_NetService)
#include "tst_NetService.moc"
