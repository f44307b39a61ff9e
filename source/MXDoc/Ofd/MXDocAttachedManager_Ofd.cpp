#include "MXDocAttachedManager_Ofd.h"

#include "MXDocument.h"

MXDocAttachedManager_Ofd::MXDocAttachedManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc)
    : MXDocAttachedManager(doc), MXDocImplLink(impl)
{
}

MXDocAttachedManager_Ofd::~MXDocAttachedManager_Ofd() = default;
