/*
 * Keeps rendered pictures in nested maps, from document name to page to block, and frees them when
 * a limit is reached, on request or on destruction. MXCacheManager finds the document's cache by
 * name and leaves pages and blocks to MXDocumentCache. The maps hold raw pointers, so each removal
 * pairs a delete with an erase. Pointers handed out are borrowed: a later insert or clear may free
 * them. Nothing here locks, so calls from several threads need outside ordering.
 */
#include "MXCacheManager.h"

#include "Log.h"

MXCacheManager *MXCacheManager::s_instance = nullptr;

MXDocumentCache::MXDocumentCache(QObject *parent)
    : QObject(parent)
{
}

MXDocumentCache::~MXDocumentCache()
{
    for (auto it = m_pages.begin(); it != m_pages.end(); ++it)
        clearImageCache(it.value());
}

QImage *MXDocumentCache::getImage(long page, int block)
{
    auto pageIt = m_pages.constFind(page);
    if (pageIt == m_pages.constEnd())
        return nullptr;
    // A lookup with a default adds no entry, so a miss does not count towards the limits.
    return pageIt.value().value(block, nullptr);
}

// Eviction goes by key, not by age: with pages 5 to 104 held, inserting page 3 drops page 5. It
// runs before the insert, so the new picture is never the one evicted.
void MXDocumentCache::insertImage(long page, int block, QImage *image)
{
    auto pageIt = m_pages.find(page);
    if (pageIt != m_pages.end()) {
        QMap<int, QImage *> &blocks = pageIt.value();
        // A block already held keeps its picture, and the one passed in is not taken over.
        if (blocks.contains(block))
            return;
        if (blocks.size() >= m_maxBlocksPerPage) {
            delete blocks.first();
            blocks.erase(blocks.begin());
        }
        blocks.insert(block, image);
        return;
    }
    if (m_pages.size() >= m_maxPages) {
        clearImageCache(m_pages.first());
        m_pages.erase(m_pages.begin());
    }
    QMap<int, QImage *> blocks;
    blocks.insert(block, image);
    m_pages.insert(page, blocks);
}

void MXDocumentCache::clearPageCache(long page)
{
    auto pageIt = m_pages.find(page);
    if (pageIt == m_pages.end())
        return;
    clearImageCache(pageIt.value());
    m_pages.erase(pageIt);
}

void MXDocumentCache::clearImageCache(QMap<int, QImage *> &blocks)
{
    qDeleteAll(blocks);
    blocks.clear();
}

MXCacheManager::MXCacheManager(QObject *parent)
    : QObject(parent)
{
}

MXCacheManager::~MXCacheManager()
{
    qDeleteAll(m_documents);
    m_documents.clear();
    // Destroying some other manager must leave the shared pointer alone.
    if (s_instance == this)
        s_instance = nullptr;
}

MXDocumentCache *MXCacheManager::getDocumentCache(const QString &name)
{
    return m_documents.value(name, nullptr);
}

QImage *MXCacheManager::getImage(const QString &name, long page, int block)
{
    MXDocumentCache *cache = getDocumentCache(name);
    return cache ? cache->getImage(page, block) : nullptr;
}

bool MXCacheManager::insertDocumentCache(const QString &name, MXDocumentCache *cache)
{
    if (!cache)
        return false;
    // A search by value, which gives a null string when no name holds this cache.
    const QString holder = m_documents.key(cache);
    if (!holder.isNull()) {
        if (holder != name)
            MXLOG_WARN(QStringLiteral("MXCacheManager: cache of \"%1\" not registered again as \"%2\"")
                           .arg(holder, name));
        return holder == name;
    }
    if (m_documents.contains(name))
        return false;
    // The refusals above come first, so a refused call evicts nothing. The document dropped is the
    // one whose name sorts first, together with all its pictures.
    if (m_documents.size() >= m_maxDocuments) {
        delete m_documents.first();
        m_documents.erase(m_documents.begin());
    }
    m_documents.insert(name, cache);
    return true;
}

// The picture goes into the cache passed in, so getImage finds it by name only if that cache is
// the one registered under the name.
void MXCacheManager::insertImage(
    const QString &name, MXDocumentCache *cache, long page, int block, QImage *image)
{
    if (!cache || name.isEmpty() || !image)
        return;
    if (!m_documents.contains(name))
        insertDocumentCache(name, cache);
    cache->insertImage(page, block, image);
}

void MXCacheManager::clearPageCache(const QString &name, long page)
{
    if (MXDocumentCache *cache = getDocumentCache(name))
        cache->clearPageCache(page);
}

void MXCacheManager::clearDocumentCache(const QString &name)
{
    auto it = m_documents.find(name);
    if (it == m_documents.end())
        return;
    // Frees the pictures too, through the destructor of the cache.
    delete it.value();
    m_documents.erase(it);
}
