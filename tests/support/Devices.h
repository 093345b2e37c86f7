#pragma once
// Device records as discovery delivers them: made for tests that hand deliveries to a screen, and
// looked up in the deliveries tests receive.

#include "discovery/ATVDeviceController.h"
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

// The first record of list whose key has value; empty when none has.
inline DeviceDictionary firstWith(const DeviceList &list, const QString &key, const QString &value)
{
    for (const DeviceDictionary &record : list) {
        if (record.value(key) == value)
            return record;
    }
    return {};
}

// How many records of list have value under key.
inline int countWith(const DeviceList &list, const QString &key, const QString &value)
{
    int n = 0;
    for (const DeviceDictionary &record : list)
        n += record.value(key) == value;
    return n;
}

} // namespace zktest
