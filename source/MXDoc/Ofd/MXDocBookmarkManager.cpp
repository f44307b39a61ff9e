/*
 * Keeps the bookmark list and the in-memory state of each bookmark, leaving removal from the
 * document to remove() in subclasses.
 */
#include "MXDocBookmarkManager.h"

#include "MXDocument.h"

MXDocBookmark::MXDocBookmark(MXDocument *document)
    : QObject(document), m_document(document)
{
}

MXDocBookmark::~MXDocBookmark() = default;

// Changes only the member and cannot fail; relocate() works the same way.
bool MXDocBookmark::rename(QString name)
{
    m_name = name;
    return true;
}

bool MXDocBookmark::relocate(int pageNo, QPoint pos)
{
    m_pageNo = pageNo;
    m_pagePos = pos;
    return true;
}

MXDocBookmarkManager::MXDocBookmarkManager(MXDocument *doc)
    : QObject(doc), m_doc(doc)
{
}

MXDocBookmarkManager::~MXDocBookmarkManager()
{
    // Bookmarks are also QObject children of the document; deleting one detaches it from that
    // parent.
    qDeleteAll(m_bookmarks);
}

MXDocBookmark *MXDocBookmarkManager::getBookmark(int index) const
{
    return index >= 0 && index < m_bookmarks.size() ? m_bookmarks.at(index) : nullptr;
}

MXDocBookmark *MXDocBookmarkManager::getBookmarkByName(QString name) const
{
    for (MXDocBookmark *mark : m_bookmarks)
        if (mark && mark->getName() == name)
            return mark;
    return nullptr;
}

bool MXDocBookmarkManager::deleteBookmark(int index)
{
    // Nothing is marked changed unless a bookmark really went.
    if (index < 0 || index >= m_bookmarks.size())
        return false;
    // remove() runs first, so a refusal leaves the list intact. A null entry is simply dropped:
    // the answer is true, but the document is not marked changed.
    MXDocBookmark *mark = m_bookmarks.at(index);
    if (mark && !mark->remove())
        return false;
    m_bookmarks.removeAt(index);
    delete mark;
    if (mark && m_doc)
        m_doc->changeDocStatus(true);
    return true;
}
