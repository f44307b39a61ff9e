// Field records: what text, number and date fields write, and what they
// read back, including the hostile and odd inputs a stored template can
// hold.
#include "designertest.h"

#include "FieldItemString.h"

#include <QSignalSpy>

using namespace DesignerTest;

// Each test builds its own Fixture, takes a field either by placing it on the canvas or by loading
// a record string, and compares the field's properties with the attributes it writes. Most checks
// therefore go one way (property to attribute, or attribute to property) or all the way round
// through recordText and load. Two table-driven pairs cover single attributes: one looks at the
// property after reading, the other at the text after reading and writing again. The unit rule
// matters throughout: the Boundary property is in pixels, while the record holds millimetres. No
// state passes from one test, or one data row, to the next.
class tst_FieldRecord : public QObject
{
    Q_OBJECT
private slots:
    void writesTheExampleValues();
    void readsTheExampleBack();
    void readsAttributes_data();
    void readsAttributes();
    void rewritesAttributes_data();
    void rewritesAttributes();
    void colourChild();
    void numberValues();
    void numberNames_data();
    void numberNames();
    void dateValues();
    void layoutRules();
    void pages();
    void recordsOfOtherKindsMakeNoField();
};

namespace {

// A text field placed at (10, 15) mm, 50 × 20 mm.
FieldItem *exampleField(Fixture &f)
{
    // The first argument picks the kind of field (0 text, 1 number, 2 date in these tests) and the
    // second is the page, counted from 1. The drop point hardly matters here, as the next line
    // replaces both position and size.
    FieldItem *field = f.canvas->place(0, 1, f.viewPos(QPointF(0, 0)));
    // The property takes pixels at 96 to 25.4 mm, so 10 mm goes in as about 37.8. The writer has
    // to turn it back into 10.0000, which makes this field a check of the conversion as well.
    field->setProperty("Boundary", QRectF(mmToPx(10), mmToPx(15), mmToPx(50), mmToPx(20)));
    return field;
}

} // namespace

// Checks the written text of each attribute literally, decimals included, first for the example
// field as placed and then after three properties are set.
void tst_FieldRecord::writesTheExampleValues()
{
    Fixture f;
    FieldItem *field = exampleField(f);
    QCOMPARE(attributes(field).value("Boundary"), QStringLiteral("10.0000 15.0000 50.0000 20.0000"));
    // With all four margins at 0 the inner box is the whole field, so the attribute repeats the
    // width and height of the boundary instead of reading as four zeros.
    QCOMPARE(attributes(field).value("Padding"), QStringLiteral("0.0000 0.0000 50.0000 20.0000"));
    // The property holds margins (left 2, top 1, right 3, bottom 4 mm), but the attribute holds
    // the inner box as x, y, width and height. The width is 50 - 2 - 3 = 45 and the height 20 - 1
    // - 4 = 15.
    field->setProperty("Padding", QRectF(2, 1, 3, 4));
    field->setProperty("CustomTagName", "Name");
    field->setProperty("LetterSpacing", 2.0);
    const QMap<QString, QString> a = attributes(field);
    QCOMPARE(a.value("Padding"), QStringLiteral("2.0000 1.0000 45.0000 15.0000"));
    QCOMPARE(a.value("CustomTagName"), QStringLiteral("/ofd_designer/Name"));
    // The written number is 2.0 times 0.3527. The exact 25.4 / 72 would give 0.7056, so changing
    // the factor to the exact one changes the stored text and fails here.
    QCOMPARE(a.value("LetterSpacing"), QStringLiteral("0.7054"));
    // Never touched: the new field's centred alignment.
    QCOMPARE(a.value("HorizontalAlign"), QStringLiteral("Center"));
    QCOMPARE(a.value("VerticalAlign"), QStringLiteral("Middle"));
    // The first field on a fresh canvas is number 1, and the same number ends its DataRef and its
    // CustomDataName.
    QCOMPARE(a.value("ID"), QStringLiteral("1"));
    QCOMPARE(a.value("DataRef"), QStringLiteral("DataRef_1"));
    QCOMPARE(a.value("CustomDataName"), QStringLiteral("元数据名称_1"));
    QCOMPARE(a.value("ChangeSize"), QStringLiteral("false"));
    QCOMPARE(a.value("FontName"), QStringLiteral("宋体"));
    QCOMPARE(a.value("FontSize"), QStringLiteral("12"));
    QCOMPARE(a.value("Italic"), QStringLiteral("false"));
    QCOMPARE(a.value("Weight"), QStringLiteral("400"));
    for (const char *name : {"Visible", "Printable", "AnnotVisible", "WordWrap"})
        QCOMPARE(a.value(name), QStringLiteral("true"));
    for (const char *name : {"NoFill", "SaveAsAnnot", "FixedNode", "SaveAsFreeText"})
        QCOMPARE(a.value(name), QStringLiteral("false"));
    QCOMPARE(a.value("ZIndex"), QStringLiteral("0"));
    // Page 1 is expressed by leaving the attribute out; fields on later pages do write it.
    QVERIFY(!a.contains("Page"));
}

// Takes the same field through its record and back. Properties are compared first, so that a value
// misread and then miswritten in the same way can't pass unnoticed.
void tst_FieldRecord::readsTheExampleBack()
{
    Fixture f;
    FieldItem *source = exampleField(f);
    source->setProperty("Padding", QRectF(2, 1, 3, 4));
    source->setProperty("CustomTagName", "Name");
    source->setProperty("LetterSpacing", 2.0);
    const QString text = FieldTestCanvas::recordText(source);
    FieldItem *copy = f.load(text);
    QVERIFY(copy);
    QCOMPARE(copy->property("Padding").toRectF(), QRectF(2, 1, 3, 4));
    // The name comes back with a leading slash, although "Name" was set: reading drops the
    // "/ofd_designer" part and keeps the slash after it. Writing "/Name" again must not double
    // that slash, which the last comparison of this test covers.
    QCOMPARE(copy->property("CustomTagName").toString(), QStringLiteral("/Name"));
    // The spacing is compared with a tolerance because it is scaled on writing and scaled back on
    // reading.
    QVERIFY(qAbs(copy->property("LetterSpacing").toDouble() - 2.0) < 1e-5);
    // Horizontal 1 is centred. It is one half of Alignment, which combines the horizontal and
    // vertical Qt flags, so both views of the setting must agree after loading.
    QCOMPARE(copy->property("Horizontal").toInt(), 1);
    QCOMPARE(copy->property("Alignment").toInt(), int(Qt::AlignHCenter | Qt::AlignVCenter));
    // Written again, byte for byte the same attributes.
    QCOMPARE(attributes(copy), attributes(source));
}

// Each row is a whole record, the property to look at and the value expected there. The shared
// boundary of 50 by 20 mm is needed by the padding rows, because the right and bottom margins are
// worked out from the field's size.
void tst_FieldRecord::readsAttributes_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("expected");
    const QString b = QStringLiteral("<TextBox Boundary=\"0 0 50 20\" %1/>");
    // An inner box of size 0 by 0 gives right and bottom margins of 0, not the 49 and 19 that
    // subtracting from the boundary would give.
    QTest::newRow("padding 1 1 0 0") << b.arg("Padding=\"1 1 0 0\"") << "Padding" << QVariant(QRectF(1, 1, 0, 0));
    QTest::newRow("padding of three parts") << b.arg("Padding=\"1 1 1\"") << "Padding" << QVariant(QRectF(0, 0, 0, 0));
    // The margins are 50 - 0 - 47.5 = 2.5 and 20 - 0 - 14.25 = 5.75; rounding to whole millimetres
    // anywhere on the way would lose them.
    QTest::newRow("padding keeps fractions") << b.arg("Padding=\"0 0 47.5 14.25\"") << "Padding"
                                             << QVariant(QRectF(0, 0, 2.5, 5.75));
    // Only the part that is not a number becomes 0. The others still count: right is 50 - 0 - 40 =
    // 10 and bottom is 20 - 1 - 10 = 9.
    QTest::newRow("padding nan") << b.arg("Padding=\"nan 1 40 10\"") << "Padding" << QVariant(QRectF(0, 1, 10, 9));
    // "TRUE" and "1" both read as false, even though a missing Visible reads as true. A present
    // but unrecognised value therefore differs from no value at all.
    QTest::newRow("Visible TRUE") << b.arg("Visible=\"TRUE\"") << "Visible" << QVariant(false);
    QTest::newRow("Visible 1") << b.arg("Visible=\"1\"") << "Visible" << QVariant(false);
    QTest::newRow("Visible missing") << b.arg("") << "Visible" << QVariant(true);
    QTest::newRow("NoFill missing") << b.arg("") << "NoFill" << QVariant(false);
    QTest::newRow("AnnotVisible missing") << b.arg("") << "AnnotVisible" << QVariant(true);
    QTest::newRow("ID not a number") << b.arg("ID=\"x7\"") << "ID" << QVariant(0);
    QTest::newRow("ZIndex") << b.arg("ZIndex=\"3\"") << "ZIndex" << QVariant(3);
    QTest::newRow("tag prefix") << b.arg("CustomTagName=\"/ofd_designer/Name\"") << "CustomTagName" << QVariant("/Name");
    // The prefix is matched without regard to case, while the rest of the name is kept as given.
    QTest::newRow("tag prefix any case") << b.arg("CustomTagName=\"/OFD_DESIGNER/x\"") << "CustomTagName" << QVariant("/x");
    QTest::newRow("tag prefix only") << b.arg("CustomTagName=\"/ofd_designer/\"") << "CustomTagName" << QVariant("/");
    // A record without Italic reads as italic, whereas a newly placed field writes "false". The
    // attribute must be written even when it is false, or the font would change on reading.
    QTest::newRow("no Italic") << b.arg("") << "Italic" << QVariant(true);
    // "Middle" is a vertical name, so as a horizontal one it is unknown and falls back to index 0.
    QTest::newRow("alignment unknown") << b.arg("HorizontalAlign=\"Middle\"") << "Horizontal" << QVariant(0);
    QTest::newRow("alignment distributed") << b.arg("HorizontalAlign=\"Distributed\" VerticalAlign=\"Bottom\"")
                                           << "Alignment" << QVariant(int(Qt::AlignJustify | Qt::AlignBottom));
    QTest::newRow("letter spacing inf") << b.arg("LetterSpacing=\"inf\"") << "LetterSpacing" << QVariant(0.0);
    QTest::newRow("extend size of three") << b.arg("ExtendSize=\"1 2 3\"") << "ExtendSize" << QVariant(QRect());
    QTest::newRow("extend padding 1 1 0 5") << b.arg("ExtendPadding=\"1 1 0 5\"") << "ExtendPadding"
                                            << QVariant(QRect(1, 1, 0, 0));
}

void tst_FieldRecord::readsAttributes()
{
    QFETCH(QString, record);
    QFETCH(QString, name);
    QFETCH(QVariant, expected);
    Fixture f;
    FieldItem *field = f.load(record);
    QVERIFY(field);
    QCOMPARE(field->property(name), expected);
}

// The given attributes go into an otherwise empty TextBox, so rows with an empty string show what
// is written when the attribute was missing.
void tst_FieldRecord::rewritesAttributes_data()
{
    // A record read and written again: the attribute as it comes back.
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    // The double space spoils the whole boundary: all four numbers come back as 0, not just the
    // one next to the gap.
    QTest::newRow("boundary two spaces") << "Boundary=\"10  15 50 20\"" << "Boundary" << "0.0000 0.0000 0.0000 0.0000";
    QTest::newRow("boundary nan and inf") << "Boundary=\"nan 0 inf 20\"" << "Boundary" << "0.0000 0.0000 0.0000 20.0000";
    // Finite but huge coordinates are limited to 100000 mm either way, with the sign kept, and the
    // ordinary width and height beside them stay as they are.
    QTest::newRow("boundary 1e30") << "Boundary=\"1e30 -1e30 50 20\"" << "Boundary"
                                   << "100000.0000 -100000.0000 50.0000 20.0000";
    QTest::newRow("right margin 2.5") << "Boundary=\"0 0 50 20\" Padding=\"0 0 47.5 20\"" << "Padding"
                                      << "0.0000 0.0000 47.5000 20.0000";
    // The fraction is cut off, not rounded: 10.8 becomes 10, not 11.
    QTest::newRow("font size 10.8") << "FontSize=\"10.8\"" << "FontSize" << "10";
    QTest::newRow("font size nan") << "FontSize=\"nan\"" << "FontSize" << "1";
    QTest::newRow("font size 1e30") << "FontSize=\"1e30\"" << "FontSize" << "1000";
    QTest::newRow("letter spacing 1e30") << "LetterSpacing=\"1e30\"" << "LetterSpacing" << "100";
    QTest::newRow("weight 700") << "Weight=\"700\"" << "Weight" << "700";
    QTest::newRow("no weight") << "" << "Weight" << "400";
    QTest::newRow("no italic") << "" << "Italic" << "true";
    QTest::newRow("tag name empty") << "" << "CustomTagName" << "/ofd_designer/";
    // The attribute is not written again. A missing key and an empty text look the same here,
    // since value() gives a null QString and Qt treats that as equal to "".
    QTest::newRow("extend size dropped") << "ExtendSize=\"1 2 3 4\"" << "ExtendSize" << "";
}

void tst_FieldRecord::rewritesAttributes()
{
    QFETCH(QString, given);
    QFETCH(QString, name);
    QFETCH(QString, written);
    Fixture f;
    FieldItem *field = f.load(QStringLiteral("<TextBox %1/>").arg(given));
    QVERIFY(field);
    QCOMPARE(attributes(field).value(name), written);
}

// The colour is a child element, so it never shows in the attribute map; the second argument of
// attributes hands out the root element to search instead.
void tst_FieldRecord::colourChild()
{
    Fixture f;
    FieldItem *blue = f.load("<TextBox><Color Value=\"0 0 255\" Alpha=\"128\"/></TextBox>");
    QCOMPARE(blue->property("FontColor").value<QColor>(), QColor(0, 0, 255, 128));
    QDomElement root;
    attributes(blue, &root);
    const QDomElement colour = root.firstChildElement("Color");
    QCOMPARE(colour.attribute("Value"), QStringLiteral("0 0 255"));
    QCOMPARE(colour.attribute("Alpha"), QStringLiteral("128"));
    // Two parts keep the colour the field had; no element gives black.
    QDomDocument two;
    two.setContent(QStringLiteral("<TextBox><Color Value=\"9 9\"/></TextBox>"));
    // The second record is read straight into the existing field. A fresh load would return
    // another field, with no earlier colour to keep.
    QDomElement twoRoot = two.documentElement();
    blue->setRecording(false);
    blue->fromXml(twoRoot);
    QCOMPARE(blue->property("FontColor").value<QColor>(), QColor(0, 0, 255, 128));
    FieldItem *none = f.load("<TextBox/>");
    QCOMPARE(none->property("FontColor").value<QColor>(), QColor(Qt::black));
    // A demi-bold font is written bold and reads back bold.
    QFont font = none->property("Font").value<QFont>();
    font.setWeight(63);
    none->setProperty("Font", font);
    FieldItem *bold = f.load(FieldTestCanvas::recordText(none));
    QCOMPARE(bold->property("Font").value<QFont>().weight(), int(QFont::Bold));
}

// Keeps a number never given apart from a number that is 0: the first writes an empty Value and
// shows its name, the second shows as a number.
void tst_FieldRecord::numberValues()
{
    Fixture f;
    FieldItem *number = f.canvas->place(1, 1, f.viewPos(QPointF(10, 10)));
    QCOMPARE(attributes(number).value("Value"), QString()); // never set
    // Saved and reopened, a number never given shows what it showed before
    // (its name), not a 0 nobody typed.
    FieldItem *read = f.load(FieldTestCanvas::recordText(number));
    QCOMPARE(read->labelText(), number->labelText());
    QCOMPARE(read->labelText(), QStringLiteral("number:@DataRef_1"));
    QCOMPARE(attributes(read).value("Value"), QString());
    // A record without the attribute reads as 0, as the value's default.
    QCOMPARE(f.load("<NumberBox/>")->property("Value"), QVariant(0.0));
    // A value given survives the round trip.
    number->setProperty("Value", 12.5);
    FieldItem *given = f.load(FieldTestCanvas::recordText(number));
    QCOMPARE(given->property("Value"), QVariant(12.5));
    QCOMPARE(given->labelText(), QStringLiteral("12.5"));
    // In binary, 0.1 + 0.2 is 0.30000000000000004, and the record must not show that tail. The
    // next value guards the other side: six significant digits would shorten 1234.5678 to 1234.57.
    number->setProperty("Value", 0.1 + 0.2);
    QCOMPARE(attributes(number).value("Value"), QStringLiteral("0.3"));
    number->setProperty("Value", 1234.5678);
    QCOMPARE(attributes(number).value("Value"), QStringLiteral("1234.5678"));
    FieldItem *hostile = f.load("<NumberBox Value=\"nan\"/>");
    QCOMPARE(hostile->property("Value"), QVariant(0.0));
    QCOMPARE(hostile->property("类型").toString(), QStringLiteral("Number"));
}

// The two int columns are the indices held by the properties, the two last columns the names
// written for them.
void tst_FieldRecord::numberNames_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<int>("round");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("writtenRound");
    QTest::addColumn<QString>("writtenFormat");
    QTest::newRow("defaults") << "" << 1 << 0 << "none" << "none";
    QTest::newRow("HalfDown, Roman") << "RoundMode=\"HalfDown\" DisplayFormat=\"RomanNumber\"" << 2 << 1 << "HalfDown"
                                     << "RomanNumber";
    // Names are matched with case, so "halfdown" is unknown and leaves -1 in the property. It is
    // written as "none", the same text the defaults give, so the unknown name does not survive a
    // save.
    QTest::newRow("unknown names") << "RoundMode=\"halfdown\" DisplayFormat=\"Hex\"" << -1 << -1 << "none" << "none";
}

void tst_FieldRecord::numberNames()
{
    QFETCH(QString, given);
    QFETCH(int, round);
    QFETCH(int, format);
    QFETCH(QString, writtenRound);
    QFETCH(QString, writtenFormat);
    Fixture f;
    FieldItem *number = f.load(QStringLiteral("<NumberBox %1/>").arg(given));
    QCOMPARE(number->property("RoundMode").toInt(), round);
    QCOMPARE(number->property("DisplayFormat").toInt(), format);
    QCOMPARE(attributes(number).value("RoundMode"), writtenRound);
    QCOMPARE(attributes(number).value("DisplayFormat"), writtenFormat);
    // The shown texts are checked only for the row with the two known names; -1 has no entry whose
    // text could be compared.
    if (round == 2)
        QCOMPARE(entry(number, "RoundMode")->valueText(), QStringLiteral("五舍"));
    if (format == 1)
        QCOMPARE(entry(number, "DisplayFormat")->valueText(), QStringLiteral("罗马数字"));
}

void tst_FieldRecord::dateValues()
{
    // CMake runs this test under LANG=C and again under zh_CN.UTF-8: the
    // record must hold the same text on both desktops.
    const QByteArray lang = qgetenv("LANG");
    // Guards the second run: if another locale variable overrode LANG, the test would otherwise
    // pass without having tried a Chinese desktop.
    if (lang.startsWith("zh_CN"))
        QCOMPARE(QLocale::system().name(), QStringLiteral("zh_CN"));
    Fixture f;
    const QDateTime when(QDate(2021, 12, 31), QTime(14, 30, 0));
    FieldItem *date = f.canvas->place(2, 1, f.viewPos(QPointF(10, 10)));
    QCOMPARE(attributes(date).value("Value"), QString());
    date->setProperty("Value", when);
    QCOMPARE(attributes(date).value("Value"), QStringLiteral("2021-12-31T14:30:00"));
    FieldItem *read = f.load(FieldTestCanvas::recordText(date));
    QCOMPARE(read->property("Value").toDateTime(), when);
    QCOMPARE(read->property("类型").toString(), QStringLiteral("Date"));

    // What earlier versions wrote: the text date form in the writer's
    // language, read back whatever this desktop's language is, and
    // written again in the one form.
    const QStringList written{QStringLiteral("周五 12月 31 14:30:00 2021"), QStringLiteral("Fri Dec 31 14:30:00 2021"),
                              QStringLiteral("2021-12-31T14:30:00"),
                              QStringLiteral("  Fri  Dec 31 14:30:00 2021 ")};
    // Every form must give the same moment and be written in the ISO form. The last one carries
    // spaces at both ends and a double space inside, which reading has to tolerate.
    for (const QString &value : written) {
        FieldItem *old = f.load(QStringLiteral("<DateBox Value=\"%1\"/>").arg(value));
        QVERIFY2(old->property("Value").toDateTime() == when, qPrintable(value));
        QCOMPARE(attributes(old).value("Value"), QStringLiteral("2021-12-31T14:30:00"));
    }
    // A date without a time reads as midnight of that day.
    FieldItem *day = f.load("<DateBox Value=\"2021-03-01\"/>");
    QCOMPARE(day->property("Value").toDateTime(), QDateTime(QDate(2021, 3, 1), QTime(0, 0)));
    // The bad values are plain text, month 13, 30 February and hour 25. Each must leave the date
    // invalid and be written as empty, not be rolled over into a neighbouring date.
    for (const char *bad : {"tomorrow", "周五 13月 31 14:30:00 2021", "Fri Feb 30 14:30:00 2021", "Fri Dec 31 25:30:00 2021"}) {
        FieldItem *wrong = f.load(QStringLiteral("<DateBox Value=\"%1\"/>").arg(QString::fromUtf8(bad)));
        QVERIFY2(!wrong->property("Value").toDateTime().isValid(), bad);
        QCOMPARE(attributes(wrong).value("Value"), QString());
    }
}

// Follows the rules from no Layouts element at all, through two written and read rules, to a
// second read that adds a third.
void tst_FieldRecord::layoutRules()
{
    Fixture f;
    FieldItem *text = f.canvas->place(0, 1, f.viewPos(QPointF(10, 10)));
    QDomElement root;
    attributes(text, &root);
    QVERIFY(root.firstChildElement("Layouts").isNull());
    stLayoutRule first;
    first.FontSize = "12.00";
    first.CnLength = 5;
    first.WrapLength = 10;
    first.WrapLineSpace = "1.5";
    stLayoutRule second = first;
    second.FontSize = "9.00";
    second.WrapLength = 20;
    text->setLayoutRules({first, second});
    // ChangeSize is "false" on a new text field and turns "true" once the field has rules, without
    // being set itself.
    QCOMPARE(attributes(text, &root).value("ChangeSize"), QStringLiteral("true"));
    const QDomElement layouts = root.firstChildElement("Layouts");
    // The first and last elements are checked separately because the order of the rules must be
    // kept.
    QCOMPARE(layouts.elementsByTagName("Layout").count(), 2);
    QCOMPARE(layouts.firstChildElement("Layout").attribute("FontSize"), QStringLiteral("12.00"));
    QCOMPARE(layouts.lastChildElement("Layout").attribute("WrapLength"), QStringLiteral("20"));
    QCOMPARE(root.elementsByTagName("Layouts").count(), 1);

    FieldItem *read = f.load(FieldTestCanvas::recordText(text));
    QCOMPARE(read->layoutRules(), (QList<stLayoutRule>{first, second}));
    // Read again into the same field: the rules are appended.
    QDomDocument doc;
    doc.setContent(QStringLiteral("<TextBox><Layouts><Layout FontSize=\"10.5\" CnLength=\"x\"/></Layouts></TextBox>"));
    QDomElement more = doc.documentElement();
    read->setRecording(false);
    read->fromXml(more);
    QCOMPARE(read->layoutRules().size(), 3);
    // The font size is normalised to two decimals, so "10.5" is held as "10.50", and a length that
    // is no number becomes 0 without dropping the rule.
    QCOMPARE(read->layoutRules().last().FontSize, QStringLiteral("10.50"));
    QCOMPARE(read->layoutRules().last().CnLength, 0);
}

// The fixture gets three pages, so page 2 exists and page 99 does not; a page beyond the end puts
// the field on page 1 instead of refusing the record.
void tst_FieldRecord::pages()
{
    Fixture f(3);
    FieldItem *first = f.load("<TextBox Boundary=\"1 1 10 10\"/>");
    QCOMPARE(first->page(), 1);
    QVERIFY(!attributes(first).contains("Page"));
    FieldItem *second = f.load("<TextBox Boundary=\"1 1 10 10\" Page=\"2\"/>");
    QCOMPARE(second->page(), 2);
    QCOMPARE(attributes(second).value("Page"), QStringLiteral("2"));
    FieldItem *beyond = f.load("<TextBox Page=\"99\"/>");
    QCOMPARE(beyond->page(), 1);
    // The view position has to be worked out for page 3 too, as the point is relative to that
    // page.
    FieldItem *placed = f.canvas->place(0, 3, f.viewPos(QPointF(5, 5), 3));
    QCOMPARE(f.load(FieldTestCanvas::recordText(placed))->page(), 3);
}

// A wrong root name, text that is no XML and an unknown type number all give a null field, so
// callers must test the result before using it.
void tst_FieldRecord::recordsOfOtherKindsMakeNoField()
{
    Fixture f;
    QVERIFY(!f.load("<textbox/>"));
    QVERIFY(!f.load("<imagebox/>")); // root names are case-sensitive
    QVERIFY(!f.load("not a record"));
    QVERIFY(!FieldItem::createFieldItem(9, f.canvas.get()));
    QCOMPARE(FieldItem::fieldTypeName(7), QStringLiteral("checkBox"));
    QCOMPARE(FieldItem::fieldTypeName(8), QString());
}

// QTEST_MAIN supplies the application object that the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_FieldRecord)
#include "tst_fieldrecord.moc"
