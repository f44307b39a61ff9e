#ifndef MXDOCTEXTMANAGER_H
#define MXDOCTEXTMANAGER_H

#include "MXDoc_global.h"

#include <QObject>

class MXDocument;

// Text and search of one document.
class MXDOC_EXPORT MXDocTextManager : public QObject
{
    Q_OBJECT
public:
    explicit MXDocTextManager(MXDocument *doc);
    ~MXDocTextManager() override;

    MXDocument *document() const { return m_doc; }
    // Ends the running search and releases what the engine holds for it.
    virtual void searchEnd() = 0;

protected:
    MXDocument *m_doc;
};

#endif // MXDOCTEXTMANAGER_H
