#ifndef MXDOCOUTLINEMANAGER_PDF_H
#define MXDOCOUTLINEMANAGER_PDF_H

#include "MXDocOutlineManager_Ofd.h"

// PDF documents go through the same engine calls as OFD documents.
class MXDOC_EXPORT MXDocOutlineManager_Pdf : public MXDocOutlineManager_Ofd
{
    Q_OBJECT
public:
    MXDocOutlineManager_Pdf(MXDocumentPrivate_Ofd *impl, MXDocument *doc);
    ~MXDocOutlineManager_Pdf() override;
};

#endif // MXDOCOUTLINEMANAGER_PDF_H
