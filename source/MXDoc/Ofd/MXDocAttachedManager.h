#ifndef MXDOCATTACHEDMANAGER_H
#define MXDOCATTACHEDMANAGER_H

#include "MXDoc_global.h"

#include <QObject>

class MXDocument;

class MXDOC_EXPORT MXDocAttachedManager : public QObject
{
    Q_OBJECT
public:
    explicit MXDocAttachedManager(MXDocument *doc);
    ~MXDocAttachedManager() override;

    MXDocument *document() const { return m_doc; }

protected:
    MXDocument *m_doc;
};

#endif // MXDOCATTACHEDMANAGER_H
