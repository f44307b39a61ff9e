/*
 * Keeps a picture as Base64 text together with its settings, carries them to and from the record,
 * and offers them in the property sheet. Derived fields add their own property in the overrides
 * and call these versions for the rest. For painting, fieldPicture turns the text into an image
 * and keeps it until the value or the generator mode changes. propertyChanged holds back the
 * changes that the sheet must not show as they are.
 */
#include "FieldItemPicture.h"

#include "FieldQrCode.h"

#include "FieldPictureRecord.h"
#include "FieldRecord.h"
#include "FieldResources.h"

#include "QtProperty.h"
#include "QtPropertyManagers.h"

#include <QDomElement>

// Neither initProperties nor buildPropertyTree is called here: virtual calls would stop at this
// class's versions. The constructor of a derived field has to call both, in that order.
FieldItemPicture::FieldItemPicture(MXDocViewScene *canvas)
    : FieldItem(canvas)
{
}

QMap<QString, int> FieldItemPicture::advancedPropertyTypes() const
{
    QMap<QString, int> types = FieldItem::advancedPropertyTypes();
    types.insert(QStringLiteral("Text"), QVariant::String);
    types.insert(QStringLiteral("WordWrap"), QVariant::Bool);
    types.insert(QStringLiteral("DataType"), QVariant::Int);
    types.insert(QStringLiteral("Mask"), QVariant::String);
    types.insert(QStringLiteral("格式"), QVariant::String);
    types.insert(QStringLiteral("TileMode"), QVariant::Int);
    types.insert(QStringLiteral("Value"), QVariant::String);
    return types;
}

void FieldItemPicture::initProperties()
{
    FieldItem::initProperties();
    m_values.insert(QStringLiteral("Text"), QString());
    m_values.insert(QStringLiteral("WordWrap"), true);
    m_values.insert(QStringLiteral("DataType"), 0);
    m_values.insert(QStringLiteral("Mask"), QStringLiteral("OFD Mask"));
    m_values.insert(QStringLiteral("格式"), QString());
    m_values.insert(QStringLiteral("TileMode"), 3);
    m_values.insert(QStringLiteral("Value"), QString());
}

// The name ends in the field's id, so id 12 gives "元数据名称_12"; m_id must be set before the call.
void FieldItemPicture::setDefaultDataName()
{
    setProperty(QStringLiteral("CustomDataName"), QStringLiteral("元数据名称_%1").arg(m_id));
}

void FieldItemPicture::setDefaultTagName()
{
    setProperty(QStringLiteral("CustomTagName"), QStringLiteral("语义树节点名称_%1").arg(m_id));
}

// DataType is stored in the record under another name, the attribute ValueType.
void FieldItemPicture::toXml(QDomDocument &doc, QDomElement &element)
{
    using R = FieldPictureRecord;
    element.setAttribute(QStringLiteral("Text"), property(QStringLiteral("Text")).toString());
    element.setAttribute(QStringLiteral("WordWrap"), FieldRecord::boolText(property(QStringLiteral("WordWrap")).toBool()));
    // An index outside its list (a name read that the list does not hold)
    // is written as the list's default: the record stays readable.
    element.setAttribute(QStringLiteral("ValueType"),
                         FieldRecord::nameOfIndex(R::valueTypeNames(), property(QStringLiteral("DataType")).toInt(), 0));
    element.setAttribute(QStringLiteral("Mask"), property(QStringLiteral("Mask")).toString());
    element.setAttribute(QStringLiteral("格式"), property(QStringLiteral("格式")).toString());
    element.setAttribute(QStringLiteral("TileMode"),
                         FieldRecord::nameOfIndex(R::tileModeNames(), property(QStringLiteral("TileMode")).toInt(), 0));
    element.setAttribute(QStringLiteral("Value"), property(QStringLiteral("Value")).toString());
    FieldItem::toXml(doc, element);
}

void FieldItemPicture::fromXml(QDomElement &element)
{
    const FieldPictureRecord::Picture picture = FieldPictureRecord::readPicture(element);
    setProperty(QStringLiteral("Text"), picture.text);
    setProperty(QStringLiteral("WordWrap"), picture.wordWrap);
    setProperty(QStringLiteral("DataType"), picture.dataType);
    setProperty(QStringLiteral("Mask"), picture.mask);
    setProperty(QStringLiteral("格式"), picture.format);
    setProperty(QStringLiteral("TileMode"), picture.tileMode);
    // Comes after Text on purpose: in a QR code a change of Text writes Value anew, and the value
    // from the record must be the one that remains.
    setProperty(QStringLiteral("Value"), picture.value);
    FieldItem::fromXml(element);
}

void FieldItemPicture::createPropertyBrowser(const QString &name, int type, QtProperty *parent)
{
    const QVariant value = property(name);
    QtProperty *entry = nullptr;
    if (name == QLatin1String("DataType")) {
        // Only the kinds a user may pick are listed; "自定义" shows none.
        entry = m_enumManager->addProperty(name);
        m_enumManager->setEnumNames(entry, FieldPictureRecord::valueTypeNames().mid(0, 2));
        // The entry lists two kinds, 0 and 1. A held kind of 2 or more has no place there, so -1
        // is passed instead of the index.
        m_enumManager->setValue(entry, value.toInt() < 2 ? value.toInt() : -1);
        entry->setEnabled(false);
    } else if (name == QLatin1String("Text")) {
        entry = m_stringManager->addProperty(name);
        m_stringManager->setValue(entry, value.toString());
        entry->setEnabled(false);
    } else if (name == QLatin1String("Mask")) {
        entry = m_readOnlyStringManager->addProperty(name);
        m_readOnlyStringManager->setValue(entry, value.toString());
    } else if (name == QLatin1String("TileMode")) {
        // The designer stretches every picture to the field: the sheet
        // shows that mode whatever the record keeps for the generator.
        entry = m_enumManager->addProperty(name);
        m_enumManager->setEnumNames(entry, FieldPictureRecord::tileModeNames());
        m_enumManager->setValue(entry, 3);
        entry->setEnabled(false);
        entry->setToolTip(QStringLiteral("图片适应模式"));
        entry->setStatusTip(QStringLiteral("图片适应模式, 默认适应域大小"));
    } else if (name == QLatin1String("Value")) {
        entry = m_pictureManager->addProperty(name);
        m_pictureManager->setValue(entry, value.toString());
        entry->setToolTip(QStringLiteral("图片的Base64编码"));
    } else {
        FieldItem::createPropertyBrowser(name, type, parent);
        return;
    }
    parent->addSubProperty(entry);
}

// TileMode stops here because its entry is fixed at 3, whatever the field holds. DataType is
// passed to its entry by hand, and other names take the base's way.
void FieldItemPicture::propertyChanged(const QString &name, const QVariant &value)
{
    if (name == QLatin1String("TileMode"))
        return;
    if (name == QLatin1String("DataType")) {
        // The entry may show no kind ("自定义" is not offered): what it shows
        // must not come back as an edit and replace the held kind.
        if (QtProperty *entry = findProperty(name, m_enumManager)) {
            // The earlier state is put back instead of false: if an outer update is already
            // running, its guard must outlast this one.
            const bool updating = m_updating;
            m_updating = true;
            m_enumManager->setValue(entry, value.toInt() < 2 ? value.toInt() : -1);
            m_updating = updating;
        }
        return;
    }
    FieldItem::propertyChanged(name, value);
}

// Returns the image for the current value, decoding again only when the text or the mode differs
// from the last time. A failed decode is kept too, so a bad value is not tried again on every
// paint. A field without a Generator property counts as mode 0, a plain picture.
QImage FieldItemPicture::fieldPicture()
{
    const bool generated = property(QStringLiteral("Generator")).toInt() != 0;
    const QString value = property(QStringLiteral("Value")).toString();
    // The flag is needed for the first call: an empty value equals the still empty key, and the
    // comparison alone would take it for decoded.
    if (!m_pictureDecoded || value != m_pictureKey || generated != m_pictureGenerated) {
        // A generated code is the code of the value's bytes, as the filled
        // document draws it; the stand-in only when they make none.
        m_picture = generated ? FieldQrCode::image(QByteArray::fromBase64(value.toLatin1()))
                              : FieldPictureRecord::decodePicture(value);
        // Must be tested before the placeholder fills m_picture. A plain picture that fails to
        // decode is not refused; it stays null, and paintContent draws nothing for it.
        m_pictureRefused = generated && m_picture.isNull();
        if (m_pictureRefused)
            m_picture = FieldResources::qrPlaceholder();
        m_pictureKey = value;
        m_pictureGenerated = generated;
        m_pictureDecoded = true;
    }
    return m_picture;
}

bool FieldItemPicture::pictureRefused()
{
    // Brings the flag up to date with the current value, so the answer does not depend on an
    // earlier paint.
    fieldPicture();
    return m_pictureRefused;
}
