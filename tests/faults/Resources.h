#pragma once
// What the fault tests watch in their own process: resident memory and open descriptors.

#include <QDir>
#include <QFile>

namespace zkfaults {

// Under AddressSanitizer freed memory waits in a quarantine (up to 256 MiB), so resident size
// says nothing about leaks there; LeakSanitizer checks for them at exit instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentSizeShowsLeaks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kResidentSizeShowsLeaks = false;
#else
constexpr bool kResidentSizeShowsLeaks = true;
#endif
#else
constexpr bool kResidentSizeShowsLeaks = true;
#endif

// Resident set size in KiB (VmRSS of /proc/self/status); -1 when unreadable.
inline qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Open file descriptors of this process.
inline int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files | QDir::Dirs)
                   .size());
}

} // namespace zkfaults
