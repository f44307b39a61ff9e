/*
 * Reads the attributes of picture-like and check box records into plain structs and indexes, and
 * decodes a Base64 picture value within limits. The name lists define the indexes: each reader
 * looks its attribute up in one of them, with a default for an attribute that is absent.
 * decodePicture stands apart from the readers; it takes the value text and checks its length, then
 * the dimensions in the picture's header, before any pixels are read.
 */
#include "FieldPictureRecord.h"

#include "FieldRecord.h"

#include "Log.h"

#include <QBuffer>
#include <QDomElement>
#include <QImageReader>

// Properties hold positions in these lists, so reordering one changes the meaning of every index
// in use; a new name belongs at the end.
const QStringList &FieldPictureRecord::valueTypeNames()
{
    static const QStringList names{QStringLiteral("Base64"), QStringLiteral("URI"), QStringLiteral("自定义")};
    return names;
}

const QStringList &FieldPictureRecord::tileModeNames()
{
    static const QStringList names{QStringLiteral("Original"), QStringLiteral("Stretch"), QStringLiteral("Tile"),
                                   QStringLiteral("FitField")};
    return names;
}

const QStringList &FieldPictureRecord::generatorNames()
{
    static const QStringList names{QStringLiteral("无"), QStringLiteral("common")};
    return names;
}

const QStringList &FieldPictureRecord::fixedTypeNames()
{
    static const QStringList names{QStringLiteral("OFD"), QStringLiteral("PDF"), QStringLiteral("自定义")};
    return names;
}

FieldPictureRecord::Picture FieldPictureRecord::readPicture(const QDomElement &element)
{
    Picture picture;
    picture.text = element.attribute(QStringLiteral("Text"));
    picture.wordWrap = element.attribute(QStringLiteral("WordWrap"), QStringLiteral("true")) == QLatin1String("true");
    // An absent attribute takes the default and gives index 0, while a present but unknown name
    // gives -1, so whoever uses the index must allow for it.
    picture.dataType = valueTypeNames().indexOf(element.attribute(QStringLiteral("ValueType"), QStringLiteral("Base64")));
    picture.mask = element.attribute(QStringLiteral("Mask"), QStringLiteral("OFD Mask"));
    picture.format = element.attribute(QStringLiteral("格式"));
    picture.tileMode = tileModeNames().indexOf(element.attribute(QStringLiteral("TileMode"), QStringLiteral("Original")));
    picture.value = element.attribute(QStringLiteral("Value"));
    return picture;
}

FieldPictureRecord::Seal FieldPictureRecord::readSeal(const QDomElement &element)
{
    Seal seal;
    seal.sealId = element.attribute(QStringLiteral("SealID"));
    QString tag = element.attribute(QStringLiteral("CustomTagName"));
    if (tag.startsWith(FieldRecord::tagPrefix(), Qt::CaseInsensitive))
        tag.remove(FieldRecord::tagPrefix(), Qt::CaseInsensitive);
    seal.customTagName = tag;
    seal.customDataName = element.attribute(QStringLiteral("CustomDataName"));
    return seal;
}

int FieldPictureRecord::readGenerator(const QDomElement &element)
{
    return generatorNames().indexOf(element.attribute(QStringLiteral("Generator"), generatorNames().first()));
}

int FieldPictureRecord::readFixedType(const QDomElement &element)
{
    return fixedTypeNames().indexOf(element.attribute(QStringLiteral("FixedType"), fixedTypeNames().first()));
}

bool FieldPictureRecord::readChecked(const QDomElement &element)
{
    return element.attribute(QStringLiteral("Checked"), QStringLiteral("false")) == QLatin1String("true");
}

QImage FieldPictureRecord::decodePicture(const QString &value)
{
    if (value.isEmpty())
        return QImage();
    // Checked before decoding, since Base64 turns four characters into three bytes: the limit of
    // 67,108,864 characters still means 48 MiB of picture file.
    if (value.size() > maxValueLength) {
        MXLOG_WARN(QStringLiteral("FieldPictureRecord: a picture value of %1 characters is over the limit; not decoded")
                       .arg(value.size()));
        return QImage();
    }
    QByteArray bytes = QByteArray::fromBase64(value.toLatin1());
    // The buffer works on `bytes` in place, so the array must outlive the buffer and the reader.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size comes from the picture's header: the pixels are only
    // allocated once it is known to be reasonable.
    const QSize size = reader.size();
    // Both limits are needed: 9,000 x 8,000 keeps within the side limit, but its 72,000,000 pixels
    // exceed the 67,108,864 allowed.
    if (size.isValid() &&
        (size.width() > maxPictureSide || size.height() > maxPictureSide ||
         qint64(size.width()) * size.height() > maxPicturePixels)) {
        MXLOG_WARN(QStringLiteral("FieldPictureRecord: a picture of %1 x %2 pixels is over the limit; not decoded")
                       .arg(size.width())
                       .arg(size.height()));
        return QImage();
    }
    return reader.read();
}
