#ifndef MXDOCANNOTMANAGER_PDF_H
#define MXDOCANNOTMANAGER_PDF_H

#include "MXDocAnnotManager_Ofd.h"

// PDF documents go through the same engine calls as OFD documents.
class MXDOC_EXPORT MXDocAnnotManager_Pdf : public MXDocAnnotManager_Ofd
{
    Q_OBJECT
public:
    MXDocAnnotManager_Pdf(MXDocumentPrivate_Ofd *impl, MXDocument *doc);
    ~MXDocAnnotManager_Pdf() override;
};

#endif // MXDOCANNOTMANAGER_PDF_H
