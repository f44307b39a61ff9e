#include "MXDocSignatureManager.h"

#include "MXDocument.h"

MXDocSignatureManager::MXDocSignatureManager(MXDocument *doc)
    : QObject(doc), m_doc(doc)
{
}

MXDocSignatureManager::~MXDocSignatureManager() = default;
