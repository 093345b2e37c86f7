#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <vector>

namespace platform {

// The life of one browse and the services it has found, without Avahi: the owner (the browser
// engine on the DNS-SD thread) turns Avahi's browser callbacks, the connection's state and its
// own retry timer into the calls below and carries out what the Driver is asked; tests script
// both sides.
//
// Services: the daemon reports a service once per (interface, protocol) that carries it. A
// service, (name, type, domain) with DNS names compared as NetService::sameDnsName has it (ASCII
// case only), is found when its first instance appears and removed when its last one goes; a
// second report of an instance already present, and the removal of an unknown one, change
// nothing. The name reported is the one its first instance carried.
//
// Searching: willSearch once the browser runs on the daemon. When the browse ends otherwise than
// by stop() (the daemon goes away, or the daemon reports the browse failed), every service found
// is reported removed, then didStopSearch. After a daemon restart the browse starts again when
// the daemon is back; after a failed browse it starts again by itself, firstRetryMs later, the
// wait doubling with each failure in a row up to lastRetryMs, and back to firstRetryMs once a
// browse has worked (it reported its cache read, or a service). A browser that cannot be made
// is a failed browse too, unless the error is lasting (a bad type or domain): then didNotSearch,
// and no retry.
class BrowseSession
{
public:
    static constexpr int firstRetryMs = 1000;
    static constexpr int lastRetryMs = 30000;

    struct Service
    {
        QString name;
        QString type;
        QString domain;
    };

    struct StartResult
    {
        int error = 0;        // 0: the browser runs
        bool lasting = false; // an error that another try would meet again
    };

    class Driver
    {
    public:
        virtual ~Driver() = default;
        virtual StartResult startBrowser() = 0;
        virtual void freeBrowser() = 0;
        virtual void armRetry(int ms) = 0;
        virtual void cancelRetry() = 0;
        virtual void willSearch() = 0;
        virtual void found(const Service &service) = 0;
        virtual void removed(const Service &service) = 0;
        virtual void didStopSearch() = 0;
        virtual void didNotSearch(int error) = 0;
    };

    explicit BrowseSession(Driver *driver) : m_driver(driver) {}

    // Begins browsing (now when connected, else once daemonConnected() comes).
    void start(bool connected);
    // Ends the browse silently: the browser is freed, what was found forgotten, nothing reported.
    void stop();

    void daemonConnected();
    void daemonLost();

    // Avahi's browser reports.
    void instanceNew(int interface, int protocol, const QString &name, const QString &type,
                     const QString &domain);
    void instanceRemoved(int interface, int protocol, const QString &name, const QString &type,
                         const QString &domain);
    void failed(int error);
    void working();
    void retryDue();

    bool isBrowsing() const { return m_browsing; }
    int nextRetryMs() const { return m_retryMs; }
    // The services found, in the order found (for tests).
    QList<Service> services() const;

private:
    struct Entry
    {
        Service service;
        QList<QPair<int, int>> instances; // (interface, protocol)
    };

    void startBrowser();
    // Frees the browser and reports every service removed, then didStopSearch.
    void endBrowse();
    std::vector<Entry>::iterator find(const QString &name, const QString &type,
                                      const QString &domain);

    Driver *m_driver;
    bool m_wanted = false;
    bool m_connected = false;
    bool m_browsing = false; // a browser exists (willSearch reported)
    bool m_retryArmed = false;
    int m_retryMs = firstRetryMs;
    std::vector<Entry> m_entries; // in the order found
};

} // namespace platform
