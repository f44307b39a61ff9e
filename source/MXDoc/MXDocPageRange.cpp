#include "MXDocPageRange_p.h"

#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <iterator>
#include <map>

namespace {

// Pages taken so far, as disjoint runs first -> last kept in a map: its
// size follows the parts of the text, never the page count (a document may
// claim billions of pages).
class TakenPages
{
public:
    // The first page at or after `page` that is not taken.
    qint64 firstFreeFrom(qint64 page) const
    {
        auto run = m_runs.upper_bound(page);
        if (run == m_runs.begin())
            return page;
        --run;
        return page <= run->second ? run->second + 1 : page;
    }

    // The first taken page after `page`, or `limit` + 1 when none is.
    qint64 nextTakenAfter(qint64 page, qint64 limit) const
    {
        auto run = m_runs.upper_bound(page);
        return run == m_runs.end() ? limit + 1 : std::min(run->first, limit + 1);
    }

    // Takes first..last, which are free, merging with neighbouring runs.
    void take(qint64 first, qint64 last)
    {
        auto next = m_runs.find(last + 1);
        if (next != m_runs.end()) {
            last = next->second;
            m_runs.erase(next);
        }
        auto before = m_runs.lower_bound(first);
        if (before != m_runs.begin() && std::prev(before)->second == first - 1) {
            std::prev(before)->second = last;
            return;
        }
        m_runs[first] = last;
    }

private:
    std::map<qint64, qint64> m_runs;
};

} // namespace

QVector<int> mxdocListedPages(const QString &desc, int pageCount)
{
    QVector<int> pages;
    if (pageCount < 1)
        return pages;
    TakenPages taken;
    const QStringList parts = desc.split(QLatin1Char(','));
    for (const QString &part : parts) {
        int lo = 0;
        int hi = -1;
        if (part.contains(QLatin1Char('-'))) {
            const QStringList ends = part.split(QLatin1Char('-'));
            if (ends.size() != 2)
                continue;
            const int a = ends.at(0).toInt();
            const int b = ends.at(1).toInt();
            // The upper end is always the second number: "7-5" is page 5.
            lo = std::max(std::min(a, b), 1);
            hi = std::min(b, pageCount);
        } else {
            const int n = part.toInt();
            if (n < 1 || n > pageCount)
                continue;
            lo = hi = n;
        }
        for (qint64 page = taken.firstFreeFrom(lo); page <= hi; page = taken.firstFreeFrom(page)) {
            const qint64 end = std::min<qint64>(hi, taken.nextTakenAfter(page, hi) - 1);
            for (qint64 p = page; p <= end; ++p)
                pages.append(int(p));
            taken.take(page, end);
        }
    }
    return pages;
}
