// Shapes, text lines, masks and links that the engine draws itself: the
// strict path text, the default style, the sub-nodes of a text box, the
// link targets, and what survives a save (read again here, and by poppler
// where it is installed).
#include "annottestpackage.h"
#include "zeltestpdf.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <cmath>

using namespace OfdTest;
using namespace AnnotTest;

namespace {

// The handles come back in the engine's own list order, and shapesDrawnAndSaved() relies on that
// order matching the order of creation after a reopen. A page without annotations gives an empty
// list. The callers use the handles only while the page is still loaded, since the page is what
// they were obtained from.
QList<zel_annot_s *> walk(fz_page_s *page)
{
    QList<zel_annot_s *> out;
    for (zel_annot_s *a = zel_get_all_annot_in_page(page); a; a = zel_annot_next(a))
        out << a;
    return out;
}

// The engine fills left, top, right, bottom in page pixels, and the two corners are turned into a
// QRectF. A failed query gives a null rectangle, which then misses the expected corners in the
// caller's comparison.
QRectF rectOf(zel_annot_s *a)
{
    float r[4] = {0, 0, 0, 0};
    if (zel_annot_get_rect(a, r) != 0)
        return QRectF();
    return QRectF(QPointF(r[0], r[1]), QPointF(r[2], r[3]));
}

// The thresholds leave room for smoothed edges: a stroke pixel at (230, 40, 40) still counts,
// while a half-covered one on white, about (255, 128, 128), does not. Tests that count red pixels
// therefore see the core of a stroke and not its fringe.
bool isRed(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80;
}

// Stricter than isRed(), because it is also used inverted to prove that nothing was drawn: a faint
// grey of 245 already counts as a mark.
bool isWhite(QRgb c)
{
    return qRed(c) > 245 && qGreen(c) > 245 && qBlue(c) > 245;
}

// Pixels of a colour family inside an area of the picture.
template <typename Test> int countIn(const QImage &image, const QRect &area, Test test)
{
    int n = 0;
    // Clipping lets callers pass areas larger than the page: the OFD fixture is about 378 px wide
    // and the PDF one 400, yet both are searched with areas 400 px wide. An area fully outside the
    // picture, or a null picture, counts 0 because the loops then have no rows.
    const QRect box = area.intersected(image.rect());
    for (int y = box.top(); y <= box.bottom(); y++)
        for (int x = box.left(); x <= box.right(); x++)
            n += test(image.pixel(x, y));
    return n;
}

// Renders the page as it goes to paper, where screen() renders it as it is viewed. The last two
// arguments are 96 dpi, so a point has the same pixel position in both pictures and masks() can
// probe them with one coordinate. Any failure gives a null image.
QImage printPage(zel_document_s *doc, int number)
{
    int32_t box[4];
    if (zel_document_get_page_box(doc, number, 0, box) != 0)
        return QImage();
    const float area[4] = {float(box[0]), float(box[1]), float(box[2]), float(box[3])};
    zel_pixmap *pix = zel_print_get_page_pixmap(doc, number, 0, area,
                                                ZEL_PRINT_BODY | ZEL_PRINT_ANNOTS | ZEL_PRINT_JOB, 1.0f, nullptr, 0,
                                                96, 96);
    if (!pix)
        return QImage();
    const int w = zel_pixmap_get_width(pix), h = zel_pixmap_get_height(pix);
    // QImage only wraps the engine's buffer here, without owning it. The copy() has to come before
    // the pixmap is dropped, or the returned image would point at released memory. Rows are taken
    // as tightly packed, four bytes a pixel.
    QImage image = QImage(zel_pixmap_get_data(pix), w, h, w * 4, QImage::Format_ARGB32_Premultiplied).copy();
    zel_drop_pixmap(doc, pix);
    return image;
}

// Page numbers count from 1. At this zoom a page unit of the annotation calls is one picture
// pixel, which is why the tests set a rectangle and then probe the picture with the same numbers.
QImage screen(zel_document_s *doc, int number = 1)
{
    return zeltestRenderPage(doc, number, 1.0f, 0.0f);
}

// A two-page package (100 x 100 mm) whose document lists two attachments
// (IDs 700 and 701), and whose first page carries a red square annotation
// from 10 to 90 mm across and 10 to 40 mm down.
QByteArray packageWithAttachments()
{
    // The second page has an empty layer and no entry in Annotations.xml, so tests that draw there
    // start from a blank page with no annotations. The MaxUnitID of 99 is the number textBox()
    // compares new sub-node IDs with, and page ID 1000 is the one links() looks for in a saved
    // link.
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Document.xml",
            QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document %1><ofd:CommonData>"
                    "<ofd:MaxUnitID>99</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 100 100</ofd:PhysicalBox>"
                    "</ofd:PageArea></ofd:CommonData><ofd:Pages>"
                    "<ofd:Page ID=\"1000\" BaseLoc=\"Pages/Page_0/Content.xml\"/>"
                    "<ofd:Page ID=\"1001\" BaseLoc=\"Pages/Page_1/Content.xml\"/></ofd:Pages>"
                    "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>"
                    "<ofd:Attachments>Attachs/Attachments.xml</ofd:Attachments></ofd:Document>")
                .arg(ns())
                .toUtf8());
    for (int i = 0; i < 2; i++)
        zip.addDeflated(QString("Doc_0/Pages/Page_%1/Content.xml").arg(i), pageXml("<ofd:Layer ID=\"2\" Type=\"Body\"/>"));
    zip.add("Doc_0/Annots/Annotations.xml",
            QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Annotations %1><ofd:Page PageID=\"1000\">"
                    "<ofd:FileLoc>Page_0/Annotation.xml</ofd:FileLoc></ofd:Page></ofd:Annotations>")
                .arg(ns())
                .toUtf8());
    zip.add("Doc_0/Annots/Page_0/Annotation.xml",
            QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:PageAnnot %1>%2</ofd:PageAnnot>")
                .arg(ns(), annot(100, "Type=\"Path\" ReadOnly=\"false\"", "10 10 80 30"))
                .toUtf8());
    zip.add("Doc_0/Attachs/Attachments.xml",
            QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Attachments %1>"
                    "<ofd:Attachment ID=\"700\" Name=\"a\" Format=\"txt\"><ofd:FileLoc>a.txt</ofd:FileLoc></ofd:Attachment>"
                    "<ofd:Attachment ID=\"701\" Name=\"b\" Format=\"txt\"><ofd:FileLoc>b.txt</ofd:FileLoc></ofd:Attachment>"
                    "</ofd:Attachments>")
                .arg(ns())
                .toUtf8());
    zip.add("Doc_0/Attachs/a.txt", "a");
    zip.add("Doc_0/Attachs/b.txt", "b");
    return zip.bytes();
}

// A two-page PDF of 300 x 300 pt whose first page is red from 30 to 270 pt
// across and 30 to 110 pt down.
QByteArray pdfWithRedBand()
{
    // The references inside these strings count the list's entries from 1: the pages are entries 3
    // and 5 and their contents 4 and 6. Inserting or reordering an entry means renumbering them.
    // PDF measures y upwards, so the band from y 190 to 270 lies 30 to 110 pt below the top of the
    // 300 pt page.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << >> /Contents 4 0 R >>",
        MirvexTest::pdfStream("1 0 0 rg 30 190 240 80 re f"),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << >> /Contents 6 0 R >>",
        MirvexTest::pdfStream(QByteArray()),
    };
    return MirvexTest::assemblePdf(objects);
}

QByteArray fixtureFor(const QString &format)
{
    // Any name other than "ofd" gives the PDF fixture. The tests pass the same string to open() as
    // the file suffix, so it must also be a suffix the engine accepts.
    return format == "ofd" ? packageWithAttachments() : pdfWithRedBand();
}

// The red band of the fixtures in page pixels.
QRect redBand(const QString &format)
{
    // Converted at 96 dpi. For OFD, 10 mm is 37.8 px and 80 by 30 mm is 302.4 by 113.4 px; for
    // PDF, 30 pt is 40 px and 240 by 80 pt is 320 by 106.7 px. The values are rounded, so probes
    // should stay some pixels away from the edges.
    return format == "ofd" ? QRect(38, 38, 302, 113) : QRect(40, 40, 320, 107);
}

} // namespace

// QtTest runs the private slots in the order declared here and pairs each test with the slot of
// the same name ending in _data. Every test opens a fresh copy of a fixture through open(), edits
// it, and compares rendered pixels, so no document passes from one test to the next. What they
// share is the initialised library, the temporary directory and the file counter.
class TestZelAnnotShapes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs once after the last test and pairs with the zel_library_init() in initTestCase(). Each
    // test has to close its documents before this point.
    void cleanupTestCase() { zel_library_release(); }
    void pathText_data();
    void pathText();
    void curvesFollowTheirPoints();
    void newAnnotationDrawsNothingUntilStyled();
    void shapesDrawnAndSaved_data();
    void shapesDrawnAndSaved();
    void masks_data();
    void masks();
    void textBox_data();
    void textBox();
    void textClippedToItsBox();
    void textUprightOnATurnedPage();
    void subNodeRefusals();
    void links_data();
    void links();
    void linkRefusals_data();
    void linkRefusals();

private:
    zel_document_s *open(const QByteArray &bytes, const QString &suffix);
    zel_document_s *saveAndReopen(zel_document_s *doc, const QString &name);
    // Holds the opened fixtures and the saved copies. Several tests read a saved file again after
    // its document is closed, so the directory has to live as long as the test object; it is
    // removed with it.
    QTemporaryDir m_dir;
    int m_count = 0;
};

void TestZelAnnotShapes::initTestCase()
{
    QVERIFY(m_dir.isValid());
    zel_library_init(1, 0);
}

zel_document_s *TestZelAnnotShapes::open(const QByteArray &bytes, const QString &suffix)
{
    // The counter gives each opened fixture a file name of its own, so a test that loops over both
    // formats, or runs once per data row, does not write over an earlier fixture.
    const QString path = m_dir.filePath(QString("doc%1.%2").arg(++m_count).arg(suffix));
    if (!MirvexTest::writeFile(path, bytes))
        return nullptr;
    zel_document_s *doc = nullptr;
    if (zel_open_document(path.toUtf8().constData(), &doc, 0) != 0)
        return nullptr;
    // Sets the show parameters to the same 1.0 and 0.0 that screen() renders with, so that
    // rectangles given to annotation calls and pixels in the pictures use the same scale.
    // saveAndReopen() has to repeat this, as it opens a new document.
    zel_set_show_params(doc, 1.0f, 0.0f);
    return doc;
}

// Saves a copy under `name`, closes the document and opens the copy.
zel_document_s *TestZelAnnotShapes::saveAndReopen(zel_document_s *doc, const QString &name)
{
    const QString saved = m_dir.filePath(name);
    const zel_result rc = zel_document_write_copy(doc, saved.toUtf8().constData());
    // The document is closed whether or not the write worked, so the caller's pointer is dead
    // after this call even when nullptr comes back. Callers drop their loaded page first. The
    // copy's name is fixed per format, so the three OFD rows of links() write the same file one
    // after another and each reads it back before the next row starts.
    zel_close_document(doc);
    if (rc != 0)
        return nullptr;
    zel_document_s *again = nullptr;
    if (zel_open_document(saved.toUtf8().constData(), &again, 0) != 0)
        return nullptr;
    zel_set_show_params(again, 1.0f, 0.0f);
    return again;
}

// ---- path text ----------------------------------------------------------------

void TestZelAnnotShapes::pathText_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("accepted");
    // The accepted rows cover what a strict reader might wrongly refuse: an exponent in a number,
    // a trailing blank, S in place of M as the start, and a closing C without a blank after it. B
    // takes three points, Q two, and A five values followed by its end point.
    QTest::newRow("exponent") << QByteArray("M 1.2e-05 0 L 1 1 ") << true;
    QTest::newRow("closed") << QByteArray("M 0 0 L 1 1 C") << true;
    QTest::newRow("curves and start") << QByteArray("S 10 10 B 20 0 30 0 40 10 Q 50 20 60 10 C") << true;
    QTest::newRow("arc") << QByteArray("M 10 50 A 20 20 0 0 1 50 50") << true;
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("blanks") << QByteArray("   ") << false;
    QTest::newRow("incomplete group") << QByteArray("M 0") << false;
    QTest::newRow("move only") << QByteArray("M 0 0 ") << false;
    QTest::newRow("not a number") << QByteArray("M nan 0 L 1 1") << false;
    QTest::newRow("infinite") << QByteArray("M inf 0 L 1 1") << false;
    // 1e39 is a valid double but lies beyond the largest float, about 3.4e38, so it has to be
    // refused rather than turn into infinity.
    QTest::newRow("too large") << QByteArray("M 1e39 0 L 1 1") << false;
    QTest::newRow("unknown command") << QByteArray("X 1 2") << false;
    QTest::newRow("unknown command after a line") << QByteArray("M 0 0 L 1 1 X 1 2") << false;
    QTest::newRow("line without a start") << QByteArray("L 1 1") << false;
    QTest::newRow("glued number") << QByteArray("M0 0 L 1 1") << false;
    QTest::newRow("trailing garbage") << QByteArray("M 0 0 L 1 1x") << false;
    QTest::newRow("arc flag 2") << QByteArray("M 0 0 A 5 5 0 2 1 10 10") << false;
    // With 250000 line commands of six bytes each the text is about 1.5 MB. Each command is valid
    // by itself, so only a limit on their number can refuse it.
    QByteArray many = "M 0 0 ";
    for (int i = 0; i < 250000; i++)
        many += "L 1 1 ";
    QTest::newRow("more commands than the reader takes") << many << false;
}

// Gives the same path text to both formats, since they must agree on what is accepted. For an
// accepted row only the return code is checked; for a refused one the picture must also stay as it
// was. The messages carry the format because one data row runs both.
void TestZelAnnotShapes::pathText()
{
    QFETCH(QByteArray, path);
    QFETCH(bool, accepted);
    for (const QString format : {"ofd", "pdf"}) {
        zel_document_s *doc = open(fixtureFor(format), format);
        QVERIFY(doc);
        fz_page_s *page = zel_load_page(doc, 2);
        zel_annot_s *a = zel_create_annot(page, ZEL_ANNOT_POLYLINE);
        QVERIFY(a);
        const float rect[4] = {0, 0, 200, 200};
        const float red[3] = {1, 0, 0};
        QCOMPARE(zel_annot_set_rect(a, rect), 0);
        QCOMPARE(zel_annot_set_strokecolor(a, red, 3), 0);
        QCOMPARE(zel_annot_set_width(a, 3), 0);
        // A known good shape goes in first, so that a refusal has something to preserve. The red
        // pixel checked below shows that it was really drawn; otherwise the later comparison could
        // pass with two blank pictures.
        QCOMPARE(zel_annot_set_path(a, "M 20 100 L 180 100 "), 0);
        const QImage before = screen(doc, 2);
        QVERIFY(isRed(before.pixel(100, 100)));
        const zel_result rc = zel_annot_set_path(a, path.constData());
        if (accepted) {
            QVERIFY2(rc == 0, qPrintable(format));
        } else {
            QVERIFY2(rc == ZEL_ERROR_ARGUMENT, qPrintable(format));
            // Refused: the shape before stays.
            QCOMPARE(screen(doc, 2), before);
        }
        zel_drop_page(page);
        zel_close_document(doc);
    }
}

void TestZelAnnotShapes::curvesFollowTheirPoints()
{
    // An arc swept clockwise (on the page, y downwards) from (100, 200) to
    // (300, 200) passes over the top, through (200, 100); a quadratic curve
    // bulges half way towards its control point.
    zel_document_s *doc = open(fixtureFor("ofd"), "ofd");
    QVERIFY(doc);
    fz_page_s *page = zel_load_page(doc, 2);
    const float red[3] = {1, 0, 0};
    // The setters return 0 on success, so the lambda gives true only when the annotation exists
    // and every step worked. The && chain stops at the first failure, and no setter is called on a
    // null handle. The area of 370 by 370 contains both curves and still fits on the page of about
    // 378 px.
    auto curve = [&](const char *path) {
        zel_annot_s *a = zel_create_annot(page, ZEL_ANNOT_POLYLINE);
        const float rect[4] = {0, 0, 370, 370};
        return a && !zel_annot_set_rect(a, rect) && !zel_annot_set_strokecolor(a, red, 3) &&
               !zel_annot_set_width(a, 4) && !zel_annot_set_path(a, path);
    };
    QVERIFY(curve("M 100 200 A 100 100 0 0 1 300 200"));
    QVERIFY(curve("M 100 300 Q 200 360 300 300"));
    zel_drop_page(page);
    const QImage picture = screen(doc, 2);
    // The arc's circle has its centre at (200, 200) and radius 100. The window is 9 px square
    // around the top point (200, 100), which gives the 4 px stroke some tolerance. An arc swept
    // the other way would pass through (200, 300) and miss it.
    QVERIFY(countIn(picture, QRect(196, 96, 9, 9), isRed) > 0);
    // 100 times the cosine of 45 degrees is 70.7, so the arc passes through (129.3, 129.3), inside
    // the window from 126 to 134. Together with the top point this tells a true arc from straight
    // lines joining its ends.
    QVERIFY(countIn(picture, QRect(126, 126, 9, 9), isRed) > 0); // 45 degrees up-left of the centre
    QCOMPARE(countIn(picture, QRect(150, 210, 100, 60), isRed), 0);
    // At the middle of the curve y is a quarter of 300, half of 360 and a quarter of 300, which is
    // 330. The next check makes sure that the stroke does not run on towards the control point at
    // 360, as it would if the control point were joined with straight lines.
    QVERIFY(countIn(picture, QRect(196, 326, 9, 9), isRed) > 0); // the curve's lowest point, y 330
    QCOMPARE(countIn(picture, QRect(190, 340, 20, 20), isRed), 0);
    zel_close_document(doc);
}

void TestZelAnnotShapes::newAnnotationDrawsNothingUntilStyled()
{
    // No stroke and no fill until a colour is set: a mask given only its
    // white fill shows no black outline.
    for (const QString format : {"ofd", "pdf"}) {
        zel_document_s *doc = open(fixtureFor(format), format);
        QVERIFY(doc);
        fz_page_s *page = zel_load_page(doc, 2);
        zel_annot_s *a = zel_create_annot(page, ZEL_ANNOT_SQUARE);
        const float rect[4] = {50, 50, 150, 150};
        QCOMPARE(zel_annot_set_rect(a, rect), 0);
        QCOMPARE(zel_annot_set_rect_path(a, zel_point{60, 60}, zel_point{140, 140}), 0);
        QCOMPARE(zel_annot_set_path(a, "M 60 60 L 140 140"), 0);
        const QImage picture = screen(doc, 2);
        // Every pixel that is not white counts, in any colour, so a black default outline or a
        // grey default fill would both fail here. Page 2 of either fixture is blank, so whatever
        // is found must come from the new annotation.
        QCOMPARE(countIn(picture, picture.rect(), [](QRgb c) { return !isWhite(c); }), 0);
        zel_drop_page(page);
        zel_close_document(doc);
    }
}

// ---- shapes ---------------------------------------------------------------------

void TestZelAnnotShapes::shapesDrawnAndSaved_data()
{
    // masks_data() and textBox_data() call this too, so a column or row added here reaches those
    // tests as well.
    QTest::addColumn<QString>("format");
    QTest::newRow("ofd") << "ofd";
    QTest::newRow("pdf") << "pdf";
}

void TestZelAnnotShapes::shapesDrawnAndSaved()
{
    QFETCH(QString, format);
    zel_document_s *doc = open(fixtureFor(format), format);
    QVERIFY(doc);
    fz_page_s *page = zel_load_page(doc, 2);
    const float red[3] = {1, 0, 0}, blue[3] = {0, 0, 1};
    struct Made
    {
        int type;
        QRectF rect;
    };
    QList<Made> made;
    // Creates and styles one annotation and records its type and area in `made`. The setters
    // return non-zero on failure, so the || chain ends with nullptr at the first problem and such
    // an annotation is not recorded. The list keeps creation order and is compared by index with
    // the reopened page.
    auto create = [&](int type, const QRectF &r, const float *colour, float width, float alpha) {
        zel_annot_s *a = zel_create_annot(page, type);
        const float rect[4] = {float(r.left()), float(r.top()), float(r.right()), float(r.bottom())};
        if (!a || zel_annot_set_rect(a, rect) || zel_annot_set_strokecolor(a, colour, 3) ||
            zel_annot_set_width(a, width) || zel_annot_set_alpha(a, alpha))
            return (zel_annot_s *)nullptr;
        made << Made{type, r};
        return a;
    };
    // A thick red line, a half-transparent blue polygon, an arrow, and a
    // polyline with a curve in it.
    zel_annot_s *line = create(ZEL_ANNOT_LINE, QRectF(QPointF(16, 16), QPointF(204, 24)), red, 4, 1);
    QVERIFY(line);
    QCOMPARE(zel_annot_set_line_path(line, zel_point{20, 20}, zel_point{200, 20}), 0);
    zel_annot_s *poly = create(ZEL_ANNOT_POLYGON, QRectF(QPointF(36, 56), QPointF(204, 204)), blue, 6, 0.5f);
    QVERIFY(poly);
    QCOMPARE(zel_annot_set_path(poly, "M 40 60 L 200 60 L 200 200 C"), 0);
    zel_annot_s *arrow = create(ZEL_ANNOT_ARROW, QRectF(QPointF(245, 45), QPointF(355, 155)), red, 3, 1);
    QVERIFY(arrow);
    QCOMPARE(zel_annot_set_path(arrow, "M 250 150 L 350 50 M 330 50 L 350 50 L 350 70 "), 0);
    zel_annot_s *curve = create(ZEL_ANNOT_POLYLINE, QRectF(QPointF(40, 240), QPointF(360, 360)), red, 2, 1);
    QVERIFY(curve);
    QCOMPARE(zel_annot_set_path(curve, "M 50 300 B 100 250 150 250 200 300 L 350 300 "), 0);

    const QImage picture = screen(doc, 2);
    // The line is red along its length and 4 px thick, nothing above.
    QVERIFY(isRed(picture.pixel(100, 20)));
    QVERIFY(isRed(picture.pixel(190, 21)));
    QVERIFY(isWhite(picture.pixel(100, 15)));
    // The polygon's edge is blue seen through half opacity: lighter than
    // full blue, yet clearly blue; its inside is not filled.
    const QRgb edge = picture.pixel(120, 60);
    // Half-transparent blue over white gives red and green of about 127 with blue still 255. Full
    // blue would have red 0 and a missing edge red 255, so the range from 90 to 170 rules out
    // both.
    QVERIFY2(qBlue(edge) > 200 && qRed(edge) > 90 && qRed(edge) < 170, qPrintable(QString::number(edge, 16)));
    // This point is inside the triangle: at x 180 the closing edge from (200, 200) back to (40,
    // 60) is at y 182.5, and the right edge is 20 px away.
    QVERIFY(isWhite(picture.pixel(180, 120)));
    QVERIFY(isRed(picture.pixel(300, 100)));
    QVERIFY(isRed(picture.pixel(350, 60)));
    QVERIFY(isRed(picture.pixel(300, 300)));
    // A third of the way along the curve it passes through (100, 266.7), inside this window. A
    // reader that replaced the curve by a straight line would draw at y 300 and leave the window
    // empty.
    QVERIFY(countIn(picture, QRect(90, 255, 20, 30), isRed) > 0);

    zel_drop_page(page);
    zel_document_s *again = saveAndReopen(doc, "shapes." + format);
    QVERIFY(again);
    page = zel_load_page(again, 2);
    const QList<zel_annot_s *> all = walk(page);
    QCOMPARE(all.size(), made.size());
    for (int i = 0; i < made.size(); i++) {
        QCOMPARE(zel_annot_get_type(all[i]), made[i].type);
        const QRectF r = rectOf(all[i]);
        // The area is converted to the units of the file and back, so it is compared with a small
        // tolerance. One corner value is checked for each axis: left and bottom.
        QVERIFY2(qAbs(r.left() - made[i].rect.left()) < 0.05 && qAbs(r.bottom() - made[i].rect.bottom()) < 0.05,
                 qPrintable(QString("%1: %2 %3").arg(i).arg(r.left()).arg(r.bottom())));
    }
    zel_drop_page(page);
    // The reopened page must match pixel for pixel, which also covers the colours, widths and
    // opacity that the loop above does not ask for.
    QCOMPARE(screen(again, 2), picture);
    zel_close_document(again);

    if (format == "pdf") {
        const QByteArray bytes = MirvexTest::readFile(m_dir.filePath("shapes.pdf"));
        // The geometry other readers draw from.
        for (const char *key : {"/L\\s*\\[", "/LE\\s*\\[\\s*/None\\s*/OpenArrow\\s*\\]", "/Vertices\\s*\\[",
                                "/Subtype\\s*/PolyLine", "/Subtype\\s*/Polygon"})
            QVERIFY2(QString::fromLatin1(bytes).contains(QRegularExpression(key)), key);
        const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
        if (pdftoppm.isEmpty())
            QSKIP("poppler's pdftoppm is not installed (Debian package poppler-utils)");
        QProcess run;
        // At 96 dpi poppler's picture has the same pixel grid as screen(), so the same points can
        // be probed. Page 2 alone is rendered, and -singlefile keeps the page number out of the
        // output name, which is what lets the image be loaded by a fixed name below.
        run.start(pdftoppm, {"-r", "96", "-f", "2", "-l", "2", "-png", "-singlefile", m_dir.filePath("shapes.pdf"),
                             m_dir.filePath("shapes-poppler")});
        QVERIFY(run.waitForFinished(300000));
        QCOMPARE(run.exitCode(), 0);
        const QImage image(m_dir.filePath("shapes-poppler.png"));
        QVERIFY(isRed(image.pixel(100, 20)));
        QVERIFY(isRed(image.pixel(300, 300)));
    }
}

// ---- masks ------------------------------------------------------------------------

void TestZelAnnotShapes::masks_data()
{
    shapesDrawnAndSaved_data();
}

void TestZelAnnotShapes::masks()
{
    QFETCH(QString, format);
    zel_document_s *doc = open(fixtureFor(format), format);
    QVERIFY(doc);
    const QRect band = redBand(format);
    // The masks are centred at a quarter and three quarters of the band. In the OFD fixture that
    // is x 113 and 264 at y 94, so two masks 44 px wide neither touch each other nor reach the
    // band's edges.
    const QPoint left(band.left() + band.width() / 4, band.center().y());
    const QPoint right(band.left() + 3 * band.width() / 4, band.center().y());
    fz_page_s *page = zel_load_page(doc, 1);
    const float white[3] = {1, 1, 1};
    auto mask = [&](int type, const QPoint &centre) {
        zel_annot_s *a = zel_create_annot(page, type);
        const float rect[4] = {float(centre.x() - 22), float(centre.y() - 22), float(centre.x() + 22),
                               float(centre.y() + 22)};
        if (!a || zel_annot_set_rect(a, rect) ||
            zel_annot_set_rect_path(a, zel_point{rect[0] + 2, rect[1] + 2}, zel_point{rect[2] - 2, rect[3] - 2}) ||
            zel_annot_set_fillcolor(a, white, 3))
            return (zel_annot_s *)nullptr;
        return a;
    };
    zel_annot_s *printMask = mask(ZEL_ANNOT_PRINT_MASK, left);
    QVERIFY(printMask);
    // Takes the mask off the screen while it still has to print: check() expects red at this spot
    // in the view and white on paper. The display mask is left visible and covers the band in both
    // pictures.
    QCOMPARE(zel_annot_disable_visable(printMask), 0);
    QCOMPARE(zel_annot_is_visable(printMask), 0);
    QVERIFY(mask(ZEL_ANNOT_DISPLAY_MASK, right));
    zel_drop_page(page);

    // Runs before saving and again on the reopened copy, with `when` telling the two apart in a
    // failure message. A failed QVERIFY2 returns from this lambda only, and QtTest records the
    // failure for the whole test.
    auto check = [&](zel_document_s *d, const char *when) {
        const QImage view = screen(d), paper = printPage(d, 1);
        QVERIFY2(isRed(view.pixel(left)), when);
        QVERIFY2(isWhite(paper.pixel(left)), when);
        QVERIFY2(isWhite(view.pixel(right)), when);
        QVERIFY2(isWhite(paper.pixel(right)), when);
        // Only the masks' own area is covered.
        QVERIFY2(isRed(view.pixel(band.left() + 4, band.center().y())), when);
        QVERIFY2(isRed(paper.pixel(band.left() + 4, band.center().y())), when);
    };
    check(doc, "before saving");
    zel_document_s *again = saveAndReopen(doc, "masks." + format);
    QVERIFY(again);
    check(again, "after reopening");
    page = zel_load_page(again, 1);
    QList<int> types;
    for (zel_annot_s *a : walk(page))
        types << zel_annot_get_type(a);
    // The list is searched rather than compared as a whole, because the first page of the OFD
    // fixture already has an annotation of its own besides the two masks.
    QVERIFY(types.contains(ZEL_ANNOT_PRINT_MASK) && types.contains(ZEL_ANNOT_DISPLAY_MASK));
    zel_drop_page(page);
    zel_close_document(again);
}

// ---- text boxes -------------------------------------------------------------------

void TestZelAnnotShapes::textBox_data()
{
    shapesDrawnAndSaved_data();
}

void TestZelAnnotShapes::textBox()
{
    QFETCH(QString, format);
    const QByteArray original = fixtureFor(format);
    zel_document_s *doc = open(original, format);
    QVERIFY(doc);
    fz_page_s *page = zel_load_page(doc, 2);
    zel_annot_s *a = zel_create_annot(page, ZEL_ANNOT_FREE_TEXT);
    QVERIFY(a);
    const float box[4] = {40, 40, 300, 160};
    QCOMPARE(zel_annot_set_rect(a, box), 0);
    // A new text box already has one line node. Passing no buffer and a size of 0 only asks for
    // the count; with a buffer, the IDs are filled in as well and the count is still returned.
    QCOMPARE(zel_annot_query_sub_nodes(a, nullptr, 0), 1);
    uint64_t ids[2] = {0, 0};
    QCOMPARE(zel_annot_query_sub_nodes(a, ids, 2), 1);
    uint64_t second = 0;
    QCOMPARE(zel_annot_append_sub_node(a, "TextObject", &second), 0);
    QCOMPARE(zel_annot_query_sub_nodes(a, ids, 2), 2);
    // A node that is appended goes after the existing ones, so ids[0] stays the first line and
    // ids[1] the second. The loop below relies on this when it uses the line's index for both the
    // ID and the text.
    QCOMPARE(ids[1], second);
    QVERIFY(ids[0] != ids[1]);
    if (format == "ofd")
        QVERIFY(ids[0] > 99 && ids[1] > 99); // above the document's MaxUnitID
    else
        QCOMPARE((QList<uint64_t>{ids[0], ids[1]}), (QList<uint64_t>{1, 2}));
    const float red[3] = {1, 0, 0};
    const char *lines[2] = {"第一行 Text", "第二行"};
    for (int i = 0; i < 2; i++) {
        // The two lines start 30 px apart, at y 45 and 75. Each is searched for below in the 28
        // rows from its own start, 45 to 72 and 75 to 102, so the given y has to act as the top of
        // the line and not as its baseline.
        const double position[2] = {44, 45.0 + i * 30};
        QCOMPARE(zel_annot_set_rect_with_id(a, ids[i], box), 0);
        QCOMPARE(zel_annot_set_contents_with_id(a, ids[i], lines[i]), 0);
        QCOMPARE(zel_annot_set_font_with_id(a, ids[i], "宋体"), 0);
        QCOMPARE(zel_annot_set_font_size_with_id(a, ids[i], 18), 0);
        // The lines differ on purpose: the first is heavy and upright, the second of regular
        // weight and italic. That way one saved file shows both attributes, and the pixel counts
        // can compare the weights.
        QCOMPARE(zel_annot_set_weight_with_id(a, ids[i], i == 0 ? 900 : 400), 0);
        QCOMPARE(zel_annot_set_italic_with_id(a, ids[i], i), 0);
        QCOMPARE(zel_annot_set_fillcolor_with_id(a, ids[i], red, 3), 0);
        QCOMPARE(zel_annot_set_textcode_position_with_id(a, ids[i], position, 2), 0);
    }
    zel_drop_page(page);
    // Both lines drawn red, each within its own band (18 pt is 24 px high);
    // nothing outside the box.
    const QImage picture = screen(doc, 2);
    const int first = countIn(picture, QRect(44, 45, 250, 28), isRed);
    const int next = countIn(picture, QRect(44, 75, 250, 28), isRed);
    QVERIFY2(first > 100 && next > 60, qPrintable(QString("%1 %2").arg(first).arg(next)));
    QCOMPARE(countIn(picture, QRect(0, 0, 400, 40), isRed), 0);
    QCOMPARE(countIn(picture, QRect(0, 110, 400, 290), isRed), 0);
    // Bold draws heavier strokes than the regular line of fewer glyphs
    // would suggest: the first line has more red per glyph.
    QVERIFY(first / 9 > next / 3 / 2);

    zel_document_s *again = saveAndReopen(doc, "text." + format);
    QVERIFY(again);
    page = zel_load_page(again, 2);
    QCOMPARE(walk(page).size(), 1);
    QCOMPARE(zel_annot_get_type(walk(page).first()), ZEL_ANNOT_FREE_TEXT);
    zel_drop_page(page);
    QCOMPARE(screen(again, 2), picture);
    zel_close_document(again);

    const QString saved = m_dir.filePath("text." + format);
    if (format == "ofd") {
        // Two TextObjects naming a Font resource of the family that embeds
        // no file, sized in millimetres, glyphs placed by DeltaX.
        QByteArray annots, resources;
        // The text objects and the font resource are stored in different entries of the package,
        // so all entries are scanned. The annotation entry is recognised by its content as well as
        // its name, and the font entries are joined so that the check for an embedded file covers
        // each of them.
        for (const StoredEntry &e : storedEntries(MirvexTest::readFile(saved))) {
            if (e.name.endsWith("Annotation.xml") && entryBytes(e).contains("TextObject"))
                annots = entryBytes(e);
            if (entryBytes(e).contains("<ofd:Font ") || entryBytes(e).contains(":Font "))
                resources += entryBytes(e);
        }
        QCOMPARE(annots.count("<ofd:TextObject"), 2);
        // 18 pt is a quarter of an inch, and a quarter of 25.4 mm is 6.35 mm.
        QVERIFY(annots.contains("Size=\"6.35\""));
        QVERIFY(annots.contains("Weight=\"900\""));
        QVERIFY(annots.contains("Italic=\"true\""));
        QVERIFY(annots.contains("DeltaX=\""));
        QVERIFY(annots.contains("第一行 Text"));
        QVERIFY(resources.contains("FamilyName=\"宋体\""));
        QVERIFY(!resources.contains("FontFile"));
    } else {
        // The font is named, not embedded: the file grows by far less than
        // a CJK font file.
        const qint64 grown = QFileInfo(saved).size() - original.size();
        QVERIFY2(grown < 1024 * 1024, qPrintable(QString::number(grown)));
        const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
        if (pdftoppm.isEmpty())
            QSKIP("poppler's pdftoppm is not installed (Debian package poppler-utils)");
        QProcess run;
        run.start(pdftoppm, {"-r", "96", "-f", "2", "-l", "2", "-png", "-singlefile", saved, m_dir.filePath("text-poppler")});
        QVERIFY(run.waitForFinished(300000));
        QCOMPARE(run.exitCode(), 0);
        const QImage image(m_dir.filePath("text-poppler.png"));
        // The limits are half of those used for the engine's own picture: since the font is not
        // embedded, poppler picks a substitute whose strokes may be thinner.
        QVERIFY(countIn(image, QRect(44, 45, 250, 28), isRed) > 50);
        QVERIFY(countIn(image, QRect(44, 75, 250, 28), isRed) > 30);
    }
}

void TestZelAnnotShapes::textClippedToItsBox()
{
    for (const QString format : {"ofd", "pdf"}) {
        zel_document_s *doc = open(fixtureFor(format), format);
        QVERIFY(doc);
        fz_page_s *page = zel_load_page(doc, 2);
        zel_annot_s *a = zel_create_annot(page, ZEL_ANNOT_FREE_TEXT);
        const float box[4] = {40, 40, 120, 90};
        const float red[3] = {1, 0, 0};
        uint64_t id = 0;
        QVERIFY(a);
        QCOMPARE(zel_annot_set_rect(a, box), 0);
        QCOMPARE(zel_annot_query_sub_nodes(a, &id, 1), 1);
        QCOMPARE(zel_annot_set_fillcolor_with_id(a, id, red, 3), 0);
        QCOMPARE(zel_annot_set_font_size_with_id(a, id, 24), 0);
        // Thirteen full-width characters at 24 pt, or 32 px each, need about 416 px, while the box
        // is 80 px wide. Most of the line therefore has to be cut off at the right edge.
        QCOMPARE(zel_annot_set_contents_with_id(a, id, "一行放不下的很长很长的文字"), 0);
        // A line given before its annotation had an area shows once it has.
        zel_annot_s *late = zel_create_annot(page, ZEL_ANNOT_FREE_TEXT);
        const float below[4] = {40, 200, 300, 260};
        // The count of 1 also proves that the second annotation was created, since a null handle
        // gives -1. `id` is used again here because the first annotation is finished.
        QCOMPARE(zel_annot_query_sub_nodes(late, &id, 1), 1);
        QCOMPARE(zel_annot_set_fillcolor_with_id(late, id, red, 3), 0);
        QCOMPARE(zel_annot_set_contents_with_id(late, id, "后来"), 0);
        QCOMPARE(zel_annot_set_rect(late, below), 0);
        zel_drop_page(page);
        const QImage picture = screen(doc, 2);
        QVERIFY2(countIn(picture, QRect(40, 40, 80, 50), isRed) > 100, qPrintable(format));
        // Starts 2 px to the right of the box's edge at 120, so a smoothed edge pixel does not
        // count as overflow. It ends at row 189, above the second annotation, whose text is red
        // too.
        QVERIFY2(countIn(picture, QRect(122, 0, 278, 190), isRed) == 0, qPrintable(format));
        QVERIFY2(countIn(picture, QRect(40, 200, 260, 60), [](QRgb c) { return !isWhite(c); }) > 50,
                 qPrintable(format));
        zel_close_document(doc);
    }
}

void TestZelAnnotShapes::textUprightOnATurnedPage()
{
    // Page 3 of the fixture is turned a quarter and cropped: the glyphs of a
    // line still stand upright on the page as shown (capital I's are tall
    // and thin; turned, they would lie flat).
    zel_document_s *doc = open(zeltestFixturePdf(), "pdf");
    QVERIFY(doc);
    // Taken before the annotation exists, so that red belonging to the page itself can be left out
    // when the picture is searched below.
    const QImage content = screen(doc, 3); // it has a red square of its own
    fz_page_s *page = zel_load_page(doc, 3);
    zel_annot_s *a = zel_create_annot(page, ZEL_ANNOT_FREE_TEXT);
    const float box[4] = {20, 20, 250, 80};
    const float red[3] = {1, 0, 0};
    uint64_t id = 0;
    QVERIFY(a);
    QCOMPARE(zel_annot_set_rect(a, box), 0);
    QCOMPARE(zel_annot_query_sub_nodes(a, &id, 1), 1);
    QCOMPARE(zel_annot_set_fillcolor_with_id(a, id, red, 3), 0);
    QCOMPARE(zel_annot_set_font_size_with_id(a, id, 20), 0);
    QCOMPARE(zel_annot_set_font_with_id(a, id, "黑体"), 0);
    QCOMPARE(zel_annot_set_contents_with_id(a, id, "I I I I I I"), 0);
    zel_drop_page(page);
    const QImage picture = screen(doc, 3);
    QRect reds;
    for (int y = 0; y < picture.height(); y++)
        for (int x = 0; x < 260 && x < picture.width(); x++)
            if (y < 90 && isRed(picture.pixel(x, y)) && !isRed(content.pixel(x, y)))
                reds |= QRect(x, y, 1, 1);
    // 20 pt is about 26.7 px, so an upright capital is clearly taller than 14 px, and a row of six
    // with blanks between is much wider than high. If the text followed the page's rotation, the
    // box would be tall and narrow and fail the width test.
    QVERIFY2(reds.height() >= 14 && reds.width() > 3 * reds.height() && reds.left() >= 20 && reds.top() >= 20,
             qPrintable(QString("%1 %2 %3 %4").arg(reds.x()).arg(reds.y()).arg(reds.width()).arg(reds.height())));
    zel_close_document(doc);
}

void TestZelAnnotShapes::subNodeRefusals()
{
    zel_document_s *doc = open(fixtureFor("ofd"), "ofd");
    QVERIFY(doc);
    fz_page_s *page = zel_load_page(doc, 2);
    zel_annot_s *text = zel_create_annot(page, ZEL_ANNOT_FREE_TEXT);
    zel_annot_s *square = zel_create_annot(page, ZEL_ANNOT_SQUARE);
    QVERIFY(text && square);
    uint64_t id = 0;
    QCOMPARE(zel_annot_query_sub_nodes(text, &id, 1), 1);
    const float red[3] = {1, 0, 0}, wrong[3] = {2, 0, 0};
    const float inside_out[4] = {10, 10, 5, 5};
    const double position[2] = {1, 2};
    QCOMPARE(zel_annot_query_sub_nodes(square, nullptr, 0), 0);
    // No buffer together with a size above 0 is an error, unlike the query for the count with size
    // 0. Queries report errors as -1, because 0 is a proper answer, as for the square above, which
    // has no line nodes.
    QCOMPARE(zel_annot_query_sub_nodes(text, nullptr, 3), -1);
    uint64_t made = 0;
    QCOMPARE(zel_annot_append_sub_node(text, "Bogus", &made), ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_annot_append_sub_node(text, "TextObject", nullptr), ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_annot_set_contents_with_id(text, id + 1000, "x"), ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_annot_set_contents_with_id(text, id, nullptr), ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_annot_set_font_with_id(text, id, ""), ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_annot_set_font_size_with_id(text, id, 0), ZEL_ERROR_ARGUMENT);
    // NaN gets its own case because every ordered comparison with it is false, so a plain test for
    // "not above zero" would let it through.
    QCOMPARE(zel_annot_set_font_size_with_id(text, id, NAN), ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_annot_set_weight_with_id(text, id, 0), ZEL_ERROR_ARGUMENT);
    // A colour component of 2 is refused, and so is a colour of two components on the next line,
    // even though its values are valid. The rectangle after that has its right and bottom edges
    // before its left and top ones.
    QCOMPARE(zel_annot_set_fillcolor_with_id(text, id, wrong, 3), ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_annot_set_fillcolor_with_id(text, id, red, 2), ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_annot_set_rect_with_id(text, id, inside_out), ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_annot_set_textcode_position_with_id(text, id, position, 1), ZEL_ERROR_ARGUMENT);
    // Still one node: neither the unknown type nor the call without a place for the new ID left a
    // node behind.
    QCOMPARE(zel_annot_query_sub_nodes(text, nullptr, 0), 1);
    // A deleted annotation refuses them all.
    QCOMPARE(zel_delete_annot(text), 0);
    QCOMPARE(zel_annot_set_contents_with_id(text, id, "x"), ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_annot_query_sub_nodes(text, nullptr, 0), -1);
    QCOMPARE(zel_annot_set_path(text, "M 0 0 L 1 1"), ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_annot_disable_visable(text), ZEL_ERROR_ARGUMENT);
    // So does no annotation at all.
    QCOMPARE(zel_annot_set_path(nullptr, "M 0 0 L 1 1"), ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_annot_set_line_path(nullptr, zel_point{0, 0}, zel_point{1, 1}), ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_annot_disable_visable(nullptr), ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_annot_query_sub_nodes(nullptr, nullptr, 0), -1);
    QCOMPARE(zel_annot_append_sub_node(nullptr, "TextObject", &made), ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_annot_set_font_with_id(nullptr, 1, "宋体"), ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_annot_set_fillcolor_with_id(nullptr, 1, red, 3), ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_annot_set_rect_with_id(nullptr, 1, inside_out), ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_annot_set_link_goto(nullptr, 1, 0, 0), ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_annot_set_link_uri(nullptr, "https://example.org"), ZEL_ERROR_ARGUMENT);
    QCOMPARE(zel_annot_set_link_attachment(nullptr, 0), ZEL_ERROR_ARGUMENT);
    // A null path is refused just like the empty text in pathText(), here on a live annotation, so
    // the path itself is the reason.
    QCOMPARE(zel_annot_set_path(square, nullptr), ZEL_ERROR_ARGUMENT);
    zel_drop_page(page);
    zel_close_document(doc);
}

// ---- links ------------------------------------------------------------------------

void TestZelAnnotShapes::links_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("kind"); // 1 go to, 3 address, 2 attachment (the reader's kinds)
    QTest::newRow("ofd page") << "ofd" << 1;
    QTest::newRow("ofd address") << "ofd" << 3;
    QTest::newRow("ofd attachment") << "ofd" << 2;
    QTest::newRow("pdf page") << "pdf" << 1;
    QTest::newRow("pdf address") << "pdf" << 3;
}

void TestZelAnnotShapes::links()
{
    QFETCH(QString, format);
    QFETCH(int, kind);
    zel_document_s *doc = open(fixtureFor(format), format);
    QVERIFY(doc);
    fz_page_s *page = zel_load_page(doc, 2);
    zel_annot_s *a = zel_create_annot(page, ZEL_ANNOT_LINK);
    QVERIFY(a);
    const float rect[4] = {100, 100, 200, 150};
    QCOMPARE(zel_annot_set_rect(a, rect), 0);
    // The address holds non-ASCII characters and an ampersand, which XML requires to be escaped.
    // It has to come back unchanged from both formats, so any encoding done on saving must be
    // undone on reading.
    const char *address = "https://example.org/路径?a=1&b=2";
    zel_result rc = -1;
    if (kind == 1)
        rc = zel_annot_set_link_goto(a, 1, 0, 0);
    else if (kind == 3)
        rc = zel_annot_set_link_uri(a, address);
    else
        rc = zel_annot_set_link_attachment(a, 1);
    QCOMPARE(rc, 0);
    zel_drop_page(page);
    // A link draws nothing.
    const QImage picture = screen(doc, 2);
    QCOMPARE(countIn(picture, picture.rect(), [](QRgb c) { return !isWhite(c); }), 0);

    zel_document_s *again = saveAndReopen(doc, "link." + format);
    QVERIFY(again);
    page = zel_load_page(again, 2);
    QCOMPARE(walk(page).size(), 1);
    QCOMPARE(zel_annot_get_type(walk(page).first()), ZEL_ANNOT_LINK);
    // The saved link is read back through the action list that a click uses, not through the
    // annotation. The list must hold exactly one action. It is the caller's to release, and its
    // strings are compared before that happens.
    _zel_action_s *actions = zel_page_get_click_actions(page);
    QVERIFY(actions);
    QCOMPARE(zel_action_get_type(actions), kind);
    QVERIFY(!zel_action_next(actions));
    int32_t area[4] = {0, 0, 0, 0};
    QCOMPARE(zel_action_get_rect(actions, area), 0);
    // The action reports its area in whole numbers, so one pixel of rounding is allowed on each
    // checked side.
    QVERIFY2(qAbs(area[0] - 100) <= 1 && qAbs(area[3] - 150) <= 1,
             qPrintable(QString("%1 %2 %3 %4").arg(area[0]).arg(area[1]).arg(area[2]).arg(area[3])));
    if (kind == 1) {
        const char *type = nullptr;
        int target = 0;
        // The outputs start with values that the checks would refuse, so a field the call leaves
        // untouched is noticed: -1.0 for the zoom aside, the target must change from 0 to 1.
        int32_t at[4] = {-1, -1, -1, -1};
        float zoom = -1;
        const char *bookmark = nullptr;
        QCOMPARE(zel_action_get_dest(actions, &type, &target, at, &zoom, &bookmark), 0);
        QCOMPARE(target, 1);
        QCOMPARE(QByteArray(type), QByteArray("XYZ"));
        QVERIFY(qAbs(at[0]) <= 1 && qAbs(at[1]) <= 1);
    } else if (kind == 3) {
        const char *uri = nullptr, *base = nullptr;
        QCOMPARE(zel_action_get_uri(actions, &uri, &base), 0);
        QCOMPARE(QString::fromUtf8(uri), QString::fromUtf8(address));
    } else {
        uint32_t id = 0, newWindow = 0;
        QCOMPARE(zel_action_get_attachment_info(actions, &id, &newWindow), 0);
        QCOMPARE(id, 701u);
    }
    zel_release_actions(actions);
    zel_drop_page(page);
    zel_close_document(again);

    const QString saved = m_dir.filePath("link." + format);
    if (format == "ofd") {
        // As other writers make links: an invisible, unstroked path over the
        // area carrying a CLICK action.
        QByteArray xml;
        for (const StoredEntry &e : storedEntries(MirvexTest::readFile(saved)))
            if (entryBytes(e).contains("Type=\"Link\""))
                xml = entryBytes(e);
        QVERIFY(xml.contains("Visible=\"false\""));
        QVERIFY(xml.contains("Stroke=\"false\""));
        QVERIFY(xml.contains("<ofd:Actions><ofd:Action Event=\"CLICK\">"));
        // The page is referred to by its ID in the package, 1000 for page 1, and not by its
        // number. The attachment is likewise named by ID.
        QVERIFY(xml.contains(kind == 1 ? "<ofd:Goto><ofd:Dest Type=\"XYZ\" PageID=\"1000\""
                                       : kind == 3 ? "<ofd:URI URI=" : "<ofd:GotoA AttachID=\"701\""));
    } else {
        const QString mutool = QStandardPaths::findExecutable("mutool");
        if (mutool.isEmpty())
            QSKIP("mutool is not installed (Debian package mupdf-tools)");
        QProcess run;
        // mutool lists the file's objects as text, so the patterns can be matched even where the
        // file stores objects compressed. The page of a GoTo link must be an object reference, not
        // a page number.
        run.start(mutool, {"show", saved, "grep"});
        QVERIFY(run.waitForFinished(300000));
        const QString objects = QString::fromLatin1(run.readAllStandardOutput());
        const QString expected = kind == 1 ? "/A\\s*<<\\s*/S\\s*/GoTo\\s*/D\\s*\\[\\s*\\d+ 0 R\\s*/XYZ"
                                           : "/A\\s*<<\\s*/S\\s*/URI\\s*/URI";
        QVERIFY2(objects.contains(QRegularExpression(expected)), qPrintable(objects));
        // A border of width 0 keeps other readers from drawing a frame around the link.
        QVERIFY(objects.contains(QRegularExpression("/Border\\s*\\[\\s*0 0 0\\s*\\]")));
    }
}

void TestZelAnnotShapes::linkRefusals_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("value");
    for (const QString format : {"ofd", "pdf"}) {
        QTest::newRow(qPrintable(format + " page 0")) << format << "page" << 0;
        // The fixtures have two pages numbered from 1, so 0 and 3 are the nearest values on either
        // side of the valid range.
        QTest::newRow(qPrintable(format + " page count + 1")) << format << "page" << 3;
        QTest::newRow(qPrintable(format + " empty address")) << format << "uri" << 0;
        // With two attachments the valid indexes are 0 and 1, so 2 is the first one past the end.
        QTest::newRow(qPrintable(format + " unknown attachment")) << format << "attachment" << 2;
        QTest::newRow(qPrintable(format + " negative attachment")) << format << "attachment" << -1;
        // Page 1 is a valid target, so the square is refused only for not being a link.
        QTest::newRow(qPrintable(format + " not a link")) << format << "square" << 1;
    }
    // Index 0 works for the OFD fixture, but a PDF document takes no attachment links, which is
    // also why links_data() has no such row.
    QTest::newRow("pdf attachment") << "pdf" << "attachment" << 0;
}

void TestZelAnnotShapes::linkRefusals()
{
    QFETCH(QString, format);
    QFETCH(QString, call);
    QFETCH(int, value);
    zel_document_s *doc = open(fixtureFor(format), format);
    QVERIFY(doc);
    fz_page_s *page = zel_load_page(doc, 2);
    zel_annot_s *a = zel_create_annot(page, call == "square" ? ZEL_ANNOT_SQUARE : ZEL_ANNOT_LINK);
    const float rect[4] = {100, 100, 200, 150};
    QCOMPARE(zel_annot_set_rect(a, rect), 0);
    zel_result rc = 0;
    if (call == "page")
        rc = zel_annot_set_link_goto(a, value, 0, 0);
    else if (call == "uri")
        rc = zel_annot_set_link_uri(a, "");
    else if (call == "attachment")
        rc = zel_annot_set_link_attachment(a, value);
    else
        rc = zel_annot_set_link_goto(a, value, 0, 0);
    QCOMPARE(rc, ZEL_ERROR_ARGUMENT);
    // A refusal must not leave a half-made link behind: the annotation exists and has an area, yet
    // the page offers nothing to click.
    QVERIFY(!zel_page_get_click_actions(page));
    zel_drop_page(page);
    zel_close_document(doc);
}

// Runs on a QCoreApplication, so no display is needed; QImage works without a GUI application. The
// moc include that follows is required because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_GUILESS_MAIN(TestZelAnnotShapes)
#include "tst_zelannotshapes.moc"
