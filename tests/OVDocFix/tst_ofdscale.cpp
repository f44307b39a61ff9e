// OFD packages at scale: entry lookup (exact name, then any case, names
// with a leading "/"), packages of more entries than any count limit once
// allowed, directories that lie about their size, pages that share one
// content file, and MuPDF's store holding parsed pages within its limit in
// real memory.  The whole executable runs with a small store.
#include "ofdtestpackage.h"
#include "zeltestpdf.h"

#include <QTemporaryDir>

#include <functional>
#include <QtTest>

using namespace OfdTest;

namespace {
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kGreen = qRgb(0, 255, 0);

// The store every document of this test shares.
const int64_t kStoreSize = 4 << 20;

QRgb pixelAt(const QImage &image, double xmm, double ymm)
{
    return image.pixel(int(xmm * 96 / 25.4), int(ymm * 96 / 25.4)) | 0xff000000u;
}

// A page filled with one colour ("r g b").
QByteArray filledPage(const QString &rgb)
{
    return pageXml(QString("<ofd:Layer ID=\"2\"><ofd:PathObject ID=\"3\" Boundary=\"0 0 100 100\" "
                           "Fill=\"true\" Stroke=\"false\"><ofd:FillColor Value=\"%1\"/>"
                           "<ofd:AbbreviatedData>M 0 0 L 100 0 L 100 100 L 0 100 C"
                           "</ofd:AbbreviatedData></ofd:PathObject></ofd:Layer>")
                       .arg(rgb));
}

// Document.xml listing one page per BaseLoc (relative to Doc_0).
QByteArray documentOf(const QStringList &baseLocs)
{
    QString list;
    for (int i = 0; i < baseLocs.size(); i++)
        list += QString("<ofd:Page ID=\"%1\" BaseLoc=\"%2\"/>").arg(100 + i).arg(baseLocs[i]);
    return QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document %1><ofd:CommonData>"
                   "<ofd:MaxUnitID>99999</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 100 100"
                   "</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData><ofd:Pages>%2</ofd:Pages>"
                   "</ofd:Document>")
        .arg(ns(), list)
        .toUtf8();
}

// A page of `paths` small distinct squares: a few kilobytes of XML, the
// size of a real statement page.
QByteArray busyPage(int seed, int paths)
{
    QString units;
    for (int i = 0; i < paths; i++)
        units += QString("<ofd:PathObject ID=\"%1\" Boundary=\"%2 %3 4 4\" Fill=\"true\" LineWidth=\"0.3\">"
                         "<ofd:FillColor Value=\"%4 80 160\"/><ofd:AbbreviatedData>M 0.5 0.5 L 3.5 0.5 "
                         "L 3.5 3.5 L 0.5 3.5 C</ofd:AbbreviatedData></ofd:PathObject>")
                     .arg(10 + i)
                     .arg(5 + (i % 15) * 6)
                     .arg(5 + (i / 15) * 6)
                     .arg((seed * 7 + i) % 256);
    return pageXml("<ofd:Layer ID=\"2\">" + units + "</ofd:Layer>");
}
} // namespace

class TestOfdScale : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void entryNames_data();
    void entryNames();
    void manyEntries();
    void longNamesThroughTheDirectory();
    void directoryLargerThanItsFile();
    void sharedContentParsedOnce();
    void storeHoldsParsedPagesWithinItsLimit();
    void largePagesOfTwoDocuments();
    void boundaryClipKeptWhenThePathLeavesIt_data();
    void boundaryClipKeptWhenThePathLeavesIt();
    void pageEditsBeforeAnyPageIsRead();
    void unusablePageReferenceFailsThatPageAlone();
    void longPageListForms_data();
    void longPageListForms();
    void idsOfALongPageList();
    void editsOfALongPageListAreSaved();
    void entriesFoundWhereverTheDirectoryHoldsThem();
    void damageLateInALongDirectoryFailsTheOpen();
    void entriesFarAhead_data();
    void entriesFarAhead();
    void documentLastDamagedAfterItsFirstPage_data();
    void documentLastDamagedAfterItsFirstPage();
    void longListWhoseSizeIsClaimedWrong_data();
    void longListWhoseSizeIsClaimedWrong();

private:
    QString write(const QByteArray &bytes);
    zel_document_s *open(const QString &path, zel_result *rc = nullptr);
    QTemporaryDir m_dir;
    int m_count = 0;
};

void TestOfdScale::initTestCase()
{
    QVERIFY(m_dir.isValid());
    zel_library_set_cache_size(kStoreSize);
    QCOMPARE(zel_library_init(1, 0), zel_result(0));
}

void TestOfdScale::cleanupTestCase()
{
    zel_library_release();
    zel_library_set_cache_size(0);
}

QString TestOfdScale::write(const QByteArray &bytes)
{
    const QString path = m_dir.filePath(QString("package%1.ofd").arg(++m_count));
    return writeFile(path, bytes) ? path : QString();
}

zel_document_s *TestOfdScale::open(const QString &path, zel_result *rc)
{
    zel_document_s *doc = nullptr;
    const zel_result r = zel_open_document(path.toUtf8().constData(), &doc, 0);
    if (rc)
        *rc = r;
    if (doc)
        zel_set_show_params(doc, 1.0f, 0.0f);
    return doc;
}

void TestOfdScale::entryNames_data()
{
    // Entries stored under the names given (in this order), pages naming
    // their content files, and the colour each page must show.
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("colours");
    QTest::addColumn<QStringList>("baseLocs");
    QTest::addColumn<QList<QRgb>>("expected");

    const QString lower = "Doc_0/pages/p/content.xml", mixed = "Doc_0/Pages/P/Content.xml";
    QTest::newRow("two entries differ only by case: each opens by its exact name")
        << QStringList{mixed, lower} << QStringList{"255 0 0", "0 0 255"}
        << QStringList{"Pages/P/Content.xml", "pages/p/content.xml", "PAGES/P/CONTENT.XML"}
        << QList<QRgb>{kRed, kBlue, kRed};
    // A reference that matches neither exactly takes the first entry of
    // the directory, whatever its case.
    QTest::newRow("the same entries in the other order")
        << QStringList{lower, mixed} << QStringList{"0 0 255", "255 0 0"}
        << QStringList{"Pages/P/Content.xml", "pages/p/content.xml", "PAGES/P/CONTENT.XML"}
        << QList<QRgb>{kRed, kBlue, kBlue};
    QTest::newRow("a name with a leading slash beside a plain one")
        << QStringList{"/" + mixed, "Doc_0/Pages/Q/Content.xml"} << QStringList{"255 0 0", "0 0 255"}
        << QStringList{"Pages/P/Content.xml", "/Doc_0/Pages/Q/Content.xml", "Pages/Q/Content.xml"}
        << QList<QRgb>{kRed, kBlue, kBlue};
    QTest::newRow("a leading slash and another case")
        << QStringList{"/DOC_0/PAGES/P/CONTENT.XML"} << QStringList{"255 0 0"}
        << QStringList{"Pages/P/Content.xml"} << QList<QRgb>{kRed};
    // Names and references in every untidy form still meet: "." parts,
    // doubled and backward slashes, ".." inside the package, blanks around
    // a reference.
    QTest::newRow("untidy stored names")
        << QStringList{"./Doc_0//Pages\\P/./Content.xml", "Doc_0/Pages/Q/x/../Content.xml"}
        << QStringList{"255 0 0", "0 0 255"}
        << QStringList{"Pages/P/Content.xml", "Pages/Q/Content.xml"} << QList<QRgb>{kRed, kBlue};
    QTest::newRow("untidy references")
        << QStringList{mixed, "Doc_0/Pages/Q/Content.xml"} << QStringList{"255 0 0", "0 0 255"}
        << QStringList{" Pages/P/Content.xml\t", "./Pages//P/./Content.xml", "Pages\\Q\\Content.xml",
                       "Pages/R/../Q/Content.xml", "/Doc_0/Pages/../Pages/P/Content.xml",
                       "\\Doc_0\\Pages\\Q\\Content.xml"}
        << QList<QRgb>{kRed, kRed, kBlue, kBlue, kRed, kBlue};
}

void TestOfdScale::entryNames()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, colours);
    QFETCH(QStringList, baseLocs);
    QFETCH(QList<QRgb>, expected);
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Document.xml", documentOf(baseLocs));
    for (int i = 0; i < stored.size(); i++)
        zip.add(stored[i], filledPage(colours[i]));
    zel_result rc = -1;
    zel_document_s *doc = open(write(zip.bytes()), &rc);
    QCOMPARE(rc, zel_result(0));
    QCOMPARE(zel_count_pages(doc), baseLocs.size());
    for (int n = 0; n < baseLocs.size(); n++) {
        const QImage image = zeltestRenderPage(doc, n + 1, 1.0f, 0.0f);
        QVERIFY2(!image.isNull(), qPrintable(baseLocs[n]));
        QCOMPARE(pixelAt(image, 50, 50), expected[n]);
    }
    zel_close_document(doc);
}

void TestOfdScale::manyEntries()
{
    // 12,000 pages, each its own content file: more entries than a count
    // limit of 10,000 allowed.  The first and the last page are told apart.
    const int pages = 12000;
    QStringList locs;
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    for (int i = 0; i < pages; i++)
        locs << QString("Pages/Page_%1/Content.xml").arg(i);
    zip.add("Doc_0/Document.xml", documentOf(locs));
    const QByteArray red = filledPage("255 0 0"), blue = filledPage("0 0 255");
    for (int i = 0; i < pages; i++)
        zip.add("Doc_0/" + locs[i], i == pages - 1 ? blue : red);
    zel_result rc = -1;
    zel_document_s *doc = open(write(zip.bytes()), &rc);
    QCOMPARE(rc, zel_result(0));
    QCOMPARE(zel_count_pages(doc), pages);
    QCOMPARE(pixelAt(zeltestRenderPage(doc, 1, 0.25f, 0.0f), 12, 12), kRed);
    QCOMPARE(pixelAt(zeltestRenderPage(doc, pages, 0.25f, 0.0f), 12, 12), kBlue);
    zel_close_document(doc);
}

void TestOfdScale::longNamesThroughTheDirectory()
{
    // Directory records as long as a name can make them (64 KiB), several
    // in a row, between the pages' entries: every entry before, between
    // and after them is found.
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Document.xml",
            documentOf({"Pages/A/Content.xml", "Pages/B/Content.xml", "Pages/C/Content.xml"}));
    zip.add("Doc_0/Pages/A/Content.xml", filledPage("255 0 0"));
    const QString longName = "Doc_0/Pages/B/" + QString(65500, QLatin1Char('n'));
    for (int i = 0; i < 6; i++) {
        zip.add(longName + QString::number(i), QByteArray("x"));
        if (i == 2)
            zip.add("Doc_0/Pages/B/Content.xml", filledPage("0 0 255"));
    }
    zip.add("Doc_0/Pages/C/Content.xml", filledPage("0 255 0"));
    zel_result rc = -1;
    zel_document_s *doc = open(write(zip.bytes()), &rc);
    QCOMPARE(rc, zel_result(0));
    QCOMPARE(zel_count_pages(doc), 3);
    const QList<QRgb> expected = {kRed, kBlue, kGreen};
    for (int n = 0; n < 3; n++)
        QCOMPARE(pixelAt(zeltestRenderPage(doc, n + 1, 0.25f, 0.0f), 12, 12), expected[n]);
    zel_close_document(doc);
}

void TestOfdScale::directoryLargerThanItsFile()
{
    // An end record claiming 65,535 entries in a directory of three: the
    // package is refused as damaged, without reserving room for them.
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Document.xml", documentOf({"Pages/P/Content.xml"}));
    zip.add("Doc_0/Pages/P/Content.xml", filledPage("255 0 0"));
    QByteArray bytes = zip.bytes();
    const int end = bytes.lastIndexOf(QByteArray("PK\x05\x06", 4));
    QVERIFY(end > 0);
    bytes[end + 8] = bytes[end + 9] = bytes[end + 10] = bytes[end + 11] = char(0xff);
    zel_result rc = 0;
    zel_document_s *doc = open(write(bytes), &rc);
    QVERIFY(!doc);
    QVERIFY(rc != 0);
    char *msg = zel_get_error_msg(nullptr, rc);
    QVERIFY2(QByteArray(msg).contains("damaged ZIP directory"), msg);
    zel_free(msg);
}

void TestOfdScale::sharedContentParsedOnce()
{
    // Pages 1 and 3 name one content file: the second page to load finds
    // the first one's parse and holds no more XML.
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Document.xml",
            documentOf({"Pages/Shared/Content.xml", "Pages/Own/Content.xml", "Pages/Shared/Content.xml"}));
    zip.add("Doc_0/Pages/Shared/Content.xml", busyPage(1, 60));
    zip.add("Doc_0/Pages/Own/Content.xml", filledPage("0 0 255"));
    zel_document_s *doc = open(write(zip.bytes()));
    QVERIFY(doc);
    fz_page_s *first = zel_load_page(doc, 1);
    QVERIFY(first);
    const int64_t afterFirst = zel_library_get_xml_bytes();
    fz_page_s *third = zel_load_page(doc, 3);
    QVERIFY(third);
    QCOMPARE(zel_library_get_xml_bytes(), afterFirst);
    zel_drop_page(third);
    zel_drop_page(first);
    const QImage one = zeltestRenderPage(doc, 1, 1.0f, 0.0f), three = zeltestRenderPage(doc, 3, 1.0f, 0.0f);
    QVERIFY(!one.isNull());
    QCOMPARE(three, one);
    QCOMPARE(pixelAt(zeltestRenderPage(doc, 2, 1.0f, 0.0f), 50, 50), kBlue);
    zel_close_document(doc);
}

void TestOfdScale::storeHoldsParsedPagesWithinItsLimit()
{
    // 400 distinct pages of about 8 KB of XML: parsed, each takes several
    // times its text, so a store that charged a multiple of the text would
    // keep pages whose real memory is far beyond its limit.
    const int pages = 400;
    QStringList locs;
    for (int i = 0; i < pages; i++)
        locs << QString("Pages/Page_%1/Content.xml").arg(i);
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Document.xml", documentOf(locs));
    for (int i = 0; i < pages; i++)
        zip.add("Doc_0/" + locs[i], busyPage(i, 40));
    const QString path = write(zip.bytes());
    const int64_t before = zel_library_get_xml_bytes();
    zel_document_s *doc = open(path);
    QVERIFY(doc);
    // What the document keeps for itself (Document.xml and the like).
    const int64_t opened = zel_library_get_xml_bytes();
    int64_t most = 0;
    for (int n = 1; n <= pages; n++) {
        fz_page_s *page = zel_load_page(doc, n);
        QVERIFY(page);
        zel_drop_page(page);
        most = qMax(most, zel_library_get_xml_bytes() - opened);
    }
    QVERIFY2(most <= kStoreSize, qPrintable(QString("parsed pages hold %1 bytes").arg(most)));
    // The store was used, not bypassed: it kept many pages.
    QVERIFY2(most > kStoreSize / 2, qPrintable(QString("parsed pages hold %1 bytes").arg(most)));
    QVERIFY(!zeltestRenderPage(doc, pages, 0.25f, 0.0f).isNull());
    zel_close_document(doc);
    QCOMPARE(zel_library_get_xml_bytes(), before);
}

void TestOfdScale::largePagesOfTwoDocuments()
{
    // Pages of several megabytes of XML, as a page of many thousands of
    // objects is, in two documents open at once and closed in the other
    // order: each draws its own content, and what their trees held is
    // given back whole.
    QByteArray pages[2];
    QString paths[2];
    for (int d = 0; d < 2; d++) {
        pages[d] = busyPage(d * 10, 20000);
        QVERIFY(pages[d].size() > (3 << 20));
        Zip zip;
        zip.add("OFD.xml", ofdXml());
        zip.add("Doc_0/Document.xml", documentOf({"Pages/P/Content.xml"}));
        zip.add("Doc_0/Pages/P/Content.xml", pages[d]);
        paths[d] = write(zip.bytes());
    }
    const int64_t before = zel_library_get_xml_bytes();
    zel_document_s *docs[2] = {open(paths[0]), open(paths[1])};
    QVERIFY(docs[0] && docs[1]);
    // The first square of each: "0 80 160", then "70 80 160".
    const QRgb first[2] = {qRgb(0, 80, 160), qRgb(70, 80, 160)};
    for (int d = 0; d < 2; d++)
        QCOMPARE(pixelAt(zeltestRenderPage(docs[d], 1, 1.0f, 0.0f), 7, 7), first[d]);
    zel_close_document(docs[0]);
    QCOMPARE(pixelAt(zeltestRenderPage(docs[1], 1, 1.0f, 0.0f), 7, 7), first[1]);
    zel_close_document(docs[1]);
    QCOMPARE(zel_library_get_xml_bytes(), before);
}

void TestOfdScale::boundaryClipKeptWhenThePathLeavesIt_data()
{
    // Paths drawn without their Boundary clip when they lie inside it must
    // still be clipped when any part of what they paint leaves it.
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QList<QPointF>>("red");
    QTest::addColumn<QList<QPointF>>("white");
    QTest::newRow("a stroke on the edge of its Boundary paints half outside")
        << "<ofd:PathObject ID=\"3\" Boundary=\"20 20 40 40\" LineWidth=\"6\"><ofd:StrokeColor "
           "Value=\"255 0 0\"/><ofd:AbbreviatedData>M 0 0 L 40 0 L 40 40 L 0 40 C"
           "</ofd:AbbreviatedData></ofd:PathObject>"
        << QList<QPointF>{{21.5, 40}, {58.5, 40}} << QList<QPointF>{{18.5, 40}, {61.5, 40}, {40, 40}};
    QTest::newRow("a fill inside its Boundary but moved out by its CTM")
        << "<ofd:PathObject ID=\"3\" Boundary=\"20 20 40 40\" CTM=\"1 0 0 1 30 0\" Fill=\"true\" "
           "Stroke=\"false\"><ofd:FillColor Value=\"255 0 0\"/><ofd:AbbreviatedData>M 0 0 L 20 0 "
           "L 20 20 L 0 20 C</ofd:AbbreviatedData></ofd:PathObject>"
        << QList<QPointF>{{55, 30}} << QList<QPointF>{{65, 30}, {25, 30}};
    // The miter at the apex reaches 2.3 mm above the Boundary; the path
    // and a stroke's width round it stay inside it, which is all a path
    // without joins (a rule, a tick) can paint.
    QTest::newRow("a polyline's miter join leaves its Boundary")
        << "<ofd:PathObject ID=\"3\" Boundary=\"20 20 40 40\" LineWidth=\"4\" Join=\"Miter\" "
           "MiterLimit=\"10\"><ofd:StrokeColor Value=\"255 0 0\"/><ofd:AbbreviatedData>M 12 34 L 20 5 L 28 34"
           "</ofd:AbbreviatedData></ofd:PathObject>"
        << QList<QPointF>{{40, 24}} << QList<QPointF>{{40, 19.5}};
    QTest::newRow("a fill inside its Boundary is drawn whole")
        << "<ofd:PathObject ID=\"3\" Boundary=\"20 20 40 40\" Fill=\"true\" Stroke=\"false\">"
           "<ofd:FillColor Value=\"255 0 0\"/><ofd:AbbreviatedData>M 1 1 L 39 1 L 39 39 L 1 39 C"
           "</ofd:AbbreviatedData></ofd:PathObject>"
        << QList<QPointF>{{21.5, 21.5}, {58.5, 58.5}} << QList<QPointF>{{19.5, 40}, {60.5, 40}};
}

void TestOfdScale::boundaryClipKeptWhenThePathLeavesIt()
{
    QFETCH(QString, unit);
    QFETCH(QList<QPointF>, red);
    QFETCH(QList<QPointF>, white);
    zel_document_s *doc = open(write(onePage(unit).bytes()));
    QVERIFY(doc);
    const QImage image = zeltestRenderPage(doc, 1, 1.0f, 0.0f);
    zel_close_document(doc);
    const auto said = [&](const QPointF &p, const char *wanted) {
        return QString("the pixel at %1,%2 mm is %3, not %4")
            .arg(p.x())
            .arg(p.y())
            .arg(QColor(pixelAt(image, p.x(), p.y())).name(), QString::fromLatin1(wanted));
    };
    for (const QPointF &p : red)
        QVERIFY2(pixelAt(image, p.x(), p.y()) == kRed, qPrintable(said(p, "red")));
    for (const QPointF &p : white)
        QVERIFY2(pixelAt(image, p.x(), p.y()) == kWhite, qPrintable(said(p, "white")));
}


void TestOfdScale::pageEditsBeforeAnyPageIsRead()
{
    // Page references are resolved when first used, so these edits run on
    // references no page load has touched.  Pages 1 and 3 name one content
    // file, page 3 in an untidy form, and page 2 by an absolute name:
    // deleting page 1 must keep the file page 3 still names.
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Document.xml",
            documentOf({"Pages/Shared/Content.xml", "/Doc_0/Pages/B/Content.xml",
                        "Pages/./X/../Shared/Content.xml", "Pages/G/Content.xml"}));
    zip.add("Doc_0/Pages/Shared/Content.xml", filledPage("255 0 0"));
    zip.add("Doc_0/Pages/B/Content.xml", filledPage("0 0 255"));
    zip.add("Doc_0/Pages/G/Content.xml", filledPage("0 255 0"));
    zel_document_s *doc = open(write(zip.bytes()));
    QVERIFY(doc);
    QCOMPARE(zel_delete_page(doc, 1), zel_result(0));
    QCOMPARE(zel_move_page_to(doc, 3, 1), zel_result(0));
    const QList<QRgb> expected = {kGreen, kBlue, kRed};
    const auto colours = [](zel_document_s *d) {
        QList<QRgb> out;
        for (int n = 1; n <= zel_count_pages(d); n++)
            out << pixelAt(zeltestRenderPage(d, n, 0.25f, 0.0f), 12, 12);
        return out;
    };
    QCOMPARE(colours(doc), expected);
    const QString saved = m_dir.filePath("edited-unread.ofd");
    QCOMPARE(zel_document_write_copy(doc, saved.toUtf8().constData()), zel_result(0));
    zel_close_document(doc);
    doc = open(saved);
    QVERIFY(doc);
    QCOMPARE(colours(doc), expected);
    zel_close_document(doc);
}

void TestOfdScale::unusablePageReferenceFailsThatPageAlone()
{
    // A BaseLoc leading out of the package opens; that page fails to load
    // when asked for, the others draw.
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Document.xml", documentOf({"Pages/A/Content.xml", "../../../A/Content.xml"}));
    zip.add("Doc_0/Pages/A/Content.xml", filledPage("255 0 0"));
    zel_document_s *doc = open(write(zip.bytes()));
    QVERIFY(doc);
    QCOMPARE(zel_count_pages(doc), 2);
    fz_page_s *bad = zel_load_page(doc, 2);
    QVERIFY(!bad);
    QCOMPARE(pixelAt(zeltestRenderPage(doc, 1, 0.25f, 0.0f), 12, 12), kRed);
    zel_close_document(doc);
}

namespace {
// Pages of a long list: page i names one of three content files, red,
// blue and green in turn, so any page out of place shows.
const int kListPages = 900;
const QList<QRgb> kTurns = {kRed, kBlue, kGreen};

// Document.xml around a page list whose entry i is element(i); `common`
// goes at the end of CommonData.
QByteArray documentAround(const std::function<QString(int)> &element, const QString &common = QString(),
                          const QString &pagesTag = "ofd:Pages", int pages = kListPages)
{
    QString list;
    for (int i = 0; i < pages; i++)
        list += element(i);
    return QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document %1><ofd:CommonData>"
                   "<ofd:MaxUnitID>99999</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 100 100"
                   "</ofd:PhysicalBox></ofd:PageArea>%2</ofd:CommonData><%3>%4</%3></ofd:Document>")
        .arg(ns(), common, pagesTag, list)
        .toUtf8();
}

QString turnLoc(int i)
{
    return QString("Pages/T%1/Content.xml").arg(i % 3);
}

// claimed: when not 0, Document.xml is deflated and its headers claim
// that many times its real size.
QByteArray turnsPackage(const QByteArray &document, double claimed = 0)
{
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    if (claimed)
        zip.addDeflatedClaiming("Doc_0/Document.xml", document, uint32_t(document.size() * claimed));
    else
        zip.add("Doc_0/Document.xml", document);
    const QStringList colours = {"255 0 0", "0 0 255", "0 255 0"};
    for (int t = 0; t < 3; t++)
        zip.add("Doc_0/" + turnLoc(t), filledPage(colours[t]));
    return zip.bytes();
}
} // namespace

void TestOfdScale::longPageListForms_data()
{
    // A long list is read from Document.xml's bytes when its Page elements
    // are plain, else parsed with the file: either way the pages are the
    // same ones.  pages: the count expected, -1 when the open must fail.
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<int>("pages");
    const auto plain = [](int i) {
        return QString("<ofd:Page ID=\"%1\" BaseLoc=\"%2\"/>").arg(i + 1).arg(turnLoc(i));
    };
    QTest::newRow("plain") << documentAround(plain) << kListPages;
    QTest::newRow("blanks and line ends between, single quotes, end tags")
        << documentAround([](int i) {
               return QString("\r\n  <ofd:Page  ID = '%1'\tBaseLoc='%2' ></ofd:Page >").arg(i + 1).arg(turnLoc(i));
           })
        << kListPages;
    QTest::newRow("no prefix, BaseLoc first, namespace and unknown attributes")
        << documentAround([](int i) {
               return QString("<Page xmlns:x=\"urn:x\" x:Note=\"a>b\" BaseLoc=\"%2\" ID=\"%1\"/>")
                   .arg(i + 1)
                   .arg(turnLoc(i));
           },
                          QString(), "Pages")
        << kListPages;
    QTest::newRow("tabs and line feeds around BaseLoc values")
        << documentAround([](int i) {
               return QString("<ofd:Page ID=\"%1\" BaseLoc=\"\t%2\n\"/>").arg(i + 1).arg(turnLoc(i));
           })
        << kListPages;
    QTest::newRow("the first of two BaseLocs wins")
        << documentAround([](int i) {
               return QString("<ofd:Page ID=\"%1\" BaseLoc=\"%2\" BaseLoc=\"%3\"/>")
                   .arg(i + 1)
                   .arg(turnLoc(i), turnLoc(i + 1));
           })
        << kListPages;
    // Leading zeros in the IDs, "./" steps in the values and blanks
    // between the elements move every piece of an element across each
    // offset of a 16-byte block.
    QTest::newRow("elements of every length and offset")
        << documentAround([](int i) {
               return QString(i % 3, ' ') + QString("<ofd:Page ID=\"%1%2\" BaseLoc=\"%3%4\"/>")
                                                .arg(QString(i % 5, '0'))
                                                .arg(i + 1)
                                                .arg(QString("./").repeated(i % 8), turnLoc(i));
           })
        << kListPages;
    QTest::newRow("the layout changes within the list")
        << documentAround([&](int i) {
               return i % 97 == 5 ? QString("<ofd:Page  BaseLoc=\"%2\" ID=\"%1\" />").arg(i + 1).arg(turnLoc(i))
                                  : plain(i);
           })
        << kListPages;
    // The list's room is reckoned from its first element: a first element
    // far longer than the others makes the room grow as the list is read,
    // before the list is read to its end or given up for the parse.
    const auto longFirst = [&](int i) {
        return i == 0 ? QString("<ofd:Page ID=\"1\" BaseLoc=\"%1%2\"/>").arg(QString("./").repeated(150), turnLoc(0))
                      : plain(i);
    };
    QTest::newRow("a first element far longer than the others") << documentAround(longFirst) << kListPages;
    QTest::newRow("a first element far longer than the others, a comment after")
        << documentAround([&](int i) { return longFirst(i) + (i == 700 ? "<!-- x -->" : ""); }) << kListPages;
    QTest::newRow("a first element far longer than the others, the list cut short")
        << documentAround([&](int i) { return i == kListPages - 1 ? QString("<ofd:Page ID=\"9\"") : longFirst(i); })
        << -1;
    // Forms read by the whole file's parse.
    QTest::newRow("a comment in the list")
        << documentAround([&](int i) { return (i == 500 ? QString("<!-- </ofd:Pages> -->") : QString()) + plain(i); })
        << kListPages;
    QTest::newRow("an entity in a BaseLoc")
        << documentAround([](int i) {
               return QString("<ofd:Page ID=\"%1\" BaseLoc=\"Pages/T%2/&#x43;ontent.xml\"/>").arg(i + 1).arg(i % 3);
           })
        << kListPages;
    QTest::newRow("a commented list before the real one")
        << documentAround(plain, "<!-- <ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"Pages/T1/Content.xml\"/>"
                                 "</ofd:Pages> -->")
        << kListPages;
    QTest::newRow("other elements among the pages are not pages")
        << documentAround([&](int i) { return plain(i) + (i % 100 == 7 ? "<ofd:Note/>" : ""); }) << kListPages;
    QTest::newRow("a list cut short fails the open")
        << documentAround([&](int i) { return i == kListPages - 1 ? QString("<ofd:Page ID=\"9\"") : plain(i); })
        << -1;
    // Elements as long as the one before, differing from it by one byte
    // of the BaseLoc where the byte is one a plain value cannot hold.
    const auto oneByte = [&](const QString &byte) {
        return documentAround([&, byte](int i) {
            return i == 451 ? QString("<ofd:Page ID=\"452\" BaseLoc=\"Pages/T1/Con%1ent.xml\"/>").arg(byte)
                            : plain(i);
        });
    };
    QTest::newRow("a quote within a BaseLoc fails the open") << oneByte("\"") << -1;
    QTest::newRow("a NUL within a BaseLoc fails the open") << oneByte(QString(QChar(0))) << -1;
    QTest::newRow("a quote within a longer BaseLoc fails the open")
        << documentAround([&](int i) {
               return i == 451 ? QString("<ofd:Page ID=\"452\" BaseLoc=\"Pages/T1\"/Content.xml\"/>") : plain(i);
           })
        << -1;
    QTest::newRow("a list ending within an element fails the open")
        << documentAround([&](int i) {
               return i == kListPages - 1 ? QString("<ofd:Page ID=\"900\" BaseLoc=\"Pages/T2/Cont") : plain(i);
           })
        << -1;
    QTest::newRow("mismatched end tag fails the open")
        << documentAround([&](int i) { return i == 400 ? QString("<ofd:Page ID=\"1\"></ofd:Pag>") : plain(i); })
        << -1;
}

void TestOfdScale::longPageListForms()
{
    QFETCH(QByteArray, document);
    QFETCH(int, pages);
    zel_result rc = -1;
    zel_document_s *doc = open(write(turnsPackage(document)), &rc);
    if (pages < 0) {
        QVERIFY(!doc);
        QVERIFY(rc != 0);
        return;
    }
    QCOMPARE(rc, zel_result(0));
    QCOMPARE(zel_count_pages(doc), pages);
    for (int n : {1, 2, 3, 451, pages}) {
        const QImage image = zeltestRenderPage(doc, n, 0.25f, 0.0f);
        QVERIFY2(!image.isNull(), qPrintable(QString("page %1").arg(n)));
        QCOMPARE(pixelAt(image, 12, 12), kTurns[(n - 1) % 3]);
    }
    zel_close_document(doc);
}

void TestOfdScale::idsOfALongPageList()
{
    // A page's ID ties outline entries (and annotations) to it.  IDs that
    // carry into more digits, change in more than their last digit, or
    // are written with leading zeros are each read whole; the outline's
    // destinations find their pages by them.
    const auto idOf = [](int i) { return i < 300 ? 7 + i : i < 600 ? 1000 + 3 * i : 99990 + i; };
    QByteArray document = documentAround([&](int i) {
        return QString("<ofd:Page ID=\"%1%2\" BaseLoc=\"%3\"/>")
            .arg(i % 200 == 100 ? "00" : "")
            .arg(idOf(i))
            .arg(turnLoc(i));
    });
    const QList<int> targets = {0,   2,   3,   12,  13,  92,  93,  99,  100, 101, 102, 103,
                                 192, 299, 300, 333, 334, 599, 600, 609, 610, 899};
    QString outline = "<ofd:Outlines>";
    for (int t : targets)
        outline += QString("<ofd:OutlineElem Title=\"p%1\"><ofd:Actions><ofd:Action Event=\"CLICK\"><ofd:Goto>"
                           "<ofd:Dest Type=\"XYZ\" PageID=\"%2\" Left=\"0\" Top=\"0\"/></ofd:Goto></ofd:Action>"
                           "</ofd:Actions></ofd:OutlineElem>")
                       .arg(t)
                       .arg(idOf(t));
    outline += "</ofd:Outlines>";
    document.replace("</ofd:Document>", (outline + "</ofd:Document>").toUtf8());
    zel_document_s *doc = open(write(turnsPackage(document)));
    QVERIFY(doc);
    QCOMPARE(zel_count_pages(doc), kListPages);
    int seen = 0;
    for (fz_outline_s *node = zel_outline_root(doc); node; node = zel_outline_next(node), seen++) {
        QVERIFY(seen < targets.size());
        QCOMPARE(QString(zel_outline_get_title(node)), QString("p%1").arg(targets[seen]));
        int page = -2, pos[2] = {0, 0};
        QCOMPARE(zel_outline_get_pos(doc, node, &page, pos), zel_result(0));
        QCOMPARE(page, targets[seen] + 1); // numbered from 1
    }
    QCOMPARE(seen, int(targets.size()));
    zel_close_document(doc);
}

void TestOfdScale::editsOfALongPageListAreSaved()
{
    // Edits of a list read from the bytes change the file's tree, which
    // then has every page: nothing is lost or reordered by the save.
    zel_document_s *doc = open(write(turnsPackage(documentAround([](int i) {
        return QString("<ofd:Page ID=\"%1\" BaseLoc=\"%2\"/>").arg(i + 1).arg(turnLoc(i));
    }))));
    QVERIFY(doc);
    QCOMPARE(zel_delete_page(doc, 1), zel_result(0));
    QCOMPARE(zel_move_page_to(doc, kListPages - 1, 1), zel_result(0));
    // Now: the old last page (green), then the old pages 2, 3, ...
    const QList<QPair<int, QRgb>> expected = {
        {1, kGreen}, {2, kBlue}, {3, kGreen}, {4, kRed}, {kListPages - 1, kBlue}};
    const auto check = [&](zel_document_s *d) {
        QCOMPARE(zel_count_pages(d), kListPages - 1);
        for (const auto &e : expected)
            QCOMPARE(pixelAt(zeltestRenderPage(d, e.first, 0.25f, 0.0f), 12, 12), e.second);
    };
    check(doc);
    const QString saved = m_dir.filePath("long-list-edited.ofd");
    QCOMPARE(zel_document_write_copy(doc, saved.toUtf8().constData()), zel_result(0));
    zel_close_document(doc);
    doc = open(saved);
    QVERIFY(doc);
    check(doc);
    zel_close_document(doc);
}

void TestOfdScale::entriesFoundWhereverTheDirectoryHoldsThem()
{
    // The index grows as lookups read on through the directory: entries
    // after thousands of others, a name stored twice (the first wins, also
    // when the second is met first by another lookup's reading), and a
    // name found only without regard to case, at the very end.
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Pages/A/Content.xml", filledPage("255 0 0"));
    for (int i = 0; i < 3000; i++)
        zip.add(QString("Doc_0/Res/filler_%1.bin").arg(i), QByteArray("x"));
    zip.add("Doc_0/Pages/A/Content.xml", filledPage("0 255 0"));
    zip.add("Doc_0/Pages/B/Content.xml", filledPage("0 0 255"));
    zip.add("Doc_0/Document.xml",
            documentOf({"Pages/B/Content.xml", "Pages/A/Content.xml", "Pages/C/Content.xml"}));
    zip.add("DOC_0/PAGES/C/CONTENT.XML", filledPage("0 255 0"));
    zel_result rc = -1;
    zel_document_s *doc = open(write(zip.bytes()), &rc);
    QCOMPARE(rc, zel_result(0));
    QCOMPARE(zel_count_pages(doc), 3);
    const QList<QRgb> expected = {kBlue, kRed, kGreen};
    for (int n = 0; n < 3; n++)
        QCOMPARE(pixelAt(zeltestRenderPage(doc, n + 1, 0.25f, 0.0f), 12, 12), expected[n]);
    zel_close_document(doc);
}

void TestOfdScale::damageLateInALongDirectoryFailsTheOpen()
{
    // Entries are indexed as they are needed, but every record is checked
    // on opening: a damaged one near the end fails the open, as it did
    // when the whole directory was indexed then.
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Document.xml", documentOf({"Pages/P/Content.xml"}));
    zip.add("Doc_0/Pages/P/Content.xml", filledPage("255 0 0"));
    for (int i = 0; i < 2000; i++)
        zip.add(QString("Doc_0/Res/filler_%1.bin").arg(i), QByteArray("x"));
    QByteArray bytes = zip.bytes();
    const QByteArray central("PK\x01\x02", 4);
    int at = -1;
    for (int k = 0; k < 1990; k++)
        at = bytes.indexOf(central, at + 1);
    QVERIFY(at > 0);
    bytes[at + 2] = 'X';
    zel_result rc = 0;
    zel_document_s *doc = open(write(bytes), &rc);
    QVERIFY(!doc);
    char *msg = zel_get_error_msg(nullptr, rc);
    QVERIFY2(QByteArray(msg).contains("damaged ZIP directory"), msg);
    zel_free(msg);
}

void TestOfdScale::entriesFarAhead_data()
{
    // Entries stored in this order ("..." stands for 600 small entries of
    // other names, all ending alike, "DOC" for Document.xml listing the
    // references), and the colour each page must show: the first entry of
    // a name in the directory, in whatever form it is stored, however far
    // ahead of the entries read so far a lookup finds it, and whatever
    // else lies in the stretch of the directory around it.
    QTest::addColumn<QList<QByteArray>>("stored");
    QTest::addColumn<QStringList>("colours");
    QTest::addColumn<QStringList>("baseLocs");
    QTest::addColumn<QList<QRgb>>("expected");

    const QByteArray tidy = "Doc_0/Pages/P/Content.xml";
    const QStringList p = {"Pages/P/Content.xml"};
    QTest::newRow("Document.xml last") << QList<QByteArray>{tidy, "...", "DOC"} << QStringList{"255 0 0"} << p
                                       << QList<QRgb>{kRed};
    QTest::newRow("a name stored twice far ahead: the first wins")
        << QList<QByteArray>{"...", tidy, "...", tidy, "DOC"} << QStringList{"255 0 0", "0 0 255"} << p
        << QList<QRgb>{kRed};
    QTest::newRow("backslashes before the tidy name")
        << QList<QByteArray>{"...", "Doc_0\\Pages\\P\\Content.xml", "...", tidy, "DOC"}
        << QStringList{"255 0 0", "0 0 255"} << p << QList<QRgb>{kRed};
    QTest::newRow("a name ended early by a NUL before the tidy name")
        << QList<QByteArray>{"...", QByteArray("Doc_0/Pages/P/Content.xml\0junk", 30), "...", tidy, "DOC"}
        << QStringList{"255 0 0", "0 0 255"} << p << QList<QRgb>{kRed};
    QTest::newRow("a last part that cleaning drops, before the tidy name")
        << QList<QByteArray>{"...", "Doc_0/Pages/P/Content.xml/.", "...", tidy, "DOC"}
        << QStringList{"255 0 0", "0 0 255"} << p << QList<QRgb>{kRed};
    QTest::newRow("a part climbed back out of, before the tidy name")
        << QList<QByteArray>{"...", "Doc_0/Pages/Q/../P/Content.xml", "...", tidy, "DOC"}
        << QStringList{"255 0 0", "0 0 255"} << p << QList<QRgb>{kRed};
    QTest::newRow("a longer name that only ends like it")
        << QList<QByteArray>{"...", "Doc_0/Pages/XP/Content.xml", "...", tidy, "DOC"}
        << QStringList{"0 0 255", "255 0 0"} << p << QList<QRgb>{kRed};
    // A name found only without regard to case is the first such in the
    // directory, even after a lookup took a later entry ahead of it.
    QTest::newRow("any case: the first in the directory")
        << QList<QByteArray>{"...", "doc_0/pages/p/content.xml", "...", tidy, "DOC"}
        << QStringList{"0 0 255", "255 0 0"} << QStringList{"Pages/P/Content.xml", "PAGES/P/CONTENT.XML"}
        << QList<QRgb>{kRed, kBlue};
    QTest::newRow("a name whose last part is not ASCII")
        << QList<QByteArray>{"...", QString("Doc_0/Pages/P/页.xml").toUtf8(), "...", "DOC"}
        << QStringList{"0 255 0"} << QStringList{QString("Pages/P/页.xml")} << QList<QRgb>{kGreen};
    // More names far ahead than lookups skim for: the rest are read in
    // order, and each is still the first of its name.
    QList<QByteArray> many = {"..."};
    QStringList manyColours, manyLocs;
    QList<QRgb> manyExpected;
    for (int i = 6; i >= 0; i--) {
        many << QString("Doc_0/Pages/P%1/Content.xml").arg(i).toUtf8() << "...";
        manyColours << (i % 2 ? "255 0 0" : "0 0 255");
    }
    many << QString("Doc_0/Pages/P3/Content.xml").toUtf8() << "DOC";
    manyColours << "0 255 0";
    for (int i = 0; i < 7; i++) {
        manyLocs << QString("Pages/P%1/Content.xml").arg(i);
        manyExpected << (i % 2 ? kRed : kBlue);
    }
    QTest::newRow("seven names far ahead, in the reverse order") << many << manyColours << manyLocs
                                                                << manyExpected;
}

void TestOfdScale::entriesFarAhead()
{
    QFETCH(QList<QByteArray>, stored);
    QFETCH(QStringList, colours);
    QFETCH(QStringList, baseLocs);
    QFETCH(QList<QRgb>, expected);
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    int colour = 0, filler = 0;
    for (const QByteArray &name : stored) {
        if (name == "...") {
            for (int i = 0; i < 600; i++)
                zip.add(QString("Doc_0/Res/F%1/filler.bin").arg(filler++), QByteArray("x"));
        } else if (name == "DOC") {
            zip.add("Doc_0/Document.xml", documentOf(baseLocs));
        } else {
            zip.addRaw(name, filledPage(colours[colour++]));
        }
    }
    zel_result rc = -1;
    zel_document_s *doc = open(write(zip.bytes()), &rc);
    QCOMPARE(rc, zel_result(0));
    QCOMPARE(zel_count_pages(doc), baseLocs.size());
    for (int n = 0; n < baseLocs.size(); n++) {
        const QImage image = zeltestRenderPage(doc, n + 1, 0.25f, 0.0f);
        QVERIFY2(!image.isNull(), qPrintable(baseLocs[n]));
        QCOMPARE(pixelAt(image, 12, 12), expected[n]);
    }
    zel_close_document(doc);
}

void TestOfdScale::documentLastDamagedAfterItsFirstPage_data()
{
    // Document.xml last and deflated, a long list whose stream breaks
    // after the first page's element: the open fails and says why, never
    // a document of the pages before the break.
    QTest::addColumn<QString>("damage");
    QTest::newRow("stream cut short") << "cut";
    QTest::newRow("bytes overwritten") << "overwritten";
}

void TestOfdScale::documentLastDamagedAfterItsFirstPage()
{
    QFETCH(QString, damage);
    const int pages = 3000;
    QStringList locs;
    for (int i = 0; i < pages; i++)
        locs << QString("Pages/Page_%1/Content.xml").arg(i);
    const QByteArray document = documentOf(locs);
    const QByteArray z = qCompress(document, 9);
    QByteArray deflated = z.mid(6, z.size() - 10);
    if (damage == "cut")
        deflated.truncate(deflated.size() / 2);
    else
        for (int i = deflated.size() / 2; i < deflated.size() / 2 + 64; i++)
            deflated[i] = char(0xff);
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    for (int i = 0; i < pages; i++)
        zip.add("Doc_0/" + locs[i], filledPage("255 0 0"));
    zip.addDeflatedAs("Doc_0/Document.xml", deflated, document);
    zel_result rc = 0;
    zel_document_s *doc = open(write(zip.bytes()), &rc);
    QVERIFY2(!doc, qPrintable(QString("opened with %1 pages").arg(doc ? zel_count_pages(doc) : 0)));
    QVERIFY(rc != 0);
    char *msg = zel_get_error_msg(nullptr, rc);
    QVERIFY2(QByteArray(msg).contains("Document.xml"), msg);
    zel_free(msg);
}

void TestOfdScale::longListWhoseSizeIsClaimedWrong_data()
{
    // Document.xml of a long list is read into a block of its own sized by
    // what the directory claims: one claiming too little grows (across
    // 2 MiB too), one claiming too much holds it with room to spare.
    QTest::addColumn<int>("pages");
    QTest::addColumn<double>("claimed"); // x the real size
    QTest::newRow("claims three quarters") << 14000 << 0.75;
    QTest::newRow("claims three quarters, grows past 2 MiB") << 50000 << 0.75;
    QTest::newRow("claims three times") << 14000 << 3.0;
}

void TestOfdScale::longListWhoseSizeIsClaimedWrong()
{
    QFETCH(int, pages);
    QFETCH(double, claimed);
    const QByteArray document = documentAround(
        [](int i) { return QString("<ofd:Page ID=\"%1\" BaseLoc=\"%2\"/>").arg(i + 1).arg(turnLoc(i)); },
        QString(), "ofd:Pages", pages);
    const QByteArray package = turnsPackage(document, claimed);
    zel_result rc = -1;
    zel_document_s *doc = open(write(package), &rc);
    QCOMPARE(rc, zel_result(0));
    QCOMPARE(zel_count_pages(doc), pages);
    for (int n : {1, 2, pages})
        QCOMPARE(pixelAt(zeltestRenderPage(doc, n, 0.25f, 0.0f), 12, 12), kTurns[(n - 1) % 3]);
    zel_close_document(doc);
}

QTEST_GUILESS_MAIN(TestOfdScale)
#include "tst_ofdscale.moc"
