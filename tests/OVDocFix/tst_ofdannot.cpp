// Annotation appearances: drawn over the page content in file order,
// inside their Boundary, skipped when invisible, never read as page text;
// annotation lists that point at missing pages or files are ignored.
#include "ofdtexttest.h"

#include <QtTest>

using namespace OfdTest;
using namespace OfdTextTest;

// Builds one-page OFD packages in memory, renders them and compares single pixels with expected
// colours. Annotation XML from annot and list entries from pageEntry go into package, whose bytes
// the tests open through openPackage and draw at zoom 1. The appearance cases are rows of package
// bytes plus probe points in millimetres, converted to pixels only when the image is read. Two
// further tests set the page's extracted text against its picture, one on a built package and one
// on a sample from disk. The engine is started once before them and released after the last.
struct AnnotProbe {
    double x, y; // mm
    QRgb rgb;
};
// QFETCH and addColumn carry the probe list in a QVariant, which needs this type registered at
// global scope before its first use.
Q_DECLARE_METATYPE(QVector<AnnotProbe>)

namespace {
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);

// The four values go in with one arg call, so a percent sign inside units is not taken for a
// placeholder. Every annotation gets ID 40, even two in one file. attrs is raw attribute text for
// the Annot element, such as Visible="false".
QString annot(const QString &type, const QString &boundary, const QString &units, const QString &attrs = QString())
{
    return QString("<ofd:Annot ID=\"40\" Type=\"%1\" %2><ofd:Appearance Boundary=\"%3\">%4</ofd:Appearance>"
                   "</ofd:Annot>")
        .arg(type, attrs, boundary, units);
}

// A one-page package (page ID 1000) whose Document.xml names
// Annots/Annotations.xml; `list` is that file's Page entries and `files`
// the annotation files by path in the package.
QByteArray package(const QString &body, const QString &list, const QList<QPair<QString, QString>> &files)
{
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    // The page is 100 by 100 mm, so probe coordinates run from 0 to 100 and appearances can check
    // the image size against px(100).
    zip.add("Doc_0/Document.xml",
            QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document %1><ofd:CommonData>"
                    "<ofd:MaxUnitID>99</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 100 100</ofd:PhysicalBox>"
                    "</ofd:PageArea><ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes></ofd:CommonData><ofd:Pages>"
                    "<ofd:Page ID=\"1000\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>"
                    "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations></ofd:Document>")
                .arg(ns())
                .toUtf8());
    zip.add("Doc_0/DocumentRes.xml", resXml(fonts()));
    zip.add("Doc_0/Pages/Page_0/Content.xml",
            pageXml(QString("<ofd:Layer ID=\"2\" Type=\"Body\">%1</ofd:Layer>").arg(body)));
    zip.add("Doc_0/Annots/Annotations.xml",
            QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Annotations %1>%2</ofd:Annotations>")
                .arg(ns(), list)
                .toUtf8());
    // Each value is wrapped in a PageAnnot root here, so callers pass just the inner XML. With an
    // empty list no annotation file is stored, and entries in Annotations.xml then point at
    // nothing.
    for (const auto &f : files)
        zip.add(f.first, QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:PageAnnot %1>%2</ofd:PageAnnot>")
                             .arg(ns(), f.second)
                             .toUtf8());
    return zip.bytes();
}

// loc is written as given, so each case picks its own base: the folder of Annotations.xml, the
// folder of Document.xml, or the package root with a leading slash.
QString pageEntry(const QString &pageId, const QString &loc)
{
    return QString("<ofd:Page PageID=\"%1\"><ofd:FileLoc>%2</ofd:FileLoc></ofd:Page>").arg(pageId, loc);
}
} // namespace

class TestOfdAnnot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { zel_library_release(); }
    void appearances_data();
    void appearances();
    void annotationTextIsNotPageText();
    void watermarkSample();

private:
    QTemporaryDir m_dir;
};

void TestOfdAnnot::initTestCase()
{
    QVERIFY(m_dir.isValid());
    zel_library_init(1, 0);
}

void TestOfdAnnot::appearances_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QVector<AnnotProbe>>("probes");
    const QString list = pageEntry("1000", "Page_0/Annotation.xml");
    const QString file = "Doc_0/Annots/Page_0/Annotation.xml";

    // The boundary spans 50 to 70 mm while the red square asks for 40 mm and would reach 90. Green
    // at 75 therefore shows the clipping, and green at 40 shows that the square starts at the
    // boundary's corner.
    QTest::newRow("stamp over the content, inside its boundary")
        << package(square(0, 0, 100, "0 255 0", 30), list,
                   {{file, annot("Stamp", "50 50 20 20", square(0, 0, 40, "255 0 0", 30))}})
        << QVector<AnnotProbe>{{60, 60, kRed}, {75, 75, kGreen}, {40, 40, kGreen}};
    // Red covers 10 to 40 mm and blue 20 to 50. The point at 30 lies in both and must be blue, the
    // later one.
    QTest::newRow("later annotations over earlier ones")
        << package(QString(), list,
                   {{file, annot("Path", "10 10 30 30", square(0, 0, 30, "255 0 0", 30)) +
                               annot("Stamp", "20 20 30 30", square(0, 0, 30, "0 0 255", 30))}})
        << QVector<AnnotProbe>{{15, 15, kRed}, {30, 30, kBlue}, {45, 45, kBlue}, {80, 80, kWhite}};
    // A highlight is multiplied with what lies under it: red stays red,
    // white turns yellow.
    QTest::newRow("highlight multiplied")
        << package(square(0, 0, 30, "255 0 0", 30), list,
                   {{file, annot("Highlight", "20 20 30 30", square(0, 0, 30, "255 255 0", 30))}})
        << QVector<AnnotProbe>{{25, 25, kRed}, {45, 45, qRgb(255, 255, 0)}, {10, 10, kRed}};
    // The point at 20 mm lies inside the stamp's 10 to 40 mm, so white there means the stamp was
    // skipped.
    QTest::newRow("invisible annotation")
        << package(QString(), list,
                   {{file, annot("Stamp", "10 10 30 30", square(0, 0, 30, "255 0 0", 30), "Visible=\"false\"")}})
        << QVector<AnnotProbe>{{20, 20, kWhite}};
    // Writers put FileLoc relative to Document.xml's folder too.
    QTest::newRow("file relative to the document folder")
        << package(QString(), pageEntry("1000", "Annots/Page_0/Annotation.xml"),
                   {{file, annot("Watermark", "10 10 30 30", square(0, 0, 30, "255 0 0", 30))}})
        << QVector<AnnotProbe>{{20, 20, kRed}};
    QTest::newRow("file from the package root")
        << package(QString(), pageEntry("1000", "/Doc_0/Annots/Page_0/Annotation.xml"),
                   {{file, annot("Watermark", "10 10 30 30", square(0, 0, 30, "255 0 0", 30))}})
        << QVector<AnnotProbe>{{20, 20, kRed}};
    // No page has ID 77, and page 1000 exists but its file does not. The blue page content must
    // still be drawn.
    QTest::newRow("entries for missing pages and files are ignored")
        << package(square(0, 0, 20, "0 0 255", 30),
                   pageEntry("77", "Page_9/Annotation.xml") + pageEntry("1000", "Page_5/Missing.xml"), {})
        << QVector<AnnotProbe>{{10, 10, kBlue}, {50, 50, kWhite}};
    // The unfinished tag makes the whole annotation file malformed XML, yet the page content must
    // survive it.
    QTest::newRow("broken annotation file")
        << package(square(0, 0, 20, "0 0 255", 30), list, {{file, "<ofd:Annot"}})
        << QVector<AnnotProbe>{{10, 10, kBlue}};
}

void TestOfdAnnot::appearances()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QVector<AnnotProbe>, probes);
    zel_document_s *doc = openPackage(m_dir, bytes);
    QVERIFY(doc);
    const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
    // Closed before the checks, because a failing check returns from the function at once and
    // would leave the document open.
    zel_close_document(doc);
    // Checked before the probes, so that their pixel coordinates fall inside the image.
    QCOMPARE(image.size(), QSize(px(100), px(100)));
    for (const AnnotProbe &p : probes) {
        const QRgb got = image.pixel(px(p.x), px(p.y));
        // Each channel may be off by at most 9: for an expected 255, 246 passes and 245 fails.
        // Alpha is not compared.
        QVERIFY2(qAbs(qRed(got) - qRed(p.rgb)) < 10 && qAbs(qGreen(got) - qGreen(p.rgb)) < 10 &&
                     qAbs(qBlue(got) - qBlue(p.rgb)) < 10,
                 qPrintable(QString("(%1, %2) mm is #%3").arg(p.x).arg(p.y).arg(got & 0xffffff, 6, 16, QChar('0'))));
    }
}

void TestOfdAnnot::annotationTextIsNotPageText()
{
    const QString body = textObject("Font=\"1\" Size=\"8\"", "<ofd:TextCode X=\"10\" Y=\"20\">正文</ofd:TextCode>");
    const QString mark = textObject("Font=\"1\" Size=\"8\"", "<ofd:TextCode X=\"10\" Y=\"60\">水印</ofd:TextCode>");
    zel_document_s *doc = openPackage(
        m_dir, package(body, pageEntry("1000", "Page_0/Annotation.xml"),
                       {{"Doc_0/Annots/Page_0/Annotation.xml", annot("Watermark", "0 0 100 100", mark)}}));
    QVERIFY(doc);
    // An exact match, so even one glyph from the annotation would fail it.
    QCOMPARE(textOf(pageGlyphs(doc, 1)), QString("正文"));
    const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
    zel_close_document(doc);
    // The strip runs from 50 to 65 mm down the page. It takes in the watermark text at Y 60 and
    // leaves out the body text at Y 20, so the body's ink cannot satisfy the count.
    QVERIFY(inkCount(image.copy(0, px(50), px(100), px(15))) > 50); // the watermark is drawn
}

void TestOfdAnnot::watermarkSample()
{
    // Twenty transparent text watermarks over an empty page.
    const QString path = MirvexTest::samplesDir() + "/ofdrw__transparent-text-watermarks.ofd";
    if (!QFile::exists(path))
        QSKIP("samples not available");
    zel_document_s *doc = nullptr;
    QCOMPARE(zel_open_document(path.toUtf8().constData(), &doc, 0), zel_result(0));
    zel_set_show_params(doc, 1.0f, 0.0f);
    QVERIFY(!textOf(pageGlyphs(doc, 1)).contains(QString::fromUtf8("测试水印")));
    const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
    zel_close_document(doc);
    int tinted = 0;
    // Every second pixel in both directions is read, about a quarter of the page. White has grey
    // 255, so the limit of 250 also counts the pale tint of transparent text.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            tinted += qGray(image.pixel(x, y)) < 250;
    QVERIFY2(tinted > 500, qPrintable(QString::number(tinted)));
}

QTEST_MAIN(TestOfdAnnot)
#include "tst_ofdannot.moc"
