#ifndef MXDOCSIGNATUREMANAGER_PDF_H
#define MXDOCSIGNATUREMANAGER_PDF_H

#include "MXDocSignatureManager_Ofd.h"

// PDF documents go through the same engine calls as OFD documents.
class MXDOC_EXPORT MXDocSignatureManager_Pdf : public MXDocSignatureManager_Ofd
{
    Q_OBJECT
public:
    MXDocSignatureManager_Pdf(MXDocumentPrivate_Ofd *impl, MXDocument *doc);
    ~MXDocSignatureManager_Pdf() override;
};

#endif // MXDOCSIGNATUREMANAGER_PDF_H
