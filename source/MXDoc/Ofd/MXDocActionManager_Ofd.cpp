#include "MXDocActionManager_Ofd.h"

#include "MXDocument.h"

MXDocActionManager_Ofd::MXDocActionManager_Ofd(MXDocumentPrivate_Ofd *impl, QObject *doc)
    : MXDocActionManager(doc), MXDocImplLink(impl)
{
}

MXDocActionManager_Ofd::~MXDocActionManager_Ofd() = default;
