#pragma once

#include <QObject>

#include <memory>

struct AvahiClient;

namespace platform {

class AvahiPollAdapter;

// The one connection of this process to the system's avahi-daemon, shared by every browser,
// service handle and publisher. It lives on the DNS-SD thread (DnsSdThread makes it, frees it
// and runs its poll adapter there): use it on that thread only.
//
// The daemon need not be there: the connection waits for it to appear. When the daemon dies, the
// connection emits lost(), frees the client on the next loop pass and creates a new one, which
// again waits for the daemon; connected() and running() follow once it is back.
//
// Two levels of readiness: browsing and resolving work as soon as the daemon answers (connected,
// lookupClient()), also while it is still registering its own host name, which takes it the
// better part of a second after a start; publishing waits until it is running (client()).
class AvahiClientConnection : public QObject
{
    Q_OBJECT
public:
    AvahiClientConnection();
    ~AvahiClientConnection() override;

    // Creates the client; from then on the connection follows the daemon by itself.
    void start();

    // The client for publishing, non-null only while the daemon is running and reachable
    // (between running() and lost()). Objects made on it must be freed before lost() handlers
    // return.
    AvahiClient *client() const { return m_running ? m_client.get() : nullptr; }
    bool isRunning() const { return m_running; }
    // The client for browsing and resolving, non-null while the daemon answers (between
    // connected() and lost()), running or registering its host name. Objects made on it must be
    // freed before lost() handlers return.
    AvahiClient *lookupClient() const { return m_connected ? m_client.get() : nullptr; }
    bool isConnected() const { return m_connected; }

    // How many times the client has been (re)created; for tests.
    int generation() const { return m_generation; }

Q_SIGNALS:
    // The daemon answers: browse and resolve now. Emitted from the loop, also after every
    // reconnection; before running().
    void connected();
    // The daemon is running: browse, resolve and publish now. Emitted from the loop, also after
    // every reconnection.
    void running();
    // The daemon's host name is being (re)registered or collided: publishers withdraw their
    // entries until the next running().
    void registering();
    // The daemon went away. Every Avahi object made on either client must be freed inside the
    // handlers; both are null from now on until the next connected() and running().
    void lost();

private:
    void createClient();
    void freeClient();
    static void stateCallback(AvahiClient *client, int state, void *userdata);
    // Emits signal on the next loop pass if the flag is still set then.
    void emitFromTheLoop(void (AvahiClientConnection::*signal)(),
                         bool AvahiClientConnection::*stillTrue);

    std::unique_ptr<AvahiPollAdapter> m_poll;
    struct ClientDeleter
    {
        void operator()(AvahiClient *c) const;
    };
    // Declared after the poll adapter: the client goes first.
    std::unique_ptr<AvahiClient, ClientDeleter> m_client;
    bool m_connected = false;
    bool m_running = false;
    int m_generation = 0;
    bool m_warnedNoBus = false;
};

} // namespace platform
