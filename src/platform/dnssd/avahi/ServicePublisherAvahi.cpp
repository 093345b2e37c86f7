// ServicePublisher on an Avahi entry group.
#include "platform/dnssd/ServicePublisher.h"

#include "platform/dnssd/DnsSdLogging.h"
#include "platform/dnssd/avahi/AvahiClientConnection.h"

#include <QPointer>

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

} // namespace

struct ServicePublisher::Backend
{
    ServicePublisher *owner = nullptr;
    std::shared_ptr<AvahiClientConnection> connection = AvahiClientConnection::shared();
    GroupHandle group;
    bool wanted = false;

    // Adds the service under owner->m_name and commits; on a local name clash moves on to the
    // alternative name. Runs only while the daemon is running.
    void add(AvahiEntryGroup *g);
    void withdraw();
    void takeAlternativeName();
    void fail(int error);
    static void groupCallback(AvahiEntryGroup *g, AvahiEntryGroupState state, void *userdata);
};

void ServicePublisher::BackendDeleter::operator()(Backend *b) const
{
    b->withdraw();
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

void ServicePublisher::publish()
{
    if (!m_backend) {
        m_backend.reset(new Backend);
        Backend *b = m_backend.get();
        b->owner = this;
        connect(b->connection.get(), &AvahiClientConnection::running, this, [b] {
            if (b->wanted && !b->group && b->connection->client())
                b->add(nullptr);
        });
        // The host name is being registered again, or the daemon is gone: our records went with
        // it. They are added again at the next running().
        auto drop = [this, b] {
            b->group.reset();
            m_established = false;
        };
        connect(b->connection.get(), &AvahiClientConnection::registering, this, drop);
        connect(b->connection.get(), &AvahiClientConnection::lost, this, drop);
    }
    if (m_backend->wanted)
        return;
    m_backend->wanted = true;
    if (m_backend->connection->client()) {
        QPointer<ServicePublisher> guard(this);
        QMetaObject::invokeMethod(
            this,
            [guard] {
                if (guard && guard->m_backend->wanted && !guard->m_backend->group &&
                    guard->m_backend->connection->client())
                    guard->m_backend->add(nullptr);
            },
            Qt::QueuedConnection);
    }
}

void ServicePublisher::unpublish()
{
    if (m_backend)
        m_backend->withdraw();
}

void ServicePublisher::Backend::withdraw()
{
    wanted = false;
    // Freeing the group withdraws its records (the daemon sends goodbye packets).
    group.reset();
    owner->m_established = false;
}

void ServicePublisher::Backend::fail(int error)
{
    qCWarning(lcDnsSd) << "cannot publish" << owner->m_name << avahi_strerror(error);
    withdraw();
    Q_EMIT owner->failed(error);
}

void ServicePublisher::Backend::takeAlternativeName()
{
    char *alternative = avahi_alternative_service_name(owner->m_name.toUtf8().constData());
    qCDebug(lcDnsSd) << "name collision:" << owner->m_name << "->" << alternative;
    owner->m_name = QString::fromUtf8(alternative);
    avahi_free(alternative);
}

void ServicePublisher::Backend::add(AvahiEntryGroup *g)
{
    AvahiClient *client = connection->client();
    if (!client)
        return;
    if (!g) {
        // The callback fires for the first time inside avahi_entry_group_new: it uses the group
        // pointer it receives, not `group`, which is still empty then.
        g = avahi_entry_group_new(client, &Backend::groupCallback, this);
        if (!g) {
            fail(avahi_client_errno(client));
            return;
        }
        group.reset(g);
    }
    std::unique_ptr<AvahiStringList, StringListDeleter> txt;
    for (const QByteArray &s : owner->m_txt) {
        if (s.size() > 255) {
            fail(AVAHI_ERR_INVALID_RECORD);
            return;
        }
        txt.reset(avahi_string_list_add_arbitrary(
            txt.release(), reinterpret_cast<const uint8_t *>(s.constData()), size_t(s.size())));
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = owner->m_name.toUtf8();
        const QByteArray type = owner->m_type.toUtf8();
        int rc = avahi_entry_group_add_service_strlst(
            g, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), name.constData(),
            type.constData(), nullptr, nullptr, owner->m_port, txt.get());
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

void ServicePublisher::Backend::groupCallback(AvahiEntryGroup *g, AvahiEntryGroupState state,
                                              void *userdata)
{
    auto *self = static_cast<Backend *>(userdata);
    switch (state) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
        if (!self->owner->m_established) {
            self->owner->m_established = true;
            Q_EMIT self->owner->published(self->owner->m_name);
        }
        break;
    case AVAHI_ENTRY_GROUP_COLLISION:
        // Another host has the name: move on to the next one on the same group.
        self->owner->m_established = false;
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

} // namespace platform
