/*
 * Adds three text values, the seal's ID and two names, to what the picture field stores, shows and
 * saves. The constructor first fills the value map and then builds the sheet from it, so every
 * name listed for the sheet needs its default in place by then. Saving and loading wrap the
 * picture field's own record code, and the same attributes travel both ways.
 */
#include "FieldItemSeal.h"

#include "FieldPictureRecord.h"
#include "FieldRecord.h"

#include "QtProperty.h"
#include "QtPropertyManagers.h"

#include <QDomElement>

FieldItemSeal::FieldItemSeal(MXDocViewScene *canvas)
    : FieldItemPicture(canvas)
{
    // Called here and not left to a base constructor: virtual calls reach this class's overrides
    // only once its own constructor runs, and the three seal values would otherwise be missing
    // from the map and the sheet.
    initProperties();
    buildPropertyTree();
    // Disabling only stops the user from editing the entry; code can still set its value through
    // the manager.
    if (QtProperty *value = findProperty(QStringLiteral("Value"), m_pictureManager))
        value->setEnabled(false);
}

QMap<QString, int> FieldItemSeal::advancedPropertyTypes() const
{
    QMap<QString, int> types = FieldItemPicture::advancedPropertyTypes();
    types.insert(QStringLiteral("SealID"), QVariant::String);
    types.insert(QStringLiteral("CustomTagName"), QVariant::String);
    types.insert(QStringLiteral("CustomDataName"), QVariant::String);
    return types;
}

void FieldItemSeal::initProperties()
{
    FieldItemPicture::initProperties();
    m_values.insert(QStringLiteral("SealID"), QString());
    m_values.insert(QStringLiteral("CustomTagName"), QString());
    m_values.insert(QStringLiteral("CustomDataName"), QString());
}

void FieldItemSeal::setDefaultTagName()
{
    // Uses m_id as it is at the call, so the ID must be set first; ID 7 gives "语义树印章节点_7".
    setProperty(QStringLiteral("CustomTagName"), QStringLiteral("语义树印章节点_%1").arg(m_id));
}

void FieldItemSeal::toXml(QDomDocument &doc, QDomElement &element)
{
    FieldItemPicture::toXml(doc, element);
    element.setAttribute(QStringLiteral("CustomTagName"),
                         FieldRecord::writtenTagName(property(QStringLiteral("CustomTagName")).toString()));
    element.setAttribute(QStringLiteral("CustomDataName"), property(QStringLiteral("CustomDataName")).toString());
    element.setAttribute(QStringLiteral("SealID"), property(QStringLiteral("SealID")).toString());
}

void FieldItemSeal::fromXml(QDomElement &element)
{
    const FieldPictureRecord::Seal seal = FieldPictureRecord::readSeal(element);
    setProperty(QStringLiteral("SealID"), seal.sealId);
    FieldItemPicture::fromXml(element);
    setProperty(QStringLiteral("CustomTagName"), seal.customTagName);
    setProperty(QStringLiteral("CustomDataName"), seal.customDataName);
}
