#ifndef MXDOCSIGNATUREMANAGER_H
#define MXDOCSIGNATUREMANAGER_H

#include "MXDoc_global.h"

#include <QObject>

class MXDocument;

class MXDOC_EXPORT MXDocSignatureManager : public QObject
{
    Q_OBJECT
public:
    explicit MXDocSignatureManager(MXDocument *doc);
    ~MXDocSignatureManager() override;

    MXDocument *document() const { return m_doc; }

protected:
    MXDocument *m_doc;
};

#endif // MXDOCSIGNATUREMANAGER_H
