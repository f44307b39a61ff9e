#include "MXDocCustomTagManager_Ofd.h"

#include "MXDocument.h"

MXDocCustomTagManager_Ofd::MXDocCustomTagManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc)
    : MXDocCustomTagManager(doc), MXDocImplLink(impl)
{
}

MXDocCustomTagManager_Ofd::~MXDocCustomTagManager_Ofd() = default;
