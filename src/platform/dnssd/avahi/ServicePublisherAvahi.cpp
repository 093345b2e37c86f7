// ServicePublisher on an Avahi entry group.
//
// The publisher lives on the main thread; its entry group is made, filled and freed on the
// DNS-SD thread (DnsSdThread) by a PublishEngine, so that the main thread never waits for the
// daemon. The engine reports the name in use and the group's state back in order.
#include "platform/dnssd/ServicePublisher.h"

#include "platform/dnssd/DnsSdLogging.h"
#include "platform/dnssd/avahi/AvahiClientConnection.h"
#include "platform/dnssd/avahi/DnsSdThread.h"
#include "platform/dnssd/avahi/ReportChannel.h"

#include <QThread>

#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

namespace platform {

namespace {

struct GroupDeleter
{
    void operator()(AvahiEntryGroup *g) const { avahi_entry_group_free(g); }
};
using GroupHandle = std::unique_ptr<AvahiEntryGroup, GroupDeleter>;

struct StringListDeleter
{
    void operator()(AvahiStringList *l) const { avahi_string_list_free(l); }
};

struct PublishReport
{
    enum Kind { Published, Renamed, Withdrawn, Failed } kind;
    QString name;
    int error = 0;
};

// The entry group, on the DNS-SD thread. Made on the main thread and moved to the DNS-SD thread;
// every call after that runs there.
class PublishEngine : public QObject
{
public:
    using Deliver = std::function<void(quint64 id, const PublishReport &)>;

    PublishEngine(ReportChannelPtr reports, Deliver deliver)
        : m_reports(std::move(reports)), m_deliver(std::move(deliver))
    {
    }
    // On the DNS-SD thread, from the event loop: freeing the group withdraws its records (the
    // daemon sends goodbye packets).
    ~PublishEngine() override { withdraw(); }

    void publish(AvahiClientConnection &connection, quint64 id, const QString &name,
                 const QByteArray &type, quint16 port, const QByteArrayList &txt)
    {
        if (!m_connection) {
            m_connection = &connection;
            connect(m_connection, &AvahiClientConnection::running, this, [this] {
                if (m_wanted && !m_group)
                    add(nullptr);
            });
            // The host name is being registered again, or the daemon is gone: the records went
            // with it. They are added again at the next running().
            auto drop = [this] {
                m_group.reset();
                if (m_wanted)
                    report({PublishReport::Withdrawn, m_name, 0});
            };
            connect(m_connection, &AvahiClientConnection::registering, this, drop);
            connect(m_connection, &AvahiClientConnection::lost, this, drop);
        }
        withdraw();
        m_id = id;
        m_name = name;
        m_type = type;
        m_port = port;
        m_txt = txt;
        m_wanted = true;
        if (m_connection->client())
            add(nullptr);
    }

    void withdraw()
    {
        m_wanted = false;
        m_group.reset();
    }

private:
    void report(const PublishReport &r)
    {
        m_reports->post([deliver = m_deliver, id = m_id, r] { deliver(id, r); });
    }

    void fail(int error)
    {
        qCWarning(lcDnsSd) << "cannot publish" << m_name << avahi_strerror(error);
        withdraw();
        report({PublishReport::Failed, m_name, error});
    }

    void takeAlternativeName()
    {
        char *alternative = avahi_alternative_service_name(m_name.toUtf8().constData());
        qCDebug(lcDnsSd) << "name collision:" << m_name << "->" << alternative;
        m_name = QString::fromUtf8(alternative);
        avahi_free(alternative);
        report({PublishReport::Renamed, m_name, 0});
    }

    // Adds the service under m_name and commits; on a local name clash moves on to the
    // alternative name. Runs only while the daemon is running.
    void add(AvahiEntryGroup *g)
    {
        AvahiClient *client = m_connection->client();
        if (!client)
            return;
        if (!g) {
            // The callback fires for the first time inside avahi_entry_group_new: it uses the
            // group pointer it receives, not m_group, which is still empty then.
            g = avahi_entry_group_new(client, &PublishEngine::groupCallback, this);
            if (!g) {
                fail(avahi_client_errno(client));
                return;
            }
            m_group.reset(g);
        }
        std::unique_ptr<AvahiStringList, StringListDeleter> txt;
        for (const QByteArray &s : std::as_const(m_txt)) {
            if (s.size() > 255) {
                fail(AVAHI_ERR_INVALID_RECORD);
                return;
            }
            txt.reset(avahi_string_list_add_arbitrary(
                txt.release(), reinterpret_cast<const uint8_t *>(s.constData()), size_t(s.size())));
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray name = m_name.toUtf8();
            int rc = avahi_entry_group_add_service_strlst(
                g, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), name.constData(),
                m_type.constData(), nullptr, nullptr, m_port, txt.get());
            if (rc == AVAHI_ERR_COLLISION) {
                // A clash with a service of this very host is refused at once.
                takeAlternativeName();
                avahi_entry_group_reset(g);
                continue;
            }
            if (rc < 0) {
                fail(rc);
                return;
            }
            rc = avahi_entry_group_commit(g);
            if (rc < 0)
                fail(rc);
            return;
        }
        fail(AVAHI_ERR_COLLISION);
    }

    static void groupCallback(AvahiEntryGroup *g, AvahiEntryGroupState state, void *userdata)
    {
        auto *self = static_cast<PublishEngine *>(userdata);
        switch (state) {
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            self->report({PublishReport::Published, self->m_name, 0});
            break;
        case AVAHI_ENTRY_GROUP_COLLISION:
            // Another host has the name: move on to the next one on the same group.
            self->report({PublishReport::Withdrawn, self->m_name, 0});
            self->takeAlternativeName();
            avahi_entry_group_reset(g);
            self->add(g);
            break;
        case AVAHI_ENTRY_GROUP_FAILURE:
            self->fail(avahi_client_errno(avahi_entry_group_get_client(g)));
            break;
        case AVAHI_ENTRY_GROUP_UNCOMMITED:
        case AVAHI_ENTRY_GROUP_REGISTERING:
            break;
        }
    }

    AvahiClientConnection *m_connection = nullptr; // from the first publish() on
    ReportChannelPtr m_reports;
    Deliver m_deliver;
    quint64 m_id = 0;
    QString m_name;
    QByteArray m_type;
    quint16 m_port = 0;
    QByteArrayList m_txt;
    bool m_wanted = false;
    GroupHandle m_group;
};

} // namespace

// The main thread's side: the channel the engine reports through (closed before this goes).
struct ServicePublisher::Backend
{
    ServicePublisher *owner = nullptr;
    std::shared_ptr<DnsSdThread> thread = DnsSdThread::shared();
    ReportChannelPtr reports = thread->channel();
    PublishEngine *engine = nullptr; // lives on the DNS-SD thread; freed there
    quint64 current = 0;             // the publish() asked for last
    bool wanted = false;

    void deliver(quint64 id, const PublishReport &r);
};

void ServicePublisher::BackendDeleter::operator()(Backend *b) const
{
    b->reports->close();
    PublishEngine *engine = b->engine;
    // Withdrawn on the DNS-SD thread, before that thread ends (DnsSdThread runs what is queued
    // when its last user goes).
    b->thread->post([engine](AvahiClientConnection &) { delete engine; });
    delete b;
}

ServicePublisher::ServicePublisher(const QString &name, const QString &type, quint16 port,
                                   const QByteArrayList &txt, QObject *parent)
    : QObject(parent), m_name(name), m_type(type), m_port(port), m_txt(txt)
{
    if (m_type.endsWith(QLatin1Char('.')))
        m_type.chop(1);
}

ServicePublisher::~ServicePublisher() = default;

void ServicePublisher::Backend::deliver(quint64 id, const PublishReport &r)
{
    if (id != current || !wanted)
        return;
    switch (r.kind) {
    case PublishReport::Published:
        owner->m_name = r.name;
        if (!owner->m_established) {
            owner->m_established = true;
            Q_EMIT owner->published(r.name);
        }
        return;
    case PublishReport::Renamed:
        owner->m_name = r.name;
        return;
    case PublishReport::Withdrawn:
        owner->m_established = false;
        return;
    case PublishReport::Failed:
        wanted = false;
        owner->m_established = false;
        Q_EMIT owner->failed(r.error);
        return;
    }
}

void ServicePublisher::publish()
{
    if (!m_backend) {
        m_backend.reset(new Backend);
        Backend *b = m_backend.get();
        b->owner = this;
        b->engine = new PublishEngine(
            b->reports, [b](quint64 id, const PublishReport &r) { b->deliver(id, r); });
        b->engine->moveToThread(b->thread->thread());
    }
    Backend *b = m_backend.get();
    if (b->wanted)
        return;
    b->wanted = true;
    const quint64 id = ++b->current;
    PublishEngine *engine = b->engine;
    b->thread->post(
        [engine, id, name = m_name, type = m_type.toUtf8(), port = m_port,
         txt = m_txt](AvahiClientConnection &c) { engine->publish(c, id, name, type, port, txt); });
}

void ServicePublisher::unpublish()
{
    if (!m_backend)
        return;
    Backend *b = m_backend.get();
    b->wanted = false;
    ++b->current;
    m_established = false;
    PublishEngine *engine = b->engine;
    b->thread->post([engine](AvahiClientConnection &) { engine->withdraw(); });
}

} // namespace platform
