#include "MXDocOutlineManager_Ofd.h"

#include "MXDocument.h"

MXDocOutlineManager_Ofd::MXDocOutlineManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc)
    : MXDocOutlineManager(doc), MXDocImplLink(impl)
{
}

MXDocOutlineManager_Ofd::~MXDocOutlineManager_Ofd() = default;
