// NetServiceBrowser on avahi-daemon.
#include "platform/dnssd/NetServiceBrowser.h"

#include "platform/dnssd/DnsSdLogging.h"
#include "platform/dnssd/avahi/AvahiClientConnection.h"

#include <QPointer>
#include <QSet>

#include <avahi-client/lookup.h>
#include <avahi-common/error.h>

#include <vector>

namespace platform {

namespace {

struct BrowserDeleter
{
    void operator()(AvahiServiceBrowser *b) const { avahi_service_browser_free(b); }
};
using BrowserHandle = std::unique_ptr<AvahiServiceBrowser, BrowserDeleter>;

QString withTrailingDot(const QString &name)
{
    return name.endsWith(QLatin1Char('.')) ? name : name + QLatin1Char('.');
}

} // namespace

struct NetServiceBrowser::Backend
{
    // One found service and the (interface, protocol) instances that carry it.
    struct Entry
    {
        QString name;
        QString type;
        QString domain;
        QSet<QPair<int, int>> instances;
    };

    NetServiceBrowser *owner = nullptr;
    std::shared_ptr<AvahiClientConnection> connection = AvahiClientConnection::shared();
    QByteArray type;        // as Avahi takes it: no trailing dot
    QByteArray domain;      // empty: the default domain
    bool wanted = false;    // searchForServicesOfType() called and not stopped
    bool searching = false; // willSearch() reported, didStopSearch() not yet
    BrowserHandle browser;
    std::vector<Entry> entries; // in the order found

    void startBrowser();
    // Frees the browser and reports every entry removed, then didStopSearch(). Returns false when
    // a handler destroyed the owner.
    bool endBrowse();
    static void callback(AvahiServiceBrowser *b, AvahiIfIndex interface, AvahiProtocol protocol,
                         AvahiBrowserEvent event, const char *name, const char *type,
                         const char *domain, AvahiLookupResultFlags flags, void *userdata);
};

void NetServiceBrowser::BackendDeleter::operator()(Backend *b) const
{
    delete b;
}

NetServiceBrowser::NetServiceBrowser(QObject *parent) : QObject(parent) {}

NetServiceBrowser::~NetServiceBrowser() = default;

void NetServiceBrowser::searchForServicesOfType(const QString &type, const QString &domain)
{
    if (m_backend && m_backend->wanted) {
        QPointer<NetServiceBrowser> guard(this);
        QMetaObject::invokeMethod(
            this,
            [guard] {
                if (guard)
                    Q_EMIT guard->didNotSearch(guard, {{ErrorCodeKey, -100}});
            },
            Qt::QueuedConnection);
        return;
    }
    if (!m_backend) {
        m_backend.reset(new Backend);
        Backend *b = m_backend.get();
        b->owner = this;
        connect(b->connection.get(), &AvahiClientConnection::connected, this, [b] {
            if (b->wanted && !b->browser)
                b->startBrowser();
        });
        connect(b->connection.get(), &AvahiClientConnection::lost, this, [b] {
            // The browser died with the daemon; what it found is gone as far as we can know.
            if (b->browser || b->searching)
                b->endBrowse();
        });
    }
    QByteArray t = type.toUtf8();
    if (t.endsWith('.'))
        t.chop(1);
    QByteArray d = domain.toUtf8();
    if (d.endsWith('.'))
        d.chop(1);
    m_backend->type = t;
    m_backend->domain = d;
    m_backend->wanted = true;
    if (m_backend->connection->isConnected()) {
        // Created from the loop, so that willSearch() never comes from inside this call.
        QPointer<NetServiceBrowser> guard(this);
        QMetaObject::invokeMethod(
            this,
            [guard] {
                if (guard && guard->m_backend->wanted && !guard->m_backend->browser)
                    guard->m_backend->startBrowser();
            },
            Qt::QueuedConnection);
    }
}

void NetServiceBrowser::stop()
{
    if (!m_backend || !m_backend->wanted)
        return;
    m_backend->wanted = false;
    Backend *b = m_backend.get();
    b->browser.reset();
    b->entries.clear();
    if (b->searching) {
        b->searching = false;
        QPointer<NetServiceBrowser> guard(this);
        QMetaObject::invokeMethod(
            this,
            [guard] {
                if (guard)
                    Q_EMIT guard->didStopSearch(guard);
            },
            Qt::QueuedConnection);
    }
}

void NetServiceBrowser::Backend::startBrowser()
{
    AvahiClient *client = connection->lookupClient();
    if (!client)
        return;
    AvahiServiceBrowser *made =
        avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type.constData(),
                                  domain.isEmpty() ? nullptr : domain.constData(),
                                  AvahiLookupFlags(0), &Backend::callback, this);
    if (!made) {
        const int error = avahi_client_errno(client);
        qCWarning(lcDnsSd) << "cannot browse for" << type << avahi_strerror(error);
        wanted = false;
        Q_EMIT owner->didNotSearch(owner, {{ErrorCodeKey, error}});
        return;
    }
    browser.reset(made);
    searching = true;
    Q_EMIT owner->willSearch(owner);
}

bool NetServiceBrowser::Backend::endBrowse()
{
    QPointer<NetServiceBrowser> guard(owner);
    browser.reset();
    std::vector<Entry> lost;
    lost.swap(entries);
    for (const Entry &e : lost) {
        Q_EMIT owner->didRemoveService(
            owner, std::make_shared<NetService>(e.domain, e.type, e.name), false);
        if (!guard)
            return false;
    }
    if (searching) {
        searching = false;
        Q_EMIT owner->didStopSearch(owner);
        if (!guard)
            return false;
    }
    return true;
}

void NetServiceBrowser::Backend::callback(AvahiServiceBrowser *b, AvahiIfIndex interface,
                                          AvahiProtocol protocol, AvahiBrowserEvent event,
                                          const char *name, const char *type, const char *domain,
                                          AvahiLookupResultFlags, void *userdata)
{
    auto *self = static_cast<Backend *>(userdata);
    const QPair<int, int> instance{int(interface), int(protocol)};
    switch (event) {
    case AVAHI_BROWSER_NEW: {
        const QString n = QString::fromUtf8(name);
        const QString t = withTrailingDot(QString::fromUtf8(type));
        const QString d = withTrailingDot(QString::fromUtf8(domain));
        for (Entry &e : self->entries) {
            if (NetService::sameDnsName(e.name, n) && NetService::sameDnsName(e.type, t) &&
                NetService::sameDnsName(e.domain, d)) {
                e.instances.insert(instance);
                return; // another instance of a service already reported
            }
        }
        self->entries.push_back(Entry{n, t, d, {instance}});
        Q_EMIT self->owner->didFindService(self->owner, std::make_shared<NetService>(d, t, n),
                                           false);
        return;
    }
    case AVAHI_BROWSER_REMOVE: {
        const QString n = QString::fromUtf8(name);
        const QString t = withTrailingDot(QString::fromUtf8(type));
        const QString d = withTrailingDot(QString::fromUtf8(domain));
        for (auto it = self->entries.begin(); it != self->entries.end(); ++it) {
            if (NetService::sameDnsName(it->name, n) && NetService::sameDnsName(it->type, t) &&
                NetService::sameDnsName(it->domain, d)) {
                it->instances.remove(instance);
                if (!it->instances.isEmpty())
                    return;
                self->entries.erase(it);
                Q_EMIT self->owner->didRemoveService(self->owner,
                                                     std::make_shared<NetService>(d, t, n), false);
                return;
            }
        }
        return;
    }
    case AVAHI_BROWSER_FAILURE:
        qCWarning(lcDnsSd) << "browse failed:"
                           << avahi_strerror(
                                  avahi_client_errno(avahi_service_browser_get_client(b)));
        // The browse is over until the daemon is back (connected() starts a new one).
        self->endBrowse();
        return;
    case AVAHI_BROWSER_CACHE_EXHAUSTED:
    case AVAHI_BROWSER_ALL_FOR_NOW:
        return;
    }
}

} // namespace platform
