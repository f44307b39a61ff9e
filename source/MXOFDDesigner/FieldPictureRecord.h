// The records of the picture-like fields (image, seal, embedded document,
// QR code) and of the check box, read into plain values without fields or
// sheets: the fields apply them (their fromXml) and the generator of filled
// documents reads them directly.  Also the decoding of a picture value,
// bounded so that a record cannot make the designer decode a picture of
// gigabytes.
#ifndef FIELDPICTURERECORD_H
#define FIELDPICTURERECORD_H

#include <QImage>
#include <QString>
#include <QStringList>

class QDomElement;

class FieldPictureRecord
{
public:
    // Stored names; a property holds the index, -1 for a name outside.
    static const QStringList &valueTypeNames();  // "Base64", "URI", "自定义"
    static const QStringList &tileModeNames();   // "Original", "Stretch", "Tile", "FitField"
    static const QStringList &generatorNames();  // "无", "common"
    static const QStringList &fixedTypeNames();  // "OFD", "PDF", "自定义"

    // What every picture-like record holds.
    struct Picture
    {
        QString text;
        bool wordWrap = true;
        int dataType = 0;      // index in valueTypeNames()
        QString mask;
        QString format;        // the "格式" attribute
        int tileMode = 0;      // index in tileModeNames()
        QString value;         // Base64 of a picture file
    };
    static Picture readPicture(const QDomElement &element);

    // A seal's own attributes (its tag name without the designer's prefix).
    struct Seal
    {
        QString sealId;
        QString customTagName;
        QString customDataName;
    };
    static Seal readSeal(const QDomElement &element);

    // "Generator" of a QR code and "FixedType" of an embedded document as
    // indexes (defaults "无" and "OFD").
    static int readGenerator(const QDomElement &element);
    static int readFixedType(const QDomElement &element);

    // A check box's "Checked" (default false).
    static bool readChecked(const QDomElement &element);

    // The font a ticked box names in its record and hands to the document,
    // and the glyph of the heavy check mark in it.
    static QString checkMarkFontName() { return QStringLiteral("gou.ttf"); }
    static int checkMarkGlyph() { return 5; }

    // --- picture values --------------------------------------------------------
    // Values longer than this many characters are not decoded.
    static constexpr int maxValueLength = 64 * 1024 * 1024;
    // Pictures wider or higher than this, or of more pixels, are not decoded.
    static constexpr int maxPictureSide = 10000;
    static constexpr qint64 maxPicturePixels = 64LL * 1024 * 1024;
    // The picture of a Base64 value (any format the loader detects); an
    // empty picture for text that does not decode, and, with one log line,
    // for a value or picture over the limits.
    static QImage decodePicture(const QString &value);
};

#endif // FIELDPICTURERECORD_H
