#include "MXDocBookmarkManager_Ofd.h"

#include "MXDocument.h"

MXDocBookmarkManager_Ofd::MXDocBookmarkManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc)
    : MXDocBookmarkManager(doc), MXDocImplLink(impl)
{
}

MXDocBookmarkManager_Ofd::~MXDocBookmarkManager_Ofd() = default;
