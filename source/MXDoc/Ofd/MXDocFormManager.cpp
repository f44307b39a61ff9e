/*
 * Supplies the defaults for a manager without appearance layers: replacing them reports false and
 * showing or hiding does nothing.
 */
#include "MXDocFormManager.h"

#include "MXDocument.h"

MXDocFormManager::MXDocFormManager(MXDocument *doc)
    : QObject(doc), m_doc(doc)
{
}

MXDocFormManager::~MXDocFormManager() = default;

bool MXDocFormManager::replaceAppearance(const QMap<int, QList<MXDocLayerUnit>> &)
{
    return false;
}

void MXDocFormManager::setAppearanceVisible(bool)
{
}
