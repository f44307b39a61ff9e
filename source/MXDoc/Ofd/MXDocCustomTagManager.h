#ifndef MXDOCCUSTOMTAGMANAGER_H
#define MXDOCCUSTOMTAGMANAGER_H

#include "MXDoc_global.h"

#include <QObject>
#include <QString>

class MXDocument;
class MXDocCustomTag;

// A document's custom tags (its semantic tree): the tree under a root node
// without a tag of its own, and the exchange of the whole tree as XML.
class MXDOC_EXPORT MXDocCustomTagManager : public QObject
{
    Q_OBJECT
public:
    explicit MXDocCustomTagManager(MXDocument *doc);
    ~MXDocCustomTagManager() override;

    MXDocument *document() const { return m_doc; }
    // The root; its children are the top-level tags.  Null when the
    // document was not open when the manager was made.
    MXDocCustomTag *getCustomTagRoot() const { return m_root; }

    // Writes the whole tree to the file; false (and the file untouched)
    // when the document or the file refuses.
    virtual bool exportCustomTagToXml(QString path) = 0;
    // Replaces the whole tree by the file's; false leaves the tree and the
    // document's modified state as they were.
    virtual bool importCustomTagFromXml(QString path) = 0;

protected:
    MXDocument *m_doc;
    MXDocCustomTag *m_root = nullptr;
};

#endif // MXDOCCUSTOMTAGMANAGER_H
