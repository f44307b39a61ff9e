#ifndef MXDOCVIEWPAGECACHED_H
#define MXDOCVIEWPAGECACHED_H

#include "MXModuleManager_global.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPixmap>
#include <QRectF>
#include <QSet>
#include <QString>

// One rendered block of a page.
struct stMXPageCachedItem
{
    int pageNo = 0;
    int blockNo = 0;     // 1-based, row by row
    float zoom = 1.0f;   // the zoom it was rendered at
    float rotate = 0.0f; // the rotation it was rendered at (degrees)
    QRectF physicalRect; // the block in physical page coordinates
    QPixmap *pixmap = nullptr; // owned by the item
    // What the engine left out of the block (its reason); empty when it
    // drew the block whole.
    QString drawnInPart;
};

// The page view's store of rendered blocks, found by page and block number.
// Items are kept most recently used first and their pixels are counted:
// a store above its byte limit drops the least recently used blocks, except
// the blocks the view shows right now (setVisibleBlocks), so the view never
// loses what is on screen.  Every operation holds the store's mutex.
class MXMODULEMANAGER_EXPORT MXDocViewPageCached : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 DefaultByteLimit = 256LL * 1024 * 1024;

    explicit MXDocViewPageCached(QObject *parent = nullptr);
    ~MXDocViewPageCached() override;

    // Replaces any item of that page and block by a new one holding the
    // arguments; takes the pixmap.  True.
    bool pushPageBlockPixmap(long page, int block, float zoom, float rotate, const QRectF &rect, QPixmap *pixmap);
    bool insertPagePixmap(long page, int block, float zoom, float rotate, const QRectF &rect, QPixmap *pixmap);
    // The same for a block the engine drew in part, `drawnInPart` saying
    // what it left out (empty: whole).
    bool insertPagePixmap(long page, int block, float zoom, float rotate, const QRectF &rect, QPixmap *pixmap,
                          const QString &drawnInPart);
    // What the engine left out of the first held block of the page (by
    // block number) that it drew in part; empty when every block held is
    // whole, or none is held.
    QString pageDrawnInPart(long page);
    // A copy sharing the stored pixels, owned by the caller; null when the
    // block is not held.  Counts as a use.
    QPixmap *pageBlockPixmap(long page, int block);
    // The item itself, still the store's; null when not held.
    stMXPageCachedItem *getPageBlockPixmap(long page, int block);
    bool hasPageBlockPixmap(long page, int block);
    void removePageBlockPixmap(long page, int block);
    void removePagePixmap(long page);
    void clearAllPageBlockPixmap();
    void clear();
    int getPageBlockPixmapStayCount();

    // The pages that hold at least one block.
    QList<long> pages();
    // Blocks (keys of blockKey) that eviction must keep.
    void setVisibleBlocks(const QSet<quint64> &keys);
    void setByteLimit(qint64 bytes);
    qint64 byteLimit();
    qint64 byteCount();
    // The largest byte count since construction or the last resetPeak().
    qint64 peakByteCount();
    void resetPeak();

    static quint64 blockKey(long page, int block) { return (quint64(quint32(page)) << 32) | quint32(block); }

private:
    void removeLocked(stMXPageCachedItem *item);
    void evictLocked();
    static qint64 pixmapBytes(const QPixmap *pixmap);

    QMutex m_mutex;
    QList<stMXPageCachedItem *> m_items; // most recently used first
    QHash<quint64, stMXPageCachedItem *> m_byKey;
    QSet<quint64> m_visible;
    qint64 m_byteLimit = DefaultByteLimit;
    qint64 m_bytes = 0;
    qint64 m_peak = 0;
};

#endif // MXDOCVIEWPAGECACHED_H
