#ifndef MXDOCCUSTOMTAGMANAGER_OFD_H
#define MXDOCCUSTOMTAGMANAGER_OFD_H

#include "MXDocCustomTagManager.h"
#include "MXDocImplLink.h"

class MXDocumentPrivate_Ofd;

class MXDOC_EXPORT MXDocCustomTagManager_Ofd : public MXDocCustomTagManager, public MXDocImplLink
{
    Q_OBJECT
public:
    MXDocCustomTagManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc);
    ~MXDocCustomTagManager_Ofd() override;
};

#endif // MXDOCCUSTOMTAGMANAGER_OFD_H
