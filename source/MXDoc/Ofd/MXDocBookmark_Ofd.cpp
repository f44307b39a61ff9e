/*
 * Keeps a copy of one engine bookmark's name, place, type and zoom, and carries edits back to the
 * engine. Edits first ask engine() for a usable document, then call the engine under the lock, and
 * touch the copied fields and the document's modified state only after a result of 0. Page signals
 * from the document lead to updatePage, which reads the copy afresh.
 */
#include "MXDocBookmark_Ofd.h"

#include "zel.h"
#include "MXDocEngineLocker.h"
#include "MXDocImplLink.h"
#include "MXDocument.h"

#define MXDOC_LOG_SOURCE "MXDocBookmark_Ofd"
#include "MXDocLog_p.h"

namespace {
// Takes ownership of a string allocated by the engine: the text is copied before zel_free, so the
// pointer must not be used after the call.
QString takeText(char *text)
{
    const QString s = QString::fromUtf8(text);
    zel_free(text);
    return s;
}
} // namespace

MXDocBookmark_Ofd::MXDocBookmark_Ofd(fz_outline_s *node, zel_document_s *doc, MXDocument *document)
    : MXDocBookmark(document), m_node(node), m_engine(doc)
{
    // The link is not set yet at this point, so the first read depends only on the two pointers
    // given.
    if (m_node && m_engine)
        read(true);
    if (document) {
        connect(document, &MXDocument::removePageFinished, this, &MXDocBookmark_Ofd::updatePage);
        connect(document, &MXDocument::insertPageFinished, this, &MXDocBookmark_Ofd::updatePage);
        connect(document, &MXDocument::movePageFinished, this, &MXDocBookmark_Ofd::onMovePageFinished);
    }
}

MXDocBookmark_Ofd::~MXDocBookmark_Ofd() = default;

zel_document_s *MXDocBookmark_Ofd::engine() const
{
    if (!m_node || !m_engine)
        return nullptr;
    // The stored pointer is only compared here, not followed. Without a link this check is
    // skipped, and m_engine is returned as it was given.
    if (m_link && m_link->engineDocument() != m_engine)
        return nullptr;
    return m_engine;
}

// Needs m_node and m_engine to be non-null, which the constructor and updatePage check beforehand.
// The constructing flag affects logging only.
void MXDocBookmark_Ofd::read(bool constructing)
{
    MXDocEngineLocker locker(m_document);
    if (char *name = zel_bookmark_get_name(m_engine, m_node))
        m_name = takeText(name);
    if (constructing)
        MXDOC_DEBUG("MXDocBookmark_Ofd", QStringLiteral("MXDocBookmark_Ofd MXDocBookmark_Ofd name(%1)").arg(m_name));
    int x = 0, y = 0;
    // The page number is written straight into the field, while the point is taken over only on
    // success. The same x and y serve again for the end point below.
    if (zel_bookmark_get_pos(m_engine, m_node, &m_pageNo, &x, &y) == 0)
        m_pagePos = QPoint(x, y);
    if (char *type = zel_bookmark_get_type(m_engine, m_node))
        m_type = takeText(type);
    if (constructing)
        MXDOC_DEBUG("MXDocBookmark_Ofd", QStringLiteral("MXDocBookmark_Ofd MXDocBookmark_Ofd type(%1)").arg(m_type));
    if (zel_bookmark_get_pos2(m_engine, m_node, &m_pageZoom, &x, &y) == 0)
        m_pageEndPos = QPoint(x, y);
}

bool MXDocBookmark_Ofd::rename(QString name)
{
    MXDOC_DEBUG("rename", QStringLiteral("MXDocBookmark_Ofd rename(%1,%2)").arg(m_name, name));
    zel_document_s *doc = engine();
    // An empty name is refused before the engine is asked.
    if (!doc || name.isEmpty())
        return false;
    MXDocEngineLocker locker(m_document);
    if (zel_bookmark_rename(doc, m_node, name.toUtf8().constData()) != 0)
        return false;
    m_name = name;
    if (m_document)
        m_document->changeDocStatus(true);
    return true;
}

bool MXDocBookmark_Ofd::relocate(int pageNo, QPoint pos)
{
    MXDOC_DEBUG("relocate", QStringLiteral("MXDocBookmark_Ofd relocate(%1,QPOint(%2,%3))").arg(pageNo).arg(pos.x()).arg(pos.y()));
    zel_document_s *doc = engine();
    if (!doc)
        return false;
    MXDocEngineLocker locker(m_document);
    // The stored place and the modified mark change only with the engine's
    // own: a refused move leaves the bookmark where it was.
    if (zel_bookmark_relocate(doc, m_node, pageNo, pos.x(), pos.y()) != 0)
        return false;
    // The new place is mirrored without another read. After relocate(3, (10,20)) the start and end
    // points are both (10,20), and m_pageZoom keeps its value.
    m_pageNo = pageNo;
    m_pagePos = pos;
    m_type = QStringLiteral("XYZ");
    m_pageEndPos = pos;
    if (m_document)
        m_document->changeDocStatus(true);
    return true;
}

// Deletes the engine's node only; this object and the manager's list are not changed here.
bool MXDocBookmark_Ofd::remove()
{
    zel_document_s *doc = engine();
    if (!doc)
        return false;
    MXDocEngineLocker locker(m_document);
    if (zel_bookmark_delete(doc, m_node) != 0)
        return false;
    if (m_document)
        m_document->changeDocStatus(true);
    return true;
}

void MXDocBookmark_Ofd::updatePage(int pageNo)
{
    MXDOC_DEBUG("updatePage", QStringLiteral("MXDocBookmark_Ofd updatePage(%1)").arg(pageNo));
    // Pages before the changed one keep their numbers: for page 5, a bookmark on page 4 is
    // skipped, while one on 5 or 9 is read again.
    if (m_pageNo < pageNo || !engine())
        return;
    read(false);
}

void MXDocBookmark_Ofd::onMovePageFinished(int from, int to)
{
    MXDOC_DEBUG("onMovePageFinished", QStringLiteral("MXDocBookmark_Ofd onMovePageFinished(%1,%2)").arg(from).arg(to));
    // The range is ordered first, so a move from 5 to 2 also runs through 2, 3, 4 and 5. A
    // bookmark on page 1 is skipped each time.
    for (int p = qMin(from, to); p <= qMax(from, to); ++p)
        updatePage(p);
}
