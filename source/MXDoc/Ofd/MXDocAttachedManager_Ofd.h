#ifndef MXDOCATTACHEDMANAGER_OFD_H
#define MXDOCATTACHEDMANAGER_OFD_H

#include "MXDocAttachedManager.h"
#include "MXDocImplLink.h"

class MXDocumentPrivate_Ofd;

class MXDOC_EXPORT MXDocAttachedManager_Ofd : public MXDocAttachedManager, public MXDocImplLink
{
    Q_OBJECT
public:
    MXDocAttachedManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc);
    ~MXDocAttachedManager_Ofd() override;
};

#endif // MXDOCATTACHEDMANAGER_OFD_H
