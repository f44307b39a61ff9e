#include "MXDocAnnotManager.h"

#include "MXDocument.h"

MXDocAnnotManager::MXDocAnnotManager(MXDocument *doc)
    : QObject(doc), m_doc(doc)
{
}

MXDocAnnotManager::~MXDocAnnotManager() = default;
