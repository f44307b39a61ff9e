#ifndef MXDOCBOOKMARKMANAGER_H
#define MXDOCBOOKMARKMANAGER_H

#include "MXDoc_global.h"

#include <QObject>

class MXDocument;

class MXDOC_EXPORT MXDocBookmarkManager : public QObject
{
    Q_OBJECT
public:
    explicit MXDocBookmarkManager(MXDocument *doc);
    ~MXDocBookmarkManager() override;

    MXDocument *document() const { return m_doc; }

protected:
    MXDocument *m_doc;
};

#endif // MXDOCBOOKMARKMANAGER_H
