#include "MXDocAnnotManager_Ofd.h"

#include "MXDocument.h"

MXDocAnnotManager_Ofd::MXDocAnnotManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc)
    : MXDocAnnotManager(doc), MXDocImplLink(impl)
{
}

MXDocAnnotManager_Ofd::~MXDocAnnotManager_Ofd() = default;
