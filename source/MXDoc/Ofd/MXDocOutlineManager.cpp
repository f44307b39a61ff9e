#include "MXDocOutlineManager.h"

#include "MXDocument.h"

MXDocOutlineManager::MXDocOutlineManager(MXDocument *doc)
    : QObject(doc), m_doc(doc)
{
}

MXDocOutlineManager::~MXDocOutlineManager() = default;
