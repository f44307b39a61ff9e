/*
 * Builds the whole outline at construction if an engine document is open, and otherwise leaves the
 * root null. The manager hands itself to the nodes as their link, by which they notice later that
 * the document has gone.
 */
#include "MXDocOutlineManager_Ofd.h"

#include "MXDocOutline_Ofd.h"
#include "MXDocument.h"

MXDocOutlineManager_Ofd::MXDocOutlineManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc)
    : MXDocOutlineManager(doc), MXDocImplLink(impl)
{
    if (zel_document_s *engine = engineDocument())
        m_root = new MXDocOutline_Ofd(nullptr, engine, doc, nullptr, this);
}

MXDocOutlineManager_Ofd::~MXDocOutlineManager_Ofd() = default;
