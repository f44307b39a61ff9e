/*
 * Stores the document, which is also the QObject parent and so deletes the manager along with
 * itself.
 */
#include "MXDocCustomTagManager.h"

#include "MXDocument.h"

MXDocCustomTagManager::MXDocCustomTagManager(MXDocument *doc)
    : QObject(doc), m_doc(doc)
{
}

MXDocCustomTagManager::~MXDocCustomTagManager() = default;
