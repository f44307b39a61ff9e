#ifndef MXCACHEMANAGER_H
#define MXCACHEMANAGER_H

#include "MXUtil_global.h"

#include <QImage>
#include <QMap>
#include <QObject>
#include <QString>

// Rendered pictures of one document, by page and block.  When a limit is
// reached the smallest key is evicted.  Owns every picture stored in it.
class MXUTIL_EXPORT MXDocumentCache : public QObject
{
    Q_OBJECT
public:
    explicit MXDocumentCache(QObject *parent = nullptr);
    ~MXDocumentCache() override;

    QImage *getImage(long page, int block);
    void insertImage(long page, int block, QImage *image);
    void clearPageCache(long page);
    void clearImageCache(QMap<int, QImage *> &blocks);

private:
    int m_maxPages = 100;
    int m_maxBlocksPerPage = 10;
    QMap<long, QMap<int, QImage *>> m_pages;
};

// Process-wide store of document caches, at most ten documents.
class MXUTIL_EXPORT MXCacheManager : public QObject
{
    Q_OBJECT
public:
    explicit MXCacheManager(QObject *parent = nullptr);
    ~MXCacheManager() override;

    MXDocumentCache *getDocumentCache(const QString &name);
    QImage *getImage(const QString &name, long page, int block);
    // Registers the cache under the name, which then owns it.  A name
    // already registered keeps its cache; a cache already registered under
    // another name (or null) is refused and logged, since deleting it under
    // both names would free it twice.  True when the cache is now registered
    // under the name.
    bool insertDocumentCache(const QString &name, MXDocumentCache *cache);
    void insertImage(
        const QString &name, MXDocumentCache *cache, long page, int block, QImage *image);
    void clearPageCache(const QString &name, long page);
    void clearDocumentCache(const QString &name);

    static MXCacheManager *s_instance;

private:
    int m_maxDocuments = 10;
    QMap<QString, MXDocumentCache *> m_documents;
};

#endif // MXCACHEMANAGER_H
