#pragma once

#include "platform/dnssd/NetService.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace platform {

// Browses DNS-SD for one service type and reports services as they come and go.
//
// One service is (name, type, domain), its DNS names compared as NetService::sameDnsName does
// (ASCII case only). The daemon may see it several times (once per interface and IP transport);
// the browser reports it found once, when its first instance appears, and removed once, when its
// last instance goes. Each found report hands over a new handle
// (NetServicePtr, kept by whoever wants it); a removed report hands over a handle equal to it
// (NetService::isEqual), not necessarily the same object.
//
// Main thread only. Every signal is emitted from the event loop, never inside the call that
// started or stopped the browse, in the order the daemon reported. The browse itself runs on the
// DNS-SD thread: no call here waits for the daemon, also when it hangs. A handler may destroy the
// browser.
//
// Searching: willSearch() once the browse is really running on the daemon (a missing daemon is
// waited for). When the daemon goes away, every found service is reported removed and
// didStopSearch() follows; once it is back the browse resumes by itself with willSearch() and
// the services are found again. A browse that the daemon reports failed ends the same way
// (removed reports, didStopSearch()) and starts again by itself a second later, the wait
// doubling with every failure in a row up to 30 s. stop() ends the browse with didStopSearch().
// didNotSearch() only for a request that cannot work (a bad type or domain, or a second
// search while one runs).
class NetServiceBrowser : public QObject
{
    Q_OBJECT
public:
    explicit NetServiceBrowser(QObject *parent = nullptr);
    ~NetServiceBrowser() override;

    // Starts browsing for `type` ("_zelkoran._tcp.") in `domain` ("" = the default domain).
    // A second call while browsing reports didNotSearch().
    virtual void searchForServicesOfType(const QString &type, const QString &domain);
    // Ends the browse; didStopSearch() follows if it was searching.
    virtual void stop();

    // Error dictionary key of didNotSearch(); its value is an int.
    static inline const QString ErrorCodeKey = QStringLiteral("NetServicesErrorCode");

Q_SIGNALS:
    void willSearch(platform::NetServiceBrowser *browser);
    void didStopSearch(platform::NetServiceBrowser *browser);
    void didNotSearch(platform::NetServiceBrowser *browser, const QVariantMap &errorDict);
    void didFindService(platform::NetServiceBrowser *browser, platform::NetServicePtr service,
                        bool moreComing);
    void didRemoveService(platform::NetServiceBrowser *browser, platform::NetServicePtr service,
                          bool moreComing);

private:
    struct Backend;
    struct BackendDeleter
    {
        void operator()(Backend *b) const;
    };
    std::unique_ptr<Backend, BackendDeleter> m_backend;
};

} // namespace platform
