/*
 * Keeps rendered page blocks in two containers that point to the same items: m_items holds the
 * order of use and m_byKey finds a block. Insertion, removal and clearing must change both
 * together with m_bytes, or eviction would work from a wrong total. Methods ending in Locked
 * expect the caller to hold m_mutex. The mutex is not recursive, so a method that holds it must
 * not call one that takes it.
 */
#include "MXDocViewPageCached.h"

#include <QMutexLocker>

MXDocViewPageCached::MXDocViewPageCached(QObject *parent)
    : QObject(parent)
{
}

MXDocViewPageCached::~MXDocViewPageCached()
{
    clear();
}

qint64 MXDocViewPageCached::pixmapBytes(const QPixmap *pixmap)
{
    if (!pixmap || pixmap->isNull())
        return 0;
    // The first factor is widened so the product cannot overflow int: 1000 by 500 at depth 32
    // gives 2000000 bytes. Depths below 8 would divide to 0 and are counted as one byte per pixel.
    return qint64(pixmap->width()) * pixmap->height() * qMax(1, pixmap->depth() / 8);
}

bool MXDocViewPageCached::pushPageBlockPixmap(long page, int block, float zoom, float rotate, const QRectF &rect,
                                              QPixmap *pixmap)
{
    return insertPagePixmap(page, block, zoom, rotate, rect, pixmap, QString());
}

bool MXDocViewPageCached::insertPagePixmap(long page, int block, float zoom, float rotate, const QRectF &rect,
                                           QPixmap *pixmap, const QString &drawnInPart)
{
    QMutexLocker locker(&m_mutex);
    // The old item goes first, so a key has one item and its bytes are not counted twice. Its
    // pixmap is deleted here, so the caller must not pass in a pixmap the store already holds.
    if (stMXPageCachedItem *old = m_byKey.value(blockKey(page, block)))
        removeLocked(old);
    auto *item = new stMXPageCachedItem;
    item->pageNo = int(page);
    item->blockNo = block;
    item->zoom = zoom;
    item->rotate = rotate;
    item->physicalRect = rect;
    item->pixmap = pixmap;
    item->drawnInPart = drawnInPart;
    m_items.prepend(item);
    m_byKey.insert(blockKey(page, block), item);
    m_bytes += pixmapBytes(pixmap);
    // The new block can itself be evicted if it is not visible and the limit is too low, so the
    // caller must not touch the pixmap afterwards. The peak is taken after this and leaves out the
    // brief excess.
    evictLocked();
    m_peak = qMax(m_peak, m_bytes);
    return true;
}

bool MXDocViewPageCached::insertPagePixmap(long page, int block, float zoom, float rotate, const QRectF &rect,
                                           QPixmap *pixmap)
{
    return pushPageBlockPixmap(page, block, zoom, rotate, rect, pixmap);
}

QPixmap *MXDocViewPageCached::pageBlockPixmap(long page, int block)
{
    QMutexLocker locker(&m_mutex);
    stMXPageCachedItem *item = m_byKey.value(blockKey(page, block));
    if (!item || !item->pixmap)
        return nullptr;
    // A use moves the block to the front, away from eviction.
    if (m_items.first() != item) {
        m_items.removeOne(item);
        m_items.prepend(item);
    }
    // Copied under the lock, so the caller's pixmap outlives a later eviction of the block.
    return new QPixmap(*item->pixmap);
}

// The pointer is good only until the block is removed, replaced or evicted, and the lock no longer
// guards it after the return. This lookup does not count as a use.
stMXPageCachedItem *MXDocViewPageCached::getPageBlockPixmap(long page, int block)
{
    QMutexLocker locker(&m_mutex);
    return m_byKey.value(blockKey(page, block));
}

QString MXDocViewPageCached::pageDrawnInPart(long page)
{
    QMutexLocker locker(&m_mutex);
    const stMXPageCachedItem *first = nullptr;
    for (const stMXPageCachedItem *item : qAsConst(m_items)) {
        // The list is in order of use, so all of it is searched for the lowest block number.
        if (item->pageNo == page && !item->drawnInPart.isEmpty() && (!first || item->blockNo < first->blockNo))
            first = item;
    }
    return first ? first->drawnInPart : QString();
}

bool MXDocViewPageCached::hasPageBlockPixmap(long page, int block)
{
    QMutexLocker locker(&m_mutex);
    return m_byKey.contains(blockKey(page, block));
}

void MXDocViewPageCached::removeLocked(stMXPageCachedItem *item)
{
    m_items.removeOne(item);
    m_byKey.remove(blockKey(item->pageNo, item->blockNo));
    // The pixmap must be the same size as when it was inserted, or the total drifts.
    m_bytes -= pixmapBytes(item->pixmap);
    delete item->pixmap;
    delete item;
}

void MXDocViewPageCached::removePageBlockPixmap(long page, int block)
{
    QMutexLocker locker(&m_mutex);
    if (stMXPageCachedItem *item = m_byKey.value(blockKey(page, block)))
        removeLocked(item);
}

void MXDocViewPageCached::removePagePixmap(long page)
{
    QMutexLocker locker(&m_mutex);
    // Looping over a copy, because removeLocked() changes m_items.
    const QList<stMXPageCachedItem *> items = m_items;
    for (stMXPageCachedItem *item : items) {
        if (item->pageNo == page)
            removeLocked(item);
    }
}

void MXDocViewPageCached::clearAllPageBlockPixmap()
{
    clear();
}

void MXDocViewPageCached::clear()
{
    QMutexLocker locker(&m_mutex);
    for (stMXPageCachedItem *item : qAsConst(m_items)) {
        delete item->pixmap;
        delete item;
    }
    m_items.clear();
    m_byKey.clear();
    // The peak, the byte limit and the visible keys survive a clear.
    m_bytes = 0;
}

int MXDocViewPageCached::getPageBlockPixmapStayCount()
{
    QMutexLocker locker(&m_mutex);
    return m_items.size();
}

QList<long> MXDocViewPageCached::pages()
{
    QMutexLocker locker(&m_mutex);
    QSet<long> pages;
    for (const stMXPageCachedItem *item : qAsConst(m_items))
        pages.insert(item->pageNo);
    // The pages come in no particular order.
    return pages.values();
}

void MXDocViewPageCached::setVisibleBlocks(const QSet<quint64> &keys)
{
    QMutexLocker locker(&m_mutex);
    // Nothing is evicted here; the new set counts from the next insertion or change of limit.
    m_visible = keys;
}

void MXDocViewPageCached::setByteLimit(qint64 bytes)
{
    QMutexLocker locker(&m_mutex);
    m_byteLimit = qMax<qint64>(0, bytes);
    evictLocked();
}

qint64 MXDocViewPageCached::byteLimit()
{
    QMutexLocker locker(&m_mutex);
    return m_byteLimit;
}

qint64 MXDocViewPageCached::byteCount()
{
    QMutexLocker locker(&m_mutex);
    return m_bytes;
}

qint64 MXDocViewPageCached::peakByteCount()
{
    QMutexLocker locker(&m_mutex);
    return m_peak;
}

void MXDocViewPageCached::resetPeak()
{
    QMutexLocker locker(&m_mutex);
    // Starts again from what is held now, not from zero.
    m_peak = m_bytes;
}

// With four blocks of 40 bytes, a limit of 100 and the oldest on screen, that one is skipped and
// the next two go: 160, 120, 80. Walking from the back keeps the remaining indexes valid after a
// removal.
void MXDocViewPageCached::evictLocked()
{
    // Least recently used first; what is on screen stays even above the
    // limit (it is bounded by the screen).
    for (int i = m_items.size() - 1; i >= 0 && m_bytes > m_byteLimit; --i) {
        stMXPageCachedItem *item = m_items.at(i);
        if (!m_visible.contains(blockKey(item->pageNo, item->blockNo)))
            removeLocked(item);
    }
}
