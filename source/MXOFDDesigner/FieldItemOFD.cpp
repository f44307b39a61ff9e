/*
 * Extends the picture field with FixedType, an index into FieldPictureRecord::fixedTypeNames().
 * The same list fills the property entry and names the index in the record, so the sheet and the
 * saved file agree. The overrides deal with FixedType and leave the other properties to
 * FieldItemPicture.
 */
#include "FieldItemOFD.h"

#include "FieldPictureRecord.h"
#include "FieldRecord.h"

#include "QtProperty.h"
#include "QtPropertyManagers.h"

#include <QDomElement>

FieldItemOFD::FieldItemOFD(MXDocViewScene *canvas)
    : FieldItemPicture(canvas)
{
    // Run by this constructor, not the base's, so that the overrides below take part and FixedType
    // gets its default and its entry.
    initProperties();
    buildPropertyTree();
}

QMap<QString, int> FieldItemOFD::advancedPropertyTypes() const
{
    QMap<QString, int> types = FieldItemPicture::advancedPropertyTypes();
    types.insert(QStringLiteral("FixedType"), QVariant::Int);
    return types;
}

void FieldItemOFD::initProperties()
{
    FieldItemPicture::initProperties();
    m_values.insert(QStringLiteral("FixedType"), 0);
}

void FieldItemOFD::createPropertyBrowser(const QString &name, int type, QtProperty *parent)
{
    if (name != QLatin1String("FixedType")) {
        FieldItemPicture::createPropertyBrowser(name, type, parent);
        // The base has already attached its entry to the parent.
        return;
    }
    QtProperty *entry = m_enumManager->addProperty(name);
    m_enumManager->setEnumNames(entry, FieldPictureRecord::fixedTypeNames());
    m_enumManager->setValue(entry, property(name).toInt());
    parent->addSubProperty(entry);
}

void FieldItemOFD::toXml(QDomDocument &doc, QDomElement &element)
{
    // An index outside the list is written as entry 0, the same as the default in initProperties.
    element.setAttribute(QStringLiteral("FixedType"),
                         FieldRecord::nameOfIndex(FieldPictureRecord::fixedTypeNames(),
                                                  property(QStringLiteral("FixedType")).toInt(), 0));
    FieldItemPicture::toXml(doc, element);
}

void FieldItemOFD::fromXml(QDomElement &element)
{
    setProperty(QStringLiteral("FixedType"), FieldPictureRecord::readFixedType(element));
    FieldItemPicture::fromXml(element);
}
