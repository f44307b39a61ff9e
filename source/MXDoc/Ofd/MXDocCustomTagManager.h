#ifndef MXDOCCUSTOMTAGMANAGER_H
#define MXDOCCUSTOMTAGMANAGER_H

#include "MXDoc_global.h"

#include <QObject>

class MXDocument;

class MXDOC_EXPORT MXDocCustomTagManager : public QObject
{
    Q_OBJECT
public:
    explicit MXDocCustomTagManager(MXDocument *doc);
    ~MXDocCustomTagManager() override;

    MXDocument *document() const { return m_doc; }

protected:
    MXDocument *m_doc;
};

#endif // MXDOCCUSTOMTAGMANAGER_H
