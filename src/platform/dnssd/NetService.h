#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <memory>

namespace platform {

// A handle for one DNS-SD service, (name, type, domain), as a browser reports it; it can resolve
// the service once into its addresses, TXT record and host name.
//
// Main thread only; every signal is emitted from the event loop, never inside the call that
// started the work. The lookups themselves run on the DNS-SD thread: no call here waits for the
// daemon, also when it hangs, and the time limit is measured on this thread, so a resolution ends
// on time whatever the daemon does. Handles are shared (NetServicePtr): whoever keeps the pointer
// keeps the handle. Destroying a handle, also from inside one of its own signals, cancels its
// resolution.
class NetService : public QObject
{
    Q_OBJECT
public:
    // Key of the error dictionary of didNotResolve(); its value is an int.
    static inline const QString ErrorCodeKey = QStringLiteral("NetServicesErrorCode");
    // Error codes (the daemon's own numbers; a run-out time limit is TimeoutError whichever side
    // noticed it first).
    enum ErrorCode : int {
        TimeoutError = -15,
        DisconnectedError = -23,
        ActivityInProgressError = -100, // resolveWithTimeout() while a resolution runs
        InvalidError = -101,            // empty name or type, or a limit <= 0
    };

    NetService(const QString &domain, const QString &type, const QString &name,
               QObject *parent = nullptr);
    ~NetService() override;

    QString name() const { return m_name; }
    QString type() const { return m_type; }
    QString domain() const { return m_domain; }

    // Same service: equal name, type and domain (DNS names compare without regard to ASCII case
    // and to a trailing dot).
    bool isEqual(const NetService &other) const;
    // The one rule for DNS names (instance names, TXT keys): equal apart from the case of the
    // ASCII letters A-Z; every other character, non-ASCII letters included, compares as it is.
    static bool sameDnsName(const QString &a, const QString &b);
    // The name with A-Z turned into a-z and nothing else changed.
    static QString foldedDnsName(const QString &name);

    // Resolved data; empty (null) until a resolution succeeded.
    // Each address is one raw socket address (sockaddr_in or sockaddr_in6 bytes, port included);
    // an IPv4 address comes first where the service has one: a service whose IPv6 address is
    // found first waits for its IPv4 one until shortly before the time limit, and only a service
    // without one is delivered with its IPv6 address alone.
    QList<QByteArray> addresses() const { return m_addresses; }
    // The TXT record as DNS-SD wire bytes (length-prefixed strings); null when there is none.
    QByteArray TXTRecordData() const { return m_txtRecordData; }
    // The host name the resolution found ("tv1.local"); null when there is none.
    QString hostName() const { return m_hostName; }
    quint16 port() const { return m_port; }

    // Starts one resolution limited to `seconds` (measured on a monotonic clock). Exactly one of
    // didResolveAddress() and didNotResolve() follows, at the latest when the limit runs out.
    // Calling it again while it runs reports ActivityInProgressError (and keeps the first).
    void resolveWithTimeout(double seconds);
    // Cancels a running resolution; nothing is reported for it.
    void stop();
    bool isResolving() const { return m_resolving; }

    // "<NetService 0x... local. _zelkoran._tcp. name>"
    QString description() const;

    // Splits DNS-SD TXT wire bytes into key -> value bytes, following the DNS-SD rules:
    // - each string is a length byte and that many bytes; a length that runs past the end ends
    //   the record (the strings before it are kept, the broken one is dropped);
    // - zero-length strings and strings that start with "=" are ignored;
    // - "key" without "=" is a present attribute with no value: a null QByteArray;
    //   "key=" has an empty (non-null) value; the value is everything after the first "=";
    // - keys are compared without regard to ASCII case (sameDnsName: "K" and "k" are one key,
    //   the Kelvin sign "\u212A" is not "k") and the first occurrence wins; the key is kept as
    //   the first occurrence spells it. A key that is not valid UTF-8 is dropped.
    static QMap<QString, QByteArray> dictionaryFromTXTRecordData(const QByteArray &txtData);

Q_SIGNALS:
    void didResolveAddress(platform::NetService *sender);
    // errorDict holds ErrorCodeKey.
    void didNotResolve(platform::NetService *sender, const QVariantMap &errorDict);

protected:
    // The resolving backend. startResolving() begins the lookup and later reports through
    // resolutionSucceeded() or resolutionFailed(); stopResolving() abandons it silently. Both
    // are called only by this class. The Avahi backend is the default; tests override them.
    virtual void startResolving();
    virtual void stopResolving();

    // Backend reports; ignored unless a resolution runs. The first report ends it.
    void resolutionSucceeded(const QList<QByteArray> &addresses, const QByteArray &txtRecordData,
                             const QString &hostName, quint16 port);
    void resolutionFailed(int errorCode);

private:
    void finishWithFailure(int errorCode);

    QString m_domain;
    QString m_type;
    QString m_name;
    QList<QByteArray> m_addresses;
    QByteArray m_txtRecordData;
    QString m_hostName;
    quint16 m_port = 0;

    bool m_resolving = false;
    QTimer m_limit;

    struct Backend;
    struct BackendDeleter
    {
        void operator()(Backend *b) const;
    };
    std::unique_ptr<Backend, BackendDeleter> m_backend;
};

using NetServicePtr = std::shared_ptr<NetService>;

} // namespace platform
