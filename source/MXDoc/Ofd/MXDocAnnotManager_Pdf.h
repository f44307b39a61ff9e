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

protected:
    // A PDF document has no attachment list for a link to open.
    bool linksOpenAttachments() const override { return false; }
};

#endif // MXDOCANNOTMANAGER_PDF_H
