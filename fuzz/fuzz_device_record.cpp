// The device record built from a resolved service whose addresses, host name and TXT record are
// arbitrary bytes. Whatever they are, a record either is refused (no usable address) or has a
// "fullIP" that makes a valid command URL whose host and port are the address's, the TXT entries
// as texts, and "hostname" exactly when the platform reported a host name.

#include "FuzzCheck.h"
#include "support/ScriptedDnsSd.h"

#include "discovery/DeviceRecord.h"
#include "platform/core/SystemLog.h"

#include <QCoreApplication>
#include <QUrl>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Handles own a timer: they need an application object.
    static QCoreApplication app(*argc, *argv);
    zkQuietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    QList<QByteArray> addresses;
    const int count = input.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < count; ++i) {
        const std::vector<uint8_t> bytes =
            input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 40));
        addresses.append(
            QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
    }
    QString host;
    if (input.ConsumeBool())
        host = QString::fromStdString(input.ConsumeRandomLengthString(300));
    const std::vector<uint8_t> txtBytes = input.ConsumeRemainingBytes<uint8_t>();
    const QByteArray txt(reinterpret_cast<const char *>(txtBytes.data()),
                         qsizetype(txtBytes.size()));

    ScriptedService service(QStringLiteral("TV"));
    service.resolveWithTimeout(5.0);
    service.succeed(addresses, txt, host);

    platform::SystemLogCapture quiet;
    const std::optional<DeviceDictionary> device =
        DeviceRecord::stringDictionaryFromService(service);
    if (!device) {
        ZK_FUZZ_CHECK(quiet.lines() == QStringList{QStringLiteral("no addresses resolved!?!?")},
                      "a refused record without its one log line");
        return 0;
    }
    ZK_FUZZ_CHECK(quiet.lines().isEmpty(), "a record with a log line");

    const QString fullIP = device->value(QStringLiteral("fullIP"));
    ZK_FUZZ_CHECK(!fullIP.isEmpty(), "a record without fullIP");
    const QUrl url(QStringLiteral("http://%1/remoteCommand=up").arg(fullIP), QUrl::StrictMode);
    ZK_FUZZ_CHECK(url.isValid() && !url.host().isEmpty(), "fullIP does not make a valid URL");
    ZK_FUZZ_CHECK(url.port() >= 0 &&
                      fullIP.endsWith(QLatin1Char(':') + QString::number(url.port())),
                  "the URL's port is not the record's");
    ZK_FUZZ_CHECK(url.path() == QLatin1String("/remoteCommand=up"), "fullIP spills into the path");

    ZK_FUZZ_CHECK(device->contains(QStringLiteral("hostname")) == !host.isNull(),
                  "hostname present without a host name, or missing with one");
    if (!host.isNull())
        ZK_FUZZ_CHECK(device->value(QStringLiteral("hostname")) == host, "hostname altered");

    const QMap<QString, QByteArray> entries =
        platform::NetService::dictionaryFromTXTRecordData(txt);
    for (auto it = device->cbegin(); it != device->cend(); ++it) {
        if (it.key() == QLatin1String("fullIP") || it.key() == QLatin1String("hostname"))
            continue;
        ZK_FUZZ_CHECK(entries.contains(it.key()), "a key that is not in the TXT record");
        ZK_FUZZ_CHECK(it.value().toUtf8() == entries.value(it.key()), "a TXT value altered");
    }
    return 0;
}
