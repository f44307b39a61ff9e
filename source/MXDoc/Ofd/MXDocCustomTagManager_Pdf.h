#ifndef MXDOCCUSTOMTAGMANAGER_PDF_H
#define MXDOCCUSTOMTAGMANAGER_PDF_H

#include "MXDocCustomTagManager_Ofd.h"

// PDF documents go through the same engine calls as OFD documents.
class MXDOC_EXPORT MXDocCustomTagManager_Pdf : public MXDocCustomTagManager_Ofd
{
    Q_OBJECT
public:
    MXDocCustomTagManager_Pdf(MXDocumentPrivate_Ofd *impl, MXDocument *doc);
    ~MXDocCustomTagManager_Pdf() override;
};

#endif // MXDOCCUSTOMTAGMANAGER_PDF_H
