/*
 * Lets a QR code come either from an imported picture (Generator 0) or from data (Generator 1).
 * Data typed into Text is stored in Value as Base64, and from there the inherited fieldPicture
 * makes the code. Text and Value therefore share one store, and the sheet lets the user edit just
 * the one that fits the mode.
 */
#include "FieldItemQRCode.h"

#include "FieldPictureRecord.h"
#include "FieldRecord.h"

#include "QtProperty.h"
#include "QtPropertyManagers.h"

#include <QDomElement>

FieldItemQRCode::FieldItemQRCode(MXDocViewScene *canvas)
    : FieldItemPicture(canvas)
{
    initProperties();
    buildPropertyTree();
}

QMap<QString, int> FieldItemQRCode::advancedPropertyTypes() const
{
    QMap<QString, int> types = FieldItemPicture::advancedPropertyTypes();
    types.insert(QStringLiteral("Generator"), QVariant::Int);
    return types;
}

void FieldItemQRCode::initProperties()
{
    FieldItemPicture::initProperties();
    m_values.insert(QStringLiteral("Generator"), 0);
}

void FieldItemQRCode::createPropertyBrowser(const QString &name, int type, QtProperty *parent)
{
    const QVariant value = property(name);
    const bool generated = property(QStringLiteral("Generator")).toInt() != 0;
    QtProperty *entry = nullptr;
    if (name == QLatin1String("Generator")) {
        entry = m_enumManager->addProperty(name);
        // The positions are the stored values: 0 for a picture, 1 for generated.
        m_enumManager->setEnumNames(entry, {QStringLiteral("无"), QStringLiteral("常规")});
        m_enumManager->setValue(entry, value.toInt());
        entry->setToolTip(QStringLiteral("二维码生成模式"));
        entry->setStatusTip(QStringLiteral("二维码生成模式:无--表示从图片导入、常规表示从数据生成"));
    } else if (name == QLatin1String("Text")) {
        entry = m_stringManager->addProperty(name);
        m_stringManager->setValue(entry, value.toString());
        // Opposite to the Value entry below, and different from FieldItemPicture, which keeps Text
        // disabled.
        entry->setEnabled(generated);
        entry->setToolTip(QStringLiteral("生成二维码的数据"));
    } else if (name == QLatin1String("Value")) {
        entry = m_pictureManager->addProperty(name);
        m_pictureManager->setValue(entry, value.toString());
        entry->setEnabled(!generated);
        entry->setToolTip(QStringLiteral("二维码的数据/图片的Base64"));
    } else {
        FieldItemPicture::createPropertyBrowser(name, type, parent);
        return;
    }
    parent->addSubProperty(entry);
}

// Repeats for a changed mode the rule that createPropertyBrowser applies when the entries are
// made. An entry that is not found is passed over.
void FieldItemQRCode::enableSourceEntries(int generator)
{
    if (QtProperty *value = findProperty(QStringLiteral("Value"), m_pictureManager))
        value->setEnabled(generator == 0);
    if (QtProperty *text = findProperty(QStringLiteral("Text"), m_stringManager))
        text->setEnabled(generator != 0);
}

void FieldItemQRCode::propertyValueChanged(QtProperty *entry, int val)
{
    // Changes the field itself makes to the sheet are not edits by the user.
    if (m_updating)
        return;
    // Works from val, the new mode, because the edit is handed to the base only afterwards.
    if (entry->propertyName() == QLatin1String("Generator"))
        enableSourceEntries(val);
    FieldItemPicture::propertyValueChanged(entry, val);
}

void FieldItemQRCode::propertyChanged(const QString &name, const QVariant &value)
{
    if (name == QLatin1String("Text")) {
        // The data travels as the Base64 of its UTF-8 bytes.
        const QString encoded = QString::fromLatin1(value.toString().toUtf8().toBase64());
        setProperty(QStringLiteral("Value"), encoded);
        repaintCanvas();
    }
    FieldItemPicture::propertyChanged(name, value);
}

void FieldItemQRCode::toXml(QDomDocument &doc, QDomElement &element)
{
    // An index outside the list is written as entry 0, the default mode.
    element.setAttribute(QStringLiteral("Generator"),
                         FieldRecord::nameOfIndex(FieldPictureRecord::generatorNames(),
                                                  property(QStringLiteral("Generator")).toInt(), 0));
    FieldItemPicture::toXml(doc, element);
}

void FieldItemQRCode::fromXml(QDomElement &element)
{
    setProperty(QStringLiteral("Generator"), FieldPictureRecord::readGenerator(element));
    FieldItemPicture::fromXml(element);
}
