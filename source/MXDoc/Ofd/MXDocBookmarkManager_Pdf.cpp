/*
 * Passes construction on to MXDocBookmarkManager_Ofd, whose constructor loads the bookmarks; no
 * step differs for PDF.
 */
#include "MXDocBookmarkManager_Pdf.h"

MXDocBookmarkManager_Pdf::MXDocBookmarkManager_Pdf(MXDocumentPrivate_Ofd *impl, MXDocument *doc)
    : MXDocBookmarkManager_Ofd(impl, doc)
{
}

MXDocBookmarkManager_Pdf::~MXDocBookmarkManager_Pdf() = default;
