/*
 * Loads a document's bookmarks from the engine and adds new ones to both the engine and the list.
 * The constructor wraps each engine node in an MXDocBookmark_Ofd and puts it in m_bookmarks, the
 * list that addBookmark extends later. Each wrapper gets this manager as its link, through which
 * it checks that its engine document is still the current one. Deletion is left to the base class.
 */
#include "MXDocBookmarkManager_Ofd.h"

#include "zel.h"
#include "MXDocBookmark_Ofd.h"
#include "MXDocEngineLocker.h"
#include "MXDocument.h"
#include "MXDocumentPrivate_Ofd.h"

#define MXDOC_LOG_SOURCE "MXDocBookmarkManager_Ofd"
#include "MXDocLog_p.h"

// Without an engine document the list stays empty. The lock is held while the wrappers are built,
// and each one locks again in its own read, so the locker has to allow nesting.
MXDocBookmarkManager_Ofd::MXDocBookmarkManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc)
    : MXDocBookmarkManager(doc), MXDocImplLink(impl)
{
    MXDocEngineLocker locker(doc);
    zel_document_s *engine = engineDocument();
    if (!engine)
        return;
    const int count = zel_bookmark_count(engine);
    MXDOC_DEBUG("MXDocBookmarkManager_Ofd",
                QStringLiteral("MXDocBookmarkManager_Ofd MXDocBookmarkManager_Ofd bookmarkCount(%1)").arg(count));
    // A null node is skipped, so list positions can fall behind engine indexes: with four nodes
    // and none at 1, engine index 3 lands at list position 2.
    for (int i = 0; i < count; ++i) {
        if (fz_outline_s *node = zel_bookmark_get_by_index(engine, i)) {
            auto *mark = new MXDocBookmark_Ofd(node, engine, doc);
            mark->setLink(this);
            m_bookmarks.append(mark);
        }
    }
}

MXDocBookmarkManager_Ofd::~MXDocBookmarkManager_Ofd() = default;

// The engine comes first: a wrapper is made only when the call returns 0 and hands back a node, so
// a refusal leaves the list and the modified state alone.
MXDocBookmark *MXDocBookmarkManager_Ofd::addBookmark(int index, int pageNo, QString name, QPoint pos)
{
    MXDOC_DEBUG("addBookmark", QStringLiteral("MXDocBookmarkManager_Ofd addBookmark(%1,%2,%3,QPoint(%4,%5))")
                                   .arg(index).arg(pageNo).arg(name).arg(pos.x()).arg(pos.y()));
    zel_document_s *engine = engineDocument();
    if (!engine)
        return nullptr;
    MXDocEngineLocker locker(m_doc);
    fz_outline_s *node = nullptr;
    if (zel_bookmark_add(engine, pageNo, pos.x(), pos.y(), name.toUtf8().constData(), &node) != 0 || !node)
        return nullptr;
    auto *mark = new MXDocBookmark_Ofd(node, engine, m_doc);
    mark->setLink(this);
    // index orders m_bookmarks only; the engine call does not receive it. With three bookmarks, 1
    // inserts before the second, 3 inserts at the end, and -1 or 4 appends.
    if (index < 0 || index > m_bookmarks.size())
        m_bookmarks.append(mark);
    else
        m_bookmarks.insert(index, mark);
    if (m_doc)
        m_doc->changeDocStatus(true);
    return mark;
}

// Adds only the log entry; the base class does the deletion and gives the result.
bool MXDocBookmarkManager_Ofd::deleteBookmark(int index)
{
    MXDOC_DEBUG("deleteBookmark", QStringLiteral("MXDocBookmarkManager_Ofd deleteBookmark(%1)").arg(index));
    return MXDocBookmarkManager::deleteBookmark(index);
}
