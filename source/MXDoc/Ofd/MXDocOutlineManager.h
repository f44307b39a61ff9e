#ifndef MXDOCOUTLINEMANAGER_H
#define MXDOCOUTLINEMANAGER_H

#include "MXDoc_global.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

class MXDocument;

// One entry of a document's outline.  Destroying a node destroys its
// children and takes it out of its parent's list.
class MXDOC_EXPORT MXDocOutline
{
public:
    MXDocOutline(MXDocument *document, MXDocOutline *parent);
    virtual ~MXDocOutline();

    MXDocOutline *child(int index) const;
    int childCount() const { return m_children.size(); }
    MXDocOutline *parent() const { return m_parent; }
    // The index in the parent's children; -1 for the root.
    int getIndex() const;
    QString getName() const { return m_name; }
    QPoint linkPos() const { return m_linkPos; }
    int linkPageNo() const { return m_linkPageNo; }
    bool isExpanded() const { return m_expanded; }
    MXDocument *document() const { return m_document; }

protected:
    MXDocument *m_document;
    MXDocOutline *m_parent;
    QList<MXDocOutline *> m_children;
    QString m_name;
    QPoint m_linkPos;
    int m_linkPageNo = 0;
    bool m_expanded = true;
};

// The outline tree of a document, read once.  The manager owns the root.
class MXDOC_EXPORT MXDocOutlineManager : public QObject
{
    Q_OBJECT
public:
    explicit MXDocOutlineManager(MXDocument *doc);
    ~MXDocOutlineManager() override;

    MXDocument *document() const { return m_doc; }
    // Null when the document had no engine document when the manager was
    // made.
    MXDocOutline *getOutlineRoot() const { return m_root; }

protected:
    MXDocument *m_doc;
    MXDocOutline *m_root = nullptr;
};

#endif // MXDOCOUTLINEMANAGER_H
