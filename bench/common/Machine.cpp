/*
 * Reads the machine's load averages from /proc and the monotonic and thread CPU clocks through
 * clock_gettime, each clock turned into one 64-bit count.
 */
#include "common/Machine.h"

#include <QFile>

#include <ctime>

namespace bench {

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').mid(0, 3).join(' ')
                                          : QByteArray("?");
}

qint64 monotonicMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds are scaled up, and nanoseconds are truncated to whole microseconds.
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

qint64 threadCpuNanos()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace bench
