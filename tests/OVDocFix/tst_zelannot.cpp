// The engine's annotations: what it reads from OFD and PDF files (types,
// flags, texts, dates, places), the hit test, walks that delete, refused
// values, drawing on screen and in print through any page handle, and
// annotations made, moved and deleted that survive a save.
#include "annottestpackage.h"
#include "ofdtexttest.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QtTest>

#include <cmath>
#include <cstdlib>
#include <ctime>

using namespace OfdTest;
using namespace OfdTextTest;
using namespace AnnotTest;

namespace {

// qRgb sets the alpha byte too, so this is 0xffffffff; comparisons against masked pixels mask it
// with 0xffffff first.
const QRgb kWhite = qRgb(255, 255, 255);

// Collects the handles up front, so a test can index them and go on holding one after its
// annotation is deleted. A page with no annotations gives a null first handle and so an empty
// list.
QList<zel_annot_s *> walk(fz_page_s *page)
{
    QList<zel_annot_s *> out;
    for (zel_annot_s *a = zel_get_all_annot_in_page(page); a; a = zel_annot_next(a))
        out << a;
    return out;
}

// The engine fills left, top, right and bottom, not a width and height, hence the two corner
// points. A refused read gives a null rectangle, which fails a comparison with a real place.
QRectF rectOf(zel_annot_s *a)
{
    float r[4] = {0, 0, 0, 0};
    if (zel_annot_get_rect(a, r) != 0)
        return QRectF();
    return QRectF(QPointF(r[0], r[1]), QPointF(r[2], r[3]));
}

// Compares the four edges one by one, so a right place with a wrong size fails too. The default
// tolerance of a hundredth of a pixel leaves room for float rounding only; an edge that is not a
// number fails, since comparing it is false.
bool near(const QRectF &a, const QRectF &b, double tolerance = 0.01)
{
    return qAbs(a.left() - b.left()) <= tolerance && qAbs(a.top() - b.top()) <= tolerance &&
           qAbs(a.right() - b.right()) <= tolerance && qAbs(a.bottom() - b.bottom()) <= tolerance;
}

// The limits let pure red through at opacity 0.8 over white: green and blue are then 0.2 * 255 =
// 51, below 60. White fails on its green of 255.
bool isRed(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}

// Adds the bool of each pixel as 0 or 1. A null image has no rows and counts 0, so tests that
// expect no red also look for red at another moment or check the walk.
int redCount(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); y++)
        for (int x = 0; x < image.width(); x++)
            n += isRed(image.pixel(x, y));
    return n;
}

// The page printed whole at zoom 1 (annotations and content), or a null
// image.
QImage printPage(zel_document_s *doc, int number)
{
    int32_t box[4];
    // The page box becomes the print area unchanged, so the image covers the whole page and its
    // pixels can be compared with those of the screen picture.
    if (zel_document_get_page_box(doc, number, 0, box) != 0)
        return QImage();
    const float area[4] = {float(box[0]), float(box[1]), float(box[2]), float(box[3])};
    zel_pixmap *pix = zel_print_get_page_pixmap(doc, number, 0, area, ZEL_PRINT_BODY | ZEL_PRINT_ANNOTS | ZEL_PRINT_JOB,
                                                1.0f, nullptr, 0, 96, 96);
    if (!pix)
        return QImage();
    const int w = zel_pixmap_get_width(pix), h = zel_pixmap_get_height(pix);
    // This QImage constructor only wraps the pixmap's buffer, with rows of w * 4 bytes. The copy()
    // must come before the pixmap is dropped, or the returned image would point into released
    // memory.
    QImage image = QImage(zel_pixmap_get_data(pix), w, h, w * 4, QImage::Format_ARGB32_Premultiplied).copy();
    zel_drop_pixmap(doc, pix);
    return image;
}

// The document's own pixels of page 1 through a fresh handle.
QImage pagePicture(zel_document_s *doc, int number = 1)
{
    return zeltestRenderPage(doc, number, 1.0f, 0.0f);
}

} // namespace

// Qt Test runs the private slots in the order declared, initTestCase first and cleanupTestCase
// last. A slot with a _data partner runs once for each row that the partner adds, and fetches the
// columns by name, so names and types must agree on both sides.
class TestZelAnnot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Pairs with zel_library_init in initTestCase and runs after the last test, when the documents
    // that passing tests opened are closed.
    void cleanupTestCase() { zel_library_release(); }
    void ofdFields_data();
    void ofdFields();
    void pdfFields_data();
    void pdfFields();
    void pdfWalkLeavesOutWidgetsAndPopups();
    void hitTest();
    void walkWhileDeleting();
    void refusedValues_data();
    void refusedValues();
    void changesReachEveryHandle_data();
    void changesReachEveryHandle();
    void screenAndPrint();
    void roundTrip_data();
    void roundTrip();
    void savedOfdFiles();
    void popplerDrawsSavedRectangle();
    void movingForeignAnnotationScalesIt();
    void annotationListParsedOnce();

private:
    // Writes the bytes to a file of its own and opens that. Returns null if the writing or the
    // opening fails, so callers check the result before loading a page; the caller closes the
    // document.
    zel_document_s *open(const QByteArray &bytes, const QString &suffix = "ofd");
    QString m_lastPath;
    // Holds both the input files and the saved copies; the directory is removed along with the
    // test object, after the last slot.
    QTemporaryDir m_dir;
};

void TestZelAnnot::initTestCase()
{
    // Dates without a zone are local time: a fixed zone of UTC+8.
    qputenv("TZ", "CST-8");
    // qputenv changes only the environment; tzset makes the C library take the zone up. In this
    // notation the sign counts westwards, so CST-8 lies eight hours ahead of UTC. It has to happen
    // before a date is read, as the expected numbers of ofdFields depend on it.
    tzset();
    QVERIFY(m_dir.isValid());
    zel_library_init(1, 0);
}

zel_document_s *TestZelAnnot::open(const QByteArray &bytes, const QString &suffix)
{
    // Static, so the number keeps growing over all tests and data rows, and no call overwrites the
    // file of a document that is still open.
    static int count = 0;
    m_lastPath = m_dir.filePath(QString("doc%1.%2").arg(++count).arg(suffix));
    if (!writeFile(m_lastPath, bytes))
        return nullptr;
    zel_document_s *doc = nullptr;
    if (zel_open_document(m_lastPath.toUtf8().constData(), &doc, 0) != 0)
        return nullptr;
    // The expected pixel positions rest on these settings. roundTrip gives the same ones to the
    // document it opens again, so that rectangles before and after can be compared.
    zel_set_show_params(doc, 1.0f, 0.0f);
    return doc;
}

// ---- what is read from files ------------------------------------------------

void TestZelAnnot::ofdFields_data()
{
    QTest::addColumn<QString>("annotXml");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("creator");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<uint>("date");

    // Shared by three rows that write the same moment in different ways: with a blank, with a T,
    // and in UTC.
    const uint may28 = 1622177375; // 2021-05-28 12:49:35 +08:00
    // Three sources disagree here: the parameter says 32, Square would be 4, and Path alone would
    // be -1. The parameter decides. This row also has ReadOnly given as false.
    QTest::newRow("engine type in Parameters wins over Subtype and Type")
        << annot(100, "Type=\"Path\" Subtype=\"Square\" ReadOnly=\"false\"", "10 10 20 20", "255 0 0",
                 parameter("zel.type", "32"))
        << 32 << false << true << "" << "" << 0u;
    // FreeText gives 2, where the Type Stamp would have given 12.
    QTest::newRow("known Subtype over Type") << annot(100, "Type=\"Stamp\" Subtype=\"FreeText\"", "10 10 20 20")
                                             << 2 << true << true << "" << "" << 0u;
    // Another spelling for the type that Square has, 4; without the match it would fall to Path
    // and give -1.
    QTest::newRow("Subtype another writer's name, any case")
        << annot(100, "Type=\"Path\" Subtype=\"rectangle\"", "10 10 20 20") << 4 << true << true << ""
        << "" << 0u;
    // A Subtype that is not recognised must not end the search: Type is still asked, and Link
    // gives 1.
    QTest::newRow("unknown Subtype falls to Type Link") << annot(100, "Type=\"Link\" Subtype=\"None\"", "10 10 20 20")
                                                       << 1 << true << true << "" << "" << 0u;
    QTest::newRow("Highlight") << annot(100, "Type=\"Highlight\"", "10 10 20 20") << 8 << true << true << ""
                               << "" << 0u;
    QTest::newRow("Stamp") << annot(100, "Type=\"Stamp\"", "10 10 20 20") << 12 << true << true << "" << ""
                           << 0u;
    QTest::newRow("Watermark") << annot(100, "Type=\"Watermark\"", "10 10 20 20") << 23 << true << true << ""
                               << "" << 0u;
    // Path says only how the annotation is drawn, so with no Subtype or parameter there is no type
    // to report and -1 comes back. The date rows below use it for that reason and expect -1 too.
    QTest::newRow("Path without Subtype is unknown")
        << annot(100, "Type=\"Path\"", "10 10 20 20") << -1 << true << true << "" << "" << 0u;
    // The blanks around the remark are in the file but not in the answer. The Chinese texts check
    // that the engine hands out UTF-8.
    QTest::newRow("invisible, not read-only, texts")
        << annot(100, "Type=\"Path\" Visible=\"false\" ReadOnly=\"false\" Creator=\"张三\"", "10 10 20 20",
                 "255 0 0", "<Remark>  备注  </Remark>")
        << -1 << false << false << "张三"
        << "备注" << 0u;
    QTest::newRow("date and time with a blank, local")
        << annot(100, "Type=\"Path\" LastModDate=\"2021-05-28 12:49:35\"", "10 10 20 20") << -1 << true << true
        << "" << "" << may28;
    QTest::newRow("date and time with T, local")
        << annot(100, "Type=\"Path\" LastModDate=\"2021-05-28T12:49:35\"", "10 10 20 20") << -1 << true << true
        << "" << "" << may28;
    // 04:49:35 in UTC is 12:49:35 at UTC+8, hence the same number as the two rows above. Treating
    // the Z as local time would give a result 8 hours too small.
    QTest::newRow("date and time in UTC")
        << annot(100, "Type=\"Path\" LastModDate=\"2021-05-28T04:49:35Z\"", "10 10 20 20") << -1 << true << true
        << "" << "" << may28;
    // 12:49:35 is 43200 + 2940 + 35 = 46175 seconds after midnight, and 1622177375 - 46175 =
    // 1622131200.
    QTest::newRow("date alone is local midnight")
        << annot(100, "Type=\"Path\" LastModDate=\"2021-05-28\"", "10 10 20 20") << -1 << true << true << ""
        << "" << 1622131200u;
    // The value is above 2147483647, the largest signed 32-bit number, and below 4294967295: the
    // date has to stay unsigned all the way through.
    QTest::newRow("zel.date wins over LastModDate")
        << annot(100, "Type=\"Path\" LastModDate=\"2000-01-01\"", "10 10 20 20", "255 0 0",
                 parameter("zel.date", "4102444800"))
        << -1 << true << true << "" << "" << 4102444800u;
    // Text that cannot be read as a date gives 0, the same as no date at all, and the annotation
    // itself is still listed.
    QTest::newRow("date that is no date") << annot(100, "Type=\"Path\" LastModDate=\"yesterday\"", "10 10 20 20")
                                          << -1 << true << true << "" << "" << 0u;
}

void TestZelAnnot::ofdFields()
{
    QFETCH(QString, annotXml);
    QFETCH(int, type);
    QFETCH(bool, readOnly);
    QFETCH(bool, visible);
    QFETCH(QString, creator);
    QFETCH(QString, remark);
    QFETCH(uint, date);
    // The braces make a list of one annotation text for a package with a single page, so the walk
    // below must find exactly one.
    zel_document_s *doc = open(annotPackage({annotXml}));
    QVERIFY(doc);
    fz_page_s *page = zel_load_page(doc, 1);
    QList<zel_annot_s *> all = walk(page);
    QCOMPARE(all.size(), 1);
    zel_annot_s *a = all.first();
    QCOMPARE(zel_annot_get_type(a), type);
    // The engine answers with an int, and only zero or not zero counts here.
    QCOMPARE(zel_annot_is_readonly(a) != 0, readOnly);
    QCOMPARE(zel_annot_is_visable(a) != 0, visible);
    QCOMPARE(zel_annot_is_hide(a), 0);
    QCOMPARE(QString::fromUtf8(zel_annot_get_creator(a)), creator);
    QCOMPARE(QString::fromUtf8(zel_annot_get_remark(a)), remark);
    QCOMPARE(zel_annot_get_date(a), uint32_t(date));
    // The Boundary, 10 10 20 20 mm, in page pixels.
    const double k = 96.0 / 25.4;
    // The last two numbers of a Boundary are width and height, so the right edge is 10 + 20 = 30
    // mm. At 96 pixels an inch, 10 mm are 37.80 pixels and 30 mm are 113.39.
    QVERIFY(near(rectOf(a), QRectF(QPointF(10 * k, 10 * k), QPointF(30 * k, 30 * k)), 0.01));
    zel_drop_page(page);
    zel_close_document(doc);
}

// The PDF counterpart of ofdFields_data, with other defaults: a dictionary without /F is visible
// and not read-only. The type numbers are the same for both formats, such as 4 for a square and 12
// for a stamp.
void TestZelAnnot::pdfFields_data()
{
    QTest::addColumn<QByteArray>("dict");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("creator");
    QTest::addColumn<uint>("date");

    QTest::newRow("square") << pdfAnnot("Square", "30 30 60 60") << 4 << false << true << "" << 0u;
    // MuPDF 1.21 numbers Redact 12 and Stamp 13: types go by name.
    QTest::newRow("stamp by name") << pdfAnnot("Stamp", "30 30 60 60") << 12 << false << true << "" << 0u;
    QTest::newRow("caret") << pdfAnnot("Caret", "30 30 60 60") << 13 << false << true << "" << 0u;
    QTest::newRow("ink") << pdfAnnot("Ink", "30 30 60 60") << 14 << false << true << "" << 0u;
    // A kind that the engine has no number for is still listed in the walk, with type -1.
    QTest::newRow("redaction is no engine type") << pdfAnnot("Redact", "30 30 60 60") << -1 << false << true << ""
                                                 << 0u;
    // The engine's own key beats the Subtype, just as zel.type does in an OFD file.
    QTest::newRow("engine type key wins") << pdfAnnot("Square", "30 30 60 60", "/ZelType 33") << 33 << false
                                          << true << "" << 0u;
    // /F is a sum of flag bits; 2 is the hidden bit alone. A hidden PDF annotation is reported as
    // not visible.
    QTest::newRow("hidden flag") << pdfAnnot("Square", "30 30 60 60", "/F 2") << 4 << false << false << "" << 0u;
    // 36 is 32 for no-view plus 4 for print: an annotation that may be printed still counts as not
    // visible on screen.
    QTest::newRow("no-view flag") << pdfAnnot("Square", "30 30 60 60", "/F 36") << 4 << false << false << ""
                                  << 0u;
    // 68 is 64 for read-only plus 4 for print.
    QTest::newRow("read-only flag") << pdfAnnot("Square", "30 30 60 60", "/F 68") << 4 << true << true << ""
                                    << 0u;
    // 132 is 128 for locked plus 4 for print. The engine has one read-only answer for both the
    // read-only and the locked bit.
    QTest::newRow("locked flag") << pdfAnnot("Square", "30 30 60 60", "/F 132") << 4 << true << true << "" << 0u;
    // FEFF marks the text as UTF-16 with the high byte first; 5F20 and 4E09 are the two characters
    // of the name. The date names its own zone and gives the same moment as the OFD rows,
    // 1622177375.
    QTest::newRow("author in UTF-16, date with zone")
        << pdfAnnot("Square", "30 30 60 60", "/T <FEFF5F204E09> /M (D:20210528124935+08'00')") << 4 << false
        << true << "张三" << 1622177375u;
}

void TestZelAnnot::pdfFields()
{
    QFETCH(QByteArray, dict);
    QFETCH(int, type);
    QFETCH(bool, readOnly);
    QFETCH(bool, visible);
    QFETCH(QString, creator);
    QFETCH(uint, date);
    zel_document_s *doc = open(annotPdf({dict}), "pdf");
    QVERIFY(doc);
    fz_page_s *page = zel_load_page(doc, 1);
    QList<zel_annot_s *> all = walk(page);
    QCOMPARE(all.size(), 1);
    zel_annot_s *a = all.first();
    QCOMPARE(zel_annot_get_type(a), type);
    QCOMPARE(zel_annot_is_readonly(a) != 0, readOnly);
    QCOMPARE(zel_annot_is_visable(a) != 0, visible);
    QCOMPARE(QString::fromUtf8(zel_annot_get_creator(a)), creator);
    QCOMPARE(zel_annot_get_date(a), uint32_t(date));
    // Rect 30 30 60 60 pt on a 300 pt page: y flips, 4/3 pixel a point.
    QVERIFY(near(rectOf(a), QRectF(QPointF(40, 320), QPointF(80, 360))));
    zel_drop_page(page);
    zel_close_document(doc);
}

void TestZelAnnot::pdfWalkLeavesOutWidgetsAndPopups()
{
    // Four annotations go in and two come out of the walk: the square, type 4, and the link, type
    // 1. The pop-up and the form field stay out of the list but are part of the file.
    zel_document_s *doc = open(annotPdf({pdfAnnot("Square", "30 30 60 60", "/Popup %1"),
                                         pdfAnnot("Popup", "100 100 200 200", "/Parent %0"),
                                         pdfAnnot("Widget", "10 10 20 20", "/FT /Btn"),
                                         pdfAnnot("Link", "200 200 250 250")}),
                               "pdf");
    QVERIFY(doc);
    fz_page_s *page = zel_load_page(doc, 1);
    QList<zel_annot_s *> all = walk(page);
    QCOMPARE(all.size(), 2);
    QCOMPARE(zel_annot_get_type(all.at(0)), 4);
    QCOMPARE(zel_annot_get_type(all.at(1)), 1);
    // Deleting the square takes its pop-up along; the link goes too.
    QCOMPARE(zel_delete_annot(all.at(0)), 0);
    QCOMPARE(zel_delete_annot(all.at(1)), 0);
    const QString saved = m_dir.filePath("nopopup.pdf");
    QCOMPARE(zel_document_write_copy(doc, saved.toUtf8().constData()), 0);
    zel_drop_page(page);
    zel_close_document(doc);
    const QByteArray bytes = MirvexTest::readFile(saved);
    // The search finds the square's /Popup key as well as the pop-up's own Subtype, so both must
    // be gone from the saved file.
    QVERIFY(!bytes.contains("/Popup"));
    QVERIFY(!bytes.contains("/Square"));
    // The field was never in the walk and must survive the deletions. Finding it also shows that
    // names can be read as plain text in this file, which gives the two searches above their
    // meaning.
    QVERIFY(bytes.contains("/Widget"));
}

// ---- the hit test, walks and refusals -----------------------------------------

void TestZelAnnot::hitTest()
{
    const QString file = annot(100, "Type=\"Path\"", "10 10 40 40") +  // A: 10..50 mm
                         annot(200, "Type=\"Path\"", "30 30 40 40") +  // B: 30..70 mm, drawn over A
                         annot(300, "Type=\"Watermark\"", "0 0 100 100", "0 0 255",
                               parameter("zel.type", "27")) +          // over the whole page
                         annot(400, "Type=\"Path\" Visible=\"false\"", "75 75 10 10");
    zel_document_s *doc = open(annotPackage({file}));
    QVERIFY(doc);
    fz_page_s *page = zel_load_page(doc, 1);
    QList<zel_annot_s *> all = walk(page);
    QCOMPARE(all.size(), 4);
    zel_annot_s *a = all[0], *b = all[1], *watermark = all[2], *invisible = all[3];
    const double k = 96.0 / 25.4;
    // Takes millimetres, as the boundaries above do, and asks the engine in page pixels.
    auto at = [&](double xmm, double ymm) { return zel_get_annot(page, float(xmm * k), float(ymm * k)); };

    // The watermark covers this point too and comes later in page order, so order alone would have
    // chosen it. It gives way to A.
    QCOMPARE(at(20, 20), a);
    QCOMPARE(at(40, 40), b);                   // the last in page order
    // The edge belongs to the annotation: the point is the exact corner of A's Boundary.
    QCOMPARE(zel_get_annot(page, float(10 * k), float(10 * k)), a); // its edge
    QCOMPARE(at(5, 5), watermark);             // only when nothing else is there
    // The watermark lies here as well, but the invisible annotation wins. Visible in the file and
    // hidden in the session are separate things: only the second, tested next on B, takes an
    // annotation out of the hit test.
    QCOMPARE(at(80, 80), invisible);           // hit, whatever it shows
    QCOMPARE(zel_annot_set_hide(b), 0);
    QCOMPARE(at(40, 40), a);                   // hidden ones are passed over
    QCOMPARE(zel_annot_cancel_hide(b), 0);
    QCOMPARE(at(40, 40), b);
    // A point this far out is refused as an argument and leaves an error on the document, besides
    // giving no annotation.
    QVERIFY(!zel_get_annot(page, 1e9f, 1e9f));
    QCOMPARE(zel_get_last_error(doc), zel_result(ZEL_ERROR_ARGUMENT));
    QCOMPARE(zel_delete_annot(watermark), 0);
    // The same point hit the watermark before; with that deleted, nothing else reaches (5, 5).
    QVERIFY(!at(5, 5));
    zel_drop_page(page);
    zel_close_document(doc);
}

void TestZelAnnot::walkWhileDeleting()
{
    QString file;
    // The squares start at 5, 20, 35, 50 and 65 mm and are 10 mm wide, so they do not overlap.
    for (int i = 0; i < 5; i++)
        file += annot(100 + 10 * i, "Type=\"Path\"", QString("%1 10 10 10").arg(5 + 15 * i));
    zel_document_s *doc = open(annotPackage({file}));
    QVERIFY(doc);
    fz_page_s *page = zel_load_page(doc, 1);
    QList<zel_annot_s *> all = walk(page);
    QCOMPARE(all.size(), 5);

    // The middle one goes; a walk standing on it goes on to the next.
    QCOMPARE(zel_delete_annot(all[2]), 0);
    // The handle of a deleted annotation must stay readable while the document is open and keep
    // its way to the next one. Freeing the record at once would break a caller that deletes inside
    // its walk.
    QCOMPARE(zel_annot_next(all[2]), all[3]);
    // A dead handle is refused, and answers nothing.
    QCOMPARE(zel_delete_annot(all[2]), zel_result(ZEL_ERROR_ARGUMENT));
    // A rectangle that a live annotation would accept, so the refusal below can only come from the
    // dead handle.
    const float r[4] = {1, 1, 2, 2};
    QCOMPARE(zel_annot_set_rect(all[2], r), zel_result(ZEL_ERROR_ARGUMENT));
    QCOMPARE(zel_annot_set_hide(all[2]), zel_result(ZEL_ERROR_ARGUMENT));
    QCOMPARE(zel_annot_get_type(all[2]), -1);
    // The answer is a null pointer, not an empty text, so callers have to check before they make a
    // string of it.
    QVERIFY(!zel_annot_get_creator(all[2]));
    float out[4];
    QCOMPARE(zel_annot_get_rect(all[2], out), zel_result(ZEL_ERROR_ARGUMENT));

    // Deleting each as the walk reaches it, taking the next one first.
    int deleted = 0;
    // The loop header has no step of its own; the next handle is fetched before the deletion and
    // assigned at the end of the body.
    for (zel_annot_s *a = zel_get_all_annot_in_page(page); a;) {
        zel_annot_s *next = zel_annot_next(a);
        QCOMPARE(zel_delete_annot(a), 0);
        ++deleted;
        a = next;
    }
    // Five were made and the middle one is already gone, which leaves four for this loop.
    QCOMPARE(deleted, 4);
    QVERIFY(walk(page).isEmpty());
    // Another handle of the page sees the same: the records are the
    // document's.
    fz_page_s *other = zel_load_page(doc, 1);
    QVERIFY(walk(other).isEmpty());
    zel_drop_page(other);
    zel_drop_page(page);
    // Annotations made without a colour are drawn red, as annotationListParsedOnce counts them, so
    // a remaining one would show up here.
    QCOMPARE(redCount(pagePicture(doc)), 0);
    zel_close_document(doc);
}

// Names one bad argument each. A new value needs a row in refusedValues_data and a case in the
// switch of refusedValues.
enum Refusal {
    RectNaN, RectHuge, RectInsideOut, AlphaNegative, AlphaAboveOne, WidthNegative, WidthNaN, ColourFour,
    ColourAboveOne, ColourNull, FillAboveOne, PathInfinite, CreatorNull
};
// Lets the enum be used as a column type of the test table. The macro must stand outside of a
// namespace, which is why the enum is not in the unnamed one above.
Q_DECLARE_METATYPE(Refusal)

void TestZelAnnot::refusedValues_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Refusal>("refusal");
    for (const QString &kind : {QString("ofd"), QString("pdf")}) {
        // addRow formats the row's name, so the same refusal gets one row for each kind of file,
        // such as "ofd negative width" and "pdf negative width".
        auto row = [&](const char *name, Refusal r) { QTest::addRow("%s %s", qPrintable(kind), name) << kind << r; };
        row("rectangle not a number", RectNaN);
        row("rectangle beyond a million", RectHuge);
        row("rectangle inside out", RectInsideOut);
        row("negative opacity", AlphaNegative);
        row("opacity above one", AlphaAboveOne);
        row("negative width", WidthNegative);
        row("width not a number", WidthNaN);
        row("four colour components", ColourFour);
        row("colour above one", ColourAboveOne);
        row("no colour", ColourNull);
        row("fill colour above one", FillAboveOne);
        row("infinite corner", PathInfinite);
        row("no creator", CreatorNull);
    }
}

// Sets up a complete square with valid values, takes a picture, makes a single bad call and then
// checks that nothing has changed: the call must be refused as a whole, not carried out in part.
void TestZelAnnot::refusedValues()
{
    QFETCH(QString, kind);
    QFETCH(Refusal, refusal);
    zel_document_s *doc = kind == "ofd" ? open(annotPackage({QString()})) : open(annotPdf({}), "pdf");
    QVERIFY(doc);
    fz_page_s *page = zel_load_page(doc, 1);
    zel_annot_s *a = zel_create_annot(page, ZEL_ANNOT_SQUARE);
    QVERIFY(a);
    const float rect[4] = {20, 20, 120, 80};
    const float red[3] = {1, 0, 0};
    QCOMPARE(zel_annot_set_rect(a, rect), 0);
    QCOMPARE(zel_annot_set_rect_path(a, zel_point{22, 22}, zel_point{118, 78}), 0);
    QCOMPARE(zel_annot_set_strokecolor(a, red, 3), 0);
    QCOMPARE(zel_annot_set_width(a, 3), 0);
    QCOMPARE(zel_annot_set_creator(a, "before"), 0);
    // Set after the other values and long past, so that a refused call which still touched the
    // date would be seen below.
    QCOMPARE(zel_annot_set_date(a, 1000000), 0);
    const QImage before = pagePicture(doc);
    // Makes sure that the square is really drawn; otherwise the comparison of pictures at the end
    // would hold for two blank pages.
    QVERIFY(redCount(before) > 100);

    const float nan = std::nanf("");
    const float inf = INFINITY;
    // Each array breaks one rule only. rOut has its right edge, 10, left of its left edge, 50,
    // while top and bottom are in order; rHuge has a single edge beyond the limit.
    const float rNaN[4] = {nan, 0, 10, 10}, rHuge[4] = {0, 0, 2e6f, 10}, rOut[4] = {50, 50, 10, 60};
    // All values of four are in range, so only the count of 4 can be refused; above has a proper
    // count and one value over 1.
    const float four[4] = {1, 0, 0, 0}, above[3] = {1.5f, 0, 0};
    // Starts as success, so a refusal without a case in the switch fails the comparison after it.
    zel_result rc = ZEL_OK;
    switch (refusal) {
    case RectNaN: rc = zel_annot_set_rect(a, rNaN); break;
    case RectHuge: rc = zel_annot_set_rect(a, rHuge); break;
    case RectInsideOut: rc = zel_annot_set_rect(a, rOut); break;
    case AlphaNegative: rc = zel_annot_set_alpha(a, -0.1f); break;
    case AlphaAboveOne: rc = zel_annot_set_alpha(a, 1.5f); break;
    case WidthNegative: rc = zel_annot_set_width(a, -1); break;
    case WidthNaN: rc = zel_annot_set_width(a, nan); break;
    case ColourFour: rc = zel_annot_set_strokecolor(a, four, 4); break;
    case ColourAboveOne: rc = zel_annot_set_strokecolor(a, above, 3); break;
    case ColourNull: rc = zel_annot_set_strokecolor(a, nullptr, 3); break;
    // The square has no fill so far. A refused fill colour must not switch one on, which the
    // picture would show.
    case FillAboveOne: rc = zel_annot_set_fillcolor(a, above, 3); break;
    case PathInfinite: rc = zel_annot_set_rect_path(a, zel_point{inf, 0}, zel_point{10, 10}); break;
    case CreatorNull: rc = zel_annot_set_creator(a, nullptr); break;
    }
    QCOMPARE(rc, zel_result(ZEL_ERROR_ARGUMENT));
    QVERIFY(near(rectOf(a), QRectF(QPointF(20, 20), QPointF(120, 80))));
    QCOMPARE(zel_annot_get_date(a), uint32_t(1000000));
    QCOMPARE(QString::fromUtf8(zel_annot_get_creator(a)), QString("before"));
    QCOMPARE(pagePicture(doc), before);
    zel_drop_page(page);
    zel_close_document(doc);
}

// ---- drawing --------------------------------------------------------------------

void TestZelAnnot::changesReachEveryHandle_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("ofd") << "ofd";
    QTest::newRow("pdf") << "pdf";
}

void TestZelAnnot::changesReachEveryHandle()
{
    QFETCH(QString, kind);
    zel_document_s *doc = kind == "ofd" ? open(annotPackage({QString()})) : open(annotPdf({}), "pdf");
    QVERIFY(doc);
    // Two handles of the same page: changes are made through editor, and the drawing is checked
    // through viewer, which is never loaded again.
    fz_page_s *editor = zel_load_page(doc, 1);
    fz_page_s *viewer = zel_load_page(doc, 1);
    const QRectF area(0, 0, 300, 300);
    QCOMPARE(redCount(zeltestRender(viewer, area, 1, 0)), 0); // the viewer's lists are recorded now

    zel_annot_s *a = zel_create_annot(editor, ZEL_ANNOT_SQUARE);
    QVERIFY(a);
    const float rect[4] = {50, 50, 150, 150};
    const float red[3] = {1, 0, 0};
    QCOMPARE(zel_annot_set_rect(a, rect), 0);
    QCOMPARE(zel_annot_set_rect_path(a, zel_point{52, 52}, zel_point{148, 148}), 0);
    QCOMPARE(zel_annot_set_fillcolor(a, red, 3), 0);
    // The filled square runs from 52 to 148, 96 pixels each way, so about 9216 are red; 5000
    // leaves a wide margin.
    QVERIFY(redCount(zeltestRender(viewer, area, 1, 0)) > 5000);
    // The same record through the other handle.
    QCOMPARE(zel_get_annot(viewer, 100, 100), a);

    QCOMPARE(zel_annot_set_hide(a), 0);
    QCOMPARE(redCount(zeltestRender(viewer, area, 1, 0)), 0);
    QCOMPARE(zel_annot_cancel_hide(a), 0);
    const float moved[4] = {150, 150, 250, 250};
    // Only the rectangle is set, and the drawn shape has to follow it by 100 pixels, from 52..148
    // to 152..248. The old centre (100, 100) then lies outside and the new one (200, 200) inside.
    QCOMPARE(zel_annot_set_rect(a, moved), 0);
    const QImage after = zeltestRender(viewer, area, 1, 0);
    QVERIFY(!isRed(after.pixel(100, 100)));
    QVERIFY(isRed(after.pixel(200, 200)));
    QCOMPARE(zel_delete_annot(a), 0);
    QCOMPARE(redCount(zeltestRender(viewer, area, 1, 0)), 0);
    zel_drop_page(editor);
    zel_drop_page(viewer);
    zel_close_document(doc);
}

void TestZelAnnot::screenAndPrint()
{
    // Each colour a different case: red shown and printed; green a print
    // mask (not shown, printed); blue not printed; yellow hidden in the
    // session (neither); magenta invisible (neither).
    const QString file =
        annot(100, "Type=\"Path\"", "5 5 10 10", "255 0 0") +
        annot(200, "Type=\"Path\" Visible=\"false\"", "20 5 10 10", "0 255 0", parameter("zel.type", "32")) +
        annot(300, "Type=\"Path\" Print=\"false\"", "35 5 10 10", "0 0 255") +
        annot(400, "Type=\"Path\"", "50 5 10 10", "255 255 0") +
        annot(500, "Type=\"Path\" Visible=\"false\"", "65 5 10 10", "255 0 255");
    zel_document_s *doc = open(annotPackage({file}));
    QVERIFY(doc);
    fz_page_s *page = zel_load_page(doc, 1);
    QList<zel_annot_s *> all = walk(page);
    QCOMPARE(all.size(), 5);
    // This hiding belongs to the session and not to the file, yet it has to work in print as well.
    QCOMPARE(zel_annot_set_hide(all[3]), 0);
    const QImage screen = pagePicture(doc);
    const QImage print = printPage(doc, 1);
    // Equal sizes let the same pixel be looked up in both images.
    QCOMPARE(print.size(), screen.size());
    // The squares reach from 5 to 15 mm downwards, so y = 10 mm is their middle, and the x values
    // 10, 25, 40, 55 and 70 are their centres. The alpha byte is masked off, leaving only the
    // colour to compare.
    auto colourAt = [](const QImage &image, double xmm) { return image.pixel(px(xmm), px(10)) & 0xffffff; };
    QCOMPARE(colourAt(screen, 10), QRgb(0xff0000));
    QCOMPARE(colourAt(print, 10), QRgb(0xff0000));
    QCOMPARE(colourAt(screen, 25), kWhite & 0xffffff);
    // Green and magenta both have Visible set to false; only the type 32 of the green one makes it
    // print.
    QCOMPARE(colourAt(print, 25), QRgb(0x00ff00));
    QCOMPARE(colourAt(screen, 40), QRgb(0x0000ff));
    QCOMPARE(colourAt(print, 40), kWhite & 0xffffff);
    QCOMPARE(colourAt(screen, 55), kWhite & 0xffffff);
    QCOMPARE(colourAt(print, 55), kWhite & 0xffffff);
    QCOMPARE(colourAt(screen, 70), kWhite & 0xffffff);
    QCOMPARE(colourAt(print, 70), kWhite & 0xffffff);
    zel_drop_page(page);
    zel_close_document(doc);
}

// ---- made, saved, read again -------------------------------------------------------

void TestZelAnnot::roundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("page");
    QTest::newRow("ofd page with an annotation file")
        << annotPackage({annot(100, "Type=\"Stamp\" ReadOnly=\"false\"", "60 60 20 20", "0 0 255")}, 2) << "ofd" << 1;
    QTest::newRow("ofd page without one") << annotPackage({annot(100, "Type=\"Stamp\"", "60 60 20 20")}, 2)
                                          << "ofd" << 2;
    QTest::newRow("ofd without an annotation list") << annotPackage({}, 2) << "ofd" << 2;
    QTest::newRow("pdf") << annotPdf({pdfAnnot("Square", "200 200 250 250")}) << "pdf" << 1;
    QTest::newRow("pdf page rotated and cropped") << zeltestFixturePdf() << "pdf" << 3;
}

void TestZelAnnot::roundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, suffix);
    QFETCH(int, page);
    zel_document_s *doc = open(bytes, suffix);
    QVERIFY(doc);
    fz_page_s *handle = zel_load_page(doc, page);
    // The fixture may bring annotations of its own; the count is taken first, so the check after
    // saving holds for any number of them.
    const int foreign = walk(handle).size();
    const float red[3] = {1, 0, 0};
    const float blue[3] = {0, 0, 1};
    // Makes a square of 60 by 40 pixels inside a rectangle 2 pixels wider on each side, which
    // leaves room for the half of the 2 pixel line that lies outside the path. The setters return
    // 0 on success, so the first failure ends the chain and gives null.
    auto make = [&](float x, float y) {
        zel_annot_s *a = zel_create_annot(handle, ZEL_ANNOT_SQUARE);
        const float rect[4] = {x - 2, y - 2, x + 62, y + 42};
        if (!a || zel_annot_set_rect(a, rect) || zel_annot_set_rect_path(a, zel_point{x, y}, zel_point{x + 60, y + 40}) ||
            zel_annot_set_strokecolor(a, red, 3) || zel_annot_set_fillcolor(a, blue, 3) || zel_annot_set_alpha(a, 0.8f) ||
            zel_annot_set_width(a, 2) || zel_annot_set_date(a, 1700000000) || zel_annot_set_creator(a, "李四") ||
            zel_annot_set_remark(a, "批注"))
            return (zel_annot_s *)nullptr;
        return a;
    };
    zel_annot_s *kept = make(20, 30);
    zel_annot_s *gone = make(100, 30);
    QVERIFY(kept && gone);
    // Hidden for a while, moved and resized, its neighbour deleted.
    QCOMPARE(zel_annot_set_hide(kept), 0);
    QCOMPARE(zel_annot_cancel_hide(kept), 0);
    // A hidden annotation must be deletable as well, and must not come back in the saved file.
    QCOMPARE(zel_annot_set_hide(gone), 0);
    const float moved[4] = {30, 40, 150, 140};
    // Moves and resizes at once: kept was 64 by 44 pixels at (18, 28) and becomes 120 by 100 at
    // (30, 40). The path has to be scaled along, as it is not set again.
    QCOMPARE(zel_annot_set_rect(kept, moved), 0);
    QCOMPARE(zel_delete_annot(gone), 0);
    // Taken after the last change and compared pixel by pixel with the page read from the saved
    // file.
    const QImage before = pagePicture(doc, page);
    QVERIFY(redCount(before) > 50);

    // The row's name keeps the files of different rows apart; its blanks become hyphens.
    const QString saved = m_dir.filePath(QString("saved-%1.%2").arg(QTest::currentDataTag()).arg(suffix).replace(' ', '-'));
    QCOMPARE(zel_document_write_copy(doc, saved.toUtf8().constData()), 0);
    zel_drop_page(handle);
    zel_close_document(doc);

    zel_document_s *again = nullptr;
    QCOMPARE(zel_open_document(saved.toUtf8().constData(), &again, 0), 0);
    zel_set_show_params(again, 1.0f, 0.0f);
    handle = zel_load_page(again, page);
    QList<zel_annot_s *> all = walk(handle);
    // One more than at the start: kept is there and gone is not. A new annotation goes to the end
    // of the page order, so the last one is ours.
    QCOMPARE(all.size(), foreign + 1);
    zel_annot_s *read = all.last();
    QCOMPARE(zel_annot_get_type(read), 4);
    QVERIFY2(near(rectOf(read), QRectF(QPointF(30, 40), QPointF(150, 140))),
             qPrintable(QString("%1 %2 %3 %4").arg(rectOf(read).left()).arg(rectOf(read).top()).arg(rectOf(read).right()).arg(rectOf(read).bottom())));
    QCOMPARE(QString::fromUtf8(zel_annot_get_creator(read)), QString("李四"));
    QCOMPARE(QString::fromUtf8(zel_annot_get_remark(read)), QString("批注"));
    QCOMPARE(zel_annot_get_date(read), uint32_t(1700000000));
    // In an OFD file a missing ReadOnly reads as true, so this holds only if the flag was written
    // out as false.
    QCOMPARE(zel_annot_is_readonly(read), 0);
    QCOMPARE(zel_annot_is_visable(read), 1);
    QCOMPARE(zel_annot_is_hide(read), 0);
    zel_drop_page(handle);
    QCOMPARE(pagePicture(again, page), before);
    zel_close_document(again);
}

void TestZelAnnot::savedOfdFiles()
{
    // Page 1 has an annotation file, page 2 none: adding to both rewrites
    // those files, the list and Document.xml (MaxUnitID), nothing else.
    const QByteArray bytes = annotPackage({annot(100, "Type=\"Stamp\"", "60 60 20 20", "0 0 255")}, 3);
    zel_document_s *doc = open(bytes);
    QVERIFY(doc);
    for (int number : {1, 2}) {
        fz_page_s *page = zel_load_page(doc, number);
        zel_annot_s *a = zel_create_annot(page, ZEL_ANNOT_SQUARE);
        const float rect[4] = {10, 10, 50, 50};
        QVERIFY(a);
        QCOMPARE(zel_annot_set_rect(a, rect), 0);
        QCOMPARE(zel_annot_set_rect_path(a, zel_point{12, 12}, zel_point{48, 48}), 0);
        zel_drop_page(page);
    }
    const QString saved = m_dir.filePath("files.ofd");
    QCOMPARE(zel_document_write_copy(doc, saved.toUtf8().constData()), 0);
    zel_close_document(doc);

    // Reads the archive entries as they are stored; entryBytes gives the content of one.
    const QList<StoredEntry> before = storedEntries(bytes), after = storedEntries(MirvexTest::readFile(saved));
    QHash<QString, StoredEntry> afterByName;
    for (const StoredEntry &e : after)
        afterByName.insert(QString::fromUtf8(e.name), e);
    QSet<QString> changed;
    for (const StoredEntry &e : before) {
        QVERIFY2(afterByName.contains(QString::fromUtf8(e.name)), e.name.constData());
        const StoredEntry &w = afterByName[QString::fromUtf8(e.name)];
        // Compares the compression method too, so an entry that was merely packed in another way
        // counts as changed.
        if (w.data != e.data || w.crc != e.crc || w.method != e.method)
            changed << QString::fromUtf8(e.name);
    }
    QCOMPARE(changed, (QSet<QString>{"Doc_0/Document.xml", "Doc_0/Annots/Annotations.xml",
                                     "Doc_0/Annots/Page_0/Annotation.xml"}));
    // Exactly one new entry, the annotation file of page 2. The loop above has shown that no old
    // entry is lost.
    QCOMPARE(after.size(), before.size() + 1);
    const QByteArray newFile = entryBytes(afterByName.value("Doc_0/Annots/Page_1/Annotation.xml"));
    QVERIFY2(!newFile.isEmpty(), "page 2's new annotation file");
    // The list must name the page that the new file belongs to, or a reader would not find it.
    QVERIFY(entryBytes(afterByName.value("Doc_0/Annots/Annotations.xml")).contains("PageID=\"1001\""));
    const QByteArray document = entryBytes(afterByName.value("Doc_0/Document.xml"));
    // The first half shows that the element is still there, the second that its number has moved
    // on from 99 with the new IDs.
    QVERIFY(document.contains("MaxUnitID>") && !document.contains("MaxUnitID>99<"));

    // The standard's required attributes, and the flags written out.
    QHash<QString, QXmlStreamAttributes> first;
    QXmlStreamReader xml(newFile);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && !first.contains(xml.name().toString()))
            first.insert(xml.name().toString(), xml.attributes());
    }
    // The loop also ends on malformed XML, so only this check tells a complete read from a broken
    // one.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    const QXmlStreamAttributes annotAttrs = first.value("Annot");
    for (const char *attr : {"ID", "Type", "Creator", "LastModDate"})
        QVERIFY2(annotAttrs.hasAttribute(attr), attr);
    QCOMPARE(annotAttrs.value("Type").toString(), QString("Path"));
    QCOMPARE(annotAttrs.value("Subtype").toString(), QString("Square"));
    QCOMPARE(annotAttrs.value("Visible").toString(), QString("true"));
    QCOMPARE(annotAttrs.value("Print").toString(), QString("true"));
    QCOMPARE(annotAttrs.value("ReadOnly").toString(), QString("false"));
    QVERIFY(QDate::fromString(annotAttrs.value("LastModDate").toString(), Qt::ISODate).isValid());
    QVERIFY(first.value("Appearance").hasAttribute("Boundary"));
    const QXmlStreamAttributes unit = first.value("PathObject");
    QVERIFY(unit.hasAttribute("ID") && unit.hasAttribute("Boundary"));
    // New IDs start above the old maximum, so they cannot meet one in use. The annotation and its
    // path object each need an ID of their own.
    QVERIFY(annotAttrs.value("ID").toUInt() > 99 && unit.value("ID").toUInt() > 99);
    QVERIFY(annotAttrs.value("ID") != unit.value("ID"));
}

// Checks the saved appearance with a second renderer: the engine reading its own file back could
// not show that other programs draw it in the same way.
void TestZelAnnot::popplerDrawsSavedRectangle()
{
    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    if (pdftoppm.isEmpty())
        QSKIP("poppler's pdftoppm is not installed (Debian package poppler-utils)");
    zel_document_s *doc = open(annotPdf({}), "pdf");
    QVERIFY(doc);
    fz_page_s *page = zel_load_page(doc, 1);
    zel_annot_s *a = zel_create_annot(page, ZEL_ANNOT_SQUARE);
    // In page pixels at 96 an inch. The path from 100 to 300 is 75 to 225 points, three quarters
    // of each number.
    const float rect[4] = {96, 96, 304, 304};
    const float red[3] = {1, 0, 0};
    QVERIFY(a);
    QCOMPARE(zel_annot_set_rect(a, rect), 0);
    QCOMPARE(zel_annot_set_rect_path(a, zel_point{100, 100}, zel_point{300, 300}), 0);
    QCOMPARE(zel_annot_set_fillcolor(a, red, 3), 0);
    zel_drop_page(page);
    const QString saved = m_dir.filePath("poppler.pdf");
    QCOMPARE(zel_document_write_copy(doc, saved.toUtf8().constData()), 0);
    zel_close_document(doc);

    // 72 dpi: a pixel per point; the square is pixels 75 to 225.
    QProcess run;
    // With -singlefile the output gets no page number in its name, so it is poppler.png.
    run.start(pdftoppm, {"-r", "72", "-png", "-singlefile", saved, m_dir.filePath("poppler")});
    QVERIFY(run.waitForFinished(300000));
    QCOMPARE(run.exitCode(), 0);
    const QImage image(m_dir.filePath("poppler.png"));
    QCOMPARE(image.size(), QSize(300, 300));
    QVERIFY(isRed(image.pixel(150, 150)));
    // Near the lower left corner, 5 pixels in from both edges: it fails if the square is shifted,
    // shrunk or flipped wrongly. (50, 150) below lies 25 pixels left of the edge.
    QVERIFY(isRed(image.pixel(80, 220)));
    QCOMPARE(image.pixel(50, 150) & 0xffffff, kWhite & 0xffffff);
}

void TestZelAnnot::movingForeignAnnotationScalesIt()
{
    // A red square of 10 mm at (10, 10), clipped by a clip area given in
    // its Boundary's space: moved to (50, 50) at twice the size.
    const QString unit =
        "<ofd:PathObject ID=\"101\" Boundary=\"0 0 10 10\" Fill=\"true\" Stroke=\"false\">"
        "<ofd:Clips><ofd:Clip><ofd:Area><ofd:Path Boundary=\"0 0 10 5\"><ofd:AbbreviatedData>M 0 0 L 10 0 L 10 5 "
        "L 0 5 C</ofd:AbbreviatedData></ofd:Path></ofd:Area></ofd:Clip></ofd:Clips>"
        "<ofd:FillColor Value=\"255 0 0\"/><ofd:AbbreviatedData>M 0 0 L 10 0 L 10 10 L 0 10 C"
        "</ofd:AbbreviatedData></ofd:PathObject>";
    const QString file = QString("<ofd:Annot ID=\"100\" Type=\"Path\" ReadOnly=\"false\" Custom=\"kept\">"
                                 "<ofd:Appearance Boundary=\"10 10 10 10\">%1</ofd:Appearance></ofd:Annot>")
                             .arg(unit);
    zel_document_s *doc = open(annotPackage({file}));
    QVERIFY(doc);
    fz_page_s *page = zel_load_page(doc, 1);
    zel_annot_s *a = zel_get_all_annot_in_page(page);
    QVERIFY(a);
    const double k = 96.0 / 25.4;
    // From 50 to 70 mm is 20 mm against the 10 mm in the file, so the content has to be scaled by
    // 2 in both directions.
    const float rect[4] = {float(50 * k), float(50 * k), float(70 * k), float(70 * k)};
    QCOMPARE(zel_annot_set_rect(a, rect), 0);
    // Its shape is the file's own: the engine does not draw it anew.
    const float red[3] = {1, 0, 0};
    // Unsupported, not a bad argument: the colour is valid, but this annotation's drawing did not
    // come from the engine. Moving it is still allowed.
    QCOMPARE(zel_annot_set_strokecolor(a, red, 3), zel_result(ZEL_ERROR_UNSUPPORTED));
    // After scaling, the clip shows 50 to 60 mm downwards. With a clip left at its old size the
    // red would end at y = 55 and (68, 58) would be empty; with no clip, (60, 65) would be red.
    // The same points are checked before and after saving.
    auto check = [&](const QImage &image) {
        QVERIFY(!isRed(image.pixel(px(12), px(12))));
        QVERIFY(isRed(image.pixel(px(52), px(52))));
        QVERIFY(isRed(image.pixel(px(68), px(58))));  // the upper half, scaled
        QVERIFY(!isRed(image.pixel(px(60), px(65)))); // the clip scaled along
    };
    check(pagePicture(doc));
    zel_drop_page(page);
    const QString saved = m_dir.filePath("scaled.ofd");
    QCOMPARE(zel_document_write_copy(doc, saved.toUtf8().constData()), 0);
    zel_close_document(doc);
    zel_document_s *again = nullptr;
    QCOMPARE(zel_open_document(saved.toUtf8().constData(), &again, 0), 0);
    check(pagePicture(again));
    zel_close_document(again);
    // Attributes the engine does not know stay.
    for (const StoredEntry &e : storedEntries(MirvexTest::readFile(saved)))
        if (e.name.endsWith("Page_0/Annotation.xml"))
            QVERIFY(entryBytes(e).contains("Custom=\"kept\""));
}

void TestZelAnnot::annotationListParsedOnce()
{
    // Six pages with one annotation file each, so the files and the list can be counted
    // separately.
    QStringList files;
    for (int i = 0; i < 6; i++)
        files << annot(100 + 10 * i, "Type=\"Path\"", "10 10 10 10");
    zel_document_s *doc = open(annotPackage(files, 6));
    QVERIFY(doc);
    // The counters belong to the library and include what earlier tests parsed, so only the
    // difference from here on says something. They are taken after the opening: a parse during
    // that would not be counted.
    const int64_t before = zel_library_count_xml_parses("Annotations.xml");
    const int64_t filesBefore = zel_library_count_xml_parses("Annotation.xml");
    // The second round loads, draws and prints each page again with new handles. The counts stay
    // at 1 and 6 only if the parsed records are kept by the document and not by the page handle.
    for (int round = 0; round < 2; round++) {
        for (int number = 1; number <= 6; number++) {
            fz_page_s *page = zel_load_page(doc, number);
            QCOMPARE(walk(page).size(), 1);
            QVERIFY(redCount(zeltestRender(page, QRectF(0, 0, 100, 100), 1, 0)) > 0);
            zel_drop_page(page);
            QVERIFY(!printPage(doc, number).isNull());
        }
    }
    QCOMPARE(zel_library_count_xml_parses("Annotations.xml") - before, int64_t(1));
    QCOMPARE(zel_library_count_xml_parses("Annotation.xml") - filesBefore, int64_t(6));
    zel_close_document(doc);
}

// Runs without a GUI application object, so no display is needed; QImage works without one.
QTEST_GUILESS_MAIN(TestZelAnnot)
#include "tst_zelannot.moc"
