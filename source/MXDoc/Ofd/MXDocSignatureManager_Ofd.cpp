#include "MXDocSignatureManager_Ofd.h"

#include "MXDocument.h"

MXDocSignatureManager_Ofd::MXDocSignatureManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc)
    : MXDocSignatureManager(doc), MXDocImplLink(impl)
{
}

MXDocSignatureManager_Ofd::~MXDocSignatureManager_Ofd() = default;
