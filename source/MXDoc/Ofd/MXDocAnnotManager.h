#ifndef MXDOCANNOTMANAGER_H
#define MXDOCANNOTMANAGER_H

#include "MXDoc_global.h"

#include <QObject>

class MXDocument;

class MXDOC_EXPORT MXDocAnnotManager : public QObject
{
    Q_OBJECT
public:
    explicit MXDocAnnotManager(MXDocument *doc);
    ~MXDocAnnotManager() override;

    MXDocument *document() const { return m_doc; }

protected:
    MXDocument *m_doc;
};

#endif // MXDOCANNOTMANAGER_H
