/*
 * Works out the shown text by handling digit characters one by one. A number is split into sign,
 * whole digits and fraction digits, rounded to exactly two fraction digits, then written in the
 * chosen form. A form that cannot hold the value gives way to the plain one, and text that does
 * not parse comes back unchanged. The writers depend on what the earlier steps leave: at least one
 * whole digit, no needless leading zeros, two fraction digits. Dates share the digit tables and
 * the Chinese whole-number writer.
 */
#include "OvlValueText.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

namespace {

// Longest digit string worked on: far beyond any amount, short enough that
// a hostile exponent cannot make a huge text.
const int maxDigits = 400;

// The last digit is kept even when it is zero: "007" gives "7", "000" and an empty string give
// "0".
QString stripLeadingZeros(const QString &digits)
{
    int i = 0;
    while (i < digits.size() - 1 && digits.at(i) == QLatin1Char('0'))
        ++i;
    return digits.isEmpty() ? QStringLiteral("0") : digits.mid(i);
}

// May return an empty string: "50" gives "5", "00" gives "". Callers take empty as no fraction.
QString stripTrailingZeros(QString digits)
{
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    return digits;
}

// Adds one to a digit string, carrying.
QString increment(QString digits)
{
    // Nines turn to zeros until another digit takes the carry: "199" gives "200". When all are
    // nines the text grows by one: "999" gives "1000".
    int i = digits.size() - 1;
    for (; i >= 0; --i) {
        if (digits.at(i) != QLatin1Char('9')) {
            digits[i] = QChar(digits.at(i).unicode() + 1);
            return digits;
        }
        digits[i] = QLatin1Char('0');
    }
    return QLatin1Char('1') + digits;
}

bool hasNonZero(const QString &digits)
{
    for (const QChar c : digits)
        if (c != QLatin1Char('0'))
            return true;
    return false;
}

// The digit indexes the table directly, so it must be '0' to '9'. Only a lower-case year uses the
// round zero.
QChar digitChar(QChar digit, bool upper, bool yearStyle)
{
    static const QString lower = QStringLiteral("零一二三四五六七八九");
    static const QString financial = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    const int n = digit.unicode() - '0';
    if (yearStyle && !upper && n == 0)
        return QChar(0x3007); // 〇
    return (upper ? financial : lower).at(n);
}

// Digits are read singly without place units, so "05" becomes 零五.
QString fractionDigits(const QString &fraction, bool upper)
{
    QString out;
    for (const QChar c : fraction)
        out += digitChar(c, upper, false);
    return out;
}

} // namespace

bool OvlValueText::readDecimal(const QString &text, Decimal *out)
{
    // Every part is optional, so "5", "5." and ".5" match. A lone sign or point matches too and is
    // turned down below for having no digits. Four exponent digits at most keep toInt() in range.
    static const QRegularExpression form(QStringLiteral("^([+-])?([0-9]*)(?:\\.([0-9]*))?(?:[eE]([+-]?[0-9]{1,4}))?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return false;
    const QString whole = m.captured(2);
    const QString fraction = m.captured(3);
    if (whole.isEmpty() && fraction.isEmpty())
        return false;
    if (whole.size() + fraction.size() > maxDigits)
        return false;
    const int exponent = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    QString digits = whole + fraction;
    // Where the decimal point falls within digits, possibly outside them. "1.5e3" has digits "15"
    // and point 4, and is padded to "1500"; "12.5e-3" has "125" and point -1, and becomes "0125"
    // with point 0, that is 0.0125.
    int point = whole.size() + exponent;
    // Tested before any padding, so "1e9999" is refused instead of being written out.
    if (point < -maxDigits || point > maxDigits)
        return false;
    if (point < 0) {
        digits.prepend(QString(-point, QLatin1Char('0')));
        point = 0;
    }
    if (point > digits.size())
        digits.append(QString(point - digits.size(), QLatin1Char('0')));
    out->negative = m.captured(1) == QLatin1String("-");
    out->whole = stripLeadingZeros(digits.left(point));
    out->fraction = digits.mid(point);
    return true;
}

OvlValueText::Decimal OvlValueText::roundToCents(Decimal d, int roundMode)
{
    // A short fraction is filled up, so "5" is kept as "50" cents.
    const QString kept = d.fraction.left(2).leftJustified(2, QLatin1Char('0'));
    const QString rest = d.fraction.mid(2);
    bool up = false;
    // The remaining digits are dropped whatever the sign: -1.239 gives -1.23.
    if (roundMode == Floor) {
        up = false;
    } else if (roundMode == HalfDown) {
        // Half goes toward zero: only more than half rounds away.
        up = !rest.isEmpty() && (rest.at(0) > QLatin1Char('5') ||
                                 (rest.at(0) == QLatin1Char('5') && hasNonZero(rest.mid(1))));
    } else {
        // The first dropped digit decides, and the sign plays no part: 1.005 keeps "00", drops "5"
        // and becomes 1.01, and -1.005 becomes -1.01.
        up = !rest.isEmpty() && rest.at(0) >= QLatin1Char('5');
    }
    // Whole and cents are joined so that a carry can cross the point: 9.995 gives "999", then
    // "1000", split into "10" and "00".
    QString digits = d.whole + kept;
    if (up)
        digits = increment(digits);
    d.whole = stripLeadingZeros(digits.left(digits.size() - 2));
    d.fraction = digits.right(2);
    // Rounding can leave nothing, as with -0.004, and zero must not carry a sign.
    if (!hasNonZero(d.whole) && !hasNonZero(d.fraction))
        d.negative = false;
    return d;
}

QString OvlValueText::plain(const Decimal &d)
{
    const QString fraction = stripTrailingZeros(d.fraction);
    QString out = d.whole;
    if (!fraction.isEmpty())
        out += QLatin1Char('.') + fraction;
    // The sign is tested again here because a Decimal straight from readDecimal() may be a
    // negative zero.
    if (d.negative && (hasNonZero(d.whole) || !fraction.isEmpty()))
        out.prepend(QLatin1Char('-'));
    return out;
}

// Takes the largest value that fits each time. The subtractive pairs are in the table, so 1994
// becomes M, CM, XC, IV. Zero or less gives an empty text.
QString OvlValueText::roman(int n)
{
    static const int values[] = {1000, 900, 500, 400, 100, 90, 50, 40, 10, 9, 5, 4, 1};
    static const char *const symbols[] = {"M", "CM", "D", "CD", "C", "XC", "L", "XL", "X", "IX", "V", "IV", "I"};
    QString out;
    for (int i = 0; i < 13; ++i) {
        while (n >= values[i]) {
            out += QLatin1String(symbols[i]);
            n -= values[i];
        }
    }
    return out;
}

// Works in sections of four digits, each followed by its own unit. More than 16 digits exceed the
// units and give an empty text, which number() answers with the plain form.
QString OvlValueText::chineseWhole(const QString &given, bool upper)
{
    static const QStringList smallUnits[2] = {
        {QString(), QStringLiteral("十"), QStringLiteral("百"), QStringLiteral("千")},
        {QString(), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟")}};
    static const QStringList sectionUnits{QString(), QStringLiteral("万"), QStringLiteral("亿"), QStringLiteral("兆")};
    const QString digits = stripLeadingZeros(given);
    if (digits == QLatin1String("0"))
        return QString(digitChar(QLatin1Char('0'), upper, false));
    const int sections = (digits.size() + 3) / 4;
    if (sections > sectionUnits.size())
        return QString();
    // Filling up on the left makes all sections full: "12345" becomes "0001" and "2345".
    const QString padded = digits.rightJustified(sections * 4, QLatin1Char('0'));
    QString out;
    bool zero = false;
    for (int s = 0; s < sections; ++s) {
        const QString section = padded.mid(s * 4, 4);
        bool any = false;
        for (int i = 0; i < 4; ++i) {
            const QChar c = section.at(i);
            if (c == QLatin1Char('0')) {
                // A zero is only noted here and written before the next non-zero digit. Padding at
                // the front therefore leaves no trace, runs shrink to one and trailing zeros
                // vanish: 1005 gives 一千零五, 1050 gives 一千零五十.
                zero = !out.isEmpty();
                continue;
            }
            if (zero)
                out += digitChar(QLatin1Char('0'), upper, false);
            out += digitChar(c, upper, false) + smallUnits[upper ? 1 : 0].at(3 - i);
            zero = false;
            any = true;
        }
        // A section of zeros gets no unit: 100000005 gives 一亿零五, without 万.
        if (any)
            out += sectionUnits.at(sections - 1 - s);
    }
    // 一十二 is said 十二 when it leads.
    if (!upper && digits.size() % 4 == 2 && out.startsWith(QStringLiteral("一十")))
        out.remove(0, 1);
    return out;
}

QString OvlValueText::number(const QString &value, int roundMode, int format)
{
    Decimal d;
    if (!readDecimal(value, &d))
        return value;
    const Decimal r = roundToCents(d, roundMode < 0 ? HalfUp : roundMode);
    const QString fraction = stripTrailingZeros(r.fraction);
    const QString sign = r.negative ? QStringLiteral("负") : QString();
    switch (format) {
    case Roman:
        // The length is tested first so that toInt() cannot overflow. Zero, negative numbers and
        // those above 3999 take the plain form.
        if (!r.negative && r.whole.size() <= 4 && r.whole.toInt() >= 1 && r.whole.toInt() <= 3999)
            return roman(r.whole.toInt());
        return plain(r);
    case ChineseLower:
    case ChineseUpper: {
        const bool upper = format == ChineseUpper;
        const QString whole = chineseWhole(r.whole, upper);
        if (whole.isEmpty())
            return plain(r);
        return sign + whole + (fraction.isEmpty() ? QString() : QStringLiteral("点") + fractionDigits(fraction, upper));
    }
    case ChineseCurrency: {
        const QString whole = chineseWhole(r.whole, true);
        if (whole.isEmpty())
            return plain(r);
        // Read from the rounded fraction, which has two digits; the stripped copy may be shorter
        // or empty.
        const QChar jiao = r.fraction.at(0);
        const QChar fen = r.fraction.at(1);
        const bool hasWhole = hasNonZero(r.whole);
        QString out = sign;
        // The 元 part is left out only for an amount of cents alone: 0.05 gives 伍分, 0 gives 零元整,
        // 10.05 gives 壹拾元零伍分 and 1005.30 gives 壹仟零伍元叁角整.
        if (hasWhole || fraction.isEmpty())
            out += whole + QStringLiteral("元");
        if (jiao != QLatin1Char('0'))
            out += digitChar(jiao, true, false) + QStringLiteral("角");
        else if (fen != QLatin1Char('0') && hasWhole)
            out += digitChar(QLatin1Char('0'), true, false);
        if (fen != QLatin1Char('0'))
            out += digitChar(fen, true, false) + QStringLiteral("分");
        else
            out += QStringLiteral("整");
        return out;
    }
    default:
        return plain(r);
    }
}

QString OvlValueText::date(const QString &value, int format)
{
    if (format != DateLower && format != DateUpper)
        return value;
    const QString text = value.trimmed();
    QDate when;
    // Tried in order, and the first valid date wins; a time of day is read but not shown. Qt's ISO
    // and text forms are tried only after these.
    static const char *const forms[] = {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm", "yyyy-MM-dd", "yyyy/M/d"};
    for (const char *form : forms) {
        when = QDateTime::fromString(text, QLatin1String(form)).date();
        if (!when.isValid())
            when = QDate::fromString(text, QLatin1String(form));
        if (when.isValid())
            break;
    }
    if (!when.isValid())
        when = QDateTime::fromString(text, Qt::ISODate).date();
    if (!when.isValid())
        when = QDateTime::fromString(text, Qt::TextDate).date();
    // A year below 1 is also left as given, because its minus sign could not index the digit
    // table.
    if (!when.isValid() || when.year() < 1)
        return value;
    const bool upper = format == DateUpper;
    QString year;
    // The year is read digit by digit, month and day as numbers: 2024-10-05 gives 二〇二四年十月五日.
    for (const QChar c : QString::number(when.year()))
        year += digitChar(c, upper, true);
    return year + QStringLiteral("年") + chineseWhole(QString::number(when.month()), upper) + QStringLiteral("月") +
           chineseWhole(QString::number(when.day()), upper) + QStringLiteral("日");
}
