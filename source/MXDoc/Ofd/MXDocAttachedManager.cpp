/*
 * Makes the document both QObject parent, which deletes the manager, and m_doc.
 */
#include "MXDocAttachedManager.h"

#include "MXDocument.h"

MXDocAttachedManager::MXDocAttachedManager(MXDocument *doc)
    : QObject(doc), m_doc(doc)
{
}

MXDocAttachedManager::~MXDocAttachedManager() = default;
