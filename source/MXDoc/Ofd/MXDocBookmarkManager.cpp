#include "MXDocBookmarkManager.h"

#include "MXDocument.h"

MXDocBookmarkManager::MXDocBookmarkManager(MXDocument *doc)
    : QObject(doc), m_doc(doc)
{
}

MXDocBookmarkManager::~MXDocBookmarkManager() = default;
