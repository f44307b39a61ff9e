// The generator end to end: templates whose records the designer's own
// fields wrote (and hand-made records for the picture, QR code and check
// box kinds) filled through ovlgen and through ovl_generate_ofd; what the
// filled page shows, where, and the hostile inputs that must leave no file.
#include "designertest.h"
#include "FieldTextPlacer.h"
#include "hostiletemplate.h"
#include "ofdtestpackage.h"
#include "ovltest.h"
#include "specialfiles.h"
#include "TemplateAppearance.h"

#include <QPaintEngine>
#include <QtTest>

using namespace OvlTest;

class tst_OvlGenerator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void toolFillsEveryKind();
    void toolRunsWithoutADisplay_data();
    void toolRunsWithoutADisplay();
    void latinLettersSitSideBySide();
    void linesBreakAtSpacesInEveryLocale_data();
    void linesBreakAtSpacesInEveryLocale();
    void valuesLieInTheirFields_data();
    void valuesLieInTheirFields();
    void pictureStaysInItsField();
    void qrCodeDecodes();
    void outputIsNoTemplate();
    void dataChoosesTheFirstOfAName();
    void formatsOnThePage_data();
    void formatsOnThePage();
    void hostileInputsLeaveNoFile_data();
    void hostileInputsLeaveNoFile();
    void longestQrTextDraws();
    void hostileTemplatesAreRefused_data();
    void hostileTemplatesAreRefused();
    void toolRefusesWhatIsNoFile_data();
    void toolRefusesWhatIsNoFile();
    void canvasShowsWhatIsWritten_data();
    void canvasShowsWhatIsWritten();
    void canvasAndPageLayOutOnlyWhatShows_data();
    void canvasAndPageLayOutOnlyWhatShows();
    void qrCodeIsSquareOnCanvasAndPage();
    void rulesAndStretchedPicturesLieAsWritten_data();
    void rulesAndStretchedPicturesLieAsWritten();

private:
    QTemporaryDir m_dir;
    QString m_template;
    QString m_filled;
    QList<Glyph> m_glyphs;
};

namespace {

const QRectF textRect(20, 30, 60, 12);
const QRectF numberRect(20, 50, 120, 12);
const QRectF dateRect(20, 70, 120, 12);
const QRectF pictureRect(20, 90, 40, 30);
const QRectF qrRect(100, 90, 40, 40);
const QRectF checkRect(20, 140, 10, 10);
const QRectF hiddenRect(20, 160, 60, 12);
const QString qrText = QStringLiteral("Mirvex测试");

// The records the designer's fields write for a text, a number shown as a
// Chinese amount and a date in Chinese numerals.
QStringList designerRecords()
{
    DesignerTest::Fixture f;
    auto place = [&](int type, const QRectF &mm, const QString &dataRef) {
        FieldItem *field = f.canvas->place(type, 1, f.viewPos(QPointF(0, 0)));
        field->setProperty("Boundary", QRectF(DesignerTest::mmToPx(mm.x()), DesignerTest::mmToPx(mm.y()),
                                              DesignerTest::mmToPx(mm.width()), DesignerTest::mmToPx(mm.height())));
        field->setProperty("DataRef", dataRef);
        return field;
    };
    place(0, textRect, "name");
    FieldItem *number = place(1, numberRect, "amount");
    number->setProperty("DisplayFormat", 4);
    FieldItem *date = place(2, dateRect, "day");
    date->setProperty("DisplayFormat", 1);
    QStringList records;
    for (FieldItem *field : f.canvas->fields())
        records << FieldTestCanvas::recordText(field);
    return records;
}

QStringList handRecords()
{
    return {record("ImageBox", 11, "photo", pictureRect, "TileMode=\"Stretch\" ValueType=\"Base64\""),
            record("BarcodeBox", 12, "code", qrRect, "Generator=\"common\""),
            record("CheckBox", 13, "agreed", checkRect, "FontName=\"gou.ttf\" HorizontalAlign=\"Center\" VerticalAlign=\"Middle\""),
            record("TextBox", 14, "secret", hiddenRect, "Visible=\"false\""),
            record("SealBox", 15, "seal", hiddenRect.translated(0, 20))};
}

// Dark pixels of `image` in `area` (and inside the image): their bounding
// rectangle, null when there are none.
QRect inkIn(const QImage &image, const QRect &area)
{
    QRect ink;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < 100)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

// A field of the designer placed on a canvas of its own at `mm` (page 1),
// with its DataRef "v", the properties and the value; not selected.
FieldItem *placeField(DesignerTest::Fixture &f, int type, const QRectF &mm, const QVariantMap &properties)
{
    FieldItem *field = f.canvas->place(type, 1, f.viewPos(QPointF(0, 0)));
    field->setProperty("Boundary", QRectF(DesignerTest::mmToPx(mm.x()), DesignerTest::mmToPx(mm.y()),
                                          DesignerTest::mmToPx(mm.width()), DesignerTest::mmToPx(mm.height())));
    field->setProperty("DataRef", QStringLiteral("v"));
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it)
        field->setProperty(it.key(), it.value());
    f.canvas->select(nullptr);
    f.canvas->viewport()->repaint();
    return field;
}

QImage redPicture()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

// A paint device that draws nothing and counts the characters of the
// text drawn on it.
class CountingEngine : public QPaintEngine
{
public:
    CountingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF &, const QTextItem &item) override { characters += item.text().size(); }
    Type type() const override { return QPaintEngine::User; }
    qint64 characters = 0;
};

class CountingDevice : public QPaintDevice
{
public:
    QPaintEngine *paintEngine() const override { return &engine; }
    mutable CountingEngine engine;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 4000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }
};

// The lines drawn as the canvas draws them (one character at a time, at
// `scale` pixels a millimetre), clipped to `area`.
QImage drawnLines(const QList<FieldTextLine> &lines, const QRectF &area, double scale)
{
    QImage image((area.size() * scale).toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(-area.topLeft() * scale);
    painter.setClipRect(QRectF(area.topLeft() * scale, area.size() * scale));
    for (const FieldTextLine &line : lines) {
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setPixelSize(qMax(1, qRound(line.size * scale)));
        painter.setFont(font);
        QPointF at(line.x * scale, line.y * scale);
        const QVector<uint> chars = line.text.toUcs4();
        for (int i = 0; i < chars.size(); ++i) {
            painter.drawText(at, QString::fromUcs4(&chars[i], 1));
            if (i < line.deltas.size())
                at.rx() += line.deltas.at(i) * scale;
        }
    }
    return image;
}

// The characters the text objects of page 1 hold as written (the engine
// reads out only those inside the page).
QString writtenText(const QString &file)
{
    QString text;
    for (const OfdTest::StoredEntry &entry : OfdTest::storedEntries(MirvexTest::readFile(file))) {
        if (!entry.name.endsWith("Pages/Page_0/Content.xml"))
            continue;
        QDomDocument page;
        page.setContent(OfdTest::entryBytes(entry));
        const QDomNodeList codes = page.elementsByTagName("ofd:TextCode");
        for (int i = 0; i < codes.size(); ++i)
            text += codes.at(i).toElement().text();
    }
    return text;
}

} // namespace

void tst_OvlGenerator::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_template = m_dir.filePath("template.ofd");
    QVERIFY(writeTemplate(m_template, designerRecords() + handRecords()));
    m_filled = m_dir.filePath("filled.ofd");
}

void tst_OvlGenerator::toolFillsEveryKind()
{
    const QByteArray values = data({{"name", "张三"},
                                    {"amount", "1234.5"},
                                    {"day", "2021-12-31 00:00:00"},
                                    {"photo", base64Png(redPicture())},
                                    {"code", QString::fromLatin1(qrText.toUtf8().toBase64())},
                                    {"agreed", "true"},
                                    {"secret", "hidden"},
                                    {"seal", "c2VhbA=="}});
    const QString dataFile = m_dir.filePath("data.xml");
    QVERIFY(MirvexTest::writeFile(dataFile, values));
    QProcess tool;
    tool.start(QStringLiteral(MIRVEX_BIN_DIR "/ovlgen"), {m_template, dataFile, m_filled});
    QVERIFY(tool.waitForFinished(120000));
    QCOMPARE(tool.exitCode(), 0);
    QVERIFY(QFile::exists(m_filled));
    m_glyphs = pageGlyphs(m_filled);
    QVERIFY(!m_glyphs.isEmpty());
}

void tst_OvlGenerator::toolRunsWithoutADisplay_data()
{
    QTest::addColumn<QByteArray>("values");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("said"); // on its error output
    QTest::newRow("filled") << data({{"name", "张三"}, {"photo", base64Png(redPicture())}}) << 0 << QString();
    QTest::newRow("a picture that is none")
        << data({{"name", "张三"}, {"photo", QStringLiteral("aGVsbG8gd29ybGQ=")}}) << 4
        << QStringLiteral("DataRef photo");
}

// A generator runs on a server or in a batch job: no display, no platform
// named, and the tool still fills the template or names what it refused.
void tst_OvlGenerator::toolRunsWithoutADisplay()
{
    QFETCH(QByteArray, values);
    QFETCH(int, code);
    QFETCH(QString, said);
    const QString dataFile = m_dir.filePath("headless.xml");
    const QString out = m_dir.filePath("headless.ofd");
    QFile::remove(out);
    QVERIFY(MirvexTest::writeFile(dataFile, values));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(MIRVEX_BIN_DIR "/ovlgen"), {m_template, dataFile, out});
    QVERIFY(tool.waitForFinished(120000));
    const QString errors = QString::fromUtf8(tool.readAllStandardError());
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QVERIFY2(tool.exitCode() == code, qPrintable(errors));
    QCOMPARE(QFile::exists(out), code == 0);
    if (!said.isEmpty())
        QVERIFY2(errors.contains(said), qPrintable(errors));
}

// The engine draws 宋体 with an installed serif CJK face: the letters are
// placed with that face's widths, not those of the face the toolkit would
// choose for the name, which spread them apart ("M am m oth").
void tst_OvlGenerator::latinLettersSitSideBySide()
{
    const QString out = m_dir.filePath("latin.ofd");
    QCOMPARE(generate(m_template, data({{"name", "Mammoth WD Room 12"}}), out), 0);
    const QList<Glyph> glyphs = pageGlyphs(out);
    QCOMPARE(readOut(glyphs, textRect), QStringLiteral("Mammoth WD Room 12"));
}

void tst_OvlGenerator::linesBreakAtSpacesInEveryLocale_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("lines");
    // A field 28 mm wide holds 13 letters of 12 points half an em wide:
    // breaking anywhere made "Mammoth WD Ro / om 12".
    QTest::newRow("words") << "Mammoth WD Room 12" << QStringList{"Mammoth WD", "Room 12"};
    QTest::newRow("date and time") << "2021-12-31 08:30:00" << QStringList{"2021-12-31", "08:30:00"};
    QTest::newRow("Chinese and Latin") << "南京路 Room 12" << QStringList{"南京路 Room", "12"};
    QTest::newRow("word longer than the line") << "Supercalifragilistic" << QStringList{"Supercalifra", "gilistic"};
}

// What the tool lays out is the same whatever the locale and the screen
// of the machine it runs on: the toolkit's and fontconfig's choices follow
// LANG and the screen's resolution, the page must not.
void tst_OvlGenerator::linesBreakAtSpacesInEveryLocale()
{
    QFETCH(QString, value);
    QFETCH(QStringList, lines);
    const QRectF field(20, 30, 28, 14);
    const QString templ = m_dir.filePath("room.ofd");
    QFile::remove(templ);
    QVERIFY(writeTemplate(templ, {record("TextBox", 1, "room", field, "FontName=\"宋体\" FontSize=\"12\"")}));
    const QString dataFile = m_dir.filePath("room.xml");
    QVERIFY(MirvexTest::writeFile(dataFile, data({{"room", value}})));
    QList<QList<Glyph>> pages;
    const QList<QPair<QString, QString>> machines{{"C", "96"}, {"zh_CN.UTF-8", "144"}}; // locale, screen dpi
    for (const auto &machine : machines) {
        const QString out = m_dir.filePath(QStringLiteral("room-%1.ofd").arg(pages.size()));
        QFile::remove(out);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"LANG", "LC_ALL", "LC_CTYPE", "LC_MESSAGES"})
            env.insert(QString::fromLatin1(name), machine.first);
        env.insert(QStringLiteral("LANGUAGE"), machine.first.section('.', 0, 0));
        env.insert(QStringLiteral("QT_FONT_DPI"), machine.second);
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(MIRVEX_BIN_DIR "/ovlgen"), {templ, dataFile, out});
        QVERIFY(tool.waitForFinished(120000));
        QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());
        const QList<Glyph> glyphs = pageGlyphs(out);
        // Line by line, top to bottom (the glyphs of a line share a top).
        QMap<int, QList<Glyph>> rows;
        for (const Glyph &g : glyphs)
            rows[qRound(g.box.top())].append(g);
        QStringList read;
        for (const QList<Glyph> &row : rows)
            read << readOut(row, field);
        QCOMPARE(read, lines);
        pages << glyphs;
    }
    QCOMPARE(pages[0].size(), pages[1].size());
    for (int i = 0; i < pages[0].size(); ++i)
        QVERIFY2(qAbs(pages[0][i].box.left() - pages[1][i].box.left()) < 0.01 &&
                     qAbs(pages[0][i].box.top() - pages[1][i].box.top()) < 0.01,
                 qPrintable(QStringLiteral("%1 at %2,%3 under LANG=C at 96 dpi, at %4,%5 under zh_CN at 144 dpi")
                                .arg(pages[0][i].character)
                                .arg(pages[0][i].box.left())
                                .arg(pages[0][i].box.top())
                                .arg(pages[1][i].box.left())
                                .arg(pages[1][i].box.top())));
}

void tst_OvlGenerator::valuesLieInTheirFields_data()
{
    QTest::addColumn<QRectF>("field");
    QTest::addColumn<QString>("shown");
    QTest::newRow("CJK text") << textRect << "张三";
    QTest::newRow("number as a Chinese amount") << numberRect << "壹仟贰佰叁拾肆元伍角整";
    QTest::newRow("date in Chinese numerals") << dateRect << "二〇二一年十二月三十一日";
    QTest::newRow("check mark") << checkRect << QString(QChar(0x2714));
    QTest::newRow("invisible field draws nothing") << hiddenRect << "";
}

void tst_OvlGenerator::valuesLieInTheirFields()
{
    QFETCH(QRectF, field);
    QFETCH(QString, shown);
    QVERIFY2(QFile::exists(m_filled), "the tool's run made no file");
    QCOMPARE(textIn(m_glyphs, field), shown);
    // Every glyph of the value lies inside the field, not just its centre.
    for (const Glyph &g : m_glyphs)
        if (pxOf(field).contains(g.box.center()))
            QVERIFY2(pxOf(field).adjusted(-1, -1, 1, 1).contains(g.box), qPrintable(g.character));
}

void tst_OvlGenerator::pictureStaysInItsField()
{
    const QImage page = render(m_filled);
    QVERIFY(!page.isNull());
    const QRect field = pxOf(pictureRect).toRect();
    auto isRed = [&](int x, int y) {
        const QColor c = page.pixelColor(x, y);
        return c.red() > 200 && c.green() < 60 && c.blue() < 60;
    };
    QVERIFY(isRed(field.center().x(), field.center().y()));
    QVERIFY(isRed(field.left() + 3, field.top() + 3));
    QVERIFY(isRed(field.right() - 3, field.bottom() - 3));
    for (int x = field.left() - 20; x < field.right() + 20; ++x) {
        QVERIFY(!isRed(x, field.top() - 4));
        QVERIFY(!isRed(x, field.bottom() + 4));
    }
}

void tst_OvlGenerator::qrCodeDecodes()
{
    const QImage page = render(m_filled);
    const QRect area = pxOf(qrRect).toRect().adjusted(-10, -10, 10, 10);
    // Four times larger, so that each module is several pixels.
    const QImage code = page.copy(area).scaled(area.size() * 4);
    bool haveTool = false;
    const QString read = decodeQr(code, m_dir.path(), &haveTool);
    if (!haveTool)
        QSKIP("ZXingReader (zxing-cpp-tools) is not installed");
    QCOMPARE(read, qrText);
}

void tst_OvlGenerator::outputIsNoTemplate()
{
    QCOMPARE(zel_is_designer_doc(QFile::encodeName(m_filled).constData()), 1);
    QCOMPARE(zel_is_designer_doc(QFile::encodeName(m_template).constData()), 0);
    const QString text = allText(m_glyphs);
    QVERIFY2(!text.contains(":@"), qPrintable(text));
    QVERIFY(!text.contains("hidden"));
    // The template itself is left as it was: no values in it.
    QVERIFY(!allText(pageGlyphs(m_template)).contains("张三"));
}

void tst_OvlGenerator::dataChoosesTheFirstOfAName()
{
    const QString out = m_dir.filePath("first.ofd");
    // A missing DataRef draws nothing; a second element of a name is not read.
    QCOMPARE(generate(m_template, data({{"name", "first"}, {"name", "second"}}), out), 0);
    const QList<Glyph> glyphs = pageGlyphs(out);
    QCOMPARE(textIn(glyphs, textRect), QStringLiteral("first"));
    QCOMPARE(textIn(glyphs, numberRect), QString());
    // Empty data fills nothing and still makes the file.
    const QString empty = m_dir.filePath("empty.ofd");
    QCOMPARE(ovl_generate_ofd(m_template.toUtf8().constData(), "", 0, empty.toUtf8().constData()), 0);
    QCOMPARE(allText(pageGlyphs(empty)), QString());
}

void tst_OvlGenerator::formatsOnThePage_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    const QString number = QStringLiteral("NumberBox");
    QTest::newRow("Floor") << number << "RoundMode=\"Floor\"" << "1234.565" << "1234.56";
    QTest::newRow("none rounds half away") << number << "RoundMode=\"none\"" << "1234.565" << "1234.57";
    QTest::newRow("HalfDown") << number << "RoundMode=\"HalfDown\"" << "1234.565" << "1234.56";
    QTest::newRow("1.005 none") << number << "RoundMode=\"none\"" << "1.005" << "1.01";
    QTest::newRow("Roman") << number << "DisplayFormat=\"RomanNumber\"" << "1234.5" << "MCCXXXIV";
    QTest::newRow("Roman out of range") << number << "DisplayFormat=\"RomanNumber\"" << "4000" << "4000";
    QTest::newRow("Chinese lower") << number << "DisplayFormat=\"ChineseLower\"" << "1234.5" << "一千二百三十四点五";
    QTest::newRow("Chinese lower zero") << number << "DisplayFormat=\"ChineseLower\"" << "1005" << "一千零五";
    QTest::newRow("Chinese upper") << number << "DisplayFormat=\"ChineseUpper\"" << "1234.5" << "壹仟贰佰叁拾肆点伍";
    QTest::newRow("amount") << number << "DisplayFormat=\"ChineseCurrency\"" << "1234.05" << "壹仟贰佰叁拾肆元零伍分";
    QTest::newRow("zero amount") << number << "DisplayFormat=\"ChineseCurrency\"" << "0" << "零元整";
    QTest::newRow("negative amount") << number << "DisplayFormat=\"ChineseCurrency\"" << "-3" << "负叁元整";
    QTest::newRow("no number") << number << "DisplayFormat=\"ChineseCurrency\"" << "abc" << "abc";
    const QString date = QStringLiteral("DateBox");
    QTest::newRow("date lower") << date << "DisplayFormat=\"ChineseLower\"" << "2021-12-31" << "二〇二一年十二月三十一日";
    QTest::newRow("date upper") << date << "DisplayFormat=\"ChineseUpper\"" << "2021-12-31" << "贰零贰壹年壹拾贰月叁拾壹日";
    QTest::newRow("date as given") << date << "DisplayFormat=\"none\"" << "2021-12-31" << "2021-12-31";
}

void tst_OvlGenerator::formatsOnThePage()
{
    QFETCH(QString, root);
    QFETCH(QString, attributes);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    // The record's own attribute names reach the value text: each case is a
    // template of one wide field, filled by the library.
    const QString templ = m_dir.filePath("format.ofd");
    const QString out = m_dir.filePath("format-filled.ofd");
    QFile::remove(templ);
    QFile::remove(out);
    QVERIFY(writeTemplate(templ, {record(root, 1, "v", QRectF(10, 20, 190, 12),
                                         attributes + " FontName=\"Noto Sans CJK SC\" FontSize=\"9\"")}));
    QCOMPARE(generate(templ, data({{"v", value}}), out), 0);
    QCOMPARE(allText(pageGlyphs(out)), shown);
}

void tst_OvlGenerator::hostileInputsLeaveNoFile_data()
{
    QTest::addColumn<QString>("templ");
    QTest::addColumn<QByteArray>("values");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("out");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("field"); // named after a value refused
    const QString out = m_dir.filePath("hostile/out.ofd");
    QDir().mkpath(m_dir.filePath("hostile"));
    const QByteArray good = data({{"name", "x"}});
    QTest::newRow("length longer than the text") << m_template << good << good.size() + 1 << out << 1 << QString();
    QTest::newRow("length shorter than the text") << m_template << good << good.size() - 1 << out << 1 << QString();
    QTest::newRow("negative length") << m_template << good << -1 << out << 1 << QString();
    QTest::newRow("data not UTF-8") << m_template << QByteArray("<a>\xff\xfe</a>") << 9 << out << 1 << QString();
    QTest::newRow("wrong root") << m_template << data({{"name", "x"}}, "Other") << -2 << out << 3 << QString();
    QTest::newRow("broken data") << m_template << QByteArray("<OrvantaOfdDesigner><Page>") << -2 << out << 3 << QString();
    QTest::newRow("no template file") << m_dir.filePath("missing.ofd") << good << -2 << out << 2 << QString();
    const QString plain = m_dir.filePath("plain.ofd");
    MirvexTest::writeFile(plain, a4Package());
    QTest::newRow("plain OFD") << plain << good << -2 << out << 2 << QString();
    QTest::newRow("missing output folder") << m_template << good << -2 << m_dir.filePath("no/such/out.ofd") << 5 << QString();
    QImage wide(100000, 1, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    QTest::newRow("100,000-px picture") << m_template << data({{"photo", base64Png(wide)}}) << -2 << out << 4 << QStringLiteral("photo");
    const QByteArray tooLong(2332, 'a');
    QTest::newRow("QR text of 2,332 bytes") << m_template << data({{"code", QString::fromLatin1(tooLong.toBase64())}})
                                            << -2 << out << 4 << QStringLiteral("code");
    // Values that are no picture, or no Base64 at all, are refused by
    // name: never drawn as garbage, never taken for an output failure.
    QTest::newRow("picture of bytes that are none")
        << m_template << data({{"photo", QStringLiteral("aGVsbG8gd29ybGQ=")}}) << -2 << out << 4 << QStringLiteral("photo");
    QTest::newRow("picture value typed as text")
        << m_template << data({{"photo", QStringLiteral("我的照片")}}) << -2 << out << 4 << QStringLiteral("photo");
    QTest::newRow("QR value typed as text")
        << m_template << data({{"code", QStringLiteral("Mirvex测试")}}) << -2 << out << 4 << QStringLiteral("code");
    QTest::newRow("QR value with a stray character")
        << m_template << data({{"code", QStringLiteral("TWlydmV4*")}}) << -2 << out << 4 << QStringLiteral("code");
}

void tst_OvlGenerator::hostileInputsLeaveNoFile()
{
    QFETCH(QString, templ);
    QFETCH(QByteArray, values);
    QFETCH(int, length);
    QFETCH(QString, out);
    QFETCH(int, code);
    QFETCH(QString, field);
    if (length == -2)
        length = values.size();
    QCOMPARE(ovl_generate_ofd(templ.toUtf8().constData(), values.constData(), length, out.toUtf8().constData()), code);
    QCOMPARE(QString::fromUtf8(ovl_failed_data_ref()), field);
    QVERIFY(!QFile::exists(out));
    // Nor a temporary file beside it.
    QCOMPARE(QDir(QFileInfo(out).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

void tst_OvlGenerator::longestQrTextDraws()
{
    const QString out = m_dir.filePath("longest.ofd");
    const QByteArray longest(2331, 'a');
    QCOMPARE(generate(m_template, data({{"code", QString::fromLatin1(longest.toBase64())}}), out), 0);
    QVERIFY(QFile::exists(out));
    QCOMPARE(ovl_generate_ofd(nullptr, "", 0, out.toUtf8().constData()), 1);
}

void tst_OvlGenerator::hostileTemplatesAreRefused_data()
{
    QTest::addColumn<QList<QByteArray>>("records");
    QTest::addColumn<QString>("logged");
    for (const HostileTemplate::Case &c : HostileTemplate::cases())
        QTest::newRow(c.name) << c.records << c.logged;
}

// The tool refuses a template that nests its records too deep, whose
// groups name each other in a loop or that holds too many fields: code 2,
// the template named on its error output, no file.  One at the edge of the
// limits fills.
void tst_OvlGenerator::hostileTemplatesAreRefused()
{
    QFETCH(QList<QByteArray>, records);
    QFETCH(QString, logged);
    QTemporaryDir dir;
    const QString templ = dir.filePath(QStringLiteral("hostile.ofd"));
    const QString dataFile = dir.filePath(QStringLiteral("data.xml"));
    const QString out = dir.filePath(QStringLiteral("out.ofd"));
    QVERIFY(HostileTemplate::write(templ, records));
    QVERIFY(MirvexTest::writeFile(dataFile, data({{"d1", "x"}})));
    QProcess tool;
    tool.start(QStringLiteral(MIRVEX_BIN_DIR "/ovlgen"), {templ, dataFile, out});
    // A tool that hangs is killed and fails the row.
    if (!tool.waitForFinished(300000)) {
        tool.kill();
        tool.waitForFinished(30000);
        QFAIL("ovlgen still runs after 300 s");
    }
    const QString errors = QString::fromUtf8(tool.readAllStandardError());
    QVERIFY2(tool.exitStatus() == QProcess::NormalExit, qPrintable(errors.right(2000)));
    QVERIFY2(tool.exitCode() == (logged.isEmpty() ? 0 : 2), qPrintable(errors.right(2000)));
    QCOMPARE(QFile::exists(out), logged.isEmpty());
    if (!logged.isEmpty())
        QVERIFY2(errors.contains(templ) && errors.contains(logged), qPrintable(errors));
}

void tst_OvlGenerator::toolRefusesWhatIsNoFile_data()
{
    QTest::addColumn<int>("argument"); // 0 template, 1 data, 2 output
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    const char *names[] = {"template", "data", "output"};
    const int codes[] = {2, 3, 5};
    for (int argument = 0; argument < 3; ++argument) {
        for (const char *kind : {"fifo", "link to fifo", "zero", "folder"})
            QTest::addRow("%s: %s", names[argument], kind) << argument << QString(kind) << codes[argument];
    }
}

// The tool given a FIFO waited for a writer for good; given /dev/zero as
// its data it read until it held 2 GiB.  Whatever it is given that is no
// regular file is refused at once with its code and the reason, and a FIFO
// stays a FIFO.
void tst_OvlGenerator::toolRefusesWhatIsNoFile()
{
    QFETCH(int, argument);
    QFETCH(QString, kind);
    QFETCH(int, code);
    QTemporaryDir dir;
    QStringList args{m_template, dir.filePath(QStringLiteral("data.xml")), dir.filePath(QStringLiteral("out.ofd"))};
    QVERIFY(MirvexTest::writeFile(args.at(1), data({{"name", "张三"}})));
    const QString path = dir.filePath(QStringLiteral("special"));
    QString fifo;
    if (kind == QLatin1String("zero") && argument == 2) {
        // The output is written beside and renamed into place: a writer
        // that went wrong would put its file where the device is, so only
        // a device made here is offered.
        QString why;
        const QString device = MirvexTest::ownCharacterDevice(dir.path(), &why);
        if (device.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(QFile::link(device, path));
    } else {
        QString why;
        const bool placed = MirvexTest::placeNoFile(kind, path, &fifo, &why);
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY(placed);
    }
    args[argument] = path;
    QProcess tool;
    tool.start(QStringLiteral(MIRVEX_BIN_DIR "/ovlgen"), args);
    // A tool that waits or reads without end is killed and fails the row.
    if (!tool.waitForFinished(60000)) {
        tool.kill();
        tool.waitForFinished(30000);
        QFAIL("ovlgen still runs after 60 s");
    }
    const QString errors = QString::fromUtf8(tool.readAllStandardError());
    QVERIFY2(tool.exitStatus() == QProcess::NormalExit, qPrintable(errors.right(2000)));
    QVERIFY2(tool.exitCode() == code, qPrintable(QStringLiteral("code %1: %2").arg(tool.exitCode()).arg(errors)));
    // The engine's own word for a folder where a file would be written.
    const QString reason = argument == 2 && kind == QLatin1String("folder") ? QStringLiteral(": Is a directory")
                                                                            : QStringLiteral(": 不是普通文件");
    QVERIFY2(errors.contains(path + reason), qPrintable(errors));
    if (!fifo.isEmpty()) {
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(fifo).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
    }
    QVERIFY(!QFileInfo(args.at(2)).isFile());
}

void tst_OvlGenerator::canvasShowsWhatIsWritten_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QSizeF>("size"); // millimetres
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<QString>("shown"); // what both show; empty: the canvas's label
    QTest::addColumn<bool>("overflows");
    const QSizeF line(60, 10);
    QTest::newRow("number rounded half away from zero")
        << 1 << line << QVariantMap{{"Value", -98765.125}} << "-98765.13" << false;
    QTest::newRow("number cut toward zero")
        << 1 << line << QVariantMap{{"Value", 2.999}, {"RoundMode", 0}} << "2.99" << false;
    QTest::newRow("number as a Chinese amount")
        << 1 << line << QVariantMap{{"Value", 1234.5}, {"DisplayFormat", 4}} << "壹仟贰佰叁拾肆元伍角整" << false;
    QTest::newRow("date in financial numerals")
        << 2 << line << QVariantMap{{"Value", QDateTime(QDate(2021, 12, 31), QTime(8, 30))}, {"DisplayFormat", 2}}
        << "" << false;
    QTest::newRow("two lines that fit")
        << 0 << QSizeF(28, 14) << QVariantMap{{"Value", "Mammoth WD Room 12"}} << "Mammoth WD Room 12" << false;
    QTest::newRow("second line past the bottom")
        << 0 << QSizeF(28, 8) << QVariantMap{{"Value", "Mammoth WD Room 12"}} << "" << true;
    QTest::newRow("one line past the right edge")
        << 0 << QSizeF(28, 8) << QVariantMap{{"Value", "Mammoth WD Room 12 and more"}, {"WordWrap", false}} << ""
        << true;
}

// The canvas draws what the generator writes: the value formatted by the
// field's settings, the same lines, and a value that does not fit cut at
// the field's edge on both, never run over the next field (on the canvas a
// red corner says so).
void tst_OvlGenerator::canvasShowsWhatIsWritten()
{
    QFETCH(int, type);
    QFETCH(QSizeF, size);
    QFETCH(QVariantMap, properties);
    QFETCH(QString, shown);
    QFETCH(bool, overflows);
    const QRectF mm(QPointF(20, 30), size);
    DesignerTest::Fixture f;
    FieldItem *field = placeField(f, type, mm, properties);
    const QString label = field->labelText();
    if (!shown.isEmpty())
        QCOMPARE(label, shown);
    QCOMPARE(field->labelOverflows(), overflows);

    // The value as the preview hands it to the generator.
    const QVariant value = properties.value("Value");
    const QString given = type == 2 ? value.toDateTime().toString("yyyy-MM-dd hh:mm:ss") : value.toString();
    const QString templ = m_dir.filePath("canvas.ofd");
    const QString out = m_dir.filePath("canvas-filled.ofd");
    QFile::remove(templ);
    QFile::remove(out);
    QVERIFY(writeTemplate(templ, {FieldTestCanvas::recordText(field)}));
    QCOMPARE(generate(templ, data({{"v", given}}), out), 0);
    const QList<Glyph> glyphs = pageGlyphs(out);
    if (!overflows)
        QCOMPARE(readOut(glyphs, mm), label);

    // Nothing of the value beyond the field, on the page or on the canvas;
    // every pixel of the value inside it.
    const QRect onPage = pxOf(mm).toRect();
    const QImage page = render(out);
    const QImage shot = f.canvas->viewport()->grab().toImage();
    const QRect onCanvas = field->viewRect();
    const QList<QPair<QImage, QRect>> pictures{{page, onPage}, {shot, onCanvas}};
    for (const auto &picture : pictures) {
        const QRect r = picture.second;
        QVERIFY(!inkIn(picture.first, r.adjusted(1, 1, -1, -1)).isNull());
        QVERIFY(inkIn(picture.first, QRect(r.left() - 20, r.bottom() + 2, r.width() + 60, 60)).isNull());
        QVERIFY(inkIn(picture.first, QRect(r.right() + 2, r.top() + 2, 200, r.height() - 4)).isNull());
    }
    // The red corner of a value that does not fit.
    const QColor corner = shot.pixelColor(onCanvas.right() - 1, onCanvas.bottom() - 1);
    QCOMPARE(corner.red() > 180 && corner.green() < 80 && corner.blue() < 80, overflows);
    const QString grabs = qEnvironmentVariable("MIRVEX_GRAB_DIR");
    if (!grabs.isEmpty()) {
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        shot.copy(onCanvas.adjusted(-40, -40, 120, 80)).save(grabs + "/canvas-" + name + ".png");
        page.copy(onPage.adjusted(-40, -40, 120, 80)).save(grabs + "/page-" + name + ".png");
    }
}

void tst_OvlGenerator::canvasAndPageLayOutOnlyWhatShows_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<double>("height"); // of the field, millimetres
    QTest::addColumn<bool>("overflows");
    const QString words = QStringLiteral("Mammoth WD Room 12 ").repeated(10000);
    QTest::newRow("200,000 letters, wrapped") << QString(200000, 'w') << QVariantMap() << 5.0 << true;
    QTest::newRow("200,000 letters, not wrapped")
        << QString(200000, 'w') << QVariantMap{{"WordWrap", false}} << 5.0 << true;
    QTest::newRow("words, centred in the middle") << words << QVariantMap{{"Alignment", 0x84}} << 12.0 << true;
    QTest::newRow("Chinese, at the bottom right")
        << QStringLiteral("合同编号甲乙双方").repeated(25000) << QVariantMap{{"Alignment", 0x42}} << 12.0 << true;
    QTest::newRow("lines of 50, top left, not wrapped") << (QString(50, 'x') + '\n').repeated(4000)
                                                        << QVariantMap{{"Alignment", 0x21}, {"WordWrap", false}}
                                                        << 12.0 << true;
    // Blank lines below show nothing: the value fits.
    QTest::newRow("a short line above 100,000 blank ones")
        << QStringLiteral("短句") + QString(100000, '\n') << QVariantMap{{"Alignment", 0x21}} << 10.0 << false;
}

// A field whose value is hundreds of kilobytes of text (a template may
// hold 16 Mi characters) took the canvas 21 s to paint, and the generator
// seconds a value: every character was laid out, though the field shows a
// few lines.  The canvas, the generator and a saved template's appearance
// lay out only what can show in the field, and what shows is what the
// whole text laid out shows; a value that does not fit is still marked.
void tst_OvlGenerator::canvasAndPageLayOutOnlyWhatShows()
{
    QFETCH(QString, value);
    QFETCH(QVariantMap, properties);
    QFETCH(double, height);
    QFETCH(bool, overflows);
    properties.insert("Value", value);
    const QRectF mm(20, 30, 20, height);
    DesignerTest::Fixture f;
    FieldItem *field = placeField(f, 0, mm, properties);

    CountingDevice device;
    QPainter painter(&device);
    field->paint(&painter);
    painter.end();
    QVERIFY2(device.engine.characters < 2000,
             qPrintable(QStringLiteral("%1 characters drawn").arg(device.engine.characters)));
    QCOMPARE(field->labelOverflows(), overflows);

    // The generator's placement of the whole text against the placement
    // cut to the field: the same picture inside the field.
    QDomDocument record;
    QVERIFY(record.setContent(FieldTestCanvas::recordText(field)));
    const FieldRecord::Base base = FieldRecord::readBase(record.documentElement(), 1);
    const FieldTextStyle style = FieldTextPlacer::styleOf(record.documentElement());
    const QRectF content = FieldTextPlacer::contentOf(base);
    bool leftOut = false;
    const QList<FieldTextLine> whole = FieldTextPlacer::place(value, content, style);
    const QList<FieldTextLine> cut = FieldTextPlacer::place(value, content, style, base.boundary, &leftOut);
    int characters = 0;
    for (const FieldTextLine &line : cut)
        characters += line.text.size();
    QVERIFY2(characters < 2000, qPrintable(QStringLiteral("%1 characters laid out").arg(characters)));
    QCOMPARE(leftOut, overflows);
    const QImage before = drawnLines(whole, base.boundary, 8);
    const QImage after = drawnLines(cut, base.boundary, 8);
    if (before != after) {
        const QString grabs = qEnvironmentVariable("MIRVEX_GRAB_DIR");
        if (!grabs.isEmpty()) {
            before.save(grabs + "/whole-" + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-') + ".png");
            after.save(grabs + "/cut-" + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-') + ".png");
        }
        QFAIL(qPrintable(QStringLiteral("the field shows otherwise: %1 lines whole, %2 cut; first lines \"%3\" / \"%4\"")
                             .arg(whole.size())
                             .arg(cut.size())
                             .arg(whole.value(0).text.left(40), cut.value(0).text.left(40))));
    }

    // The filled page holds what can show (a value that is not wrapped
    // was written whole, metres of it past the field's clip), and its field
    // shows what the page filled with the value's start shows.
    const QString templ = m_dir.filePath("shows.ofd");
    QFile::remove(templ);
    QVERIFY(writeTemplate(templ, {FieldTestCanvas::recordText(field)}));
    const QStringList given{value, value.left(3000)};
    QList<QImage> filled;
    for (const QString &v : given) {
        const QString out = m_dir.filePath(QStringLiteral("shows-%1.ofd").arg(filled.size()));
        QFile::remove(out);
        QCOMPARE(generate(templ, data({{"v", v}}), out), 0);
        if (filled.isEmpty()) {
            const QString written = writtenText(out);
            QVERIFY2(written.size() < 2000, qUtf8Printable(QStringLiteral("%1 characters on the page: %2…")
                                                               .arg(written.size())
                                                               .arg(written.left(60))));
        }
        filled << render(out).copy(pxOf(mm).toRect());
    }
    QVERIFY2(filled.first() == filled.last(), "the filled field shows otherwise than with the value's start");
    // So does the field's appearance in a saved template.
    QString appearance;
    for (const MXDocLayerUnit &unit : TemplateAppearance::build({FieldTestCanvas::recordText(field)}, 1).value(1))
        appearance += unit.text;
    QVERIFY2(appearance.size() < 2000, qUtf8Printable(QStringLiteral("%1 characters in the appearance: %2…")
                                                          .arg(appearance.size())
                                                          .arg(appearance.left(60))));
}

// A QR code made from data is square and centred in a wide field: on the
// canvas as in the filled document, of the same size and place.
void tst_OvlGenerator::qrCodeIsSquareOnCanvasAndPage()
{
    const QRectF mm(20, 30, 60, 30);
    DesignerTest::Fixture f;
    FieldItem *field = placeField(f, 6, mm, {{"Generator", 1}, {"Text", qrText}});
    const QString templ = m_dir.filePath("qr-canvas.ofd");
    const QString out = m_dir.filePath("qr-canvas-filled.ofd");
    QVERIFY(writeTemplate(templ, {FieldTestCanvas::recordText(field)}));
    QCOMPARE(generate(templ, data({{"v", QString::fromLatin1(qrText.toUtf8().toBase64())}}), out), 0);
    const QRect onPage = pxOf(mm).toRect();
    const QRect onCanvas = field->viewRect();
    const QRect pageInk = inkIn(render(out), onPage.adjusted(1, 1, -1, -1));
    const QRect canvasInk = inkIn(f.canvas->viewport()->grab().toImage(), onCanvas.adjusted(1, 1, -1, -1));
    QVERIFY(!pageInk.isNull());
    QVERIFY(!canvasInk.isNull());
    QVERIFY2(qAbs(canvasInk.width() - canvasInk.height()) <= 2,
             qPrintable(QStringLiteral("%1 x %2 px on the canvas").arg(canvasInk.width()).arg(canvasInk.height())));
    QVERIFY2(qAbs(canvasInk.width() - pageInk.width()) <= 3 && qAbs(canvasInk.height() - pageInk.height()) <= 3,
             qPrintable(QStringLiteral("%1 x %2 px on the canvas, %3 x %4 px on the page")
                            .arg(canvasInk.width()).arg(canvasInk.height()).arg(pageInk.width()).arg(pageInk.height())));
    // For a look by eye: MIRVEX_GRAB_DIR=folder keeps a template with a
    // field of each case, to open in the designer, and its data.
    const QString grabs = qEnvironmentVariable("MIRVEX_GRAB_DIR");
    if (!grabs.isEmpty()) {
        QStringList records{FieldTestCanvas::recordText(field)};
        FieldItem *number = placeField(f, 1, QRectF(20, 70, 60, 10), {{"Value", -98765.125}});
        number->setProperty("DataRef", QStringLiteral("number"));
        records << FieldTestCanvas::recordText(number);
        FieldItem *two = placeField(f, 0, QRectF(20, 85, 28, 8), {{"Value", "Mammoth WD Room 12"}});
        two->setProperty("DataRef", QStringLiteral("room"));
        records << FieldTestCanvas::recordText(two);
        FieldItem *wide = placeField(f, 0, QRectF(20, 95, 28, 8),
                                     {{"Value", "Mammoth WD Room 12 and more"}, {"WordWrap", false}});
        wide->setProperty("DataRef", QStringLiteral("long"));
        records << FieldTestCanvas::recordText(wide);
        FieldItem *next = placeField(f, 0, QRectF(50, 95, 30, 8), {{"Value", "next field"}});
        next->setProperty("DataRef", QStringLiteral("next"));
        records << FieldTestCanvas::recordText(next);
        writeTemplate(grabs + "/look.ofd", records);
        MirvexTest::writeFile(grabs + "/look.xml",
                              data({{"v", QString::fromLatin1(qrText.toUtf8().toBase64())},
                                    {"number", "-98765.125"},
                                    {"room", "Mammoth WD Room 12"},
                                    {"long", "Mammoth WD Room 12 and more"},
                                    {"next", "next field"}}));
    }
    const QPoint canvasOffset = canvasInk.center() - onCanvas.center();
    const QPoint pageOffset = pageInk.center() - onPage.center();
    QVERIFY2((canvasOffset - pageOffset).manhattanLength() <= 3,
             qPrintable(QStringLiteral("centre off by %1,%2 on the canvas, %3,%4 on the page")
                            .arg(canvasOffset.x()).arg(canvasOffset.y()).arg(pageOffset.x()).arg(pageOffset.y())));
}

void tst_OvlGenerator::rulesAndStretchedPicturesLieAsWritten_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<QString>("given"); // the value handed to the generator
    // The canvas stretches every picture into its field, whatever its mode:
    // in the one mode that writes it so, the page agrees.
    QImage red(80, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString picture = base64Png(red);
    QTest::newRow("picture stretched") << 3 << QVariantMap{{"Value", picture}, {"TileMode", 1}} << picture;
    const QString text = QStringLiteral("一二三四五六七");
    QTest::newRow("text by a layout rule") << 0 << QVariantMap{{"Value", text}} << text;
    QTest::newRow("text by a layout rule, at the bottom right")
        << 0 << QVariantMap{{"Value", text}, {"Horizontal", 2}, {"Vertical", 2}} << text;
}

// Text laid out by a layout rule, and a stretched picture, lie on the
// canvas where the generator writes them.
void tst_OvlGenerator::rulesAndStretchedPicturesLieAsWritten()
{
    QFETCH(int, type);
    QFETCH(QVariantMap, properties);
    QFETCH(QString, given);
    const QRectF mm(20, 30, 60, 30);
    DesignerTest::Fixture f;
    FieldItem *field = placeField(f, type, mm, properties);
    if (type == 0) {
        stLayoutRule rule;
        rule.FontSize = QStringLiteral("16.00");
        rule.WrapLineSpace = QStringLiteral("2.00");
        rule.CnLength = 4;
        rule.WrapLength = 10;
        field->setLayoutRules({rule});
        f.canvas->viewport()->repaint();
    }
    const QString templ = m_dir.filePath("lie.ofd");
    const QString out = m_dir.filePath("lie-filled.ofd");
    QFile::remove(templ);
    QFile::remove(out);
    QVERIFY(writeTemplate(templ, {FieldTestCanvas::recordText(field)}));
    QCOMPARE(generate(templ, data({{"v", given}}), out), 0);
    const QRect onPage = pxOf(mm).toRect();
    const QRect onCanvas = field->viewRect();
    const QImage page = render(out);
    const QImage shot = f.canvas->viewport()->grab().toImage();
    // Any mark at all: the thin stroke of "一" is grey when drawn smooth.
    const auto marks = [](const QImage &image, const QRect &area) {
        QRect ink;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(image.pixel(x, y)) < 180)
                    ink |= QRect(x, y, 1, 1);
        return ink.translated(-area.topLeft() + QPoint(1, 1));
    };
    const QRect pageInk = marks(page, onPage.adjusted(1, 1, -1, -1));
    const QRect canvasInk = marks(shot, onCanvas.adjusted(1, 1, -1, -1));
    const QString grabs = qEnvironmentVariable("MIRVEX_GRAB_DIR");
    if (!grabs.isEmpty()) {
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        shot.copy(onCanvas.adjusted(-20, -20, 20, 20)).save(grabs + "/lie-canvas-" + name + ".png");
        page.copy(onPage.adjusted(-20, -20, 20, 20)).save(grabs + "/lie-page-" + name + ".png");
    }
    QVERIFY(!pageInk.isNull());
    const auto text = [](const QRect &r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    const int slack = 3;
    QVERIFY2(qAbs(canvasInk.left() - pageInk.left()) <= slack && qAbs(canvasInk.top() - pageInk.top()) <= slack &&
                 qAbs(canvasInk.right() - pageInk.right()) <= slack &&
                 qAbs(canvasInk.bottom() - pageInk.bottom()) <= slack,
             qPrintable(QStringLiteral("canvas %1, page %2").arg(text(canvasInk), text(pageInk))));
}

QTEST_MAIN(tst_OvlGenerator)
#include "tst_ovlgenerator.moc"
