// Figures the benchmarks share: resident memory of this process and a
// percentile of a list of timings.
#ifndef BENCHSTATS_H
#define BENCHSTATS_H

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <vector>

// The resident set in KiB ("VmRSS"), or -1 when /proc cannot be read.
inline long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The value at fraction p (0..1) of the sorted values, 0 for none.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

#endif
