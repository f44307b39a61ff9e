#ifndef MXDOCUMENTPRIVATE_PDF_H
#define MXDOCUMENTPRIVATE_PDF_H

#include "MXDocumentPrivate_Ofd.h"

// The engine handles PDF documents exactly as OFD documents; only the kind
// differs, and with it the managers and the window the suite gives them.
class MXDOC_EXPORT MXDocumentPrivate_Pdf : public MXDocumentPrivate_Ofd
{
public:
    explicit MXDocumentPrivate_Pdf(MXDocument *doc);
    ~MXDocumentPrivate_Pdf() override;

    int fileFormat() override;
};

#endif // MXDOCUMENTPRIVATE_PDF_H
