/*
 * Translates the text of a field's XML record into plain values. Small parsers for integers,
 * floats, groups of four numbers and dates carry the larger readers readBase, readText and
 * readLayouts. Text that does not parse ends in a defined value, such as 0, an invalid date or a
 * flag left unset, rather than in an error, and lengths and font sizes are bounded on the way in.
 * Lists of stored names tie each word to an index. The only state kept between calls is constant
 * tables.
 */
#include "FieldRecord.h"

#include <QDomElement>
#include <QHash>
#include <QLocale>
#include <QStringList>

#include <cmath>

namespace {

bool isTrue(const QDomElement &element, const QString &name, const QString &fallback)
{
    return element.attribute(name, fallback) == QLatin1String("true");
}

} // namespace

// The position in the table is the type number, the same one typeId() returns, so the order is
// fixed. typeOf() searches through this function, which keeps the two directions in step.
QString FieldRecord::rootName(int typeId)
{
    static const char *const names[] = {"TextBox", "NumberBox", "DateBox",    "ImageBox", "SealBox",
                                        "OFDBox",  "BarcodeBox", "CheckBox", "Group"};
    return typeId >= 0 && typeId < 9 ? QString::fromLatin1(names[typeId]) : QString();
}

int FieldRecord::typeOf(const QString &name)
{
    for (int type = 0; type < 9; ++type) {
        if (rootName(type) == name)
            return type;
    }
    return -1;
}

// The fallback stands in only for an absent attribute. One that is present but is no decimal
// integer gives 0, whatever the fallback: with fallback "1", Page="x" reads as 0.
int FieldRecord::readInt(const QDomElement &element, const QString &name, const QString &fallback)
{
    bool ok = false;
    const int value = element.attribute(name, fallback).toInt(&ok, 10);
    return ok ? value : 0;
}

// Parsed in single precision and then widened, so "0.1" comes back as about 0.1000000015. A number
// beyond the range of a float fails to parse and gives 0.
double FieldRecord::readFloat(const QString &text)
{
    bool ok = false;
    const double value = text.toFloat(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

double FieldRecord::clampLength(double mm)
{
    // The finite test comes first because NaN has no order, and qBound could not bring it into the
    // range.
    return std::isfinite(mm) ? qBound(-maxLengthMM, mm, maxLengthMM) : 0.0;
}

QString FieldRecord::fourNumbers(double a, double b, double c, double d)
{
    return QStringLiteral("%1 %2 %3 %4")
        .arg(a, 0, 'f', 4)
        .arg(b, 0, 'f', 4)
        .arg(c, 0, 'f', 4)
        .arg(d, 0, 'f', 4);
}

bool FieldRecord::readFour(const QString &text, double out[4])
{
    // Empty parts are kept, so two spaces in a row make five parts and the text is refused. `out`
    // is then left untouched, and callers must not read it without checking the result. A part
    // that is no number does not refuse the text; it counts as 0.
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i)
        out[i] = clampLength(readFloat(parts.at(i)));
    return true;
}

// Each attribute falls back on its own, so one damaged attribute does not spoil the others. The
// boundary has to be read before the padding, which is computed from its size.
FieldRecord::Base FieldRecord::readBase(const QDomElement &element, int pageCount)
{
    Base base;
    base.id = readInt(element, QStringLiteral("ID"), QString());
    base.dataRef = element.attribute(QStringLiteral("DataRef"));
    base.fixedNode = isTrue(element, QStringLiteral("FixedNode"), QStringLiteral("false"));
    double b[4] = {0, 0, 0, 0};
    if (readFour(element.attribute(QStringLiteral("Boundary")), b))
        base.boundary = QRectF(b[0], b[1], b[2], b[3]);
    else
        base.boundary = QRectF(0, 0, 0, 0);
    double p[4];
    if (readFour(element.attribute(QStringLiteral("Padding"), QStringLiteral("0 0 0 0")), p)) {
        // The record holds the inner width and height; the margins are
        // what is left of the boundary (kept to the fraction).
        double right = 0;
        double bottom = 0;
        // With Boundary "10 20 100 50" and Padding "2 3 90 40" the right margin is 100 - 90 - 2 =
        // 8 and the bottom one 50 - 40 - 3 = 7. Without a positive inner width and height both
        // stay 0.
        if (p[2] > 0 && p[3] > 0) {
            right = clampLength(base.boundary.width() - p[2] - p[0]);
            bottom = clampLength(base.boundary.height() - p[3] - p[1]);
        }
        // The rectangle is only a carrier for four margins: left, top, right and bottom stand in
        // x, y, width and height.
        base.padding = QRectF(p[0], p[1], right, bottom);
        base.paddingRead = true;
    }
    base.visible = isTrue(element, QStringLiteral("Visible"), QStringLiteral("true"));
    base.printable = isTrue(element, QStringLiteral("Printable"), QStringLiteral("true"));
    base.zIndex = readInt(element, QStringLiteral("ZIndex"), QStringLiteral("0"));
    base.noFill = isTrue(element, QStringLiteral("NoFill"), QStringLiteral("false"));
    base.saveAsAnnot = isTrue(element, QStringLiteral("SaveAsAnnot"), QStringLiteral("false"));
    base.annotVisible = isTrue(element, QStringLiteral("AnnotVisible"), QStringLiteral("true"));
    const int page = readInt(element, QStringLiteral("Page"), QStringLiteral("1"));
    // Pages count from 1. A page outside the document puts the field on page 1: Page 5 of a 3-page
    // document reads as 1.
    base.page = page >= 1 && page <= pageCount ? page : 1;
    return base;
}

const QStringList &FieldRecord::horizontalNames()
{
    static const QStringList names{QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right"),
                                   QStringLiteral("Distributed")};
    return names;
}

const QStringList &FieldRecord::verticalNames()
{
    static const QStringList names{QStringLiteral("Top"), QStringLiteral("Middle"), QStringLiteral("Bottom")};
    return names;
}

// Exactly one slash is ensured between the prefix and a name without one: "a" and "/a" are written
// alike. readText() takes off the prefix but not the slash, so "a" comes back as "/a" and from
// then on is written unchanged.
QString FieldRecord::writtenTagName(const QString &held)
{
    return held.startsWith(QLatin1Char('/')) ? tagPrefix() + held : tagPrefix() + QLatin1Char('/') + held;
}

// Alignments, colour and sizes are made usable here, so the result needs no further range checks
// for them. hasColor, colorRead and extendPaddingRead tell the caller which parts were really
// found and understood.
FieldRecord::Text FieldRecord::readText(const QDomElement &element)
{
    Text text;
    text.saveAsFreeText = isTrue(element, QStringLiteral("SaveAsFreeText"), QStringLiteral("false"));
    text.value = element.attribute(QStringLiteral("Value"));
    text.italic = isTrue(element, QStringLiteral("Italic"), QStringLiteral("true"));
    text.weight = readInt(element, QStringLiteral("Weight"), QStringLiteral("0"));
    text.fontSize = qBound(1.0, readFloat(element.attribute(QStringLiteral("FontSize"), QStringLiteral("12"))), 1000.0);
    text.fontName = element.attribute(QStringLiteral("FontName"), QStringLiteral("宋体"));
    const QDomElement color = element.firstChildElement(QStringLiteral("Color"));
    text.hasColor = !color.isNull();
    if (text.hasColor) {
        // A Color element without a Value counts as red. A Value that does not split into three
        // parts leaves colorRead false and the colour unset; within three parts, a channel that is
        // no number becomes 0 and 300 becomes 255.
        const QStringList rgb = color.attribute(QStringLiteral("Value"), QStringLiteral("255 0 0")).split(QLatin1Char(' '));
        if (rgb.size() == 3) {
            text.colorRead = true;
            const int alpha = color.attribute(QStringLiteral("Alpha"), QStringLiteral("255")).toInt();
            text.color = QColor(qBound(0, rgb.at(0).toInt(), 255), qBound(0, rgb.at(1).toInt(), 255),
                                qBound(0, rgb.at(2).toInt(), 255), qBound(0, alpha, 255));
        }
    }
    text.wordWrap = isTrue(element, QStringLiteral("WordWrap"), QStringLiteral("true"));
    // indexOf gives -1 for an unknown name; qMax turns that into 0, the first alignment, so the
    // index can be used on the list directly.
    text.horizontal = qMax(0, horizontalNames().indexOf(element.attribute(QStringLiteral("HorizontalAlign"), QStringLiteral("Left"))));
    text.vertical = qMax(0, verticalNames().indexOf(element.attribute(QStringLiteral("VerticalAlign"), QStringLiteral("Top"))));
    // Bounded while still in millimetres, then divided by the size of a point to give the spacing
    // in points.
    const double spacingMM = qBound(-100.0, readFloat(element.attribute(QStringLiteral("LetterSpacing"), QStringLiteral("0"))), 100.0);
    text.letterSpacing = spacingMM / pointInMM;
    QString tag = element.attribute(QStringLiteral("CustomTagName"));
    if (tag.startsWith(tagPrefix(), Qt::CaseInsensitive))
        tag.remove(tagPrefix(), Qt::CaseInsensitive);
    text.customTagName = tag;
    text.customDataName = element.attribute(QStringLiteral("CustomDataName"));
    double s[4];
    // Must come before ExtendPadding, whose right and bottom margins are taken from this size.
    if (readFour(element.attribute(QStringLiteral("ExtendSize")), s))
        text.extendSize = QRectF(s[0], s[1], s[2], s[3]);
    double p[4];
    if (readFour(element.attribute(QStringLiteral("ExtendPadding"), QStringLiteral("0 0 0 0")), p)) {
        text.extendPaddingRead = true;
        if (p[2] > 0 && p[3] > 0) {
            // Here the margins are cut to whole millimetres, unlike those in readBase(): width
            // 50.8 with left 1 and inner width 45 leaves 4.8, stored as 4.
            text.extendPadding = QRectF(p[0], p[1], std::trunc(text.extendSize.width() - p[2] - p[0]),
                                        std::trunc(text.extendSize.height() - p[3] - p[1]));
        } else {
            text.extendPadding = QRectF(p[0], p[1], 0, 0);
        }
    }
    return text;
}

const QStringList &FieldRecord::roundModeNames()
{
    static const QStringList names{QStringLiteral("Floor"), QStringLiteral("none"), QStringLiteral("HalfDown")};
    return names;
}

const QStringList &FieldRecord::numberFormatNames()
{
    static const QStringList names{QStringLiteral("none"), QStringLiteral("RomanNumber"),
                                   QStringLiteral("ChineseLower"), QStringLiteral("ChineseUpper"),
                                   QStringLiteral("ChineseCurrency")};
    return names;
}

const QStringList &FieldRecord::dateFormatNames()
{
    static const QStringList names{QStringLiteral("none"), QStringLiteral("ChineseLower"),
                                   QStringLiteral("ChineseUpper")};
    return names;
}

int FieldRecord::indexOfName(const QStringList &names, const QString &name)
{
    return names.indexOf(name);
}

// An index outside the list, such as the -1 of an unknown name, gives the name at defaultIndex; if
// that is outside too, the result is an empty string.
QString FieldRecord::nameOfIndex(const QStringList &names, int index, int defaultIndex)
{
    return index >= 0 && index < names.size() ? names.at(index) : names.value(defaultIndex);
}

double FieldRecord::readNumberValue(const QDomElement &element)
{
    bool ok = false;
    // Read as a double, not through readFloat(): a float would turn 16777217 into 16777216.
    const double value = element.attribute(QStringLiteral("Value"), QStringLiteral("0")).toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

QDateTime FieldRecord::readDateValue(const QDomElement &element)
{
    return dateFromText(element.attribute(QStringLiteral("Value")));
}

QString FieldRecord::dateText(const QDateTime &when)
{
    return when.isValid() ? when.toString(Qt::ISODate) : QString();
}

// Tries the ISO form first, the one dateText() writes, and only then the older-looking word form.
// Every failure gives an invalid QDateTime, which dateText() turns back into an empty text.
QDateTime FieldRecord::dateFromText(const QString &given)
{
    const QString text = given.trimmed();
    if (text.isEmpty())
        return QDateTime();
    QDateTime when = QDateTime::fromString(text, Qt::ISODate);
    if (when.isValid())
        return when;
    // The text date form: day name, month name, day, time, year, the names
    // in the language of the desktop that wrote it ("Fri Dec 31 14:30:00
    // 2021", "周五 12月 31 14:30:00 2021").
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Guards the fixed positions used below. In "Fri Dec 31 14:30:00 2021" part 1 is the month, 2
    // the day, 3 the time and 4 the year; the day name in part 0 is not checked against the date.
    if (parts.size() < 5)
        return QDateTime();
    const int month = monthOfName(parts.at(1));
    bool dayOk = false;
    bool yearOk = false;
    const int day = parts.at(2).toInt(&dayOk);
    const int year = parts.at(4).toInt(&yearOk);
    QTime time = QTime::fromString(parts.at(3), QStringLiteral("hh:mm:ss"));
    if (!time.isValid())
        time = QTime::fromString(parts.at(3), QStringLiteral("hh:mm:ss.zzz"));
    const QDate date(year, month, day);
    // monthOfName() gives 0 for an unknown name. A day the month does not have, such as 31
    // February, is caught by date.isValid().
    if (month < 1 || !dayOk || !yearOk || !date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time);
}

// The table is built once, on the first call, because walking all locales is too much work for
// each date. The lookup is exact, including upper and lower case.
int FieldRecord::monthOfName(const QString &name)
{
    // Short month names of every language the toolkit knows, the
    // toolkit's own (English) and the desktop's first.
    static const QHash<QString, int> months = [] {
        QHash<QString, int> out;
        QList<QLocale> locales{QLocale::c(), QLocale::system(), QLocale(QLocale::Chinese, QLocale::China)};
        locales += QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyCountry);
        for (const QLocale &locale : locales) {
            for (int m = 1; m <= 12; ++m) {
                for (const QString &form : {locale.monthName(m, QLocale::ShortFormat),
                                            locale.standaloneMonthName(m, QLocale::ShortFormat),
                                            locale.monthName(m, QLocale::LongFormat)}) {
                    // The first entry for a form wins. One short name can mean different months in
                    // different languages, so the order of `locales` decides which meaning is
                    // kept.
                    if (!form.isEmpty() && !out.contains(form))
                        out.insert(form, m);
                }
            }
        }
        return out;
    }();
    return months.value(name, 0);
}

QList<stLayoutRule> FieldRecord::readLayouts(const QDomElement &element)
{
    QList<stLayoutRule> rules;
    const QDomElement layouts = element.firstChildElement(QStringLiteral("Layouts"));
    // Without a Layouts child the element is null, its firstChildElement is null as well, and the
    // list stays empty.
    for (QDomElement layout = layouts.firstChildElement(QStringLiteral("Layout")); !layout.isNull();
         layout = layout.nextSiblingElement(QStringLiteral("Layout"))) {
        stLayoutRule rule;
        const QDomNamedNodeMap attributes = layout.attributes();
        // Going through the attributes present, rather than asking for each by name, leaves the
        // rule's own defaults in place for those that are absent.
        for (int i = 0; i < attributes.count(); ++i) {
            const QDomAttr attribute = attributes.item(i).toAttr();
            const QString name = attribute.name();
            bool ok = false;
            if (name == QLatin1String("FontSize")) {
                const double size = qBound(0.0, readFloat(attribute.value()), 1000.0);
                // Rewritten as bounded text with two decimals: "12" becomes "12.00", and text that
                // is no number becomes "0.00".
                rule.FontSize = QString::number(size, 'f', 2);
            } else if (name == QLatin1String("CnLength")) {
                rule.CnLength = attribute.value().toInt(&ok);
            } else if (name == QLatin1String("WrapLength")) {
                // Text that is no integer gives 0, and FieldLayoutRule::choose() then never picks
                // the rule, as 0 is not above any text length.
                rule.WrapLength = attribute.value().toInt(&ok);
            } else if (name == QLatin1String("Min")) {
                rule.Min = attribute.value().toInt(&ok);
            } else if (name == QLatin1String("WrapLineSpace")) {
                // Kept as written; FieldLayoutRule::lineSpaceMM() parses and bounds it when the
                // number is needed.
                rule.WrapLineSpace = attribute.value();
            }
        }
        rules.append(rule);
    }
    return rules;
}
