#pragma once
// What benchmarks note about the machine while they run, and the clock they share with the
// development server.

#include <QByteArray>

namespace bench {

// The 1, 5 and 15 minute load averages ("0.52 0.58 0.59"), or "?".
QByteArray loadAverage();
// CLOCK_MONOTONIC in microseconds: the clock of the development server's request lines.
qint64 monotonicMicros();
// CPU time of the calling thread, in nanoseconds.
qint64 threadCpuNanos();

} // namespace bench
