#ifndef MXDOCACTIONMANAGER_OFD_H
#define MXDOCACTIONMANAGER_OFD_H

#include "MXDocActionManager.h"
#include "MXDocImplLink.h"

class MXDocumentPrivate_Ofd;

class MXDOC_EXPORT MXDocActionManager_Ofd : public MXDocActionManager, public MXDocImplLink
{
    Q_OBJECT
public:
    MXDocActionManager_Ofd(MXDocumentPrivate_Ofd *impl, QObject *doc);
    ~MXDocActionManager_Ofd() override;
};

#endif // MXDOCACTIONMANAGER_OFD_H
