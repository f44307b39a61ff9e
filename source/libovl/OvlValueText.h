// The text a filled document shows for a number or a date value: numbers
// rounded to two decimals (the 分 of an amount) and written plainly, in
// Roman or Chinese numerals or as a Chinese amount; dates plainly or in
// Chinese numerals.  Numbers are worked on their decimal text, never on a
// binary double, so 1.005 rounds to 1.01.  A value that does not read as
// a number or a date is shown as given.
#ifndef OVLVALUETEXT_H
#define OVLVALUETEXT_H

#include <QString>

class OvlValueText
{
public:
    // Indexes of the record's stored names (FieldRecord::roundModeNames,
    // numberFormatNames, dateFormatNames); -1 for a name not in the list
    // takes the default (round half away from zero, plain form).
    enum RoundMode { Floor = 0, HalfUp = 1, HalfDown = 2 };
    enum NumberFormat { Plain = 0, Roman = 1, ChineseLower = 2, ChineseUpper = 3, ChineseCurrency = 4 };
    enum DateFormat { DateAsGiven = 0, DateLower = 1, DateUpper = 2 };

    static QString number(const QString &value, int roundMode, int format);
    static QString date(const QString &value, int format);

    // A decimal number as sign and digits: false when the text is none
    // (blanks around it are allowed, and so is an exponent).
    struct Decimal
    {
        bool negative = false;
        QString whole;    // digits, at least "0", no leading zeros
        QString fraction; // digits, may be empty
    };
    static bool readDecimal(const QString &text, Decimal *out);
    static Decimal roundToCents(Decimal d, int roundMode);
    static QString plain(const Decimal &d);
    static QString roman(int n);
    // A whole number (digits) in Chinese numerals; upper uses the
    // financial characters.
    static QString chineseWhole(const QString &digits, bool upper);
};

#endif // OVLVALUETEXT_H
