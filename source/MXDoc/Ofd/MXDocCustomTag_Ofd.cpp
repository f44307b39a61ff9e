// A node of the semantic tree over the engine's custom tags.

#include "MXDocCustomTag_Ofd.h"

#include "zel.h"
#include "MXDocDefine.h"
#include "MXDocEngineLocker.h"
#include "MXDocImplLink.h"
#include "MXDocument.h"

#define MXDOC_LOG_SOURCE "MXDocCustomTag_Ofd"
#include "MXDocLog_p.h"

namespace {

// What the engine finds wrong with a tag's links (page and object IDs
// only), for the log.
QString linkReport(zel_document_s *engine, zel_customtag_s *node)
{
    // The report belongs to the caller, so it is copied before it is freed.
    char *text = zel_customtag_get_report(engine, node);
    const QString report = QString::fromUtf8(text);
    zel_free(text);
    return report;
}

} // namespace

// Stores the pointers and reads nothing; loadTag must follow to fill the node. A null node marks
// the root. The QObject parent stays null because the tag tree owns the nodes, and a second owner
// would delete them twice.
MXDocCustomTag_Ofd::MXDocCustomTag_Ofd(zel_customtag_s *node, MXDocImplLink *link, MXDocument *doc,
                                       MXDocCustomTag *parent)
    : QObject(nullptr), MXDocCustomTag(doc, parent), m_node(node), m_link(link)
{
    // Each node listens for itself, so a page change needs no walk through the tree.
    if (doc) {
        connect(doc, &MXDocument::removePageFinished, this, &MXDocCustomTag_Ofd::updatePage);
        connect(doc, &MXDocument::insertPageFinished, this, &MXDocCustomTag_Ofd::updatePage);
        connect(doc, &MXDocument::movePageFinished, this, &MXDocCustomTag_Ofd::onMovePageFinished);
    }
}

// A highlight holds nothing of the document: it may go after the close.
MXDocCustomTag_Ofd::~MXDocCustomTag_Ofd()
{
    zel_customtag_drop_highlight(m_highlight);
    m_highlight = nullptr;
}

// Takes no lock of its own, like readText and readPosition: the caller holds it. The name stays
// the engine's and is not freed here, unlike the text in readText. A null name keeps the former
// one.
void MXDocCustomTag_Ofd::readName()
{
    if (const char *name = zel_customtag_get_name(m_node))
        m_name = QString::fromUtf8(name);
}

void MXDocCustomTag_Ofd::readText()
{
    zel_document_s *engine = m_link ? m_link->engineDocument() : nullptr;
    char *text = nullptr;
    zel_customtag_get_text(engine, m_node, &text);
    if (text) {
        m_text = QString::fromUtf8(text);
        zel_free(text);
    }
}

// Refreshes the link's page, its point and the highlight chain that getTextInfo walks later.
void MXDocCustomTag_Ofd::readPosition()
{
    zel_document_s *engine = m_link ? m_link->engineDocument() : nullptr;
    // The engine hands out a new highlight each time.
    zel_customtag_drop_highlight(m_highlight);
    // Cleared so that no dropped pointer remains if the engine supplies no new highlight; the
    // destructor would drop it a second time.
    m_highlight = nullptr;
    int x = 0, y = 0;
    // The page number and highlight go straight into the fields, while the point changes only when
    // the result is 0.
    const zel_result rc = zel_customtag_get_pos(engine, m_node, &m_linkPageNo, &x, &y, &m_highlight);
    if (rc == 0)
        m_linkPos = QPoint(x, y);
    MXDOC_DEBUG("readPosition", QStringLiteral("MXDocCustomTag_Ofd position page %1 result %2 %3")
                                    .arg(m_linkPageNo)
                                    .arg(rc)
                                    .arg(linkReport(engine, m_node)));
}

// Replaces the subtree with new node objects, so pointers to former descendants are invalid
// afterwards.
void MXDocCustomTag_Ofd::loadTag()
{
    // This runs before the engine check, so a node whose document has gone ends up without
    // children.
    deleteChildren();
    zel_document_s *engine = m_link ? m_link->engineDocument() : nullptr;
    if (!engine)
        return;
    MXDocEngineLocker locker(m_doc);
    zel_customtag_s *first = nullptr;
    // A tag reads its own data and starts at its first child; the root has nothing to read and
    // starts at the engine's first top-level tag.
    if (m_node) {
        readName();
        readText();
        readPosition();
        first = zel_customtag_down(m_node);
    } else {
        first = zel_customtag_root(engine);
    }
    // Texts may be personal data and the log may leave the machine: it
    // takes their lengths only.
    MXDOC_DEBUG("loadTag", QStringLiteral("MXDocCustomTag_Ofd loadTag() name %1 chars, text %2 chars")
                               .arg(m_name.size())
                               .arg(m_text.size()));
    // Siblings are followed in engine order, so list positions match it. Each child locks again
    // while this lock is held, so the locker must allow nesting.
    for (zel_customtag_s *node = first; node; node = zel_customtag_next(node)) {
        MXDocCustomTag_Ofd *child = new MXDocCustomTag_Ofd(node, m_link, m_doc, this);
        m_children.append(child);
        child->loadTag();
    }
}

// Wraps a node the engine has just created and loads it. The caller must still put the result into
// the parent's list, which is what gives it an owner.
MXDocCustomTag_Ofd *MXDocCustomTag_Ofd::adopt(zel_customtag_s *node, MXDocCustomTag *parent)
{
    MXDocCustomTag_Ofd *tag = new MXDocCustomTag_Ofd(node, m_link, m_doc, parent);
    tag->loadTag();
    return tag;
}

MXDocCustomTag *MXDocCustomTag_Ofd::addDown(QString name)
{
    MXDOC_DEBUG("addDown", QStringLiteral("MXDocCustomTag_Ofd addDown(%1 chars) start").arg(name.size()));
    zel_document_s *engine = m_link ? m_link->engineDocument() : nullptr;
    // An empty name is refused before the engine is asked.
    if (!engine || name.isEmpty())
        return nullptr;
    zel_customtag_s *node = nullptr;
    zel_result rc;
    {
        MXDocEngineLocker locker(m_doc);
        const QByteArray utf8 = name.toUtf8();
        // On the root the new tag becomes a top-level one, since there is no engine node to hang
        // it under.
        rc = m_node ? zel_customtag_add_down(engine, m_node, utf8.constData(), &node)
                    : zel_customtag_add_root(engine, utf8.constData(), &node);
    }
    if (rc != 0 || !node) {
        MXDOC_DEBUG("addDown", QStringLiteral("MXDocCustomTag_Ofd addDown() fail %1").arg(rc));
        return nullptr;
    }
    // The engine call has released the lock by now, and loadTag takes it again. The new tag goes
    // last in the list, as the last child.
    MXDocCustomTag_Ofd *tag = adopt(node, this);
    m_children.append(tag);
    if (m_doc)
        m_doc->changeDocStatus(true);
    return tag;
}

// Shared by addNext and addPrev; after chooses both the engine call and the list position, which
// must agree to keep the two orders equal.
MXDocCustomTag_Ofd *MXDocCustomTag_Ofd::addSibling(const QString &name, bool after)
{
    zel_document_s *engine = m_link ? m_link->engineDocument() : nullptr;
    // The root has neither a node nor a parent, so it can have no siblings.
    if (!engine || !m_node || !m_parent || name.isEmpty())
        return nullptr;
    zel_customtag_s *node = nullptr;
    zel_result rc;
    {
        MXDocEngineLocker locker(m_doc);
        // Kept in a variable so that the character data stays valid throughout the engine call.
        const QByteArray utf8 = name.toUtf8();
        rc = after ? zel_customtag_add_next(engine, m_node, utf8.constData(), &node)
                   : zel_customtag_add_prv(engine, m_node, utf8.constData(), &node);
    }
    if (rc != 0 || !node) {
        MXDOC_DEBUG("addSibling", QStringLiteral("MXDocCustomTag_Ofd addSibling() fail %1").arg(rc));
        return nullptr;
    }
    MXDocCustomTag_Ofd *tag = adopt(node, m_parent);
    // getIndex still gives this node's old position, as the new tag is not listed yet. For a node
    // at 2, after inserts at 3; before inserts at 2 and moves this node to 3.
    m_parent->children().insert(getIndex() + (after ? 1 : 0), tag);
    if (m_doc)
        m_doc->changeDocStatus(true);
    return tag;
}

MXDocCustomTag *MXDocCustomTag_Ofd::addNext(const QString &name)
{
    MXDOC_DEBUG("addNext", QStringLiteral("MXDocCustomTag_Ofd addNext(%1 chars) start").arg(name.size()));
    return addSibling(name, true);
}

MXDocCustomTag *MXDocCustomTag_Ofd::addPrev(const QString &name)
{
    MXDOC_DEBUG("addPrev", QStringLiteral("MXDocCustomTag_Ofd addPrev(%1 chars) start").arg(name.size()));
    return addSibling(name, false);
}

// Sets the link in the engine first; a refusal returns before the stored position, text or
// modified state is touched.
bool MXDocCustomTag_Ofd::relocate(int pageNo, int textRef, bool append)
{
    MXDOC_DEBUG("relocate", QStringLiteral("MXDocCustomTag_Ofd relocate(%1,%2,%3) start")
                                .arg(pageNo)
                                .arg(textRef)
                                .arg(mxdocBool(append)));
    zel_document_s *engine = m_link ? m_link->engineDocument() : nullptr;
    if (!engine || !m_node)
        return false;
    {
        MXDocEngineLocker locker(m_doc);
        const zel_result rc = zel_customtag_set_pos(engine, m_node, pageNo, textRef, append ? 1 : 0);
        if (rc != 0) {
            MXDOC_DEBUG("relocate", QStringLiteral("MXDocCustomTag_Ofd relocate() fail %1").arg(rc));
            return false;
        }
        // Both are read again because a tag's text can change with its link. They run inside this
        // block because neither takes the lock itself.
        readPosition();
        readText();
    }
    if (m_doc)
        m_doc->changeDocStatus(true);
    return true;
}

bool MXDocCustomTag_Ofd::remove()
{
    MXDOC_DEBUG("remove", QStringLiteral("MXDocCustomTag_Ofd remove() start"));
    zel_document_s *engine = m_link ? m_link->engineDocument() : nullptr;
    if (!engine || !m_node)
        return false;
    // Kept in a local variable because the result is still needed after this object has been
    // deleted.
    zel_result rc;
    {
        MXDocEngineLocker locker(m_doc);
        rc = zel_customtag_delete(engine, m_node);
    }
    // The node leaves the tree whatever the engine answered; only the
    // result tells.
    MXDocument *doc = m_doc;
    if (doc)
        doc->changeDocStatus(true);
    // The index is worked out while this node still exists. After the call no member may be
    // touched, so the return below uses only rc.
    if (m_parent)
        m_parent->removeAt(getIndex()); // deletes this
    return rc == 0;
}

// Builds the chain from the stored highlight without asking for the engine document. The result is
// null when there is no highlight or when no piece can be read.
MXTextInfo *MXDocCustomTag_Ofd::getTextInfo()
{
    MXTextInfo *first = nullptr;
    for (zel_tag_highlight_s *piece = m_highlight; piece; piece = zel_customtag_highlight_next(piece)) {
        int64_t page = 0;
        float x = 0, y = 0, w = 0, h = 0;
        // A piece that cannot be read is left out, and the walk goes on with the next.
        if (zel_customtag_get_highlight_info(nullptr, piece, &page, &x, &y, &w, &h) != 0)
            continue;
        MXTextInfo *node = new MXTextInfo;
        node->pageNo = page;
        // A highlight piece gives only a page and a box, so the glyph, character and text
        // reference are set to -1.
        node->glyphIndex = -1;
        node->character = -1;
        node->textRef = -1;
        node->rect = QRectF(x, y, w, h);
        first = MXTextInfo::append(first, node);
    }
    return first;
}

void MXDocCustomTag_Ofd::updatePage(int pageNo)
{
    // For a change at page 5, a tag linked to page 4 is skipped, while one linked to 5 or 9 is
    // read again. The root has no node and nothing to refresh.
    if (m_linkPageNo < pageNo || !m_node)
        return;
    zel_document_s *engine = m_link ? m_link->engineDocument() : nullptr;
    if (!engine)
        return;
    MXDocEngineLocker locker(m_doc);
    // Only this node's own data is read; unlike loadTag, this keeps the child objects, so pointers
    // to them stay valid.
    readName();
    readText();
    readPosition();
}

void MXDocCustomTag_Ofd::onMovePageFinished(int from, int to)
{
    // The range is ordered first, so a move from 6 to 3 runs through 3, 4, 5 and 6, and a tag
    // linked to page 2 is skipped each time.
    for (int p = qMin(from, to); p <= qMax(from, to); p++)
        updatePage(p);
}
