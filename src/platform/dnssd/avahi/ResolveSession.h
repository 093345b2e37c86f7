#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace platform {

// How one resolution of a service combines its two lookups, one for an IPv4 address and one for
// an IPv6 address, into its one outcome. No Avahi in here: the owner (the resolver engine on the
// DNS-SD thread) turns Avahi's resolver callbacks and its own timers into the calls below and
// carries out what the Driver is asked; tests script both sides.
//
// The rules:
// - the IPv4 lookup starts first; the IPv6 one joins when the IPv4 one has failed (at once), or
//   when it has not answered by ipv6JoinDue() (its owner calls that a second after start()):
//   every lookup costs the daemon work and blocking calls, and on a LAN nearly every server
//   answers over IPv4 at once;
// - an IPv4 answer ends the resolution at once, with the IPv4 address first and the IPv6 address
//   after it when that one is in already;
// - an IPv6 answer alone waits for the IPv4 one: a dual-stack server is delivered with its IPv4
//   address whenever that arrives within the resolution's time limit. Only at fallbackDue()
//   (its owner calls that shortly before the limit) or when the IPv4 lookup has failed does the
//   IPv6 answer stand alone, for a server that has no IPv4 address;
// - both failed: the resolution fails with the IPv4 lookup's error (the IPv6 one's when the IPv4
//   one gave none);
// - each lookup is freed after its first result (an open resolver keeps reporting);
// - daemonLost() frees both lookups and forgets their answers (they died with the daemon);
//   daemonConnected() starts again from the IPv4 lookup if the resolution is still running.
// After finish() nothing more happens until the next start().
class ResolveSession
{
public:
    enum Family { IPv4, IPv6 };

    struct Answer
    {
        QByteArray address; // one raw socket address, port included
        QByteArray txt;     // TXT wire bytes
        QString host;
        quint16 port = 0;
    };

    struct Outcome
    {
        bool found = false;
        QList<QByteArray> addresses; // IPv4 first where there is one
        QByteArray txt;
        QString host;
        quint16 port = 0;
        int error = 0; // when !found
    };

    class Driver
    {
    public:
        virtual ~Driver() = default;
        // Starts the lookup for the family; 0 when it runs, otherwise the error that kept it
        // from starting (it then counts as failed with that error).
        virtual int startLookup(Family family) = 0;
        // Abandons the lookup of the family; nothing more is heard of it.
        virtual void freeLookup(Family family) = 0;
        // The resolution's one outcome. Called at most once per start().
        virtual void finish(const Outcome &outcome) = 0;
    };

    explicit ResolveSession(Driver *driver) : m_driver(driver) {}

    // Starts a resolution (abandoning one that runs). With connected false the lookups wait
    // for daemonConnected().
    void start(bool connected);
    // Abandons the resolution silently.
    void cancel();
    bool isRunning() const { return m_running; }

    void found(Family family, const Answer &answer);
    void failed(Family family, int error);
    void ipv6JoinDue();
    void fallbackDue();
    void daemonLost();
    void daemonConnected();

    // Whether the lookup of the family is out (started and not yet answered): for tests.
    bool isLookingUp(Family family) const { return side(family).lookingUp; }

private:
    struct Side
    {
        bool lookingUp = false;
        bool done = false;
        bool found = false;
        int error = 0;
        Answer answer;
    };
    Side &side(Family f) { return f == IPv4 ? m_v4 : m_v6; }
    const Side &side(Family f) const { return f == IPv4 ? m_v4 : m_v6; }

    void startLookup(Family family);
    void freeLookups();
    void evaluate();
    void finishWith(const Outcome &outcome);

    Driver *m_driver;
    bool m_running = false;
    bool m_connected = false;
    bool m_ipv6Joined = false; // the IPv6 lookup may run (joined, or IPv4 failed)
    Side m_v4;
    Side m_v6;
};

} // namespace platform
