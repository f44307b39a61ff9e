#ifndef MXDOCCUSTOMTAG_H
#define MXDOCCUSTOMTAG_H

#include "MXDoc_global.h"

#include <QList>
#include <QPoint>
#include <QString>

class MXDocument;
struct MXTextInfo;

// One node of a document's semantic tree (its custom tags): a name, the
// text the tag carries and where its linked content lies.  The root has no
// tag of its own; its children are the document's top-level tags.  A node
// owns its children.
class MXDOC_EXPORT MXDocCustomTag
{
public:
    MXDocCustomTag(MXDocument *doc, MXDocCustomTag *parent);
    virtual ~MXDocCustomTag();

    // Reads the node again from the document and rebuilds its subtree.
    virtual void loadTag() = 0;
    // A new sibling right before / after this node, or a new last child;
    // null when the document refuses (empty or invalid name, no document,
    // and for siblings: the root).
    virtual MXDocCustomTag *addPrev(const QString &name) = 0;
    virtual MXDocCustomTag *addNext(const QString &name) = 0;
    virtual MXDocCustomTag *addDown(QString name) = 0;
    // Links the tag to a piece of page text (a glyph's text reference):
    // append false replaces the link, true adds to it.
    virtual bool relocate(int pageNo, int textRef, bool append) = 0;
    // Deletes the tag from the document and this node (and its subtree)
    // from the tree; the node must not be used afterwards.
    virtual bool remove() = 0;
    // The glyph boxes of the linked text, a new chain the caller frees
    // (MXTextInfo::freeChain); null without a link.
    virtual MXTextInfo *getTextInfo() = 0;

    MXDocCustomTag *child(int index) const;
    MXDocCustomTag *parent() const { return m_parent; }
    QPoint linkPos() const { return m_linkPos; }
    int linkPageNo() const { return m_linkPageNo; }
    QString getName() const { return m_name; }
    QString getText() const { return m_text; }
    int getIndex() const;
    int childCount() const { return m_children.size(); }
    QList<MXDocCustomTag *> &children() { return m_children; }
    // Deletes the child at index and takes it out of the list.
    void removeAt(int index);

protected:
    void deleteChildren();

    MXDocument *m_doc;
    MXDocCustomTag *m_parent;
    QList<MXDocCustomTag *> m_children;
    QString m_name = QStringLiteral("");
    QString m_text;
    QPoint m_linkPos;
    int m_linkPageNo = 0;

private:
    Q_DISABLE_COPY(MXDocCustomTag)
};

#endif // MXDOCCUSTOMTAG_H
