#include "MXDocPageRange_p.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace {

// Pages not taken yet, as "next free page at or after p" links with path
// halving; page pageCount + 1 is the end.
class FreePages
{
public:
    explicit FreePages(int pageCount)
        : m_next(size_t(pageCount) + 2)
    {
        for (size_t i = 0; i < m_next.size(); ++i)
            m_next[i] = int(i);
    }

    int firstFreeFrom(int page)
    {
        while (m_next[size_t(page)] != page) {
            m_next[size_t(page)] = m_next[size_t(m_next[size_t(page)])];
            page = m_next[size_t(page)];
        }
        return page;
    }

    void take(int page) { m_next[size_t(page)] = page + 1; }

private:
    std::vector<int> m_next;
};

} // namespace

QVector<int> mxdocListedPages(const QString &desc, int pageCount)
{
    QVector<int> pages;
    if (pageCount < 1)
        return pages;
    FreePages free(pageCount);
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
        if (lo > hi)
            continue;
        for (int page = free.firstFreeFrom(lo); page <= hi; page = free.firstFreeFrom(page + 1)) {
            pages.append(page);
            free.take(page);
        }
    }
    return pages;
}
