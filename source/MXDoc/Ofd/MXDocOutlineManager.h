#ifndef MXDOCOUTLINEMANAGER_H
#define MXDOCOUTLINEMANAGER_H

#include "MXDoc_global.h"

#include <QObject>

class MXDocument;

class MXDOC_EXPORT MXDocOutlineManager : public QObject
{
    Q_OBJECT
public:
    explicit MXDocOutlineManager(MXDocument *doc);
    ~MXDocOutlineManager() override;

    MXDocument *document() const { return m_doc; }

protected:
    MXDocument *m_doc;
};

#endif // MXDOCOUTLINEMANAGER_H
