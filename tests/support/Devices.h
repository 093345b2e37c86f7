#pragma once
// Device records as discovery delivers them, for tests that hand deliveries to a screen.

#include "discovery/DeviceRecord.h"

namespace zktest {

// A server's record with every key the screen shows.
inline DeviceDictionary device(const QString &host, const QString &fullIP, const QString &api,
                               const QString &os, const QString &build)
{
    return DeviceDictionary{{QStringLiteral("hostname"), host},
                            {QStringLiteral("fullIP"), fullIP},
                            {QStringLiteral("apiversion"), api},
                            {QStringLiteral("osversion"), os},
                            {QStringLiteral("osbuild"), build}};
}

} // namespace zktest
