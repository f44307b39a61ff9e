/*
 * Gives the string field a numeric value, a rounding mode and a display format. The two choices
 * are held as list indexes: the property sheet shows them through the text lists here, while toXml
 * and fromXml turn them into the names of the record and back. What is not special to numbers goes
 * on to FieldItemString. The defaults have to be in m_values before the property tree is built,
 * since the entries take their first values from the field's properties.
 */
#include "FieldItemNum.h"

#include "FieldRecord.h"

#include "QtPropertyManagers.h"

#include <QDomElement>

FieldItemNum::FieldItemNum(MXDocViewScene *canvas)
    : FieldItemString(canvas)
{
    // Called here because a virtual call made from a base constructor would not reach this class's
    // overrides.
    initProperties();
    buildPropertyTree();
}

// The position of a text is the stored RoundMode, so the default 1 shows the second one.
// Reordering the list would change what stored fields show.
const QStringList &FieldItemNum::roundModeTexts()
{
    static const QStringList texts{QStringLiteral("直接截断"), QStringLiteral("四舍五入"), QStringLiteral("五舍")};
    return texts;
}

// Positions are the stored DisplayFormat, 0 being the default; the order must match
// FieldRecord::numberFormatNames(), which the record uses for the same index.
const QStringList &FieldItemNum::formatTexts()
{
    static const QStringList texts{QStringLiteral("无"), QStringLiteral("罗马数字"), QStringLiteral("中文小写"),
                                   QStringLiteral("中文大写"), QStringLiteral("中文金额")};
    return texts;
}

QMap<QString, int> FieldItemNum::advancedPropertyTypes() const
{
    QMap<QString, int> types = FieldItemString::advancedPropertyTypes();
    types.insert(QStringLiteral("Value"), QVariant::Double);
    types.insert(QStringLiteral("RoundMode"), QVariant::Int);
    types.insert(QStringLiteral("DisplayFormat"), QVariant::Int);
    return types;
}

void FieldItemNum::initProperties()
{
    // The base goes first: inserting a key again replaces its value, so the defaults set below
    // win.
    FieldItemString::initProperties();
    m_values.insert(QStringLiteral("RoundMode"), 1);
    m_values.insert(QStringLiteral("DisplayFormat"), 0);
    m_values.insert(QStringLiteral("类型"), QStringLiteral("Number"));
}

void FieldItemNum::createPropertyBrowser(const QString &name, int type, QtProperty *parent)
{
    QtProperty *entry = nullptr;
    if (name == QLatin1String("Value")) {
        entry = m_doubleManager->addProperty(name);
        m_doubleManager->setDecimals(entry, 6);
        m_doubleManager->setValue(entry, property(name).toDouble());
    } else if (name == QLatin1String("RoundMode") || name == QLatin1String("DisplayFormat")) {
        entry = m_enumManager->addProperty(name);
        m_enumManager->setEnumNames(entry, name == QLatin1String("RoundMode") ? roundModeTexts() : formatTexts());
        m_enumManager->setValue(entry, property(name).toInt());
    } else {
        // The base gets the parent itself, and the return skips addSubProperty, for which entry
        // would still be null.
        FieldItemString::createPropertyBrowser(name, type, parent);
        return;
    }
    parent->addSubProperty(entry);
}

void FieldItemNum::toXml(QDomDocument &doc, QDomElement &element)
{
    element.setAttribute(QStringLiteral("RoundMode"),
                         FieldRecord::nameOfIndex(FieldRecord::roundModeNames(), property(QStringLiteral("RoundMode")).toInt(), 1));
    element.setAttribute(QStringLiteral("DisplayFormat"),
                         FieldRecord::nameOfIndex(FieldRecord::numberFormatNames(),
                                                  property(QStringLiteral("DisplayFormat")).toInt(), 0));
    // Has to run before Value is written: setAttribute replaces an attribute of the same name, so
    // the number's own text is the one that stays.
    FieldItemString::toXml(doc, element);
    // A number that was never set is written empty, as the field began.
    const QVariant value = property(QStringLiteral("Value"));
    // Tests the stored type, not the content, so a number must be held as a double to be written.
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 is written as "0.3".
    element.setAttribute(QStringLiteral("Value"),
                         value.type() == QVariant::Double ? QString::number(value.toDouble(), 'g', 15) : QString());
}

// A record without RoundMode or DisplayFormat is read as if it said "none". Value is set after the
// base has read the element, so the number replaces whatever the base may have put under that key.
void FieldItemNum::fromXml(QDomElement &element)
{
    setProperty(QStringLiteral("RoundMode"),
                FieldRecord::indexOfName(FieldRecord::roundModeNames(), element.attribute(QStringLiteral("RoundMode"), QStringLiteral("none"))));
    setProperty(QStringLiteral("DisplayFormat"),
                FieldRecord::indexOfName(FieldRecord::numberFormatNames(),
                                         element.attribute(QStringLiteral("DisplayFormat"), QStringLiteral("none"))));
    FieldItemString::fromXml(element);
    // A number never given stays unset: read as 0 it would show "0" where
    // the field showed its name before the save.
    if (element.hasAttribute(QStringLiteral("Value")) && element.attribute(QStringLiteral("Value")).trimmed().isEmpty())
        setProperty(QStringLiteral("Value"), QString());
    else
        setProperty(QStringLiteral("Value"), FieldRecord::readNumberValue(element));
}
