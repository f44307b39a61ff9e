/*
 * Extends the string field with a date-time value and a choice of display format. The constructor
 * first fills the values and then builds the property tree, whose two special entries come from
 * createPropertyBrowser. The sheet works with the format's index, while the record holds its name,
 * so toXml and fromXml translate between the two. Both let the base class handle the record first
 * and treat "Value" afterwards, so that the date form of the value is the one that stays.
 */
#include "FieldItemDate.h"

#include "FieldRecord.h"

#include "QtPropertyManagers.h"

#include <QDomElement>

FieldItemDate::FieldItemDate(MXDocViewScene *canvas)
    : FieldItemString(canvas)
{
    initProperties();
    buildPropertyTree();
}

const QStringList &FieldItemDate::formatTexts()
{
    static const QStringList texts{QStringLiteral("无"), QStringLiteral("中文小写"), QStringLiteral("中文大写")};
    return texts;
}

QMap<QString, int> FieldItemDate::advancedPropertyTypes() const
{
    // Inserting into the copied map replaces a type the base gave "Value", so the entry is treated
    // as a date-time.
    QMap<QString, int> types = FieldItemString::advancedPropertyTypes();
    types.insert(QStringLiteral("Value"), QVariant::DateTime);
    types.insert(QStringLiteral("DisplayFormat"), QVariant::Int);
    return types;
}

void FieldItemDate::initProperties()
{
    FieldItemString::initProperties();
    m_values.insert(QStringLiteral("DisplayFormat"), 0);
    m_values.insert(QStringLiteral("类型"), QStringLiteral("Date"));
}

void FieldItemDate::createPropertyBrowser(const QString &name, int type, QtProperty *parent)
{
    QtProperty *entry = nullptr;
    if (name == QLatin1String("Value")) {
        entry = m_dateTimeManager->addProperty(name);
        m_dateTimeManager->setValue(entry, property(name).toDateTime());
    } else if (name == QLatin1String("DisplayFormat")) {
        entry = m_enumManager->addProperty(name);
        m_enumManager->setEnumNames(entry, formatTexts());
        m_enumManager->setValue(entry, property(name).toInt());
    } else {
        // The base adds its own entry to the parent; returning here keeps the null `entry` from
        // reaching addSubProperty.
        FieldItemString::createPropertyBrowser(name, type, parent);
        return;
    }
    parent->addSubProperty(entry);
}

void FieldItemDate::toXml(QDomDocument &doc, QDomElement &element)
{
    element.setAttribute(QStringLiteral("DisplayFormat"),
                         FieldRecord::nameOfIndex(FieldRecord::dateFormatNames(),
                                                  property(QStringLiteral("DisplayFormat")).toInt(), 0));
    FieldItemString::toXml(doc, element);
    const QDateTime value = property(QStringLiteral("Value")).toDateTime();
    // Written after the base's attributes, because setAttribute replaces a "Value" that is already
    // there.
    element.setAttribute(QStringLiteral("Value"), FieldRecord::dateText(value));
}

void FieldItemDate::fromXml(QDomElement &element)
{
    // A record without the attribute reads as "none".
    setProperty(QStringLiteral("DisplayFormat"),
                FieldRecord::indexOfName(FieldRecord::dateFormatNames(),
                                         element.attribute(QStringLiteral("DisplayFormat"), QStringLiteral("none"))));
    FieldItemString::fromXml(element);
    setProperty(QStringLiteral("Value"), FieldRecord::readDateValue(element));
}
