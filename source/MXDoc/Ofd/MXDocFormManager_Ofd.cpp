#include "MXDocFormManager_Ofd.h"

#include "zel.h"
#include "MXDocEngineLocker.h"
#include "MXDocument.h"

#define MXDOC_LOG_SOURCE "MXDocFormManager_Ofd"
#include "MXDocLog_p.h"

MXDocFormManager_Ofd::MXDocFormManager_Ofd(MXDocumentPrivate_Ofd *impl, MXDocument *doc)
    : MXDocFormManager(doc), MXDocImplLink(impl)
{
}

// The implementation deletes this manager after closing its document, and
// the document's close() runs close() here first, so no page is open now.
MXDocFormManager_Ofd::~MXDocFormManager_Ofd()
{
    close();
}

void MXDocFormManager_Ofd::close()
{
    MXDOC_DEBUG("close", QStringLiteral("MXDocFormManager_Ofd close()"));
    MXDocEngineLocker locker(m_doc);
    if (!m_form)
        return;
    m_fields.clear();
    zel_close_form_page(m_form);
    m_form = nullptr;
}
