#ifndef MXDOCBOOKMARKMANAGER_OFD_H
#define MXDOCBOOKMARKMANAGER_OFD_H

#include "MXDocBookmarkManager.h"
#include "MXDocImplLink.h"

class MXDocumentPrivate_Ofd;

class MXDOC_EXPORT MXDocBookmarkManager_Ofd : public MXDocBookmarkManager, public MXDocImplLink
{
    Q_OBJECT
public:
    MXDocBookmarkManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc);
    ~MXDocBookmarkManager_Ofd() override;
};

#endif // MXDOCBOOKMARKMANAGER_OFD_H
