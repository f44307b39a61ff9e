/*
 * Holds the part of the tag tree that needs no engine: ownership of child nodes and access by
 * index. Deleting a node deletes its whole subtree, because each destructor calls deleteChildren
 * in turn.
 */
#include "MXDocCustomTag.h"

MXDocCustomTag::MXDocCustomTag(MXDocument *doc, MXDocCustomTag *parent)
    : m_doc(doc), m_parent(parent)
{
}

MXDocCustomTag::~MXDocCustomTag()
{
    deleteChildren();
}

void MXDocCustomTag::deleteChildren()
{
    // Taken out first: a child's destructor must not find itself listed.
    const QList<MXDocCustomTag *> children = m_children;
    m_children.clear();
    qDeleteAll(children);
}

MXDocCustomTag *MXDocCustomTag::child(int index) const
{
    return index >= 0 && index < m_children.size() ? m_children.at(index) : nullptr;
}

// Gives -1 for a node without a parent or not in its parent's list; removeAt ignores that value.
// The cast only matches the list's element type, and nothing is modified.
int MXDocCustomTag::getIndex() const
{
    return m_parent ? m_parent->m_children.indexOf(const_cast<MXDocCustomTag *>(this)) : -1;
}

void MXDocCustomTag::removeAt(int index)
{
    if (index < 0 || index >= m_children.size())
        return;
    MXDocCustomTag *node = m_children.at(index);
    delete node;
    m_children.removeAt(index);
}
