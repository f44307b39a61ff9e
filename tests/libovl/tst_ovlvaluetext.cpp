// The text a filled document shows for numbers and dates: rounding on the
// decimal text, Roman and Chinese numerals, Chinese amounts and dates.
#include "OvlValueText.h"

#include <QtTest>

// Feeds decimal texts, dates and number forms to static functions of OvlValueText and compares the
// strings that come back exactly. Each test slot runs once per row of the slot with the same name
// plus "_data", fetching its columns by name, so a column's name and type must agree in both. No
// state passes between rows. Input that cannot be read or shown in the asked form is expected back
// as text, not as an error.
class tst_OvlValueText : public QObject
{
    Q_OBJECT
private slots:
    void numbers_data();
    void numbers();
    void dates_data();
    void dates();
    void decimalsReadAsWritten_data();
    void decimalsReadAsWritten();
};

void tst_OvlValueText::numbers_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("round");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("shown");
    const int P = OvlValueText::Plain;
    QTest::newRow("floor truncates") << "1234.565" << 0 << P << "1234.56";
    QTest::newRow("half away from zero") << "1234.565" << 1 << P << "1234.57";
    QTest::newRow("half toward zero") << "1234.565" << 2 << P << "1234.56";
    QTest::newRow("half-down above half") << "1234.5651" << 2 << P << "1234.57";
    // The double nearest 1.005 lies just below it and would round to 1, so this row passes only if
    // the digits of the text decide the tie.
    QTest::newRow("1.005 is not a binary 1.00499") << "1.005" << 1 << P << "1.01";
    QTest::newRow("floor of a negative goes toward zero") << "-2.999" << 0 << P << "-2.99";
    QTest::newRow("half away from zero, negative") << "-2.345" << 1 << P << "-2.35";
    // The carry runs through both nines into the whole part, 99.995 to 100.00, and then the
    // trailing zeros and the point go.
    QTest::newRow("carry through nines") << "99.995" << 1 << P << "100";
    QTest::newRow("shortest form") << "1234.50" << 1 << P << "1234.5";
    // Rounding leaves -0.00, and a zero result must lose its minus sign.
    QTest::newRow("negative zero") << "-0.001" << 1 << P << "0";
    QTest::newRow("unknown round mode rounds half up") << "0.125" << -1 << P << "0.13";
    QTest::newRow("exponent") << "1.2345e3" << 1 << P << "1234.5";
    // Roman numerals show the whole part alone: 1234.5 gives the numeral of 1234.
    QTest::newRow("roman") << "1234.5" << 1 << int(OvlValueText::Roman) << "MCCXXXIV";
    QTest::newRow("roman 3999") << "3999" << 1 << int(OvlValueText::Roman) << "MMMCMXCIX";
    QTest::newRow("roman out of range") << "4000" << 1 << int(OvlValueText::Roman) << "4000";
    // The whole part is 0, which has no Roman numeral, so the plain number is shown.
    QTest::newRow("roman of zero") << "0.4" << 1 << int(OvlValueText::Roman) << "0.4";
    QTest::newRow("lower") << "1234.5" << 1 << int(OvlValueText::ChineseLower) << "一千二百三十四点五";
    QTest::newRow("lower inner zeros") << "1005" << 1 << int(OvlValueText::ChineseLower) << "一千零五";
    QTest::newRow("lower ten") << "12" << 1 << int(OvlValueText::ChineseLower) << "十二";
    // The low group 0010 starts with zeros, hence one 零 after 万. Its ten keeps the 一 that a
    // leading ten, as in 十二, drops.
    QTest::newRow("lower ten thousands") << "100010" << 1 << int(OvlValueText::ChineseLower) << "十万零一十";
    // The ten-thousands group is empty: no 万 appears, and the whole run of zeros gives a single 零.
    QTest::newRow("lower hundred million") << "300000001" << 1 << int(OvlValueText::ChineseLower) << "三亿零一";
    QTest::newRow("lower negative") << "-7" << 1 << int(OvlValueText::ChineseLower) << "负七";
    QTest::newRow("upper") << "1234.5" << 1 << int(OvlValueText::ChineseUpper) << "壹仟贰佰叁拾肆点伍";
    QTest::newRow("upper ten") << "10" << 1 << int(OvlValueText::ChineseUpper) << "壹拾";
    QTest::newRow("currency") << "1234.5" << 1 << int(OvlValueText::ChineseCurrency) << "壹仟贰佰叁拾肆元伍角整";
    // 零 holds the place of the missing 角, and 整 is left off once there are 分.
    QTest::newRow("currency fen") << "1234.05" << 1 << int(OvlValueText::ChineseCurrency) << "壹仟贰佰叁拾肆元零伍分";
    QTest::newRow("currency jiao fen") << "8.56" << 1 << int(OvlValueText::ChineseCurrency) << "捌元伍角陆分";
    QTest::newRow("currency below one") << "0.05" << 1 << int(OvlValueText::ChineseCurrency) << "伍分";
    QTest::newRow("currency zero") << "0" << 1 << int(OvlValueText::ChineseCurrency) << "零元整";
    QTest::newRow("currency negative") << "-3" << 1 << int(OvlValueText::ChineseCurrency) << "负叁元整";
    // Rounding to 10.00 comes before the numerals are chosen; the other order would have to carry
    // inside Chinese digits.
    QTest::newRow("currency rounds first") << "9.999" << 1 << int(OvlValueText::ChineseCurrency) << "壹拾元整";
    QTest::newRow("not a number") << "abc" << 1 << int(OvlValueText::ChineseCurrency) << "abc";
    QTest::newRow("two points") << "1.2.3" << 1 << P << "1.2.3";
    // The exponent is still written out, as a 1 and 30 zeros, although no numerals are made.
    QTest::newRow("too large for numerals") << "1e30" << 1 << int(OvlValueText::ChineseUpper)
                                            << "1000000000000000000000000000000";
}

void tst_OvlValueText::numbers()
{
    QFETCH(QString, value);
    QFETCH(int, round);
    QFETCH(int, format);
    QFETCH(QString, shown);
    QCOMPARE(OvlValueText::number(value, round, format), shown);
}

void tst_OvlValueText::dates_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("shown");
    QTest::newRow("as given") << "2021-12-31 10:00:00" << 0 << "2021-12-31 10:00:00";
    QTest::newRow("lower") << "2021-12-31" << 1 << "二〇二一年十二月三十一日";
    // The year is read digit by digit, while month and day are read as numbers: 12 becomes 壹拾贰.
    QTest::newRow("upper") << "2021-12-31" << 2 << "贰零贰壹年壹拾贰月叁拾壹日";
    QTest::newRow("lower with time") << "2021-03-01 14:30:00" << 1 << "二〇二一年三月一日";
    QTest::newRow("upper single digits") << "2021-03-01" << 2 << "贰零贰壹年叁月壹日";
    QTest::newRow("record's text form") << "Mon Mar 1 00:00:00 2021" << 1 << "二〇二一年三月一日";
    QTest::newRow("not a date") << "abc" << 1 << "abc";
    // The text has the shape of a date but names no real day, so it comes back unchanged rather
    // than moved into March.
    QTest::newRow("no such day") << "2021-02-30" << 2 << "2021-02-30";
}

void tst_OvlValueText::dates()
{
    QFETCH(QString, value);
    QFETCH(int, format);
    QFETCH(QString, shown);
    QCOMPARE(OvlValueText::date(value, format), shown);
}

void tst_OvlValueText::decimalsReadAsWritten_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("whole");
    QTest::addColumn<QString>("fraction");
    // Outer blanks and leading zeros go, but the fraction keeps its trailing zero; dropping that
    // is left to number().
    QTest::newRow("plain") << " 0012.340 " << true << "12" << "340";
    QTest::newRow("point first") << ".5" << true << "0" << "5";
    // The exponent moves the point three places left, 1.5 to 0.0015, and the zeros this adds stay
    // in the fraction. The sign is in neither part.
    QTest::newRow("negative exponent") << "-1.5e-3" << true << "0" << "0015";
    QTest::newRow("sign alone") << "-" << false << "" << "";
    QTest::newRow("point alone") << "." << false << "" << "";
    QTest::newRow("huge exponent") << "1e9999" << false << "" << "";
    QTest::newRow("blank inside") << "1 2" << false << "" << "";
}

void tst_OvlValueText::decimalsReadAsWritten()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    OvlValueText::Decimal d;
    QCOMPARE(OvlValueText::readDecimal(text, &d), ok);
    // Refused texts have no parts to compare; their expected columns are only fillers.
    if (ok) {
        QTEST(d.whole, "whole");
        QTEST(d.fraction, "fraction");
    }
}

// No application object is created, so the functions tested here must work without one.
QTEST_APPLESS_MAIN(tst_OvlValueText)
#include "tst_ovlvaluetext.moc"
