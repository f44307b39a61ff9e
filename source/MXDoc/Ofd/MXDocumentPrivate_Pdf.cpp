/*
 * Reports format code 1 and leaves all other document work to MXDocumentPrivate_Ofd.
 */
#include "MXDocumentPrivate_Pdf.h"

MXDocumentPrivate_Pdf::MXDocumentPrivate_Pdf(MXDocument *doc)
    : MXDocumentPrivate_Ofd(doc)
{
}

MXDocumentPrivate_Pdf::~MXDocumentPrivate_Pdf() = default;

int MXDocumentPrivate_Pdf::fileFormat()
{
    return 1;
}
