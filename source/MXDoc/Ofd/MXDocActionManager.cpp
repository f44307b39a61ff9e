/*
 * Ties an action manager to its Qt parent; m_doc is null when that parent is not an MXDocument.
 */
#include "MXDocActionManager.h"

#include "MXDocument.h"

MXDocActionManager::MXDocActionManager(QObject *parent)
    : QObject(parent), m_doc(qobject_cast<MXDocument *>(parent))
{
}

MXDocActionManager::~MXDocActionManager() = default;
