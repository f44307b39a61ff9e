/*
 * Mirrors the engine's outline as a tree of nodes, built recursively by the constructor, and
 * refreshes it when pages are removed, inserted or moved. A refresh rereads a node's title,
 * expanded state and target; the shape of the tree stays as first built.
 */
#include "MXDocOutline_Ofd.h"

#include "zel.h"
#include "MXDocEngineLocker.h"
#include "MXDocImplLink.h"
#include "MXDocument.h"

#define MXDOC_LOG_SOURCE "MXDocOutline_Ofd"
#include "MXDocLog_p.h"

MXDocOutline_Ofd::MXDocOutline_Ofd(fz_outline_s *node, zel_document_s *doc, MXDocument *document,
                                   MXDocOutline *parent, const MXDocImplLink *link)
    : QObject(nullptr), MXDocOutline(document, parent), m_node(node), m_engine(doc), m_link(link)
{
    if (m_engine) {
        MXDocEngineLocker locker(document);
        fz_outline_s *first = nullptr;
        // The root has no engine node: it reads no title and takes its children from the top of
        // the engine's outline.
        if (m_node) {
            read(true);
            first = zel_outline_down(m_node);
        } else {
            first = zel_outline_root(m_engine);
        }
        // Each child builds its own subtree in its constructor and takes the engine lock again
        // while this one is held, so the lock must allow nesting.
        for (fz_outline_s *n = first; n; n = zel_outline_next(n))
            m_children.append(new MXDocOutline_Ofd(n, m_engine, document, this, link));
    }
    if (document) {
        connect(document, &MXDocument::removePageFinished, this, &MXDocOutline_Ofd::updatePage);
        connect(document, &MXDocument::insertPageFinished, this, &MXDocOutline_Ofd::updatePage);
        connect(document, &MXDocument::movePageFinished, this, &MXDocOutline_Ofd::onMovePageFinished);
    }
}

MXDocOutline_Ofd::~MXDocOutline_Ofd() = default;

zel_document_s *MXDocOutline_Ofd::engine() const
{
    // With a link, the stored pointer counts only while the link still reports that same document;
    // after a detach or a change of document, m_node must not be touched either.
    if (!m_engine || (m_link && m_link->engineDocument() != m_engine))
        return nullptr;
    return m_engine;
}

void MXDocOutline_Ofd::read(bool log)
{
    // A null title leaves the previous name in place.
    if (const char *title = zel_outline_get_title(m_node))
        m_name = QString::fromUtf8(title);
    m_expanded = zel_outline_get_expanded(m_node) != 0;
    if (log)
        MXDOC_DEBUG("MXDocOutline_Ofd", QStringLiteral("MXDocOutline_Ofd name(%1) expanded(%2)")
                                            .arg(m_name, mxdocBool(m_expanded)));
    int pos[2] = {0, 0};
    // The engine writes the page number straight into the member; the position is replaced only
    // when the call returns 0.
    if (zel_outline_get_pos(m_engine, m_node, &m_linkPageNo, pos) == 0)
        m_linkPos = QPoint(pos[0], pos[1]);
}

void MXDocOutline_Ofd::updatePage(int pageNo)
{
    MXDOC_DEBUG("updatePage", QStringLiteral("MXDocOutline_Ofd updatePage(%1)").arg(pageNo));
    // Targets before the edited page are unaffected: an edit at page 5 skips an entry linked to
    // page 3 and rereads one linked to page 9. The root stops at its null node.
    if (m_linkPageNo < pageNo || !m_node || !engine())
        return;
    MXDocEngineLocker locker(m_document);
    read(false);
}

void MXDocOutline_Ofd::onMovePageFinished(int from, int to)
{
    MXDOC_DEBUG("onMovePageFinished", QStringLiteral("MXDocOutline_Ofd onMovePageFinished(%1,%2)").arg(from).arg(to));
    // Covers both directions: a move from 5 to 2 runs through 2, 3, 4 and 5, and an entry linked
    // to page 1 is skipped each time.
    for (int p = qMin(from, to); p <= qMax(from, to); ++p)
        updatePage(p);
}
