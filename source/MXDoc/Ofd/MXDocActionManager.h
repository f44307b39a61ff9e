#ifndef MXDOCACTIONMANAGER_H
#define MXDOCACTIONMANAGER_H

#include "MXDoc_global.h"

#include <QObject>

class MXDocument;

class MXDOC_EXPORT MXDocActionManager : public QObject
{
    Q_OBJECT
public:
    explicit MXDocActionManager(QObject *parent);
    ~MXDocActionManager() override;

    MXDocument *document() const { return m_doc; }

protected:
    MXDocument *m_doc;
};

#endif // MXDOCACTIONMANAGER_H
