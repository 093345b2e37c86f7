#include "platform/dnssd/avahi/AvahiClientConnection.h"

#include "platform/dnssd/DnsSdLogging.h"
#include "platform/dnssd/avahi/AvahiPollAdapter.h"

#include <QTimer>

#include <avahi-client/client.h>
#include <avahi-common/error.h>

namespace platform {

void AvahiClientConnection::ClientDeleter::operator()(AvahiClient *c) const
{
    avahi_client_free(c);
}

AvahiClientConnection::AvahiClientConnection() : m_poll(std::make_unique<AvahiPollAdapter>()) {}

AvahiClientConnection::~AvahiClientConnection()
{
    freeClient();
}

void AvahiClientConnection::start()
{
    if (!m_client)
        createClient();
}

void AvahiClientConnection::createClient()
{
    ++m_generation;
    int error = 0;
    // With NO_FAIL a missing daemon is not an error: the client waits in CONNECTING. The first
    // state callback runs inside avahi_client_new and stores the pointer it receives.
    AvahiClient *made = avahi_client_new(
        m_poll->api(), AVAHI_CLIENT_NO_FAIL,
        [](AvahiClient *c, AvahiClientState state, void *userdata) {
            stateCallback(c, int(state), userdata);
        },
        this, &error);
    if (!made) {
        // Without a system bus even NO_FAIL gives up at once: try again every second, and say so
        // once.
        if (!m_warnedNoBus)
            qCWarning(lcDnsSd) << "cannot reach avahi-daemon:" << avahi_strerror(error)
                               << "- retrying every second";
        m_warnedNoBus = true;
        QTimer::singleShot(1000, this, &AvahiClientConnection::createClient);
        return;
    }
    m_client.reset(made);
    m_warnedNoBus = false;
}

void AvahiClientConnection::freeClient()
{
    m_connected = false;
    m_running = false;
    m_client.reset();
}

void AvahiClientConnection::emitFromTheLoop(void (AvahiClientConnection::*signal)(),
                                            bool AvahiClientConnection::*stillTrue)
{
    // Not from inside avahi_client_new: users may be constructing right now. Dropped when the
    // state has been left again meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this, signal, stillTrue] {
            if (this->*stillTrue)
                Q_EMIT(this->*signal)();
        },
        Qt::QueuedConnection);
}

void AvahiClientConnection::stateCallback(AvahiClient *client, int state, void *userdata)
{
    auto *self = static_cast<AvahiClientConnection *>(userdata);
    // `client` may not be in m_client yet: the first call comes from inside avahi_client_new.
    const AvahiClientState s = AvahiClientState(state);
    if (!self->m_connected && (s == AVAHI_CLIENT_S_RUNNING || s == AVAHI_CLIENT_S_REGISTERING ||
                               s == AVAHI_CLIENT_S_COLLISION)) {
        self->m_connected = true;
        qCDebug(lcDnsSd) << "daemon connected";
        self->emitFromTheLoop(&AvahiClientConnection::connected,
                              &AvahiClientConnection::m_connected);
    }
    switch (s) {
    case AVAHI_CLIENT_S_RUNNING:
        if (!self->m_running) {
            self->m_running = true;
            qCDebug(lcDnsSd) << "daemon running";
            self->emitFromTheLoop(&AvahiClientConnection::running,
                                  &AvahiClientConnection::m_running);
        }
        break;
    case AVAHI_CLIENT_S_REGISTERING:
    case AVAHI_CLIENT_S_COLLISION:
        if (self->m_running) {
            self->m_running = false;
            Q_EMIT self->registering();
        }
        break;
    case AVAHI_CLIENT_CONNECTING:
        break;
    case AVAHI_CLIENT_FAILURE: {
        qCDebug(lcDnsSd) << "daemon lost:" << avahi_strerror(avahi_client_errno(client));
        const bool wasConnected = self->m_connected;
        self->m_connected = false;
        self->m_running = false;
        if (wasConnected)
            Q_EMIT self->lost();
        // Free and re-create on the next loop pass, never inside the client's own callback.
        QMetaObject::invokeMethod(
            self,
            [self, client] {
                if (self->m_client.get() != client)
                    return;
                self->freeClient();
                self->createClient();
            },
            Qt::QueuedConnection);
        break;
    }
    }
}

} // namespace platform
