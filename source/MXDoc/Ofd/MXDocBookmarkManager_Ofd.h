/*
 * Declares the bookmark list that is filled from the engine on construction. Additions go through
 * the engine document supplied by the MXDocImplLink base, while deletion is logged and handed to
 * MXDocBookmarkManager.
 */
#ifndef MXDOCBOOKMARKMANAGER_OFD_H
#define MXDOCBOOKMARKMANAGER_OFD_H

#include "MXDocBookmarkManager.h"
#include "MXDocImplLink.h"

class MXDocumentPrivate_Ofd;

// Bookmarks of an OFD or PDF document over the engine.
class MXDOC_EXPORT MXDocBookmarkManager_Ofd : public MXDocBookmarkManager, public MXDocImplLink
{
    Q_OBJECT
public:
    MXDocBookmarkManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc);
    ~MXDocBookmarkManager_Ofd() override;

    MXDocBookmark *addBookmark(int index, int pageNo, QString name, QPoint pos) override;
    bool deleteBookmark(int index) override;
};

#endif // MXDOCBOOKMARKMANAGER_OFD_H
