#pragma once

#include "discovery/DeviceRecord.h"
#include "platform/dnssd/NetService.h"
#include "platform/dnssd/NetServiceBrowser.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// DeviceDictionary (DeviceRecord.h): one resolved server: every TXT entry, then "fullIP" and
// "hostname".
// One dictionary per resolved server, in the order the browse found them.
using DeviceList = QList<DeviceDictionary>;

// What a delegate implements. A delegate is a QObject that also derives from this interface and
// declares it with Q_INTERFACES(ATVDeviceControllerDelegate), so the controller can ask whether
// the (weakly held) delegate implements it before calling.
class ATVDeviceControllerDelegate
{
public:
    virtual ~ATVDeviceControllerDelegate() = default;
    // Called after every successful resolution of any server with the whole current list (which
    // may be empty). The delegate may destroy the controller from inside this call.
    virtual void servicesFound(const DeviceList &services) = 0;
};
#define ATVDeviceControllerDelegate_iid "org.zelkoran.remote.ATVDeviceControllerDelegate"
Q_DECLARE_INTERFACE(ATVDeviceControllerDelegate, ATVDeviceControllerDelegate_iid)

// Finds the Zelkoran servers on the local network: browses DNS-SD for "_zelkoran._tcp." in the
// default domain, resolves every service the browse reports (once per report, 5.0 s limit), and
// after every successful resolution hands the delegate the whole device list.
//
// Main thread only; no callback ever arrives inside the constructor, so a delegate set right
// after construction sees them all. Removed services and failed resolutions change the list
// only: the next delivery leaves them out; they cause none of their own.
// The controller owns its browser and service handles; the delegate is held weakly.
class ATVDeviceController : public QObject
{
    Q_OBJECT
public:
    // Starts browsing at once, on the system's DNS-SD daemon.
    explicit ATVDeviceController(QObject *parent = nullptr);
    // Starts browsing at once on the given browser (for tests: a scripted one).
    explicit ATVDeviceController(std::unique_ptr<platform::NetServiceBrowser> browser,
                                 QObject *parent = nullptr);
    ~ATVDeviceController() override;

    QObject *delegate() const { return _delegate; }
    void setDelegate(QObject *delegate) { _delegate = delegate; }
    bool searching() const { return m_searching; }

    // A device dictionary held for callers; nothing here reads it.
    DeviceDictionary deviceDictionary() const { return _deviceDictionary; }
    void setDeviceDictionary(const DeviceDictionary &deviceDictionary)
    {
        _deviceDictionary = deviceDictionary;
    }

    // The service handles found and not lost since, in the order found.
    QList<platform::NetServicePtr> services() const { return m_services; }

    // Rebuilds the device list and hands it to the delegate (see servicesFound()). The arguments
    // (the resolved service's addresses and type) do not change the result, which is always
    // true.
    bool addressesComplete(const QList<QByteArray> &addresses, const QString &type);
    // Logs "services: <the handles>" when not searching.
    void updateUI();
    // Logs "An error occurred. Error code = <n>" (0 when `number` holds no number).
    void handleError(const QVariant &number);

    // The device record (DeviceRecord.h), under the controller's names.
    static std::optional<DeviceDictionary>
    stringDictionaryFromService(const platform::NetService &service)
    {
        return DeviceRecord::stringDictionaryFromService(service);
    }
    static QString convertedName(const QString &name) { return DeviceRecord::convertedName(name); }
    static QString fixedName(const QString &name) { return DeviceRecord::fixedName(name); }

    // "<ATVDeviceController: 0x...>"
    QString description() const;

    // Handlers of the browser's and the service handles' signals, one per signal: the browse
    // started or stopped, a service found or removed, a resolution that succeeded or failed.
    void netServiceBrowserWillSearch(platform::NetServiceBrowser *browser);
    void netServiceBrowserDidStopSearch(platform::NetServiceBrowser *browser);
    void netServiceBrowserDidFindService(platform::NetServiceBrowser *browser,
                                         const platform::NetServicePtr &service, bool moreComing);
    void netServiceBrowserDidRemoveService(platform::NetServiceBrowser *browser,
                                           const platform::NetServicePtr &service, bool moreComing);
    void netServiceDidResolveAddress(platform::NetService *service);
    void netServiceDidNotResolve(platform::NetService *service, const QVariantMap &errorDict);

private:
    // Takes the matching entries out of `services`, stops them and lets them go once the
    // current callback has returned (a handle may be the one reporting right now).
    void removeServices(const std::function<bool(const platform::NetService &)> &matches);

    bool m_searching = false;
    std::unique_ptr<platform::NetServiceBrowser> m_browser;
    QList<platform::NetServicePtr> m_services;
    DeviceDictionary _deviceDictionary;
    QPointer<QObject> _delegate;
};
