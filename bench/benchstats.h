// Figures the benchmarks share: resident memory of this process and a
// percentile of a list of timings.
#ifndef BENCHSTATS_H
#define BENCHSTATS_H

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <vector>

// A "/proc/self/status" figure in KiB ("VmRSS:", "VmHWM:"), or -1 when
// /proc cannot be read.
inline long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const int length = int(qstrlen(field));
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(length).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The resident set in KiB, or -1.
inline long residentKiB()
{
    return statusKiB("VmRSS:");
}

// The peak resident set in KiB, or -1.
inline long peakKiB()
{
    return statusKiB("VmHWM:");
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
