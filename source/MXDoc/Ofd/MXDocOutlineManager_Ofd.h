/*
 * Joins the outline manager to the engine link. The link base is destroyed before the base that
 * deletes the tree, so node destructors must not use the link.
 */
#ifndef MXDOCOUTLINEMANAGER_OFD_H
#define MXDOCOUTLINEMANAGER_OFD_H

#include "MXDocOutlineManager.h"
#include "MXDocImplLink.h"

class MXDocumentPrivate_Ofd;

class MXDOC_EXPORT MXDocOutlineManager_Ofd : public MXDocOutlineManager, public MXDocImplLink
{
    Q_OBJECT
public:
    MXDocOutlineManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc);
    ~MXDocOutlineManager_Ofd() override;
};

#endif // MXDOCOUTLINEMANAGER_OFD_H
