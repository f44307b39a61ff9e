#ifndef MXDOCBOOKMARKMANAGER_PDF_H
#define MXDOCBOOKMARKMANAGER_PDF_H

#include "MXDocBookmarkManager_Ofd.h"

// PDF documents go through the same engine calls as OFD documents.
class MXDOC_EXPORT MXDocBookmarkManager_Pdf : public MXDocBookmarkManager_Ofd
{
    Q_OBJECT
public:
    MXDocBookmarkManager_Pdf(MXDocumentPrivate_Ofd *impl, MXDocument *doc);
    ~MXDocBookmarkManager_Pdf() override;
};

#endif // MXDOCBOOKMARKMANAGER_PDF_H
