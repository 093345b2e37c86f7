/*
 * Summarises lists of doubles. percentile and median take their list by value so they can sort
 * their own copy, and the value-returning functions give 0 for an empty list.
 */
#include "common/Statistics.h"

#include <algorithm>

namespace bench {

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    // Takes index floor(p * n), capped at n - 1: with 10 values, p = 0.9 picks index 9, p = 0.5
    // picks index 5, and p = 1 is capped at 9.
    return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(p * double(values.size()))));
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype half = values.size() / 2;
    // With 4 values, half is 2, so the result is the mean of indexes 1 and 2.
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

double minimum(const QList<double> &values)
{
    return values.isEmpty() ? 0 : *std::min_element(values.begin(), values.end());
}

double maximum(const QList<double> &values)
{
    return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
}

qsizetype countAtLeast(const QList<double> &values, double limit)
{
    return std::count_if(values.begin(), values.end(), [limit](double x) { return x >= limit; });
}

} // namespace bench
