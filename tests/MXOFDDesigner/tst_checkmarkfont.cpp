// The check-mark font: the file the designer carries (its glyphs, names and
// character map, and that the script makes it again byte for byte), and its
// hand-over to the document, once per save whatever the number of ticked
// boxes, on the fake document and through a real template's save and
// reopening.
#include "designertest.h"

#include "FieldItemCheckBox.h"
#include "FieldResources.h"
#include "MXDocFormManager.h"
#include "mirvextest.h"
#include "zel.h"

#include <QFontDatabase>
#include <QPainterPath>
#include <QProcess>
#include <QRawFont>
#include <QTemporaryDir>
#include <QtEndian>

using namespace DesignerTest;

class tst_CheckMarkFont : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { zel_library_release(); }
    void fontHoldsTheMarks();
    void scriptMakesTheSameBytes();
    void fontGoesOncePerSave();
    void realTemplateListsOneFont();

private:
    QTemporaryDir m_dir;
};

namespace {

// The fake document that also records the fonts handed to it.
class FontRecordingDocument : public MirvexTest::FakeDocumentPrivate
{
public:
    using FakeDocumentPrivate::FakeDocumentPrivate;
    int addFontResource(QString name, const char *data, int length) override
    {
        fonts.append({name, QByteArray(data, length)});
        return answer;
    }
    QList<QPair<QString, QByteArray>> fonts;
    int answer = 12;
};

// A canvas showing `doc`'s first page at zoom 1, as the designer shows it.
void showOn(FieldTestCanvas &canvas, MXDocument *doc)
{
    canvas.resize(1000, 800);
    canvas.show();
    canvas.loadDoc(doc);
    canvas.changeReadMode(0);
    canvas.changeZoomMode(4);
    canvas.initFinished();
}

// What the canvas does when the window saves: every record rewritten, then
// the font handed over once.
int saveFields(FieldTestCanvas &canvas, MXDocument *doc)
{
    if (MXDocFormManager *forms = doc->getFormManager()) {
        for (int i = 0; i < canvas.fields().size(); ++i)
            forms->changeField(i, FieldTestCanvas::recordText(canvas.fields().at(i)));
    }
    return FieldItemCheckBox::handOverCheckMarkFont(doc, canvas.fields());
}

quint16 glyphCount(const QRawFont &font)
{
    const QByteArray maxp = font.fontTable("maxp");
    return maxp.size() >= 6 ? qFromBigEndian<quint16>(maxp.constData() + 4) : 0;
}

} // namespace

void tst_CheckMarkFont::initTestCase()
{
    QVERIFY(m_dir.isValid());
    zel_library_init(1, 0);
}

void tst_CheckMarkFont::fontHoldsTheMarks()
{
    const QByteArray bytes = FieldResources::checkMarkFont();
    QVERIFY(!bytes.isEmpty());
    const QRawFont font(bytes, 20);
    QVERIFY(font.isValid());
    QCOMPARE(font.familyName(), QStringLiteral("gou.ttf"));
    QCOMPARE(glyphCount(font), quint16(10));
    QString marks;
    for (uint code = 0x2713; code <= 0x2719; ++code)
        marks += QChar(code);
    const QVector<quint32> glyphs = font.glyphIndexesForString(marks);
    QCOMPARE(glyphs, (QVector<quint32>{4, 5, 6, 7, 8, 9, 0}));
    // The mapped glyphs have outlines; the heavy check mark is glyph 5.
    QVERIFY(!font.pathForGlyph(5).isEmpty());
    QVERIFY(font.glyphIndexesForString(QStringLiteral("A√")) == (QVector<quint32>{0, 0}));
    // The font database takes it under the same family, for boxes whose
    // record names it.
    QCOMPARE(FieldResources::registerCheckMarkFont(), QStringLiteral("gou.ttf"));
    QVERIFY(QFontDatabase().families().contains(QStringLiteral("gou.ttf")));
}

void tst_CheckMarkFont::scriptMakesTheSameBytes()
{
    const QString dejavu = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (!QFile::exists(dejavu))
        QSKIP("DejaVu Sans (fonts-dejavu-core) is not installed");
    QString python;
    for (const QString &candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess probe;
        probe.start(candidate, {QStringLiteral("-c"), QStringLiteral("import fontTools")});
        if (probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) {
            python = candidate;
            break;
        }
    }
    if (python.isEmpty())
        QSKIP("python3 with fontTools (python3-fonttools) is not installed");
    const QString output = m_dir.filePath(QStringLiteral("gou.ttf"));
    QProcess script;
    script.start(python, {QStringLiteral(MIRVEX_SOURCE_DIR "/scripts/make-gou-font.py"), output});
    QVERIFY(script.waitForFinished(120000));
    QVERIFY2(script.exitCode() == 0, script.readAllStandardError().constData());
    QCOMPARE(MirvexTest::readFile(output), FieldResources::checkMarkFont());
}

void tst_CheckMarkFont::fontGoesOncePerSave()
{
    MXDocument doc;
    auto *fake = new FontRecordingDocument(&doc, QVector<QSize>(1, QSize(794, 1123)));
    doc.adoptImplementationForTest(fake);
    FieldTestCanvas canvas;
    showOn(canvas, &doc);
    QList<FieldItem *> boxes;
    for (int i = 0; i < 3; ++i)
        boxes << canvas.place(7, 1, QPoint(100, 100 + 60 * i));
    canvas.place(0, 1, QPoint(300, 100));

    // No ticked box: no font, and writing records never hands one over.
    QCOMPARE(saveFields(canvas, &doc), -1);
    QVERIFY(fake->fonts.isEmpty());

    for (FieldItem *box : boxes)
        box->setProperty("Checked", true);
    for (FieldItem *box : boxes)
        FieldTestCanvas::recordText(box);
    QVERIFY(fake->fonts.isEmpty());

    QCOMPARE(saveFields(canvas, &doc), 12);
    QCOMPARE(saveFields(canvas, &doc), 12);
    QCOMPARE(fake->fonts.size(), 2);
    for (const auto &font : qAsConst(fake->fonts)) {
        QCOMPARE(font.first, QStringLiteral("gou.ttf"));
        QCOMPARE(font.second, FieldResources::checkMarkFont());
    }

    // A refusal is answered as such (and logged), not taken for success.
    fake->answer = 0;
    QCOMPARE(saveFields(canvas, &doc), 0);
    QCOMPARE(fake->fonts.size(), 3);
}

void tst_CheckMarkFont::realTemplateListsOneFont()
{
    const QString sample = MirvexTest::samplesDir() + QStringLiteral("/ofdrw__1.ofd");
    if (!QFile::exists(sample))
        QSKIP("the sample documents are not there (MIRVEX_SAMPLES)");
    const QString path = m_dir.filePath(QStringLiteral("template.ofd"));
    QVERIFY(zel_conver_to_ofd(QFile::encodeName(sample).constData(), QFile::encodeName(path).constData()) == 0);
    // Every font resource of the mark, each of which must carry the name
    // the records use.
    auto countMarkFonts = [](MXDocument &doc) {
        int count = 0;
        for (const MXFontInfo &info : doc.getFontInfo()) {
            if (info.family.contains(QLatin1String("gou")) || info.name.contains(QLatin1String("gou")))
                count += info.name == QLatin1String("gou.ttf") ? 1 : 100;
        }
        return count;
    };
    {
        MXDocument doc;
        QVERIFY(doc.open(path));
        QCOMPARE(countMarkFonts(doc), 0);
        MXDocFormManager *forms = doc.getFormManager();
        QVERIFY(forms && forms->loadTemplate(1));
        FieldTestCanvas canvas;
        showOn(canvas, &doc);
        for (int i = 0; i < 3; ++i) {
            FieldItem *box = canvas.place(7, 1, QPoint(100, 100 + 60 * i));
            QVERIFY(box);
            box->setProperty("Checked", true);
            QVERIFY(forms->addField(FieldTestCanvas::recordText(box)));
        }
        const int firstId = saveFields(canvas, &doc);
        QVERIFY(firstId > 0);
        QVERIFY(doc.save());
        QCOMPARE(saveFields(canvas, &doc), firstId);
        QVERIFY(doc.save());
    }
    MXDocument doc;
    QVERIFY(doc.open(path));
    QCOMPARE(countMarkFonts(doc), 1);
    MXDocFormManager *forms = doc.getFormManager();
    QVERIFY(forms && forms->loadTemplate(1));
    QCOMPARE(forms->getFieldCount(), 3);
    FieldTestCanvas canvas;
    showOn(canvas, &doc);
    for (int i = 0; i < 3; ++i) {
        FieldItem *box = canvas.load(forms->getField(i));
        QVERIFY(box);
        QCOMPARE(attributes(box).value("GlyphsIndex"), QStringLiteral("5"));
        QCOMPARE(box->property("Checked").toBool(), true);
        QCOMPARE(box->property("Font").value<QFont>().family(), QStringLiteral("gou.ttf"));
        QCOMPARE(box->labelText(), QString(QChar(0x2714)));
    }
}

QTEST_MAIN(tst_CheckMarkFont)
#include "tst_checkmarkfont.moc"
