// Records and sheets of the image, seal, embedded-document, QR code and
// check-box fields: what a new field writes, what a stored record reads as
// (names outside their lists included), what is written back, and the sheet
// entries that follow other properties.
#include "designertest.h"

#include "QtPropertyManagers.h"

#include <QSignalSpy>

using namespace DesignerTest;

using Attributes = QMap<QString, QString>;

// Checks the picture-like fields and the check box from three sides: the properties a field holds,
// the attributes it writes, and the entries its property sheet shows. Fields come either from
// placing a new one on the canvas or from loading a record string. The table-driven tests pair a
// `_data` slot, which fills the rows, with a slot of the same name that runs once per row; the
// others walk through one scenario. Each run builds its own `Fixture`, so no field or document
// carries over between rows or tests.
class tst_PictureRecord : public QObject
{
    Q_OBJECT
private slots:
    // Registered once before the first test, so that queued connections and signal spies can carry
    // a `QtProperty *` argument.
    void initTestCase() { qRegisterMetaType<QtProperty *>(); }
    void newFieldsWrite_data();
    void newFieldsWrite();
    void recordsRead_data();
    void recordsRead();
    void recordsWriteBack_data();
    void recordsWriteBack();
    void sealTagNameSettlesAfterOneRoundTrip();
    void sealValueCannotBeEdited();
    void qrGeneratorSwitchesTheSource();
    void tileModeSheetShowsFitField();
    void tickingTheBoxSetsItsValue();
};

namespace {

// What the image, seal, embedded-document and QR code rows have in common. "FitField" is what a
// newly placed field writes; a loaded record without a TileMode reads as index 0 and writes
// "Original" instead, so the two defaults must not be merged.
const Attributes pictureDefaults{{"Text", ""},         {"WordWrap", "true"},  {"ValueType", "Base64"},
                                 {"Mask", "OFD Mask"}, {"格式", ""},          {"TileMode", "FitField"},
                                 {"Value", ""}};

// `base` is taken by value, so `pictureDefaults` stays unchanged for the next row. On a name
// present in both maps the entry from `more` wins, because `insert` replaces the value of an
// existing key.
Attributes with(Attributes base, const Attributes &more)
{
    for (auto it = more.constBegin(); it != more.constEnd(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

} // namespace

void tst_PictureRecord::newFieldsWrite_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("root");
    QTest::addColumn<Attributes>("expected");
    QTest::addColumn<QStringList>("absent");
    // Despite the name, these are the attributes that the other rows expect of a seal, document,
    // QR code or check box. The image row must write none of them. A new attribute special to one
    // kind belongs here as well, or the image row will not notice it leaking.
    const QStringList textOnly{"FontName", "Checked", "Generator", "FixedType", "SealID", "ChangeSize"};
    QTest::newRow("image") << 3 << "ImageBox" << pictureDefaults
                           << (textOnly + QStringList{"CustomTagName", "CustomDataName"});
    // The tag name is expected in its written form, with the "/ofd_designer/" prefix. The property
    // of the same new seal holds it without the prefix, as sealTagNameSettlesAfterOneRoundTrip
    // checks.
    QTest::newRow("seal") << 4 << "SealBox"
                          << with(pictureDefaults, {{"SealID", ""},
                                                    {"CustomTagName", "/ofd_designer/语义树印章节点_1"},
                                                    {"CustomDataName", "元数据名称_1"}})
                          << QStringList{"FontName", "Generator", "FixedType"};
    QTest::newRow("embedded document") << 5 << "OFDBox" << with(pictureDefaults, {{"FixedType", "OFD"}})
                                       << QStringList{"Generator", "SealID", "CustomTagName"};
    QTest::newRow("qr code") << 6 << "BarcodeBox" << with(pictureDefaults, {{"Generator", "无"}})
                             << QStringList{"FixedType", "SealID", "CustomTagName"};
    // Does not build on `pictureDefaults`: a check box writes no TileMode or ValueType, and its
    // WordWrap is "false". The font and the missing GlyphsIndex hold only while it is unticked;
    // the write-back rows cover the ticked state.
    QTest::newRow("check box, unticked") << 7 << "CheckBox"
                                         << Attributes{{"Checked", "false"},  {"Symbol", "√"},
                                                       {"Value", "false"},    {"WordWrap", "false"},
                                                       {"ChangeSize", "false"}, {"FontName", "宋体"},
                                                       {"CustomTagName", "/ofd_designer/语义树节点名称_1"}}
                                         << QStringList{"GlyphsIndex", "TileMode", "ValueType"};
}

void tst_PictureRecord::newFieldsWrite()
{
    // QFETCH finds a column by the variable's name and requires its type, so both must match the
    // `addColumn` calls.
    QFETCH(int, type);
    QFETCH(QString, root);
    QFETCH(Attributes, expected);
    QFETCH(QStringList, absent);
    Fixture f;
    FieldItem *field = f.canvas->place(type, 1, f.viewPos(QPointF(100, 100)));
    QVERIFY(field);
    QCOMPARE(field->typeId(), type);
    QDomElement element;
    const Attributes written = attributes(field, &element);
    QCOMPARE(element.tagName(), root);
    // "(absent)" keeps a missing attribute apart from an empty one: "Text" is expected as "", and
    // a field that left it out would yield "(absent)" and fail. Pairing the value with its name
    // ties each comparison to its attribute. Attributes in neither list are not checked.
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
        QCOMPARE(qMakePair(it.key(), written.value(it.key(), "(absent)")), qMakePair(it.key(), it.value()));
    for (const QString &name : absent)
        QVERIFY2(!written.contains(name), qPrintable(name));
    // The base attributes travel as with every field.
    QCOMPARE(written.value("DataRef"), QStringLiteral("DataRef_1"));
    QCOMPARE(written.value("ID"), QStringLiteral("1"));
}

void tst_PictureRecord::recordsRead_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("name");
    // List properties are held as an index. A missing attribute takes the default index 0, while a
    // text outside the list gives -1, so the two cases stay distinguishable after reading.
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("tile mode missing: Original") << "<ImageBox/>" << "TileMode" << QVariant(0);
    QTest::newRow("value kind missing: Base64") << "<ImageBox/>" << "DataType" << QVariant(0);
    QTest::newRow("mask missing") << "<ImageBox/>" << "Mask" << QVariant("OFD Mask");
    QTest::newRow("word wrap missing") << "<ImageBox/>" << "WordWrap" << QVariant(true);
    QTest::newRow("tile mode Stretch") << "<ImageBox TileMode=\"Stretch\"/>" << "TileMode" << QVariant(1);
    QTest::newRow("tile mode stretch, wrong case") << "<ImageBox TileMode=\"stretch\"/>" << "TileMode" << QVariant(-1);
    QTest::newRow("value kind 自定义") << "<ImageBox ValueType=\"自定义\"/>" << "DataType" << QVariant(2);
    QTest::newRow("value kind unknown") << "<ImageBox ValueType=\"File\"/>" << "DataType" << QVariant(-1);
    QTest::newRow("format") << "<SealBox 格式=\"png\"/>" << "格式" << QVariant("png");
    QTest::newRow("seal id") << "<SealBox SealID=\"S-0042\"/>" << "SealID" << QVariant("S-0042");
    // Only "/ofd_designer" is taken off, the following slash stays: "/ofd_designer/abc" is held as
    // "/abc".
    QTest::newRow("seal tag prefix") << "<SealBox CustomTagName=\"/ofd_designer/abc\"/>" << "CustomTagName"
                                     << QVariant("/abc");
    QTest::newRow("generator missing: 无") << "<BarcodeBox/>" << "Generator" << QVariant(0);
    QTest::newRow("generator common") << "<BarcodeBox Generator=\"common\"/>" << "Generator" << QVariant(1);
    QTest::newRow("generator 常规 is a sheet text") << "<BarcodeBox Generator=\"常规\"/>" << "Generator" << QVariant(-1);
    QTest::newRow("fixed type missing: OFD") << "<OFDBox/>" << "FixedType" << QVariant(0);
    QTest::newRow("fixed type PDF") << "<OFDBox FixedType=\"PDF\"/>" << "FixedType" << QVariant(1);
    QTest::newRow("fixed type pdf") << "<OFDBox FixedType=\"pdf\"/>" << "FixedType" << QVariant(-1);
    QTest::newRow("box ticked") << "<CheckBox Checked=\"true\" Value=\"true\"/>" << "Checked" << QVariant(true);
    QTest::newRow("box ticked, value kept") << "<CheckBox Checked=\"true\" Value=\"true\"/>" << "Value"
                                            << QVariant("true");
    // The text family reads "Value" again: without one the box shows a
    // blank until it is ticked again.
    QTest::newRow("box ticked without value") << "<CheckBox Checked=\"true\"/>" << "Value" << QVariant("");
    // Only the exact lower-case "true" ticks the box; another spelling reads as unticked rather
    // than as an error.
    QTest::newRow("box Checked TRUE") << "<CheckBox Checked=\"TRUE\"/>" << "Checked" << QVariant(false);
    QTest::newRow("box font from the record") << "<CheckBox Checked=\"true\" FontName=\"gou.ttf\"/>" << "Font"
                                              << QVariant(QStringLiteral("gou.ttf"));
}

void tst_PictureRecord::recordsRead()
{
    QFETCH(QString, record);
    QFETCH(QString, name);
    QFETCH(QVariant, expected);
    Fixture f;
    FieldItem *field = f.load(record);
    QVERIFY(field);
    const QVariant held = field->property(name);
    // A QFont's variant text describes the whole font, so only the family is compared. The other
    // values are compared as text, which lets one string column serve numbers, booleans and
    // strings: index -1 is matched as "-1" and a set flag as "true".
    if (name == QLatin1String("Font"))
        QCOMPARE(held.value<QFont>().family(), expected.toString());
    else
        QCOMPARE(held.toString(), expected.toString());
}

void tst_PictureRecord::recordsWriteBack_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    // Writers stay within their lists: an index of -1 writes the default.
    QTest::newRow("fixed type pdf") << "<OFDBox FixedType=\"pdf\"/>" << "FixedType" << "OFD";
    QTest::newRow("fixed type PDF") << "<OFDBox FixedType=\"PDF\"/>" << "FixedType" << "PDF";
    QTest::newRow("generator unknown") << "<BarcodeBox Generator=\"x\"/>" << "Generator" << "无";
    QTest::newRow("generator common") << "<BarcodeBox Generator=\"common\"/>" << "Generator" << "common";
    QTest::newRow("tile mode unknown") << "<ImageBox TileMode=\"Fit\"/>" << "TileMode" << "Original";
    QTest::newRow("tile mode missing") << "<ImageBox/>" << "TileMode" << "Original";
    QTest::newRow("tile mode Stretch") << "<ImageBox TileMode=\"Stretch\"/>" << "TileMode" << "Stretch";
    QTest::newRow("value kind unknown") << "<ImageBox ValueType=\"File\"/>" << "ValueType" << "Base64";
    QTest::newRow("value kind URI") << "<ImageBox ValueType=\"URI\"/>" << "ValueType" << "URI";
    QTest::newRow("seal id kept") << "<SealBox SealID=\"S-0042\"/>" << "SealID" << "S-0042";
    QTest::newRow("picture value kept") << "<ImageBox Value=\"iVBORw0KGgo=\"/>" << "Value" << "iVBORw0KGgo=";
    // The record gives no FontName here, so the tick alone brings in the mark's font. The unticked
    // row further down shows the opposite case, where the record's own font is written back.
    QTest::newRow("ticked box names the mark's font") << "<CheckBox Checked=\"true\"/>" << "FontName" << "gou.ttf";
    QTest::newRow("ticked box names glyph 5") << "<CheckBox Checked=\"true\"/>" << "GlyphsIndex" << "5";
    // The record asks for wrapping and the ticked box still writes "false": the stored value does
    // not survive the tick.
    QTest::newRow("ticked box does not wrap") << "<CheckBox Checked=\"true\" WordWrap=\"true\"/>" << "WordWrap"
                                              << "false";
    QTest::newRow("unticked box keeps its font") << "<CheckBox FontName=\"黑体\"/>" << "FontName" << "黑体";
    // "(absent)" is not an attribute value but the fallback recordsWriteBack passes for a name
    // that was not written.
    QTest::newRow("unticked box has no glyph") << "<CheckBox/>" << "GlyphsIndex" << "(absent)";
}

void tst_PictureRecord::recordsWriteBack()
{
    QFETCH(QString, record);
    QFETCH(QString, name);
    QFETCH(QString, written);
    Fixture f;
    FieldItem *field = f.load(record);
    QVERIFY(field);
    QCOMPARE(attributes(field).value(name, "(absent)"), written);
}

// Follows one tag name through writing and reading. "abc" is written as "/ofd_designer/abc", read
// back as "/abc", and written again as "/ofd_designer/abc". The held value changes once, the
// written one does not, so further round trips add no second prefix or slash.
void tst_PictureRecord::sealTagNameSettlesAfterOneRoundTrip()
{
    Fixture f;
    FieldItem *seal = f.canvas->place(4, 1, f.viewPos(QPointF(100, 100)));
    QCOMPARE(seal->property("CustomTagName").toString(), QStringLiteral("语义树印章节点_1"));
    seal->setProperty("CustomTagName", "abc");
    seal->setProperty("SealID", "S-7");
    const QString first = FieldTestCanvas::recordText(seal);
    FieldItem *again = f.load(first);
    QCOMPARE(again->property("CustomTagName").toString(), QStringLiteral("/abc"));
    QCOMPARE(again->property("SealID").toString(), QStringLiteral("S-7"));
    QCOMPARE(attributes(again).value("CustomTagName"), QStringLiteral("/ofd_designer/abc"));
    // Compares the complete attribute sets, so a change in any other attribute during the round
    // trip fails here too, although the two fields hold different tag names in memory.
    QCOMPARE(attributes(again), attributes(seal));
}

void tst_PictureRecord::sealValueCannotBeEdited()
{
    Fixture f;
    FieldItem *seal = f.canvas->place(4, 1, f.viewPos(QPointF(100, 100)));
    QtProperty *value = entry(seal, "Value");
    QVERIFY(value);
    QVERIFY(!value->isEnabled());
    // A disabled entry must also refuse to open an editor when asked through the browser, not just
    // look disabled.
    QVERIFY(!seal->propertyBrowser()->editProperty(value));
    // `entry` is tested for null first, so a missing entry fails with its name instead of crashing
    // on `isEnabled()`.
    for (const char *name : {"SealID", "CustomTagName", "CustomDataName"})
        QVERIFY2(entry(seal, name) && entry(seal, name)->isEnabled(), name);
    // An image's picture can be chosen.
    FieldItem *image = f.canvas->place(3, 1, f.viewPos(QPointF(100, 300)));
    QVERIFY(entry(image, "Value")->isEnabled());
    QVERIFY(!entry(image, "Text")->isEnabled());
    // An image has no seal entry at all, which differs from "Text" above, present but disabled.
    QVERIFY(!entry(image, "SealID"));
}

// The generator decides which entry is the source. At 0 the user edits "Value" and "Text" is
// disabled; at 1 it is the other way round, and "Value" is computed from "Text". The test goes
// from 0 to 1 and back to 0.
void tst_PictureRecord::qrGeneratorSwitchesTheSource()
{
    Fixture f;
    FieldItem *qr = f.canvas->place(6, 1, f.viewPos(QPointF(100, 100)));
    QtProperty *generator = entry(qr, "Generator");
    QtProperty *text = entry(qr, "Text");
    QtProperty *value = entry(qr, "Value");
    QVERIFY(generator && text && value);
    QCOMPARE(generator->valueText(), QStringLiteral("无"));
    QVERIFY(value->isEnabled());
    QVERIFY(!text->isEnabled());

    // The change goes through the manager that owns the entry, so it takes the path of an edit in
    // the sheet rather than setting the field's property directly.
    auto *enums = qobject_cast<QtEnumPropertyManager *>(generator->propertyManager());
    enums->setValue(generator, 1);
    QCOMPARE(qr->property("Generator").toInt(), 1);
    QVERIFY(!value->isEnabled());
    QVERIFY(text->isEnabled());

    auto *strings = qobject_cast<QtStringPropertyManager *>(text->propertyManager());
    strings->setValue(text, QStringLiteral("Mirvex测试"));
    // The text is turned into UTF-8 before Base64: six Latin letters and two Chinese characters of
    // three bytes each make 12 bytes, hence 16 characters. Base64 output is plain ASCII, so
    // `fromLatin1` loses nothing.
    const QString expected = QString::fromLatin1(QStringLiteral("Mirvex测试").toUtf8().toBase64());
    QCOMPARE(qr->property("Value").toString(), expected);
    // The property, the sheet and the written record must all show the computed value; updating
    // only one of them would leave the others stale.
    QCOMPARE(value->valueText(), expected);
    QCOMPARE(attributes(qr).value("Value"), expected);
    QCOMPARE(attributes(qr).value("Generator"), QStringLiteral("common"));

    // Loaded, the entries follow the stored generator; the stored value is
    // the record's, not one made again from the text.
    FieldItem *loaded = f.load(QStringLiteral("<BarcodeBox Generator=\"common\" Text=\"abc\" Value=\"eHl6\"/>"));
    QVERIFY(entry(loaded, "Text")->isEnabled());
    QVERIFY(!entry(loaded, "Value")->isEnabled());
    // "abc" would encode to "YWJj", so "eHl6" can only have come from the record.
    QCOMPARE(loaded->property("Value").toString(), QStringLiteral("eHl6"));

    // `generator`, `value` and `text` still belong to the first field, not to `loaded`.
    enums->setValue(generator, 0);
    QVERIFY(value->isEnabled());
    QVERIFY(!text->isEnabled());
}

// The sheet's tile mode is a fixed, disabled display. Loading "Stretch" shows "FitField", yet the
// property stays at index 1 and "Stretch" is written back, so the shown text must never be copied
// into the field.
void tst_PictureRecord::tileModeSheetShowsFitField()
{
    Fixture f;
    FieldItem *image = f.load(QStringLiteral("<ImageBox TileMode=\"Stretch\" ValueType=\"自定义\"/>"));
    QtProperty *tile = entry(image, "TileMode");
    QCOMPARE(tile->valueText(), QStringLiteral("FitField"));
    QVERIFY(!tile->isEnabled());
    QCOMPARE(tile->toolTip(), QStringLiteral("图片适应模式"));
    QCOMPARE(image->property("TileMode").toInt(), 1);
    // "自定义" is not offered, so the drop-down shows nothing.
    QCOMPARE(entry(image, "DataType")->valueText(), QString());
    QVERIFY(!entry(image, "DataType")->isEnabled());
    QCOMPARE(attributes(image).value("TileMode"), QStringLiteral("Stretch"));
}

// Ticking is done through the sheet's own entry, and the value, the label and the change signal
// have to follow from that one edit, in both directions.
void tst_PictureRecord::tickingTheBoxSetsItsValue()
{
    Fixture f;
    FieldItem *box = f.canvas->place(7, 1, f.viewPos(QPointF(100, 100)));
    // The mark's font is fixed; there is no value, wrap or spacing entry.
    for (const char *name : {"Font", "Value", "WordWrap", "LetterSpacing"})
        QVERIFY2(!entry(box, name), name);
    QtProperty *checked = entry(box, "Checked");
    QVERIFY(checked);
    // The spy has to exist before the box is ticked, since it records only signals sent after its
    // creation.
    QSignalSpy changed(box, SIGNAL(propertyValueChanged(QString)));
    qobject_cast<QtBoolPropertyManager *>(checked->propertyManager())->setValue(checked, true);
    QCOMPARE(box->property("Value").toString(), QStringLiteral("true"));
    // The label shows U+2714, a different character from the "√" that a new box writes as its
    // Symbol.
    QCOMPARE(box->labelText(), QString(QChar(0x2714)));
    // Asks only that "Checked" was announced. Further notifications from the same edit are
    // allowed, so the number of signals is not pinned down.
    QVERIFY(changed.contains(QVariantList{QStringLiteral("Checked")}));
    qobject_cast<QtBoolPropertyManager *>(checked->propertyManager())->setValue(checked, false);
    QCOMPARE(box->property("Value").toString(), QStringLiteral("false"));
    // An unticked box shows a single space, not an empty string.
    QCOMPARE(box->labelText(), QStringLiteral(" "));
}

// Supplies `main()` and the application object that the widgets need. The moc output is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_PictureRecord)
#include "tst_picturerecord.moc"
