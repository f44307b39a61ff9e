/*
 * Construction only forwards both pointers; adding and clearing watermarks is inherited unchanged.
 */
#include "MXDocWatermarkManager_Pdf.h"

MXDocWatermarkManager_Pdf::MXDocWatermarkManager_Pdf(MXDocumentPrivate_Ofd *impl, MXDocument *doc)
    : MXDocWatermarkManager_Ofd(impl, doc)
{
}

MXDocWatermarkManager_Pdf::~MXDocWatermarkManager_Pdf() = default;
