/*
 * Checks DeviceRecord's conversions. stringDictionaryFromService turns a resolved service's
 * address list, TXT data and host name into a string dictionary; convertedName and fixedName
 * rewrite display names. Dictionary rows use ScriptedService handles that are started with
 * resolveWithTimeout and then made to succeed. A successful conversion must log nothing, while
 * unusable input gives no dictionary and one "no addresses resolved!?!?" line per call.
 */
#include "discovery/DeviceRecord.h"
#include "platform/core/SystemLog.h"
#include "support/ScriptedDnsSd.h"

#include <QTest>

#include <net/if.h>

using Addresses = QList<QByteArray>;

class tst_DeviceRecord : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stringDictionaryFromService_data();
    void stringDictionaryFromService();
    void unresolvedServiceGivesNothing_data();
    void unresolvedServiceGivesNothing();
    void convertedName_data();
    void convertedName();
    void fixedName_data();
    void fixedName();
};

namespace {

// Three standard keys plus one extra, shared by the rows that expect the standard dictionary.
const QByteArray standardTxt =
    txtRecord({"apiversion=1.2", "osversion=17.1", "osbuild=21K69", "room=Den"});

// A handle that has resolved to the given data.
std::unique_ptr<ScriptedService> resolved(const Addresses &addresses, const QByteArray &txt,
                                          const QString &host)
{
    // The handle is put into a resolving state before it reports success.
    auto service = std::make_unique<ScriptedService>(QStringLiteral("Den TV"));
    service->resolveWithTimeout(5.0);
    service->succeed(addresses, txt, host);
    return service;
}

} // namespace

void tst_DeviceRecord::stringDictionaryFromService_data()
{
    QTest::addColumn<Addresses>("addresses");
    QTest::addColumn<QByteArray>("txt");
    QTest::addColumn<QString>("host");
    QTest::addColumn<DeviceDictionary>("expected");

    // fullIP is address:port of the chosen address and hostname is the resolved host; both sit
    // beside the TXT keys.
    const DeviceDictionary standard{{"apiversion", "1.2"},     {"osversion", "17.1"},
                                    {"osbuild", "21K69"},      {"room", "Den"},
                                    {"fullIP", "10.0.1.7:80"}, {"hostname", "den.local"}};
    QTest::newRow("three keys and one more, plus fullIP and hostname")
        << Addresses{ipv4Address("10.0.1.7", 80)} << standardTxt << "den.local" << standard;
    // The first usable IPv4 entry is taken; the later one on port 8080 is ignored.
    QTest::newRow("only the first IPv4 entry counts")
        << Addresses{ipv4Address("10.0.1.7", 80), ipv4Address("192.168.1.9", 8080)} << standardTxt
        << "den.local" << standard;
    // The IPv4 address wins over an IPv6 entry listed before it.
    QTest::newRow("an IPv6 entry before the IPv4 one is passed over")
        << Addresses{ipv6Address("2001:db8::5", 80), ipv4Address("10.0.1.7", 80)} << standardTxt
        << "den.local" << standard;
    // An 8-byte entry cannot hold an IPv4 address, so it is skipped and the next one is used.
    QTest::newRow("a too short entry is skipped")
        << Addresses{ipv4Address("10.9.9.9", 1).left(8), ipv4Address("10.0.1.7", 80)} << standardTxt
        << "den.local" << standard;
    // TXT entries named fullIP or hostname are overwritten by the computed values, so an
    // announcement cannot set them.
    QTest::newRow("computed values replace TXT entries of their names")
        << Addresses{ipv4Address("10.0.1.7", 80)}
        << txtRecord({"fullIP=1.1.1.1:1", "hostname=evil", "apiversion=1"}) << "den.local"
        << DeviceDictionary{
               {"apiversion", "1"}, {"fullIP", "10.0.1.7:80"}, {"hostname", "den.local"}};
    QTest::newRow("no TXT data: address and host only")
        << Addresses{ipv4Address("10.0.1.7", 80)} << QByteArray() << "den.local"
        << DeviceDictionary{{"fullIP", "10.0.1.7:80"}, {"hostname", "den.local"}};
    // Without a host name the hostname key is left out entirely, and a TXT hostname is dropped
    // too.
    QTest::newRow("no host name: no hostname entry, not even from TXT")
        << Addresses{ipv4Address("10.0.1.7", 80)} << txtRecord({"hostname=x", "a=1"}) << QString()
        << DeviceDictionary{{"a", "1"}, {"fullIP", "10.0.1.7:80"}};
    // Both "key=" and a bare key give an empty value, and the value is everything after the first
    // '='. Keys keep their case and UTF-8 is decoded. A value that is not valid UTF-8 ("bin") is
    // left out.
    QTest::newRow("empty value, bare key, non-UTF-8 value, a=b=c, keys kept as spelled")
        << Addresses{ipv4Address("10.0.1.7", 80)}
        << txtRecord(
               {"empty=", "flag", "bin=\xff\xfe", "a=b=c", "Mixed=Case", "utf=\xc3\xa9t\xc3\xa9"})
        << "h.local"
        << DeviceDictionary{{"empty", ""},
                            {"flag", ""},
                            {"a", "b=c"},
                            {"Mixed", "Case"},
                            {"utf", QString::fromUtf8("\xc3\xa9t\xc3\xa9")},
                            {"fullIP", "10.0.1.7:80"},
                            {"hostname", "h.local"}};
    // Found by fuzz/fuzz_device_record: a leading byte order mark was dropped from values.
    QTest::newRow("a byte order mark at the start of a value is kept")
        << Addresses{ipv4Address("10.0.1.7", 80)}
        << txtRecord({"room=\xef\xbb\xbf"
                      "Den"})
        << "h"
        << DeviceDictionary{{"room", QChar(0xfeff) + QStringLiteral("Den")},
                            {"fullIP", "10.0.1.7:80"},
                            {"hostname", "h"}};
    // Numbers are printed in plain decimal, up to port 65535.
    QTest::newRow("port and address without leading zeros, high port")
        << Addresses{ipv4Address("192.168.0.10", 65535)} << QByteArray() << "h"
        << DeviceDictionary{{"fullIP", "192.168.0.10:65535"}, {"hostname", "h"}};
    // An IPv6 literal is bracketed so the port after the last colon stays separate.
    QTest::newRow("IPv6 only: bracketed literal")
        << Addresses{ipv6Address("2001:db8::5", 8080)} << QByteArray() << "h"
        << DeviceDictionary{{"fullIP", "[2001:db8::5]:8080"}, {"hostname", "h"}};
    // The zone is the name of interface index 1, falling back to the number when no name is found,
    // because the name differs between systems.
    char loName[IF_NAMESIZE] = {};
    const QString zone =
        if_indextoname(1, loName) ? QString::fromLatin1(loName) : QStringLiteral("1");
    // The zone separator % is written %25 as in URLs, e.g. [fe80::1%25lo]:80 when index 1 is named
    // lo.
    QTest::newRow("IPv6 link-local: with its zone, escaped for URLs")
        << Addresses{ipv6Address("fe80::1", 80, 1)} << QByteArray() << "h"
        << DeviceDictionary{{"fullIP", "[fe80::1%25" + zone + "]:80"}, {"hostname", "h"}};
    // The 20-byte IPv6 entry is too short and skipped; the whole one after it is used.
    QTest::newRow("IPv6 too short, then IPv6 whole")
        << Addresses{ipv6Address("2001:db8::1", 1).left(20), ipv6Address("2001:db8::2", 2)}
        << QByteArray() << "h"
        << DeviceDictionary{{"fullIP", "[2001:db8::2]:2"}, {"hostname", "h"}};
}

void tst_DeviceRecord::stringDictionaryFromService()
{
    QFETCH(Addresses, addresses);
    QFETCH(QByteArray, txt);
    QFETCH(QString, host);
    QFETCH(DeviceDictionary, expected);

    // Captures log lines, which must stay empty for usable data.
    platform::SystemLogCapture log;
    const auto service = resolved(addresses, txt, host);
    const std::optional<DeviceDictionary> device =
        DeviceRecord::stringDictionaryFromService(*service);
    QVERIFY(device);
    QCOMPARE(*device, expected);
    QCOMPARE(log.lines(), QStringList());
}

void tst_DeviceRecord::unresolvedServiceGivesNothing_data()
{
    QTest::addColumn<Addresses>("addresses");
    QTest::newRow("no addresses") << Addresses{};
    // Entries cut short at 15 and 27 bytes, plus a single byte: none of them can be read as an
    // address.
    QTest::newRow("only entries too short for their layout") << Addresses{
        ipv4Address("10.0.0.1", 80).left(15), ipv6Address("::1", 80).left(27), QByteArray("\x02")};
    QByteArray unknownFamily = ipv4Address("10.0.0.1", 80);
    // The first two bytes are rewritten so the family reads as AF_UNIX, which gives nothing even
    // though the entry is whole.
    unknownFamily[0] = char(AF_UNIX);
    unknownFamily[1] = 0;
    QTest::newRow("unknown family") << Addresses{unknownFamily};
}

void tst_DeviceRecord::unresolvedServiceGivesNothing()
{
    QFETCH(Addresses, addresses);
    platform::SystemLogCapture log;
    // Before any resolution, and after one that produced nothing usable.
    const ScriptedService fresh(QStringLiteral("x"));
    QVERIFY(!DeviceRecord::stringDictionaryFromService(fresh));
    const auto service = resolved(addresses, standardTxt, QStringLiteral("h"));
    QVERIFY(!DeviceRecord::stringDictionaryFromService(*service));
    QCOMPARE(log.lines(), QStringList({"no addresses resolved!?!?", "no addresses resolved!?!?"}));
}

void tst_DeviceRecord::convertedName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // Spaces become hyphens, and characters from the set in "only trim characters" are removed
    // from both ends.
    QTest::newRow("two words") << "Den TV"
                               << "Den-TV";
    QTest::newRow("full stops at both ends") << ".Den TV."
                                             << "Den-TV";
    QTest::newRow("only trim characters") << ".#,<>/?'\\[]{}+=-~`\";:"
                                          << "";
    QTest::newRow("leading space is not trimmed") << " Den"
                                                  << "-Den";
    // Trimming stops at a space, which then becomes a hyphen. So the leading dot stays, while the
    // trailing dot goes.
    QTest::newRow("trimming stops at a leading space") << "  .Den TV."
                                                       << "--.Den-TV";
    QTest::newRow("inside stays") << "a.b"
                                  << "a.b";
    // Hyphens are in the trim set, so they go at the ends but stay inside.
    QTest::newRow("hyphens at the ends go, inside stay") << "-a-b-"
                                                         << "a-b";
    // Only the plain space is replaced; a tab stays.
    QTest::newRow("other whitespace untouched") << "a\tb c"
                                                << "a\tb-c";
    QTest::newRow("case and other characters kept") << "{Wohnzimmer Ü}"
                                                    << "Wohnzimmer-Ü";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_DeviceRecord::convertedName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(DeviceRecord::convertedName(name), expected);
}

// fixedName drops the last character: "Den TV." loses its dot, and a one-character name becomes
// empty.
void tst_DeviceRecord::fixedName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one character") << "a"
                                   << "";
    QTest::newRow("word") << "Den TV."
                          << "Den TV";
    QTest::newRow("empty stays empty") << ""
                                       << "";
    // The last character is taken as a code point, so a surrogate pair is removed whole.
    QTest::newRow("a character outside the BMP is one character")
        << QString::fromUtf8("TV\xf0\x9f\x93\xba") << "TV";
}

void tst_DeviceRecord::fixedName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(DeviceRecord::fixedName(name), expected);
}

QTEST_GUILESS_MAIN(tst_DeviceRecord)
#include "tst_DeviceRecord.moc"
