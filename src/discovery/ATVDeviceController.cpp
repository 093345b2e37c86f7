/*
 * Browses DNS-SD for one service type through a browser it owns, keeps every reported service
 * handle in the order reported, and starts resolving each one as soon as it is found. After each
 * successful resolution it rebuilds a device list from all held handles and hands it to the
 * delegate. The browser's start and stop signals drive the searching flag and the log line.
 * Removal reports and failed resolutions go through removeServices, the only place entries leave
 * the list. The destructor releases the handles before the browser.
 */
#include "discovery/ATVDeviceController.h"

#include "platform/core/SystemLog.h"

#include <QStringList>

namespace {
const QString serviceType = QStringLiteral("_zelkoran._tcp.");
// Seconds passed to resolveWithTimeout for every found service.
constexpr double resolveTimeoutSeconds = 5.0;
} // namespace

ATVDeviceController::ATVDeviceController(QObject *parent)
    : ATVDeviceController(std::make_unique<platform::NetServiceBrowser>(), parent)
{
}

ATVDeviceController::ATVDeviceController(std::unique_ptr<platform::NetServiceBrowser> browser,
                                         QObject *parent)
    : QObject(parent), m_browser(std::move(browser))
{
    using platform::NetServiceBrowser;
    // Connected before searchForServicesOfType is called, so no report from the search can arrive
    // before its handler is in place.
    connect(m_browser.get(), &NetServiceBrowser::willSearch, this,
            &ATVDeviceController::netServiceBrowserWillSearch);
    connect(m_browser.get(), &NetServiceBrowser::didStopSearch, this,
            &ATVDeviceController::netServiceBrowserDidStopSearch);
    connect(m_browser.get(), &NetServiceBrowser::didFindService, this,
            &ATVDeviceController::netServiceBrowserDidFindService);
    connect(m_browser.get(), &NetServiceBrowser::didRemoveService, this,
            &ATVDeviceController::netServiceBrowserDidRemoveService);
    // A browse that cannot start is not handled: no log, no retry, no delivery.
    m_browser->searchForServicesOfType(serviceType, QString());
}

ATVDeviceController::~ATVDeviceController()
{
    // Handles first (they stop resolving), then the browser.
    m_services.clear();
    // Done explicitly so this order does not rest on the members' declaration order.
    m_browser.reset();
}

QString ATVDeviceController::description() const
{
    // The object's address in hex: at 0x1a2b this gives "<ATVDeviceController: 0x1a2b>".
    return QStringLiteral("<ATVDeviceController: 0x%1>").arg(quintptr(this), 0, 16);
}

bool ATVDeviceController::addressesComplete(const QList<QByteArray> &, const QString &)
{
    platform::systemLog(QStringLiteral("%1 %2").arg(
        description(), QStringLiteral("addressesComplete:forServiceType:")));
    // The cast to an interface works only for a delegate declaring Q_INTERFACES. A delegate that
    // is gone (the QPointer is null) or lacks the interface gets nothing, and true is still
    // returned.
    auto *delegate = qobject_cast<ATVDeviceControllerDelegate *>(_delegate.data());
    if (!delegate)
        return true;
    DeviceList devices;
    // A copy: building may not change the list, but the delegate below may destroy us.
    const QList<platform::NetServicePtr> services = m_services;
    for (const platform::NetServicePtr &service : services) {
        // A handle with no usable address yet, such as one still resolving, is left out of this
        // delivery but stays in m_services for later ones.
        if (std::optional<DeviceDictionary> device = stringDictionaryFromService(*service))
            devices.append(*device);
    }
    delegate->servicesFound(devices);
    return true;
}

void ATVDeviceController::updateUI()
{
    // Nothing is logged while a search runs; stopping the search calls this again and logs then.
    if (m_searching)
        return;
    QStringList handles;
    for (const platform::NetServicePtr &service : std::as_const(m_services))
        handles.append(service->description());
    platform::systemLog(QStringLiteral("services: (%1)").arg(handles.join(QStringLiteral(", "))));
}

void ATVDeviceController::handleError(const QVariant &number)
{
    // toInt() yields 0 when the variant holds no number.
    platform::systemLog(QStringLiteral("An error occurred. Error code = %1").arg(number.toInt()));
}

void ATVDeviceController::netServiceBrowserWillSearch(platform::NetServiceBrowser *)
{
    m_searching = true;
    updateUI();
}

void ATVDeviceController::netServiceBrowserDidStopSearch(platform::NetServiceBrowser *)
{
    m_searching = false;
    updateUI();
}

void ATVDeviceController::netServiceBrowserDidFindService(platform::NetServiceBrowser *,
                                                          const platform::NetServicePtr &service,
                                                          bool)
{
    // One resolution per report, straight away; bursts are not batched.
    m_services.append(service);
    // UniqueConnection stops a handle that is reported twice from calling each handler twice. It
    // is still appended again, so m_services can hold it twice.
    connect(service.get(), &platform::NetService::didResolveAddress, this,
            &ATVDeviceController::netServiceDidResolveAddress, Qt::UniqueConnection);
    connect(service.get(), &platform::NetService::didNotResolve, this,
            &ATVDeviceController::netServiceDidNotResolve, Qt::UniqueConnection);
    service->resolveWithTimeout(resolveTimeoutSeconds);
}

void ATVDeviceController::netServiceBrowserDidRemoveService(platform::NetServiceBrowser *,
                                                            const platform::NetServicePtr &service,
                                                            bool)
{
    // Held by value, so the handle being compared outlives the erasures inside removeServices,
    // whatever the reference argument points into.
    const platform::NetServicePtr removed = service;
    // Matches with isEqual, so every entry equal to the reported service goes, not just the same
    // handle.
    removeServices([&removed](const platform::NetService &s) { return s.isEqual(*removed); });
}

void ATVDeviceController::netServiceDidResolveAddress(platform::NetService *service)
{
    addressesComplete(service->addresses(), service->type());
}

void ATVDeviceController::netServiceDidNotResolve(platform::NetService *service,
                                                  const QVariantMap &errorDict)
{
    handleError(errorDict.value(platform::NetService::ErrorCodeKey));
    // Only this handle: an equal one found again later is a new entry with its own resolution.
    removeServices([service](const platform::NetService &s) { return &s == service; });
}

void ATVDeviceController::removeServices(
    const std::function<bool(const platform::NetService &)> &matches)
{
    QList<platform::NetServicePtr> removed;
    // erase returns the next iterator, so the loop advances only when nothing was erased.
    for (auto it = m_services.begin(); it != m_services.end();) {
        if (matches(**it)) {
            removed.append(*it);
            it = m_services.erase(it);
        } else {
            ++it;
        }
    }
    for (const platform::NetServicePtr &s : std::as_const(removed)) {
        // Given up: nothing it reports from now on reaches us.
        if (!m_services.contains(s)) {
            s->disconnect(this);
            s->stop();
        }
    }
    // The lambda owns the removed pointers. Their last references drop when the queued call runs,
    // after the current signal emission has returned.
    if (!removed.isEmpty()) {
        // Released from the loop: the handle may be the sender of the signal being handled.
        QMetaObject::invokeMethod(
            this, [held = std::move(removed)] {}, Qt::QueuedConnection);
    }
}
