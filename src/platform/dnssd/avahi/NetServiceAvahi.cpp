// Resolution of a NetService on avahi-daemon.
//
// Two resolvers, one asking for an IPv4 address and one for an IPv6 address, on every interface
// and transport: Avahi answers AAAA queries over IPv4 but not A queries over IPv6, so a single
// resolve pinned to the instance that happened to arrive first can miss the IPv4 address. The
// IPv4 one starts first; the IPv6 one joins when the IPv4 one has failed, or has not answered
// within a second. Every resolver costs blocking calls to the daemon (one to make it, one
// to free it), so with both started at once a list of 200 servers took twice as long to fill;
// on a LAN almost every server answers over IPv4 at once. An IPv4 answer finishes the
// resolution at once (with the IPv6 address too when it is in already); an IPv6 answer alone
// waits a short grace period for the IPv4 one, so that a dual-stack server is reported with its
// IPv4 address first. Each resolver is freed after its first result: an open resolver keeps
// reporting (FOUND after FAILURE, again on TXT changes).
#include "platform/dnssd/NetService.h"

#include "platform/dnssd/DnsSdLogging.h"
#include "platform/dnssd/avahi/AvahiClientConnection.h"

#include <QPointer>
#include <QTimer>

#include <avahi-client/lookup.h>
#include <avahi-common/error.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

namespace platform {

namespace {

// How long an IPv6-only answer waits for an IPv4 one of the same service.
constexpr int ipv4GraceMs = 250;
// How long the IPv4 resolver runs alone before the IPv6 one joins it. Generous: in a burst of
// many services the IPv4 answers queue up behind the blocking calls that start the resolvers
// (200 servers: the last came after some 500 ms), and at 150 ms every service of such a burst
// started its IPv6 resolver as well. A server without IPv4 is found a second later for it.
constexpr int ipv6DelayMs = 1000;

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

} // namespace

struct NetService::Backend
{
    struct Answer
    {
        bool done = false;
        bool found = false;
        int error = 0;
        QByteArray address;
        QByteArray txt;
        QString host;
        quint16 port = 0;
    };

    NetService *owner = nullptr;
    std::shared_ptr<AvahiClientConnection> connection = AvahiClientConnection::shared();
    ResolverHandle v4;
    ResolverHandle v6;
    Answer a4;
    Answer a6;
    QTimer grace;
    QTimer ipv6Later; // starts the IPv6 resolver
    QMetaObject::Connection onConnected;
    QMetaObject::Connection onLost;

    void start();
    void cancel();
    // Starts the IPv4 resolver, and the IPv6 one too when ipv6Now is set or the IPv4 one could
    // not start; otherwise the IPv6 one waits for ipv6Later.
    void createResolvers(bool ipv6Now = false);
    void freeResolvers();
    void evaluate(); // may end in a report that destroys the owner and this backend
    static void callback(AvahiServiceResolver *r, AvahiIfIndex interface, AvahiProtocol protocol,
                         AvahiResolverEvent event, const char *name, const char *type,
                         const char *domain, const char *hostName, const AvahiAddress *a,
                         uint16_t port, AvahiStringList *txt, AvahiLookupResultFlags flags,
                         void *userdata);
};

void NetService::BackendDeleter::operator()(Backend *b) const
{
    b->cancel();
    delete b;
}

void NetService::Backend::start()
{
    a4 = Answer();
    a6 = Answer();
    grace.stop();
    ipv6Later.stop();
    if (connection->lookupClient())
        createResolvers();
    // Otherwise the daemon is not there (yet): connected() starts the resolvers, and our own time
    // limit ends the wait.
}

void NetService::Backend::cancel()
{
    grace.stop();
    ipv6Later.stop();
    freeResolvers();
}

void NetService::Backend::freeResolvers()
{
    v4.reset();
    v6.reset();
}

void NetService::Backend::createResolvers(bool ipv6Now)
{
    AvahiClient *client = connection->lookupClient();
    if (!client)
        return;
    const QByteArray name = owner->name().toUtf8();
    const QByteArray type = dnsName(owner->type());
    const QByteArray domain = dnsName(owner->domain());
    const char *domainArg = domain.isEmpty() ? nullptr : domain.constData();
    for (AvahiProtocol family : {AVAHI_PROTO_INET, AVAHI_PROTO_INET6}) {
        Answer &answer = family == AVAHI_PROTO_INET ? a4 : a6;
        ResolverHandle &handle = family == AVAHI_PROTO_INET ? v4 : v6;
        if (answer.done || handle)
            continue;
        if (family == AVAHI_PROTO_INET6 && !ipv6Now && !a4.done) {
            if (!ipv6Later.isActive())
                ipv6Later.start(ipv6DelayMs);
            continue;
        }
        // The A query goes over the IPv4 transport: Avahi does not answer A queries over IPv6.
        const AvahiProtocol transport =
            family == AVAHI_PROTO_INET ? AVAHI_PROTO_INET : AVAHI_PROTO_UNSPEC;
        AvahiServiceResolver *r = avahi_service_resolver_new(
            client, AVAHI_IF_UNSPEC, transport, name.constData(), type.constData(), domainArg,
            family, AVAHI_LOOKUP_USE_MULTICAST, &Backend::callback, this);
        if (!r) {
            answer.done = true;
            answer.error = avahi_client_errno(client);
            qCWarning(lcDnsSd) << "cannot resolve" << owner->name() << avahi_strerror(answer.error);
            continue;
        }
        handle.reset(r);
        qCDebug(lcDnsSd) << "resolver started" << (family == AVAHI_PROTO_INET ? "IPv4" : "IPv6")
                         << owner->name();
    }
    if (v6 || a6.done)
        ipv6Later.stop();
    if (a4.done && a6.done) {
        // Neither could start: report on the next loop pass, never inside resolveWithTimeout().
        QPointer<NetService> guard(owner);
        const int error = a4.error;
        QMetaObject::invokeMethod(
            owner,
            [guard, error] {
                if (guard)
                    guard->resolutionFailed(error);
            },
            Qt::QueuedConnection);
    }
}

void NetService::Backend::callback(AvahiServiceResolver *r, AvahiIfIndex interface, AvahiProtocol,
                                   AvahiResolverEvent event, const char *, const char *,
                                   const char *, const char *hostName, const AvahiAddress *a,
                                   uint16_t port, AvahiStringList *txt, AvahiLookupResultFlags,
                                   void *userdata)
{
    auto *self = static_cast<Backend *>(userdata);
    const bool isV4 = self->v4.get() == r;
    if (!isV4 && self->v6.get() != r)
        return; // a resolver already given up
    Answer &answer = isV4 ? self->a4 : self->a6;
    answer.done = true;
    if (event == AVAHI_RESOLVER_FOUND && a) {
        answer.found = true;
        answer.address = socketAddress(a, port, interface);
        answer.txt = wireTxt(txt);
        answer.host = hostName ? QString::fromUtf8(hostName) : QString();
        answer.port = port;
    } else {
        answer.error = avahi_client_errno(avahi_service_resolver_get_client(r));
        if (answer.error == 0)
            answer.error = AVAHI_ERR_FAILURE;
    }
    qCDebug(lcDnsSd) << "resolver" << (isV4 ? "IPv4" : "IPv6") << "for" << self->owner->name()
                     << (answer.found ? "found" : "failed") << answer.error << "txt"
                     << answer.txt.toHex(' ');
    // One result per resolver; freeing it inside its own callback is allowed.
    (isV4 ? self->v4 : self->v6).reset();
    self->evaluate();
}

void NetService::Backend::evaluate()
{
    NetService *service = owner;
    auto succeed = [service](const Answer &first, const Answer *second) {
        QList<QByteArray> addresses{first.address};
        if (second && second->found)
            addresses.append(second->address);
        // Ends the resolution; the owner (and this backend) may be gone afterwards.
        service->resolutionSucceeded(addresses, first.txt, first.host, first.port);
    };
    if (a4.found) {
        grace.stop();
        succeed(a4, &a6);
        return;
    }
    if (a6.found) {
        if (a4.done) {
            succeed(a6, nullptr);
            return;
        }
        if (!grace.isActive())
            grace.start(ipv4GraceMs);
        return;
    }
    if (a4.done && !a6.done && !v6) {
        // IPv4 gave up before the IPv6 resolver joined: it starts now. A failure to start it
        // ends the resolution below.
        createResolvers(true);
        if (!a6.done)
            return;
    }
    if (a4.done && a6.done) {
        // Both failed: the IPv4 side's reason (a timeout, normally) stands for both.
        service->resolutionFailed(a4.error != 0 ? a4.error : a6.error);
    }
}

void NetService::startResolving()
{
    if (!m_backend) {
        m_backend.reset(new Backend);
        Backend *b = m_backend.get();
        b->owner = this;
        b->grace.setSingleShot(true);
        b->grace.setTimerType(Qt::PreciseTimer);
        b->ipv6Later.setSingleShot(true);
        // Armed only while the IPv4 resolver is still out; a failure to start the IPv6 one is
        // then reported by the IPv4 one's outcome.
        QObject::connect(&b->ipv6Later, &QTimer::timeout, this, [b] { b->createResolvers(true); });
        QObject::connect(&b->grace, &QTimer::timeout, this, [b] {
            // The IPv4 answer did not come in time: the IPv6 one stands alone.
            b->freeResolvers();
            b->owner->resolutionSucceeded({b->a6.address}, b->a6.txt, b->a6.host, b->a6.port);
        });
        b->onConnected =
            QObject::connect(b->connection.get(), &AvahiClientConnection::connected, this, [this] {
                if (m_resolving && m_backend && !m_backend->v4 && !m_backend->v6)
                    m_backend->createResolvers();
            });
        b->onLost =
            QObject::connect(b->connection.get(), &AvahiClientConnection::lost, this, [this] {
                // The resolvers died with the daemon; connected() starts
                // new ones if time is left.
                if (m_backend) {
                    m_backend->freeResolvers();
                    m_backend->a4 = Backend::Answer();
                    m_backend->a6 = Backend::Answer();
                    m_backend->grace.stop();
                    m_backend->ipv6Later.stop();
                }
            });
    }
    m_backend->start();
}

void NetService::stopResolving()
{
    if (m_backend)
        m_backend->cancel();
}

} // namespace platform
