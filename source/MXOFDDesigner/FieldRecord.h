// A template field record read into plain values, in millimetres and
// points, without fields, sheets or a canvas: the fields apply it (their
// fromXml) and the generator of filled documents reads it directly.
//
// Reading is lenient and bounded: a missing attribute takes its default,
// text that is no number reads as 0, and so does a number that is not
// finite ("nan", "inf"); lengths stay within ±100,000 mm (the largest page
// the OFD reader opens), font sizes within 1 to 1,000 points and letter
// spacing within ±100 mm.
#ifndef FIELDRECORD_H
#define FIELDRECORD_H

#include "stLayoutRule.h"

#include <QColor>
#include <QDateTime>
#include <QRectF>
#include <QString>

class QDomElement;

class FieldRecord
{
public:
    // Root element names by type id (0 to 8); "" for other ids.
    static QString rootName(int typeId);
    // The type id of a root element name (case-sensitive), or -1.
    static int typeOf(const QString &rootName);

    // --- attributes every field has --------------------------------------
    struct Base
    {
        int id = 0;
        QString dataRef;
        bool fixedNode = false;
        QRectF boundary;        // millimetres; zero unless four parts
        QRectF padding;         // margins l, t, r, b in millimetres
        bool paddingRead = false; // false: the margins keep their default
        bool visible = true;
        bool printable = true;
        int zIndex = 0;
        bool noFill = false;
        bool saveAsAnnot = false;
        bool annotVisible = true;
        int page = 1;           // 1 … pageCount
    };
    // `pageCount` bounds "Page": a page outside 1 … pageCount reads as 1.
    static Base readBase(const QDomElement &element, int pageCount);

    // --- the text-like family ------------------------------------------------
    struct Text
    {
        bool saveAsFreeText = false;
        QString value;
        QString fontName;
        double fontSize = 12;   // points as read (the font takes the whole part)
        bool italic = true;
        int weight = 0;
        bool hasColor = false;  // a Color child exists
        bool colorRead = false; // it had exactly three parts
        QColor color = Qt::black;
        bool wordWrap = true;
        int horizontal = 0;     // index: Left, Center, Right, Distributed
        int vertical = 0;       // index: Top, Middle, Bottom
        double letterSpacing = 0; // points
        QString customTagName;  // without the designer's prefix
        QString customDataName;
        QRectF extendSize;      // millimetres; null unless four parts
        bool extendPaddingRead = false;
        QRectF extendPadding;   // l, t, w, h in millimetres (w, h truncated)
    };
    static Text readText(const QDomElement &element);
    static QString tagPrefix() { return QStringLiteral("/ofd_designer"); }
    static QString writtenTagName(const QString &held);
    static const QStringList &horizontalNames();
    static const QStringList &verticalNames();

    // --- numbers and dates ---------------------------------------------------
    static const QStringList &roundModeNames();
    static const QStringList &numberFormatNames();
    static const QStringList &dateFormatNames();
    // Index of a stored name in `names` (exact), or -1.
    static int indexOfName(const QStringList &names, const QString &name);
    // The stored name of an index, the default's for an index outside.
    static QString nameOfIndex(const QStringList &names, int index, int defaultIndex);
    static double readNumberValue(const QDomElement &element);
    // A date value is written in ISO 8601 ("2021-12-31T14:30:00"), the same
    // on every desktop; the reader also takes the toolkit's text date form
    // that older records hold, in whatever language it was written.
    static QDateTime readDateValue(const QDomElement &element);
    static QDateTime dateFromText(const QString &text);
    static QString dateText(const QDateTime &when);
    // The month (1-12) a month name stands for in any language, 0 for none.
    static int monthOfName(const QString &name);

    // --- text layout rules -----------------------------------------------------
    static QList<stLayoutRule> readLayouts(const QDomElement &element);

    // --- numbers as the record holds them --------------------------------------
    // A number attribute as a finite float (0 otherwise).
    static double readFloat(const QString &text);
    // An integer attribute (`fallback` when absent), 0 when not a number.
    static int readInt(const QDomElement &element, const QString &name, const QString &fallback);
    static double clampLength(double mm);
    // "a b c d", each fixed with 4 decimals.
    static QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
    static QString fourNumbers(double a, double b, double c, double d);
    // Splits at every single blank (empty parts kept): four finite lengths
    // in millimetres, or false.
    static bool readFour(const QString &text, double out[4]);

    static constexpr double maxLengthMM = 100000.0;
    static constexpr double pointInMM = 0.3527;
};

#endif // FIELDRECORD_H
