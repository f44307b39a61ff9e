#ifndef MXDOCANNOTMANAGER_OFD_H
#define MXDOCANNOTMANAGER_OFD_H

#include "MXDocAnnotManager.h"
#include "MXDocImplLink.h"

class MXDocumentPrivate_Ofd;

class MXDOC_EXPORT MXDocAnnotManager_Ofd : public MXDocAnnotManager, public MXDocImplLink
{
    Q_OBJECT
public:
    MXDocAnnotManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc);
    ~MXDocAnnotManager_Ofd() override;
};

#endif // MXDOCANNOTMANAGER_OFD_H
