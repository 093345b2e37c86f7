// NetServiceBrowser on avahi-daemon.
//
// The browser lives on the main thread; its browse runs on the DNS-SD thread (DnsSdThread),
// where a BrowseEngine makes and frees the Avahi browser and keeps the services found
// (BrowseSession), so that the main thread never waits for the daemon. The engine's reports
// reach the main thread in the order it made them.
#include "platform/dnssd/NetServiceBrowser.h"

#include "platform/dnssd/DnsSdLogging.h"
#include "platform/dnssd/avahi/AvahiClientConnection.h"
#include "platform/dnssd/avahi/BrowseSession.h"
#include "platform/dnssd/avahi/DnsSdThread.h"
#include "platform/dnssd/avahi/ReportChannel.h"

#include <QPointer>
#include <QThread>
#include <QTimer>

#include <avahi-client/lookup.h>
#include <avahi-common/error.h>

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

// Errors that the next try would meet again: the request itself is wrong.
bool isLasting(int error)
{
    switch (error) {
    case AVAHI_ERR_INVALID_HOST_NAME:
    case AVAHI_ERR_INVALID_DOMAIN_NAME:
    case AVAHI_ERR_INVALID_SERVICE_TYPE:
    case AVAHI_ERR_INVALID_INTERFACE:
    case AVAHI_ERR_INVALID_PROTOCOL:
    case AVAHI_ERR_INVALID_FLAGS:
    case AVAHI_ERR_NOT_SUPPORTED:
        return true;
    default:
        return false;
    }
}

// What the engine tells the main thread.
struct BrowseReport
{
    enum Kind { WillSearch, Found, Removed, DidStopSearch, DidNotSearch } kind;
    BrowseSession::Service service;
    int error = 0;
};

// One browse, on the DNS-SD thread. Made on the main thread and moved to the DNS-SD thread;
// every call after that runs there.
class BrowseEngine : public QObject, private BrowseSession::Driver
{
public:
    using Deliver = std::function<void(quint64 id, const BrowseReport &)>;

    BrowseEngine(ReportChannelPtr reports, Deliver deliver)
        : m_reports(std::move(reports)), m_deliver(std::move(deliver))
    {
        m_retry->setSingleShot(true);
        connect(m_retry, &QTimer::timeout, this, [this] { m_session.retryDue(); });
    }
    // On the DNS-SD thread, from the event loop: frees the browser.
    ~BrowseEngine() override { m_session.stop(); }

    void start(AvahiClientConnection &connection, quint64 id, const QByteArray &type,
               const QByteArray &domain)
    {
        if (!m_connection) {
            m_connection = &connection;
            connect(m_connection, &AvahiClientConnection::connected, this,
                    [this] { m_session.daemonConnected(); });
            // Inside the handler: the browser must be freed before the client goes.
            connect(m_connection, &AvahiClientConnection::lost, this,
                    [this] { m_session.daemonLost(); });
        }
        m_id = id;
        m_type = type;
        m_domain = domain;
        m_session.start(m_connection->lookupClient() != nullptr);
    }

    void stop() { m_session.stop(); }

private:
    void report(const BrowseReport &r)
    {
        m_reports->post([deliver = m_deliver, id = m_id, r] { deliver(id, r); });
    }

    BrowseSession::StartResult startBrowser() override
    {
        AvahiClient *client = m_connection->lookupClient();
        if (!client)
            return {AVAHI_ERR_DISCONNECTED, false};
        AvahiServiceBrowser *made = avahi_service_browser_new(
            client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, m_type.constData(),
            m_domain.isEmpty() ? nullptr : m_domain.constData(), AvahiLookupFlags(0),
            &BrowseEngine::callback, this);
        if (!made) {
            int error = avahi_client_errno(client);
            if (error == 0)
                error = AVAHI_ERR_FAILURE;
            qCWarning(lcDnsSd) << "cannot browse for" << m_type << avahi_strerror(error);
            return {error, isLasting(error)};
        }
        m_browser.reset(made);
        return {};
    }
    void freeBrowser() override { m_browser.reset(); }
    void armRetry(int ms) override
    {
        qCDebug(lcDnsSd) << "browsing again in" << ms << "ms";
        m_retry->start(ms);
    }
    void cancelRetry() override { m_retry->stop(); }
    void willSearch() override { report({BrowseReport::WillSearch, {}, 0}); }
    void found(const BrowseSession::Service &s) override { report({BrowseReport::Found, s, 0}); }
    void removed(const BrowseSession::Service &s) override
    {
        report({BrowseReport::Removed, s, 0});
    }
    void didStopSearch() override { report({BrowseReport::DidStopSearch, {}, 0}); }
    void didNotSearch(int error) override { report({BrowseReport::DidNotSearch, {}, error}); }

    static void callback(AvahiServiceBrowser *b, AvahiIfIndex interface, AvahiProtocol protocol,
                         AvahiBrowserEvent event, const char *name, const char *type,
                         const char *domain, AvahiLookupResultFlags, void *userdata)
    {
        auto *self = static_cast<BrowseEngine *>(userdata);
        if (self->m_browser.get() != b)
            return;
        switch (event) {
        case AVAHI_BROWSER_NEW:
        case AVAHI_BROWSER_REMOVE: {
            const QString n = QString::fromUtf8(name);
            const QString t = withTrailingDot(QString::fromUtf8(type));
            const QString d = withTrailingDot(QString::fromUtf8(domain));
            if (event == AVAHI_BROWSER_NEW)
                self->m_session.instanceNew(int(interface), int(protocol), n, t, d);
            else
                self->m_session.instanceRemoved(int(interface), int(protocol), n, t, d);
            return;
        }
        case AVAHI_BROWSER_FAILURE: {
            const int error = avahi_client_errno(avahi_service_browser_get_client(b));
            qCWarning(lcDnsSd) << "browse failed:" << avahi_strerror(error);
            // Frees the browser inside its own callback, which Avahi allows.
            self->m_session.failed(error);
            return;
        }
        case AVAHI_BROWSER_CACHE_EXHAUSTED:
        case AVAHI_BROWSER_ALL_FOR_NOW:
            self->m_session.working();
            return;
        }
    }

    AvahiClientConnection *m_connection = nullptr; // from the first start() on
    ReportChannelPtr m_reports;
    Deliver m_deliver;
    BrowseSession m_session{this};
    QTimer *m_retry = new QTimer(this);
    quint64 m_id = 0;
    QByteArray m_type;
    QByteArray m_domain;
    BrowserHandle m_browser;
};

} // namespace

// The main thread's side: the channel the engine reports through (closed before this goes), and
// the state the main thread has been told (searching) or has asked for (wanted, current).
struct NetServiceBrowser::Backend
{
    NetServiceBrowser *owner = nullptr;
    std::shared_ptr<DnsSdThread> thread = DnsSdThread::shared();
    ReportChannelPtr reports = thread->channel();
    BrowseEngine *engine = nullptr; // lives on the DNS-SD thread; freed there
    quint64 current = 0;            // the browse asked for last; reports of others are dropped
    bool wanted = false;            // searchForServicesOfType() called and not stopped
    bool searching = false;         // willSearch() emitted, didStopSearch() not yet

    void deliver(quint64 id, const BrowseReport &r);
};

void NetServiceBrowser::BackendDeleter::operator()(Backend *b) const
{
    b->reports->close();
    BrowseEngine *engine = b->engine;
    b->thread->post([engine](AvahiClientConnection &) { delete engine; });
    delete b;
}

NetServiceBrowser::NetServiceBrowser(QObject *parent) : QObject(parent) {}

NetServiceBrowser::~NetServiceBrowser() = default;

void NetServiceBrowser::Backend::deliver(quint64 id, const BrowseReport &r)
{
    if (id != current || !wanted)
        return; // from a browse stopped since
    // Each report ends in one emission, after which this backend may be gone (a handler may
    // destroy the browser).
    switch (r.kind) {
    case BrowseReport::WillSearch:
        searching = true;
        Q_EMIT owner->willSearch(owner);
        return;
    case BrowseReport::Found:
        Q_EMIT owner->didFindService(
            owner, std::make_shared<NetService>(r.service.domain, r.service.type, r.service.name),
            false);
        return;
    case BrowseReport::Removed:
        Q_EMIT owner->didRemoveService(
            owner, std::make_shared<NetService>(r.service.domain, r.service.type, r.service.name),
            false);
        return;
    case BrowseReport::DidStopSearch:
        searching = false;
        Q_EMIT owner->didStopSearch(owner);
        return;
    case BrowseReport::DidNotSearch:
        wanted = false;
        Q_EMIT owner->didNotSearch(owner, {{ErrorCodeKey, r.error}});
        return;
    }
}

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
        b->engine = new BrowseEngine(b->reports,
                                     [b](quint64 id, const BrowseReport &r) { b->deliver(id, r); });
        b->engine->moveToThread(b->thread->thread());
    }
    QByteArray t = type.toUtf8();
    if (t.endsWith('.'))
        t.chop(1);
    QByteArray d = domain.toUtf8();
    if (d.endsWith('.'))
        d.chop(1);
    Backend *b = m_backend.get();
    b->wanted = true;
    const quint64 id = ++b->current;
    BrowseEngine *engine = b->engine;
    // Every report comes from the loop, never from inside this call.
    b->thread->post([engine, id, t, d](AvahiClientConnection &c) { engine->start(c, id, t, d); });
}

void NetServiceBrowser::stop()
{
    if (!m_backend || !m_backend->wanted)
        return;
    Backend *b = m_backend.get();
    b->wanted = false;
    ++b->current; // what the engine reported meanwhile is dropped
    BrowseEngine *engine = b->engine;
    b->thread->post([engine](AvahiClientConnection &) { engine->stop(); });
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

} // namespace platform
