#pragma once
// (interface sketch; the discovery work fills it in)

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

// One resolved server: every TXT entry, then "fullIP" and "hostname".
using DeviceDictionary = QMap<QString, QString>;
// One dictionary per resolved server, in the order the browse found them.
using DeviceList = QList<DeviceDictionary>;

// The delegate protocol. A delegate is a QObject that also derives from this interface and
// declares it with Q_INTERFACES(ATVDeviceControllerDelegate), so the controller can ask whether
// the (weakly held) delegate implements it before calling.
class ATVDeviceControllerDelegate
{
public:
    virtual ~ATVDeviceControllerDelegate() = default;
    virtual void servicesFound(const DeviceList &services) = 0;
};
#define ATVDeviceControllerDelegate_iid "org.zelkoran.remote.ATVDeviceControllerDelegate"
Q_DECLARE_INTERFACE(ATVDeviceControllerDelegate, ATVDeviceControllerDelegate_iid)

class ATVDeviceController : public QObject
{
    Q_OBJECT
public:
    // Starts browsing for "_zelkoran._tcp." at once. Callbacks arrive on the main loop, never
    // before control returns to it, so a delegate set right after construction sees them all.
    explicit ATVDeviceController(QObject *parent = nullptr);
    ~ATVDeviceController() override;

    QObject *delegate() const { return _delegate; }
    void setDelegate(QObject *delegate) { _delegate = delegate; }
    bool searching() const;

private:
    QPointer<QObject> _delegate;
};
