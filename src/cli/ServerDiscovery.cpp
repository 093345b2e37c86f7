/*
 * run() makes one controller, looks at it every pollMs through quiet(), and ends its own event
 * loop when quiet() allows or the time limit passes, then collects the resolved services and
 * deletes the controller. The quiet period counts from m_lastChangeMs, which moves on each
 * delegate report, on the first look that sees the browse searching, and whenever the services or
 * their resolved state change. All run state is reset at the start of run(), so one object can run
 * again.
 */
#include "cli/ServerDiscovery.h"

#include "discovery/DeviceRecord.h"

#include <QEventLoop>
#include <QTimer>

namespace {
// How often the controller's state is looked at: the precision of the quiet period.
constexpr int pollMs = 20;
} // namespace

ServerDiscovery::ServerDiscovery(ControllerFactory factory) : m_factory(std::move(factory)) {}

ServerDiscovery::~ServerDiscovery() = default;

void ServerDiscovery::servicesFound(const DeviceList &)
{
    // Each reported list restarts the quiet period.
    m_lastChangeMs = m_clock.elapsed();
}

bool ServerDiscovery::quiet()
{
    const qint64 now = m_clock.elapsed();
    // m_searched latches on the first look that sees searching(), and the clock restarts there, so
    // the empty wait counts from the start of the browse.
    if (!m_searched && m_controller->searching()) {
        m_searched = true;
        m_lastChangeMs = now;
    }
    QList<QPair<const void *, bool>> handles;
    bool resolving = false;
    bool anyResolved = false;
    for (const platform::NetServicePtr &service : m_controller->services()) {
        const bool resolved = !service->addresses().isEmpty();
        handles.append({service.get(), resolved});
        resolving = resolving || service->isResolving();
        anyResolved = anyResolved || resolved;
    }
    // Compared by pointer and resolved flag, so a service added, removed, replaced or newly
    // resolved counts as a change.
    if (handles != m_handles) {
        m_handles = handles;
        m_lastChangeMs = now;
    }
    if (!m_searched || resolving)
        return false;
    // Example: one resolved server and no change since 1.2 s ends the run at 1.7 s; with none
    // resolved it waits 2 s from the last change.
    return now - m_lastChangeMs >= (anyResolved ? quietMs : emptyQuietMs);
}

QList<FoundServer> ServerDiscovery::run(double timeoutSeconds)
{
    m_clock.start();
    m_lastChangeMs = 0;
    m_handles.clear();
    m_searched = false;
    // Made and given its delegate in the same turn of the loop, as the remote screen does.
    m_controller = m_factory ? m_factory(this) : new ATVDeviceController(this);
    m_controller->setDelegate(this);

    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
        if (quiet())
            loop.quit();
    });
    poll.start(pollMs);
    // qMax keeps the limit at 1 ms or more, so a zero timeout still ends the loop.
    QTimer::singleShot(qMax(1, int(timeoutSeconds * 1000)), Qt::PreciseTimer, &loop,
                       [&loop] { loop.quit(); });
    loop.exec();

    QList<FoundServer> found;
    for (const platform::NetServicePtr &service : m_controller->services()) {
        if (service->addresses().isEmpty())
            continue; // not resolved (yet)
        // A resolved service that yields no device dictionary is left out.
        if (const std::optional<DeviceDictionary> device =
                DeviceRecord::stringDictionaryFromService(*service))
            found.append({service->name(), *device});
    }
    delete m_controller;
    m_controller = nullptr;
    return found;
}
