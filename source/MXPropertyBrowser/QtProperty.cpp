/*
 * Keeps the entries as a graph in which one entry may stand under several parents. A link is held
 * on both sides, in the parent's m_subs and the child's m_parents, and the two must change
 * together. The managers' signals report changes: an insertion is announced once the links exist,
 * a removal while they still do.
 */
#include "QtProperty.h"

#include "QtAbstractPropertyManager.h"

QtProperty::QtProperty(QtAbstractPropertyManager *manager)
    : m_manager(manager)
{
}

QtProperty::~QtProperty()
{
    // Unhook from both sides first, so that no browser or parent keeps a
    // pointer to an entry that is going.
    for (QtProperty *parent : qAsConst(m_parents))
        parent->m_manager->propertyRemoved(this, parent);
    if (m_manager)
        emit m_manager->propertyDestroyed(this);
    for (QtProperty *parent : qAsConst(m_parents))
        parent->m_subs.removeAll(this);
    // Sub-entries are only unlinked here, not deleted.
    for (QtProperty *sub : qAsConst(m_subs))
        sub->m_parents.removeAll(this);
    if (m_manager)
        m_manager->dropProperty(this);
}

bool QtProperty::hasValue() const
{
    return m_manager && m_manager->hasValue(this);
}

QString QtProperty::valueText() const
{
    return m_manager ? m_manager->valueText(this) : QString();
}

void QtProperty::setPropertyName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    propertyChanged();
}

void QtProperty::setToolTip(const QString &text)
{
    if (text == m_toolTip)
        return;
    m_toolTip = text;
    propertyChanged();
}

void QtProperty::setStatusTip(const QString &text)
{
    if (text == m_statusTip)
        return;
    m_statusTip = text;
    propertyChanged();
}

void QtProperty::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    propertyChanged();
}

void QtProperty::addSubProperty(QtProperty *property)
{
    // Passes the last sub-entry, because a null `after` would put the new one in front.
    insertSubProperty(property, m_subs.isEmpty() ? nullptr : m_subs.last());
}

bool QtProperty::holds(const QtProperty *property) const
{
    if (property == this)
        return true;
    for (const QtProperty *sub : m_subs) {
        if (sub->holds(property))
            return true;
    }
    return false;
}

void QtProperty::insertSubProperty(QtProperty *property, QtProperty *after)
{
    // Refuses duplicates and cycles. If A holds B, adding A below B fails because A->holds(B) is
    // true; holds also counts the entry itself, so an entry cannot go below itself.
    if (!property || m_subs.contains(property) || property->holds(this))
        return;
    // With sub-entries A, B, C and `after` B this gives 1 + 1 = 2, between B and C.
    const int at = after ? m_subs.indexOf(after) + 1 : 0;
    m_subs.insert(at, property);
    property->m_parents.append(this);
    emit m_manager->propertyInserted(property, this, after);
}

void QtProperty::removeSubProperty(QtProperty *property)
{
    if (!m_subs.contains(property))
        return;
    emit m_manager->propertyRemoved(property, this);
    m_subs.removeAll(property);
    property->m_parents.removeAll(this);
}

void QtProperty::propertyChanged()
{
    if (m_manager)
        emit m_manager->propertyChanged(this);
}

QIcon QtProperty::valueIcon() const
{
    return m_manager ? m_manager->valueIcon(this) : QIcon();
}
