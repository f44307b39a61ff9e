/*
 * Asks the implementation for its engine document on each call, so a detached link yields null
 * rather than a stale pointer.
 */
#include "MXDocImplLink.h"

#include "MXDocumentPrivate_Ofd.h"

MXDocImplLink::~MXDocImplLink() = default;

zel_document_s *MXDocImplLink::engineDocument() const
{
    return m_impl ? m_impl->document() : nullptr;
}
