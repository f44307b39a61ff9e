/*
 * Passes its arguments to the base class and adds no behaviour.
 */
#include "MXDocTextManager_Pdf.h"

MXDocTextManager_Pdf::MXDocTextManager_Pdf(MXDocumentPrivate_Ofd *impl, MXDocument *doc)
    : MXDocTextManager_Ofd(impl, doc)
{
}

MXDocTextManager_Pdf::~MXDocTextManager_Pdf() = default;
