#include "MXDocFormManager.h"

#include "MXDocument.h"

MXDocFormManager::MXDocFormManager(MXDocument *doc)
    : QObject(doc), m_doc(doc)
{
}

MXDocFormManager::~MXDocFormManager() = default;
