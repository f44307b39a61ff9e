#ifndef MXDOCFORMMANAGER_H
#define MXDOCFORMMANAGER_H

#include "MXDoc_global.h"

#include <QObject>

class MXDocument;

// Template form fields of an OFD document.
class MXDOC_EXPORT MXDocFormManager : public QObject
{
    Q_OBJECT
public:
    explicit MXDocFormManager(MXDocument *doc);
    ~MXDocFormManager() override;

    MXDocument *document() const { return m_doc; }
    // Releases the template page held open in the engine, if any.
    virtual void close() = 0;

protected:
    MXDocument *m_doc;
};

#endif // MXDOCFORMMANAGER_H
