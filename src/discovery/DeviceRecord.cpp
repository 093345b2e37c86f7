#include "discovery/DeviceRecord.h"

#include "platform/core/SystemLog.h"
#include "platform/dnssd/NetService.h"

#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// Reads the family the way the platform wrote it (sa_family_t in host order at offset 0).
int familyOf(const QByteArray &address)
{
    if (address.size() < qsizetype(sizeof(sa_family_t)))
        return -1;
    sa_family_t family;
    std::memcpy(&family, address.constData(), sizeof family);
    return family;
}

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::optional<QString> ipv4Text(const QByteArray &address)
{
    if (familyOf(address) != AF_INET || address.size() < qsizetype(sizeof(sockaddr_in)))
        return std::nullopt;
    sockaddr_in sin;
    std::memcpy(&sin, address.constData(), sizeof sin);
    // inet_ntoa's dotted quad: four decimal numbers without leading zeros. Formatted in one go:
    // every delivery formats the address of every resolved server again, and five QString::arg
    // calls (a new string each) were a quarter of a delivery's time.
    const quint32 a = ntohl(sin.sin_addr.s_addr);
    char text[sizeof "255.255.255.255:65535"];
    const int n = std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", a >> 24, (a >> 16) & 0xff,
                                (a >> 8) & 0xff, a & 0xff, unsigned(ntohs(sin.sin_port)));
    return QString::fromLatin1(text, n);
}

std::optional<QString> ipv6Text(const QByteArray &address)
{
    if (familyOf(address) != AF_INET6 || address.size() < qsizetype(sizeof(sockaddr_in6)))
        return std::nullopt;
    sockaddr_in6 sin6;
    std::memcpy(&sin6, address.constData(), sizeof sin6);
    char text[INET6_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET6, &sin6.sin6_addr, text, sizeof text))
        return std::nullopt;
    QString host = QString::fromLatin1(text);
    if (IN6_IS_ADDR_LINKLOCAL(&sin6.sin6_addr) && sin6.sin6_scope_id != 0) {
        char name[IF_NAMESIZE] = {};
        // The interface's name is bytes (UTF-8 as a rule), escaped byte for byte.
        const QByteArray zone = if_indextoname(sin6.sin6_scope_id, name)
                                    ? QByteArray(name)
                                    : QByteArray::number(sin6.sin6_scope_id);
        // The zone as a URL has it (RFC 6874): "%" escaped as "%25", and the interface's name
        // percent-encoded, so that a name like "wlan#1" cannot end the address early.
        host += QStringLiteral("%25") + QString::fromLatin1(QUrl::toPercentEncoding(zone));
    }
    return QStringLiteral("[%1]:%2").arg(host).arg(ntohs(sin6.sin6_port));
}

} // namespace

std::optional<DeviceDictionary>
DeviceRecord::stringDictionaryFromService(const platform::NetService &service)
{
    DeviceDictionary device;
    const QMap<QString, QByteArray> txt =
        platform::NetService::dictionaryFromTXTRecordData(service.TXTRecordData());
    for (auto it = txt.cbegin(); it != txt.cend(); ++it) {
        const QByteArray &bytes = it.value();
        if (!bytes.isEmpty() && isAscii(bytes)) {
            device.insert(it.key(), QString::fromLatin1(bytes)); // ASCII, the usual case
            continue;
        }
        // Kept byte for byte: a leading byte order mark is part of the value.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                         QStringDecoder::Flag::ConvertInitialBom);
        const QString value = decoder.decode(bytes);
        if (decoder.hasError())
            continue; // not text: a device dictionary holds text only
        device.insert(it.key(), value);
    }

    const QList<QByteArray> addresses = service.addresses();
    std::optional<QString> fullIP;
    for (const QByteArray &a : addresses) {
        if ((fullIP = ipv4Text(a)))
            break;
    }
    if (!fullIP) {
        for (const QByteArray &a : addresses) {
            if ((fullIP = ipv6Text(a)))
                break;
        }
    }
    if (!fullIP) {
        platform::systemLog(QStringLiteral("no addresses resolved!?!?"));
        return std::nullopt;
    }
    device.insert(QStringLiteral("fullIP"), *fullIP);

    const QString host = service.hostName();
    if (host.isNull())
        device.remove(QStringLiteral("hostname"));
    else
        device.insert(QStringLiteral("hostname"), host);
    return device;
}

QString DeviceRecord::convertedName(const QString &name)
{
    static const QString trimSet = QStringLiteral(".#,<>/?'\\[]{}+=-~`\";:");
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end && trimSet.contains(name.at(start)))
        ++start;
    while (end > start && trimSet.contains(name.at(end - 1)))
        --end;
    QString result = name.mid(start, end - start);
    result.replace(QLatin1Char(' '), QLatin1Char('-'));
    return result;
}

QString DeviceRecord::fixedName(const QString &name)
{
    if (name.isEmpty())
        return QString();
    qsizetype cut = name.size() - 1;
    if (cut > 0 && name.at(cut).isLowSurrogate() && name.at(cut - 1).isHighSurrogate())
        --cut;
    return name.left(cut);
}
