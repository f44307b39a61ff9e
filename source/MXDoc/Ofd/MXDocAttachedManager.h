#ifndef MXDOCATTACHEDMANAGER_H
#define MXDOCATTACHEDMANAGER_H

#include "MXDocDefine.h"
#include "MXDoc_global.h"

#include <QObject>
#include <QString>

class MXDocument;

// The files an OFD document carries, addressed by their 0-based index in
// the engine's current order.
class MXDOC_EXPORT MXDocAttachedManager : public QObject
{
    Q_OBJECT
public:
    explicit MXDocAttachedManager(MXDocument *doc);
    ~MXDocAttachedManager() override;

    MXDocument *document() const { return m_doc; }

    virtual int getAttachedCount() = 0;
    virtual MXAttachedInfo getAttachInfo(int index) = 0;
    // Writes the attachment into the private folder of opened files and
    // returns its path; "" when nothing was written.  Starts nothing.
    virtual QString openAttached(int index) = 0;
    virtual bool addAttached(const QString &path) = 0;
    virtual bool deleteAttached(int index) = 0;
    // False when the target cannot be written; true (writing nothing) for
    // an index without attachment.
    virtual bool exportAttached(int index, const QString &path) = 0;

protected:
    MXDocument *m_doc;
};

#endif // MXDOCATTACHEDMANAGER_H
