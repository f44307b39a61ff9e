#ifndef MXDOCSIGNATUREMANAGER_OFD_H
#define MXDOCSIGNATUREMANAGER_OFD_H

#include "MXDocSignatureManager.h"
#include "MXDocImplLink.h"

class MXDocumentPrivate_Ofd;

class MXDOC_EXPORT MXDocSignatureManager_Ofd : public MXDocSignatureManager, public MXDocImplLink
{
    Q_OBJECT
public:
    MXDocSignatureManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc);
    ~MXDocSignatureManager_Ofd() override;
};

#endif // MXDOCSIGNATUREMANAGER_OFD_H
