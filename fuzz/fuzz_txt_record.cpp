// The TXT record splitter fed arbitrary wire bytes. Besides not crashing, what it returns must
// follow the DNS-SD rules it promises: non-empty keys without "=", no two keys equal apart from
// ASCII case, values that fit in one string; and written back as wire bytes, the entries read
// back unchanged (the same keys, the same values, attributes still without a value).

#include "FuzzCheck.h"

#include "platform/dnssd/NetService.h"

#include <QSet>

#include <cstddef>
#include <cstdint>

namespace {

// Keys compare without regard to ASCII case only (RFC 6763 section 6.4): "\u00C9" and "\u00E9"
// are two keys, as are "\u212Aey" (the Kelvin sign) and "key". Written out here, not taken from
// the code under test.
QString asciiLower(const QString &key)
{
    QString lower = key;
    for (QChar &c : lower) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    }
    return lower;
}

QByteArray wireOf(const QMap<QString, QByteArray> &entries)
{
    QByteArray wire;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        QByteArray string = it.key().toUtf8();
        if (!it.value().isNull())
            string += '=' + it.value();
        wire += char(string.size());
        wire += string;
    }
    return wire;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray wire =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QMap<QString, QByteArray> entries =
        platform::NetService::dictionaryFromTXTRecordData(wire);

    QSet<QString> folded;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const QByteArray key = it.key().toUtf8();
        ZK_FUZZ_CHECK(!key.isEmpty(), "a key is empty");
        ZK_FUZZ_CHECK(!key.contains('='), "a key holds \"=\"");
        ZK_FUZZ_CHECK(!folded.contains(asciiLower(it.key())), "two keys differ only in ASCII case");
        folded.insert(asciiLower(it.key()));
        const qsizetype length = key.size() + (it.value().isNull() ? 0 : 1 + it.value().size());
        ZK_FUZZ_CHECK(length <= 255, "an entry longer than one TXT string");
        ZK_FUZZ_CHECK(wire.contains(it.value()), "a value that is not in the record");
    }

    const QMap<QString, QByteArray> again =
        platform::NetService::dictionaryFromTXTRecordData(wireOf(entries));
    ZK_FUZZ_CHECK(again.keys() == entries.keys(), "keys change when written back");
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const QByteArray other = again.value(it.key());
        ZK_FUZZ_CHECK(other == it.value() && other.isNull() == it.value().isNull(),
                      "a value changes when written back");
    }
    return 0;
}
