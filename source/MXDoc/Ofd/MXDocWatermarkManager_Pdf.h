#ifndef MXDOCWATERMARKMANAGER_PDF_H
#define MXDOCWATERMARKMANAGER_PDF_H

#include "MXDocWatermarkManager_Ofd.h"

// PDF documents go through the same engine calls as OFD documents.
class MXDOC_EXPORT MXDocWatermarkManager_Pdf : public MXDocWatermarkManager_Ofd
{
    Q_OBJECT
public:
    MXDocWatermarkManager_Pdf(MXDocumentPrivate_Ofd *impl, MXDocument *doc);
    ~MXDocWatermarkManager_Pdf() override;
};

#endif // MXDOCWATERMARKMANAGER_PDF_H
