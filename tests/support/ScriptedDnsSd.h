#pragma once
// In-memory stand-ins for the DNS-SD platform, for orderings a real daemon cannot produce on
// demand. The test plays the daemon: it decides when a service is found, removed, resolved.

#include "platform/dnssd/NetService.h"
#include "platform/dnssd/NetServiceBrowser.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

// A handle whose resolution the test ends by hand.
class ScriptedService : public platform::NetService
{
public:
    explicit ScriptedService(const QString &name,
                             const QString &type = QStringLiteral("_zelkoran._tcp."),
                             const QString &domain = QStringLiteral("local."))
        : platform::NetService(domain, type, name)
    {
    }

    int resolveStarts = 0;
    int resolveStops = 0;

    void succeed(const QList<QByteArray> &addresses, const QByteArray &txt,
                 const QString &host = QStringLiteral("tv.local"), quint16 port = 80)
    {
        resolutionSucceeded(addresses, txt, host, port);
    }
    void fail(int code) { resolutionFailed(code); }

protected:
    void startResolving() override { ++resolveStarts; }
    void stopResolving() override { ++resolveStops; }
};

// A browser that reports what the test tells it to.
class ScriptedBrowser : public platform::NetServiceBrowser
{
public:
    QStringList searches; // "type|domain" per call
    int stops = 0;

    void searchForServicesOfType(const QString &type, const QString &domain) override
    {
        searches.append(type + QLatin1Char('|') + domain);
    }
    void stop() override { ++stops; }

    void willSearchNow() { Q_EMIT willSearch(this); }
    void didStopNow() { Q_EMIT didStopSearch(this); }
    std::shared_ptr<ScriptedService> find(const QString &name, bool moreComing = false)
    {
        auto service = std::make_shared<ScriptedService>(name);
        Q_EMIT didFindService(this, service, moreComing);
        return service;
    }
    void remove(const QString &name, bool moreComing = false)
    {
        Q_EMIT didRemoveService(this, std::make_shared<ScriptedService>(name), moreComing);
    }
};

// Raw socket-address bytes as the platform hands them over.
inline QByteArray ipv4Address(const char *dotted, quint16 port)
{
    sockaddr_in sin;
    std::memset(&sin, 0, sizeof sin);
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    inet_pton(AF_INET, dotted, &sin.sin_addr);
    return QByteArray(reinterpret_cast<const char *>(&sin), sizeof sin);
}

inline QByteArray ipv6Address(const char *text, quint16 port, quint32 scope = 0)
{
    sockaddr_in6 sin6;
    std::memset(&sin6, 0, sizeof sin6);
    sin6.sin6_family = AF_INET6;
    sin6.sin6_port = htons(port);
    sin6.sin6_scope_id = scope;
    inet_pton(AF_INET6, text, &sin6.sin6_addr);
    return QByteArray(reinterpret_cast<const char *>(&sin6), sizeof sin6);
}

// DNS-SD TXT wire bytes from strings.
inline QByteArray txtRecord(const QList<QByteArray> &strings)
{
    QByteArray wire;
    for (const QByteArray &s : strings) {
        wire.append(char(s.size()));
        wire.append(s);
    }
    return wire;
}
