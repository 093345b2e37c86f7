#pragma once

#include <QObject>

#include <memory>

struct AvahiClient;

namespace platform {

class AvahiPollAdapter;

// The one connection of this process to the system's avahi-daemon, shared by every browser,
// service handle and publisher (shared()). Main thread only.
//
// The daemon need not be there: the connection waits for it to appear. When the daemon dies, the
// connection emits lost(), frees the client on the next loop pass and creates a new one, which
// again waits for the daemon; running() follows once it is back.
class AvahiClientConnection : public QObject
{
    Q_OBJECT
public:
    // The shared connection, created on first use and freed when its last user lets it go.
    static std::shared_ptr<AvahiClientConnection> shared();

    ~AvahiClientConnection() override;

    // The client, non-null only while the daemon is running and reachable (between running()
    // and lost()). Objects made on it must be freed before lost() handlers return.
    AvahiClient *client() const { return m_running ? m_client.get() : nullptr; }
    bool isRunning() const { return m_running; }

    // How many times the client has been (re)created; for tests.
    int generation() const { return m_generation; }

Q_SIGNALS:
    // The daemon is running: browse, resolve and publish now. Emitted from the loop, also after
    // every reconnection.
    void running();
    // The daemon's host name is being (re)registered or collided: publishers withdraw their
    // entries until the next running().
    void registering();
    // The daemon went away. Every Avahi object made on client() must be freed inside the
    // handlers; client() is null from now on until the next running().
    void lost();

private:
    AvahiClientConnection();
    void createClient();
    void freeClient();
    static void stateCallback(AvahiClient *client, int state, void *userdata);

    std::unique_ptr<AvahiPollAdapter> m_poll;
    struct ClientDeleter
    {
        void operator()(AvahiClient *c) const;
    };
    // Declared after the poll adapter: the client goes first.
    std::unique_ptr<AvahiClient, ClientDeleter> m_client;
    bool m_running = false;
    int m_generation = 0;
    bool m_warnedNoBus = false;
};

} // namespace platform
