/*
 * Passes construction on to MXDocCustomTagManager_Ofd, whose constructor builds the tree; no step
 * differs for PDF.
 */
#include "MXDocCustomTagManager_Pdf.h"

MXDocCustomTagManager_Pdf::MXDocCustomTagManager_Pdf(MXDocumentPrivate_Ofd *impl, MXDocument *doc)
    : MXDocCustomTagManager_Ofd(impl, doc)
{
}

MXDocCustomTagManager_Pdf::~MXDocCustomTagManager_Pdf() = default;
