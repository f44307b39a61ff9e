/*
 * Forwards construction to the OFD manager, which supplies the annotation calls.
 */
#include "MXDocAnnotManager_Pdf.h"

MXDocAnnotManager_Pdf::MXDocAnnotManager_Pdf(MXDocumentPrivate_Ofd *impl, MXDocument *doc)
    : MXDocAnnotManager_Ofd(impl, doc)
{
}

MXDocAnnotManager_Pdf::~MXDocAnnotManager_Pdf() = default;
