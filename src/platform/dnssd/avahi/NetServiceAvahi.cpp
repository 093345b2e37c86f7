// Resolution of a NetService on avahi-daemon.
//
// The handle lives on the main thread; its resolution runs on the DNS-SD thread (DnsSdThread),
// where a ResolveEngine makes and frees the Avahi resolvers, so that the main thread never waits
// for the daemon. The handle keeps its own time limit (NetService's monotonic timer on the main
// thread): with the daemon hung, the engine's calls may wait in libdbus far longer, and the limit
// still ends the resolution on time.
//
// Two resolvers, one asking for an IPv4 address and one for an IPv6 address, on every interface
// and transport: Avahi answers AAAA queries over IPv4 but not A queries over IPv6, so a single
// resolve pinned to the instance that happened to arrive first can miss the IPv4 address. How
// their answers make the one outcome is ResolveSession's (IPv4 first; the IPv6 one joins after a
// second or when IPv4 failed; an IPv6 answer alone waits for the IPv4 one until shortly before
// the limit). Every resolver costs blocking calls to the daemon (one to make it, one to free
// it): with both started at once a list of 200 servers took twice as long to fill.
#include "platform/dnssd/NetService.h"

#include "platform/dnssd/DnsSdLogging.h"
#include "platform/dnssd/avahi/AvahiClientConnection.h"
#include "platform/dnssd/avahi/DnsSdThread.h"
#include "platform/dnssd/avahi/ReportChannel.h"
#include "platform/dnssd/avahi/ResolveSession.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <avahi-client/lookup.h>
#include <avahi-common/error.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

namespace platform {

namespace {

// How long the IPv4 resolver runs alone before the IPv6 one joins it. Generous: in a burst of
// many services the IPv4 answers queue up behind the blocking calls that start the resolvers
// (200 servers: the last came after some 500 ms), and at 150 ms every service of such a burst
// started its IPv6 resolver as well. A server without IPv4 is found later for it.
constexpr int ipv6JoinMs = 1000;
// How long before the resolution's limit an IPv6 answer stops waiting for an IPv4 one and is
// delivered alone: time for the report to cross to the main thread before the limit fires there.
constexpr int fallbackMarginMs = 250;

struct ResolverDeleter
{
    void operator()(AvahiServiceResolver *r) const { avahi_service_resolver_free(r); }
};
using ResolverHandle = std::unique_ptr<AvahiServiceResolver, ResolverDeleter>;

QByteArray dnsName(const QString &name)
{
    QByteArray n = name.toUtf8();
    if (n.endsWith('.'))
        n.chop(1);
    return n;
}

QByteArray socketAddress(const AvahiAddress *a, uint16_t port, AvahiIfIndex interface)
{
    if (a->proto == AVAHI_PROTO_INET) {
        sockaddr_in sin;
        std::memset(&sin, 0, sizeof sin);
        sin.sin_family = AF_INET;
        sin.sin_port = htons(port);
        sin.sin_addr.s_addr = a->data.ipv4.address; // network order already
        return QByteArray(reinterpret_cast<const char *>(&sin), sizeof sin);
    }
    sockaddr_in6 sin6;
    std::memset(&sin6, 0, sizeof sin6);
    sin6.sin6_family = AF_INET6;
    sin6.sin6_port = htons(port);
    std::memcpy(&sin6.sin6_addr, a->data.ipv6.address, 16);
    // A link-local address means nothing without the interface it was seen on.
    if (IN6_IS_ADDR_LINKLOCAL(&sin6.sin6_addr) && interface > 0)
        sin6.sin6_scope_id = uint32_t(interface);
    return QByteArray(reinterpret_cast<const char *>(&sin6), sizeof sin6);
}

QByteArray wireTxt(AvahiStringList *txt)
{
    // avahi_string_list_serialize() writes a list kept in reverse (as avahi_string_list_add
    // builds it) in wire order. The list a resolver hands over from this daemon is in wire order
    // already, so it is turned round first and restored afterwards (the library frees it after
    // the callback). tst_DiscoveryLan pins the order: the first of duplicate keys must win.
    // An absent list serialises to one empty string, an empty record.
    txt = avahi_string_list_reverse(txt);
    QByteArray bytes(qsizetype(avahi_string_list_serialize(txt, nullptr, 0)), '\0');
    const size_t used = avahi_string_list_serialize(txt, bytes.data(), size_t(bytes.size()));
    avahi_string_list_reverse(txt);
    bytes.truncate(qsizetype(used));
    return bytes;
}

// One resolution at a time, on the DNS-SD thread. Made on the main thread and moved to the
// DNS-SD thread; every call after that runs there.
class ResolveEngine : public QObject, private ResolveSession::Driver
{
public:
    using Deliver = std::function<void(quint64 id, const ResolveSession::Outcome &)>;

    ResolveEngine(ReportChannelPtr reports, Deliver deliver)
        : m_reports(std::move(reports)), m_deliver(std::move(deliver))
    {
        m_ipv6Join->setSingleShot(true);
        m_fallback->setSingleShot(true);
        m_fallback->setTimerType(Qt::PreciseTimer);
        connect(m_ipv6Join, &QTimer::timeout, this, [this] { m_session.ipv6JoinDue(); });
        connect(m_fallback, &QTimer::timeout, this, [this] { m_session.fallbackDue(); });
    }
    // On the DNS-SD thread, from the event loop: frees a resolver still out.
    ~ResolveEngine() override { m_session.cancel(); }

    void start(AvahiClientConnection &connection, quint64 id, const QByteArray &name,
               const QByteArray &type, const QByteArray &domain, QDeadlineTimer deadline)
    {
        attach(connection);
        m_id = id;
        m_name = name;
        m_type = type;
        m_domain = domain;
        m_ipv6Join->start(ipv6JoinMs);
        const qint64 left = deadline.remainingTime() - fallbackMarginMs;
        m_fallback->start(int(std::clamp<qint64>(left, 0, 0x7fffffff)));
        m_session.start(m_connection->lookupClient() != nullptr);
    }

    void stop(quint64 id)
    {
        if (id != m_id)
            return;
        m_ipv6Join->stop();
        m_fallback->stop();
        m_session.cancel();
    }

private:
    void attach(AvahiClientConnection &connection)
    {
        if (m_connection)
            return;
        m_connection = &connection;
        connect(m_connection, &AvahiClientConnection::connected, this,
                [this] { m_session.daemonConnected(); });
        // Inside the handler: the resolvers must be freed before the client goes.
        connect(m_connection, &AvahiClientConnection::lost, this,
                [this] { m_session.daemonLost(); });
    }

    ResolverHandle &handle(ResolveSession::Family f)
    {
        return f == ResolveSession::IPv4 ? m_v4 : m_v6;
    }

    int startLookup(ResolveSession::Family family) override
    {
        AvahiClient *client = m_connection ? m_connection->lookupClient() : nullptr;
        if (!client)
            return AVAHI_ERR_DISCONNECTED;
        const AvahiProtocol aprotocol =
            family == ResolveSession::IPv4 ? AVAHI_PROTO_INET : AVAHI_PROTO_INET6;
        // The A query goes over the IPv4 transport: Avahi does not answer A queries over IPv6.
        const AvahiProtocol transport =
            family == ResolveSession::IPv4 ? AVAHI_PROTO_INET : AVAHI_PROTO_UNSPEC;
        AvahiServiceResolver *r = avahi_service_resolver_new(
            client, AVAHI_IF_UNSPEC, transport, m_name.constData(), m_type.constData(),
            m_domain.isEmpty() ? nullptr : m_domain.constData(), aprotocol,
            AVAHI_LOOKUP_USE_MULTICAST, &ResolveEngine::callback, this);
        if (!r) {
            const int error = avahi_client_errno(client);
            qCWarning(lcDnsSd) << "cannot resolve" << m_name << avahi_strerror(error);
            return error != 0 ? error : AVAHI_ERR_FAILURE;
        }
        handle(family).reset(r);
        qCDebug(lcDnsSd) << "resolver started" << (family == ResolveSession::IPv4 ? "IPv4" : "IPv6")
                         << m_name;
        return 0;
    }

    void freeLookup(ResolveSession::Family family) override { handle(family).reset(); }

    void finish(const ResolveSession::Outcome &outcome) override
    {
        m_ipv6Join->stop();
        m_fallback->stop();
        m_reports->post([deliver = m_deliver, id = m_id, outcome] { deliver(id, outcome); });
    }

    static void callback(AvahiServiceResolver *r, AvahiIfIndex interface, AvahiProtocol,
                         AvahiResolverEvent event, const char *, const char *, const char *,
                         const char *hostName, const AvahiAddress *a, uint16_t port,
                         AvahiStringList *txt, AvahiLookupResultFlags, void *userdata)
    {
        auto *self = static_cast<ResolveEngine *>(userdata);
        const bool isV4 = self->m_v4.get() == r;
        if (!isV4 && self->m_v6.get() != r)
            return; // a resolver already given up
        const ResolveSession::Family family = isV4 ? ResolveSession::IPv4 : ResolveSession::IPv6;
        if (event == AVAHI_RESOLVER_FOUND && a) {
            ResolveSession::Answer answer;
            answer.address = socketAddress(a, port, interface);
            answer.txt = wireTxt(txt);
            answer.host = hostName ? QString::fromUtf8(hostName) : QString();
            answer.port = port;
            qCDebug(lcDnsSd) << "resolver" << (isV4 ? "IPv4" : "IPv6") << "for" << self->m_name
                             << "found; txt" << answer.txt.toHex(' ');
            // Frees the resolver inside its own callback, which Avahi allows.
            self->m_session.found(family, answer);
            return;
        }
        int error = avahi_client_errno(avahi_service_resolver_get_client(r));
        if (error == 0)
            error = AVAHI_ERR_FAILURE;
        qCDebug(lcDnsSd) << "resolver" << (isV4 ? "IPv4" : "IPv6") << "for" << self->m_name
                         << "failed" << error;
        self->m_session.failed(family, error);
    }

    AvahiClientConnection *m_connection = nullptr; // from the first start() on
    ReportChannelPtr m_reports;
    Deliver m_deliver;
    ResolveSession m_session{this};
    QTimer *m_ipv6Join = new QTimer(this);
    QTimer *m_fallback = new QTimer(this);
    quint64 m_id = 0;
    QByteArray m_name;
    QByteArray m_type;
    QByteArray m_domain;
    ResolverHandle m_v4;
    ResolverHandle m_v6;
};

} // namespace

// The main thread's side: the channel the engine reports through (closed before this goes), and
// what tells a report of the running resolution from one of an earlier, abandoned one.
struct NetService::Backend
{
    NetService *owner = nullptr;
    std::shared_ptr<DnsSdThread> thread = DnsSdThread::shared();
    ReportChannelPtr reports = thread->channel();
    ResolveEngine *engine = nullptr; // lives on the DNS-SD thread; freed there
    quint64 current = 0;             // the resolution that runs, or ran last
};

void NetService::BackendDeleter::operator()(Backend *b) const
{
    b->reports->close();
    ResolveEngine *engine = b->engine;
    b->thread->post([engine](AvahiClientConnection &) { delete engine; });
    delete b;
}

void NetService::startResolving()
{
    if (!m_backend) {
        m_backend.reset(new Backend);
        Backend *b = m_backend.get();
        b->owner = this;
        b->engine =
            new ResolveEngine(b->reports, [b](quint64 id, const ResolveSession::Outcome &outcome) {
                // On the main thread, with b alive (its channel is closed before it goes).
                if (id != b->current)
                    return; // from a resolution stopped since
                if (outcome.found)
                    b->owner->resolutionSucceeded(outcome.addresses, outcome.txt, outcome.host,
                                                  outcome.port);
                else
                    b->owner->resolutionFailed(outcome.error);
            });
        b->engine->moveToThread(b->thread->thread());
    }
    Backend *b = m_backend.get();
    const quint64 id = ++b->current;
    const QByteArray name = m_name.toUtf8();
    const QByteArray type = dnsName(m_type);
    const QByteArray domain = dnsName(m_domain);
    // The engine's own deadline, for the IPv6 fallback; the limit itself is m_limit's, here.
    const QDeadlineTimer deadline(m_limit.remainingTime(), Qt::PreciseTimer);
    ResolveEngine *engine = b->engine;
    b->thread->post([engine, id, name, type, domain, deadline](AvahiClientConnection &c) {
        engine->start(c, id, name, type, domain, deadline);
    });
}

void NetService::stopResolving()
{
    if (!m_backend)
        return;
    Backend *b = m_backend.get();
    ResolveEngine *engine = b->engine;
    const quint64 id = b->current;
    b->thread->post([engine, id](AvahiClientConnection &) { engine->stop(id); });
}

} // namespace platform
