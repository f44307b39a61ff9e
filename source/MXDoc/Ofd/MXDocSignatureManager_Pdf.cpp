/*
 * Adds no behaviour of its own; construction just forwards both arguments.
 */
#include "MXDocSignatureManager_Pdf.h"

MXDocSignatureManager_Pdf::MXDocSignatureManager_Pdf(MXDocumentPrivate_Ofd *impl, MXDocument *doc)
    : MXDocSignatureManager_Ofd(impl, doc)
{
}

MXDocSignatureManager_Pdf::~MXDocSignatureManager_Pdf() = default;
