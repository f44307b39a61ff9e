/*
 * Creates entries, keeps the set of those alive and offers neutral defaults for what subclasses
 * may override. An entry is named and listed before its subclass sets it up, and it is taken off
 * the list before its value is released.
 */
#include "QtAbstractPropertyManager.h"

QtAbstractPropertyManager::QtAbstractPropertyManager(QObject *parent)
    : QObject(parent)
{
}

QtAbstractPropertyManager::~QtAbstractPropertyManager()
{
    clear();
}

QtProperty *QtAbstractPropertyManager::addProperty(const QString &name)
{
    QtProperty *property = createProperty();
    if (!property)
        return nullptr;
    property->m_name = name;
    m_properties.insert(property);
    initializeProperty(property);
    return property;
}

void QtAbstractPropertyManager::clear()
{
    // begin() is fetched anew each round because a deletion changes the set. The loop ends only if
    // deleting an entry also takes it out of m_properties, as dropProperty() does.
    while (!m_properties.isEmpty())
        delete *m_properties.begin();
}

bool QtAbstractPropertyManager::hasValue(const QtProperty *) const
{
    return true;
}

QIcon QtAbstractPropertyManager::valueIcon(const QtProperty *) const
{
    return QIcon();
}

QString QtAbstractPropertyManager::valueText(const QtProperty *) const
{
    return QString();
}

void QtAbstractPropertyManager::uninitializeProperty(QtProperty *)
{
}

QtProperty *QtAbstractPropertyManager::createProperty()
{
    return new QtProperty(this);
}

void QtAbstractPropertyManager::dropProperty(QtProperty *property)
{
    // An entry already taken out is ignored, so its value is not released twice.
    if (!m_properties.remove(property))
        return;
    uninitializeProperty(property);
}
