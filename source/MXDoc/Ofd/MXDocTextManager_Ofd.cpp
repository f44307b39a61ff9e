#include "MXDocTextManager_Ofd.h"

#include "zel.h"
#include "MXDocEngineLocker.h"
#include "MXDocument.h"

#define MXDOC_LOG_SOURCE "MXDocTextManager_Ofd"
#include "MXDocLog_p.h"

MXDocTextManager_Ofd::MXDocTextManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc)
    : MXDocTextManager(doc), MXDocImplLink(impl)
{
}

// A search still held here when the manager goes is released with its
// document by the engine, so the destructor needs neither.
MXDocTextManager_Ofd::~MXDocTextManager_Ofd() = default;

void MXDocTextManager_Ofd::searchEnd()
{
    MXDOC_DEBUG("searchEnd", QStringLiteral("MXDocTextManager_Ofd searchEnd()"));
    MXDocEngineLocker locker(m_doc);
    if (!m_search)
        return;
    // Without its document the engine has already freed the search.
    if (zel_document_s *document = engineDocument())
        zel_search_free(document, m_search);
    m_search = nullptr;
}
