/*
 * Passes both arguments straight to the OFD manager, whose constructor builds the tree.
 */
#include "MXDocOutlineManager_Pdf.h"

MXDocOutlineManager_Pdf::MXDocOutlineManager_Pdf(MXDocumentPrivate_Ofd *impl, MXDocument *doc)
    : MXDocOutlineManager_Ofd(impl, doc)
{
}

MXDocOutlineManager_Pdf::~MXDocOutlineManager_Pdf() = default;
