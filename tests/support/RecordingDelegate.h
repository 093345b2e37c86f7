#pragma once
// A discovery delegate that records every delivery of an ATVDeviceController, in order.

#include "discovery/ATVDeviceController.h"

#include <QObject>

#include <functional>

namespace zktest {

class RecordingDelegate : public QObject, public ATVDeviceControllerDelegate
{
    Q_OBJECT
    Q_INTERFACES(ATVDeviceControllerDelegate)
public:
    QList<DeviceList> deliveries;
    // Runs after each delivery is recorded (it may destroy the controller).
    std::function<void()> onDelivery;

    void servicesFound(const DeviceList &services) override;
    // The latest delivery; empty before the first.
    DeviceList last() const { return deliveries.isEmpty() ? DeviceList() : deliveries.last(); }
};

} // namespace zktest
