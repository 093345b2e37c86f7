/*
 * Each delivery is recorded before the hook runs, so the hook already sees it in deliveries.
 */
#include "support/RecordingDelegate.h"

namespace zktest {

void RecordingDelegate::servicesFound(const DeviceList &services)
{
    deliveries.append(services);
    if (onDelivery)
        onDelivery();
}

} // namespace zktest
