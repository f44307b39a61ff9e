#ifndef MXDOCIMPLLINK_H
#define MXDOCIMPLLINK_H

#include "MXDoc_global.h"

class MXDocumentPrivate_Ofd;
typedef struct zel_document_s zel_document_s;

// The tie of an engine-backed feature manager to its document's
// implementation.  Six of the managers live on as Qt children of the
// document after the implementation has been deleted (a new open, or the
// document's own destruction); the implementation cuts the tie on its way
// out, and every manager call goes through implementation() or
// engineDocument(), which are null from then on.
class MXDOC_EXPORT MXDocImplLink
{
public:
    explicit MXDocImplLink(MXDocumentPrivate_Ofd *impl) : m_impl(impl) {}
    virtual ~MXDocImplLink();

    MXDocumentPrivate_Ofd *implementation() const { return m_impl; }
    // The engine document, or null when the implementation is gone or its
    // document is closed.
    zel_document_s *engineDocument() const;
    void detachImplementation() { m_impl = nullptr; }

private:
    MXDocumentPrivate_Ofd *m_impl;
};

#endif // MXDOCIMPLLINK_H
