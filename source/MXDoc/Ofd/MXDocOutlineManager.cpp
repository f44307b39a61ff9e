/*
 * Keeps the ownership of the outline tree: deleting a node deletes its children from last to
 * first, and each takes itself out of the parent's list, which is what ends the loop. The manager
 * deletes only the root, and the rest of the tree follows.
 */
#include "MXDocOutlineManager.h"

#include "MXDocument.h"

MXDocOutline::MXDocOutline(MXDocument *document, MXDocOutline *parent)
    : m_document(document), m_parent(parent)
{
}

MXDocOutline::~MXDocOutline()
{
    // Children take themselves out of this list as they go.
    while (!m_children.isEmpty())
        delete m_children.last();
    if (m_parent) {
        const int index = getIndex();
        if (index >= 0)
            m_parent->m_children.removeAt(index);
    }
}

MXDocOutline *MXDocOutline::child(int index) const
{
    return index >= 0 && index < m_children.size() ? m_children.at(index) : nullptr;
}

int MXDocOutline::getIndex() const
{
    // The list holds non-const pointers, hence the cast; the search compares addresses only.
    return m_parent ? m_parent->m_children.indexOf(const_cast<MXDocOutline *>(this)) : -1;
}

MXDocOutlineManager::MXDocOutlineManager(MXDocument *doc)
    : QObject(doc), m_doc(doc)
{
}

MXDocOutlineManager::~MXDocOutlineManager()
{
    delete m_root;
}
