/*
 * Drives one browse with four flags: m_wanted (start() called, stop() not since), m_connected,
 * m_browsing and m_retryArmed; startBrowser() asks the Driver for a browser only when the first
 * two hold and the last two do not. A failure ends the browse, reports its services removed and
 * arms a retry whose wait doubles with each failure. m_entries groups each service's (interface,
 * protocol) instances, so found and removed fire once per service.
 */
#include "platform/dnssd/avahi/BrowseSession.h"

#include "platform/dnssd/NetService.h"

#include <algorithm>

namespace platform {

void BrowseSession::start(bool connected)
{
    // Calling stop() first means a restart frees any earlier browser and retry and forgets their
    // services without reporting them.
    stop();
    m_wanted = true;
    m_connected = connected;
    m_retryMs = firstRetryMs;
    if (m_connected)
        startBrowser();
}

void BrowseSession::stop()
{
    m_wanted = false;
    if (m_retryArmed) {
        m_retryArmed = false;
        m_driver->cancelRetry();
    }
    if (m_browsing) {
        m_browsing = false;
        m_driver->freeBrowser();
    }
    m_entries.clear();
}

void BrowseSession::startBrowser()
{
    // Refuses while a retry is pending; retryDue() clears m_retryArmed before calling here.
    if (!m_wanted || !m_connected || m_browsing || m_retryArmed)
        return;
    const StartResult result = m_driver->startBrowser();
    if (result.error == 0) {
        m_browsing = true;
        m_driver->willSearch();
        return;
    }
    // Clearing m_wanted means neither daemonConnected() nor a retry tries again until the next
    // start().
    if (result.lasting) {
        m_wanted = false;
        m_driver->didNotSearch(result.error);
        return;
    }
    // m_wanted is still set and m_browsing false here, so failed() only arms the retry.
    failed(result.error);
}

void BrowseSession::endBrowse()
{
    if (m_browsing) {
        m_browsing = false;
        m_driver->freeBrowser();
    }
    // m_entries is swapped out first, so it is already empty while the Driver hears each removal.
    std::vector<Entry> lost;
    lost.swap(m_entries);
    for (const Entry &e : lost)
        m_driver->removed(e.service);
    m_driver->didStopSearch();
}

void BrowseSession::daemonConnected()
{
    if (m_connected)
        return;
    m_connected = true;
    // A daemon that has just come back is worth a try at once.
    m_retryMs = firstRetryMs;
    // startBrowser() refuses while a retry is armed, so the pending one must go for the immediate
    // try to run.
    if (m_retryArmed) {
        m_retryArmed = false;
        m_driver->cancelRetry();
    }
    startBrowser();
}

void BrowseSession::daemonLost()
{
    m_connected = false;
    if (m_retryArmed) {
        m_retryArmed = false;
        m_driver->cancelRetry();
    }
    // The browser died with the daemon; what it found is gone as far as we can know.
    if (m_browsing)
        endBrowse();
}

void BrowseSession::failed(int)
{
    if (!m_wanted)
        return;
    if (m_browsing)
        endBrowse();
    // Comes back by itself, later each time it fails again.
    m_retryArmed = true;
    m_driver->armRetry(m_retryMs);
    // The doubling comes after arming: with 1000 and 30000, failures in a row wait 1000, 2000,
    // 4000, 8000, 16000, then 30000 (32000 clamped).
    m_retryMs = std::min(m_retryMs * 2, lastRetryMs);
}

void BrowseSession::working()
{
    if (m_browsing)
        m_retryMs = firstRetryMs;
}

void BrowseSession::retryDue()
{
    // A due report after the retry was cancelled changes nothing.
    if (!m_retryArmed)
        return;
    m_retryArmed = false;
    startBrowser();
}

std::vector<BrowseSession::Entry>::iterator
BrowseSession::find(const QString &name, const QString &type, const QString &domain)
{
    return std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &e) {
        return NetService::sameDnsName(e.service.name, name) &&
               NetService::sameDnsName(e.service.type, type) &&
               NetService::sameDnsName(e.service.domain, domain);
    });
}

void BrowseSession::instanceNew(int interface, int protocol, const QString &name,
                                const QString &type, const QString &domain)
{
    if (!m_browsing)
        return;
    working();
    const QPair<int, int> instance{interface, protocol};
    const auto it = find(name, type, domain);
    if (it != m_entries.end()) {
        // Instances are kept unique, so each needs exactly one removal.
        if (!it->instances.contains(instance))
            it->instances.append(instance);
        return; // another instance of a service already reported, or the same one again
    }
    m_entries.push_back(Entry{Service{name, type, domain}, {instance}});
    m_driver->found(m_entries.back().service);
}

void BrowseSession::instanceRemoved(int interface, int protocol, const QString &name,
                                    const QString &type, const QString &domain)
{
    if (!m_browsing)
        return;
    const auto it = find(name, type, domain);
    if (it == m_entries.end())
        return;
    it->instances.removeOne(QPair<int, int>{interface, protocol});
    if (!it->instances.isEmpty())
        return;
    // Copied before erase(), which destroys the Entry the iterator points at.
    const Service service = it->service;
    m_entries.erase(it);
    m_driver->removed(service);
}

QList<BrowseSession::Service> BrowseSession::services() const
{
    QList<Service> out;
    for (const Entry &e : m_entries)
        out.append(e.service);
    return out;
}

} // namespace platform
