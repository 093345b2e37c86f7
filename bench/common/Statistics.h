#pragma once
// The figures benchmarks report of a series of measurements.

#include <QList>

namespace bench {

// The value at fraction p (0.5, 0.99) of the sorted values: the one at index floor(p * n), the
// largest for p = 1; 0 for no values.
double percentile(QList<double> values, double p);
// The middle value, or the mean of the two middle ones; 0 for no values.
double median(QList<double> values);
double minimum(const QList<double> &values);
double maximum(const QList<double> &values);
// How many values are limit or more.
qsizetype countAtLeast(const QList<double> &values, double limit);

} // namespace bench
