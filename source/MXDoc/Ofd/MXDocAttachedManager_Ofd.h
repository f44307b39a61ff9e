/*
 * Declares the engine-backed attachment manager: the attachment interface comes from one base, and
 * access to the engine document from the link base.
 */
#ifndef MXDOCATTACHEDMANAGER_OFD_H
#define MXDOCATTACHEDMANAGER_OFD_H

#include "MXDocAttachedManager.h"
#include "MXDocImplLink.h"

class MXDocumentPrivate_Ofd;

// The QObject-derived base must stay first in the list, as moc requires under multiple
// inheritance.
class MXDOC_EXPORT MXDocAttachedManager_Ofd : public MXDocAttachedManager, public MXDocImplLink
{
    Q_OBJECT
public:
    MXDocAttachedManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc);
    ~MXDocAttachedManager_Ofd() override;

    int getAttachedCount() override;
    MXAttachedInfo getAttachInfo(int index) override;
    QString openAttached(int index) override;
    bool addAttached(const QString &path) override;
    bool deleteAttached(int index) override;
    bool exportAttached(int index, const QString &path) override;
};

#endif // MXDOCATTACHEDMANAGER_OFD_H
