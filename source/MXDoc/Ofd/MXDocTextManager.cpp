/*
 * Parents the manager to its document and raises the atomic cancel flag.
 */
#include "MXDocTextManager.h"

#include "MXDocument.h"

MXDocTextManager::MXDocTextManager(MXDocument *doc)
    : QObject(doc), m_doc(doc)
{
}

MXDocTextManager::~MXDocTextManager() = default;

void MXDocTextManager::cancelSearch()
{
    m_cancelled.storeRelease(1);
}
