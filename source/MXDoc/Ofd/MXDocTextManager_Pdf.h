#ifndef MXDOCTEXTMANAGER_PDF_H
#define MXDOCTEXTMANAGER_PDF_H

#include "MXDocTextManager_Ofd.h"

// PDF documents go through the same engine calls as OFD documents.
class MXDOC_EXPORT MXDocTextManager_Pdf : public MXDocTextManager_Ofd
{
    Q_OBJECT
public:
    MXDocTextManager_Pdf(MXDocumentPrivate_Ofd *impl, MXDocument *doc);
    ~MXDocTextManager_Pdf() override;
};

#endif // MXDOCTEXTMANAGER_PDF_H
