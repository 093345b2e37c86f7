#include "platform/dnssd/NetService.h"

#include <QPointer>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// DNS names: ASCII case does not matter, nor does a trailing dot.
QString canonicalDnsName(const QString &name)
{
    QString n = NetService::foldedDnsName(name);
    if (n.endsWith(QLatin1Char('.')))
        n.chop(1);
    return n;
}

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// "local" is what an empty domain means on this platform.
QString canonicalDomain(const QString &domain)
{
    const QString d = canonicalDnsName(domain);
    return d.isEmpty() ? QStringLiteral("local") : d;
}

} // namespace

NetService::NetService(const QString &domain, const QString &type, const QString &name,
                       QObject *parent)
    : QObject(parent), m_domain(domain), m_type(type), m_name(name)
{
    m_limit.setSingleShot(true);
    m_limit.setTimerType(Qt::PreciseTimer);
    connect(&m_limit, &QTimer::timeout, this, [this] { finishWithFailure(TimeoutError); });
}

NetService::~NetService()
{
    // Not virtual dispatch: a subclass's part is gone already; only our backend is left to free.
    m_backend.reset();
}

QString NetService::foldedDnsName(const QString &name)
{
    // Only A-Z: Unicode case folding would make "\u212A" (the Kelvin sign) equal to "k", and
    // "\u0130" to "i" followed by a combining dot.
    QString folded = name;
    for (QChar &c : folded) {
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return folded;
}

bool NetService::sameDnsName(const QString &a, const QString &b)
{
    return a.size() == b.size() && foldedDnsName(a) == foldedDnsName(b);
}

bool NetService::isEqual(const NetService &other) const
{
    // Instance names are compared as they are, apart from ASCII case (DNS rules).
    return sameDnsName(m_name, other.m_name) &&
           canonicalDnsName(m_type) == canonicalDnsName(other.m_type) &&
           canonicalDomain(m_domain) == canonicalDomain(other.m_domain);
}

QString NetService::description() const
{
    return QStringLiteral("<NetService 0x%1 %2 %3 %4>")
        .arg(quintptr(this), 0, 16)
        .arg(m_domain.isEmpty() ? QStringLiteral("local.") : m_domain, m_type, m_name);
}

void NetService::resolveWithTimeout(double seconds)
{
    if (m_resolving) {
        // Reported from the loop like every other outcome; the running resolution goes on.
        QPointer<NetService> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    Q_EMIT self->didNotResolve(self,
                                               {{ErrorCodeKey, int(ActivityInProgressError)}});
            },
            Qt::QueuedConnection);
        return;
    }
    if (!(seconds > 0) || std::isinf(seconds) || m_name.isEmpty() || m_type.isEmpty()) {
        m_resolving = true;
        QMetaObject::invokeMethod(
            this, [this] { finishWithFailure(InvalidError); }, Qt::QueuedConnection);
        return;
    }
    m_resolving = true;
    m_limit.start(int(std::min(std::ceil(seconds * 1000.0), 2147483647.0)));
    startResolving();
}

void NetService::stop()
{
    if (!m_resolving)
        return;
    m_resolving = false;
    m_limit.stop();
    stopResolving();
}

void NetService::resolutionSucceeded(const QList<QByteArray> &addresses,
                                     const QByteArray &txtRecordData, const QString &hostName,
                                     quint16 port)
{
    if (!m_resolving)
        return;
    m_resolving = false;
    m_limit.stop();
    stopResolving();
    m_addresses = addresses;
    m_txtRecordData = txtRecordData;
    m_hostName = hostName;
    m_port = port;
    Q_EMIT didResolveAddress(this);
}

void NetService::resolutionFailed(int errorCode)
{
    finishWithFailure(errorCode);
}

void NetService::finishWithFailure(int errorCode)
{
    if (!m_resolving)
        return;
    m_resolving = false;
    m_limit.stop();
    stopResolving();
    Q_EMIT didNotResolve(this, {{ErrorCodeKey, errorCode}});
}

QMap<QString, QByteArray> NetService::dictionaryFromTXTRecordData(const QByteArray &txtData)
{
    // Every delivery of the device list splits the record of every resolved server again (200
    // servers resolving in a burst: some 20,000 records on the main thread), so the strings are
    // read in place and a key in ASCII, the usual case, is taken without the UTF-8 decoder.
    QMap<QString, QByteArray> result;
    QSet<QString> seenFolded; // keys compared without ASCII case
    const auto *bytes = reinterpret_cast<const unsigned char *>(txtData.constData());
    const qsizetype size = txtData.size();
    qsizetype pos = 0;
    while (pos < size) {
        const qsizetype length = bytes[pos];
        ++pos;
        if (length > size - pos)
            break; // runs past the end: the record ends here
        const QByteArrayView entry(txtData.constData() + pos, length);
        pos += length;
        if (entry.isEmpty() || entry.front() == '=')
            continue;
        const qsizetype eq = entry.indexOf('=');
        const QByteArrayView keyBytes = eq < 0 ? entry : entry.first(eq);
        QString key;
        if (isAscii(keyBytes)) {
            key = QString::fromLatin1(keyBytes);
        } else {
            // A leading byte order mark is part of the key: skipping it would turn "\uFEFF=v"
            // into an empty key and let "\uFEFFapiversion" pass for "apiversion".
            QStringDecoder decoder(QStringDecoder::Utf8,
                                   QStringDecoder::Flag::Stateless |
                                       QStringDecoder::Flag::ConvertInitialBom);
            key = decoder.decode(keyBytes);
            if (decoder.hasError())
                continue;
        }
        const QString folded = foldedDnsName(key); // keys fold in ASCII only
        if (seenFolded.contains(folded))
            continue;
        seenFolded.insert(folded);
        QByteArray value;
        if (eq >= 0)
            value = QByteArray(entry.constData() + eq + 1, entry.size() - eq - 1); // "" not null
        result.insert(key, value);
    }
    return result;
}

} // namespace platform
