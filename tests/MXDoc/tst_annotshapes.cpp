// The annotation manager's drawn shapes: the path texts and rectangles its
// creators hand to the engine, the inputs they refuse, the text box's
// lines, masks on screen and on paper, links and where they lead, and every
// kind made on a real OFD sample and a generated PDF, saved and read again.
#include "MXDocAnnotManager_Ofd.h"
#include "MXDocAnnotManager_Pdf.h"
#include "MXDocument.h"
#include "MXScale.h"
#include "annottestpackage.h"
#include "mxdoctest.h"
#include "zel.h"

#include <QFont>
#include <QFontMetrics>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

using namespace AnnotTest;

namespace {

// The thresholds leave room for blended edge pixels: (210, 70, 70) passes, while a half-covered
// edge over white, about (255, 128, 128), does not. textBoxLines adds the results up, so true
// counts as one pixel.
bool isRed(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80;
}

// All three channels must be above 245, so a pale remainder of red such as (255, 240, 240) is not
// taken for a covering mask.
bool isWhite(QRgb c)
{
    return qRed(c) > 245 && qGreen(c) > 245 && qBlue(c) > 245;
}

// The area starts at the page origin and is as large as the page, so a position in page pixels can
// be used directly as a pixel position in the image. The engine's image is owned here and freed on
// return; a failed rendering comes back as a null QImage. Pages count from 1.
QImage picture(MXDocument &doc, int page)
{
    std::unique_ptr<QImage> image(doc.getPageImage(page, QRectF(QPointF(0, 0), QSizeF(doc.getPageSize(page)))));
    return image ? *image : QImage();
}

// The print counterpart of picture(), with the same area and so the same pixel positions;
// comparing the two shows what differs between screen and paper. The OFD fixture's red area is
// itself an annotation, so the annotations have to be part of the print for the mask test to see
// it.
QImage printed(MXDocument &doc, int page)
{
    stPrintParam param;
    param.options = ZEL_PRINT_BODY | ZEL_PRINT_ANNOTS | ZEL_PRINT_JOB;
    param.area = QRectF(QPointF(0, 0), QSizeF(doc.getPageSize(page)));
    std::unique_ptr<QImage> image(doc.printPage(page, param));
    return image ? *image : QImage();
}

// Compares the four edges rather than position and size, so an error in any edge counts by itself.
// Rectangles are stored in the file's own units and converted back, hence a tolerance instead of
// equality; the bound is exclusive, so edges exactly 0.01 apart already differ.
bool nearRect(const QRectF &a, const QRectF &b, double tolerance = 0.01)
{
    return qAbs(a.left() - b.left()) < tolerance && qAbs(a.top() - b.top()) < tolerance &&
           qAbs(a.right() - b.right()) < tolerance && qAbs(a.bottom() - b.bottom()) < tolerance;
}

// Gives left, top, right and bottom, the same four numbers nearRect() compares, not width and
// height.
QString rectText(const QRectF &r)
{
    return QString("%1 %2 %3 %4").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
}

// A one-page package (100 x 100 mm) with a red annotation from 10 to 90 mm
// across and 10 to 40 mm down, and an attachment list of two (IDs 700, 701).
QByteArray ofdFixture(int pages = 2)
{
    // Page IDs run from 1000, so page 1 has ID 1000 and page 2 has ID 1001. Both are blank apart
    // from the one annotation tied to ID 1000, which leaves page 2 clean for tests that add shapes
    // there.
    Zip zip;
    QString pageList;
    for (int i = 0; i < pages; i++)
        pageList += QString("<ofd:Page ID=\"%1\" BaseLoc=\"Pages/Page_%2/Content.xml\"/>").arg(1000 + i).arg(i);
    zip.add("OFD.xml", ofdXml());
    // The page is 100 mm square, about 378 pixels at 96 DPI, so test points must stay below that.
    // The annotation and attachment entries point at the two list files added further down; their
    // paths are relative to Doc_0.
    zip.add("Doc_0/Document.xml",
            QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document %1><ofd:CommonData>"
                    "<ofd:MaxUnitID>99</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 100 100</ofd:PhysicalBox>"
                    "</ofd:PageArea></ofd:CommonData><ofd:Pages>%2</ofd:Pages>"
                    "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>"
                    "<ofd:Attachments>Attachs/Attachments.xml</ofd:Attachments></ofd:Document>")
                .arg(ns(), pageList)
                .toUtf8());
    for (int i = 0; i < pages; i++)
        zip.addDeflated(QString("Doc_0/Pages/Page_%1/Content.xml").arg(i), pageXml("<ofd:Layer ID=\"2\" Type=\"Body\"/>"));
    zip.add("Doc_0/Annots/Annotations.xml",
            QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Annotations %1><ofd:Page PageID=\"1000\">"
                    "<ofd:FileLoc>Page_0/Annotation.xml</ofd:FileLoc></ofd:Page></ofd:Annotations>")
                .arg(ns())
                .toUtf8());
    // The boundary is x, y, width and height in mm: 10 + 80 gives the right edge at 90 mm, 10 + 30
    // the bottom at 40 mm.
    zip.add("Doc_0/Annots/Page_0/Annotation.xml",
            QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:PageAnnot %1>%2</ofd:PageAnnot>")
                .arg(ns(), annot(100, "Type=\"Path\"", "10 10 80 30"))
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

// The red area of the OFD fixture's first page in page pixels.
const QRect kRedArea(38, 38, 302, 113);

// The click actions of a page of a saved file, read by the engine: kind
// and target ("page N", the address, "attachment ID"), one per link.
QStringList savedLinks(const QString &path, int page)
{
    // The file is opened a second time through the engine alone, past MXDocument and the
    // annotation manager, so the result shows what was really written. A file that does not open
    // yields a text no test expects, which makes the comparison fail with a readable message.
    zel_document_s *doc = nullptr;
    if (zel_open_document(path.toUtf8().constData(), &doc, 0) != 0)
        return {"cannot open"};
    zel_set_show_params(doc, 1.0f, 0.0f);
    fz_page_s *handle = zel_load_page(doc, page);
    QStringList out;
    // The head of the list is kept apart from the loop variable because the whole list is released
    // through it at the end.
    _zel_action_s *first = zel_page_get_click_actions(handle);
    for (_zel_action_s *a = first; a; a = zel_action_next(a)) {
        // These are the engine's action numbers: 1 a page, 2 an attachment, 3 an address. They
        // differ from the kinds addLinkAnnot() takes, where 0 is a page, 1 an address and 4 an
        // attachment.
        const int kind = zel_action_get_type(a);
        if (kind == 1) {
            const char *type = nullptr, *bookmark = nullptr;
            int target = 0;
            int32_t rect[4];
            float zoom = 0;
            zel_action_get_dest(a, &type, &target, rect, &zoom, &bookmark);
            out << QString("page %1").arg(target);
        } else if (kind == 3) {
            const char *uri = nullptr, *base = nullptr;
            zel_action_get_uri(a, &uri, &base);
            // The address is copied into a QString here, before the actions it was read from are
            // released.
            out << QString::fromUtf8(uri);
        } else if (kind == 2) {
            uint32_t id = 0, window = 0;
            zel_action_get_attachment_info(a, &id, &window);
            out << QString("attachment %1").arg(id);
        } else {
            out << QString("kind %1").arg(kind);
        }
    }
    // Released from the inside out: the actions came from the page and the page from the document,
    // so the document is closed last.
    zel_release_actions(first);
    zel_drop_page(handle);
    zel_close_document(doc);
    return out;
}

} // namespace

// QtTest runs the private slots in the order they are declared and calls a slot with a matching
// _data slot once per row. Apart from initTestCase, no test relies on an earlier one: those that
// need a document open a fresh copy. What they share is the temporary directory and the path of
// the last file written.
class tst_AnnotShapes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pathTexts();
    void creatorRects_data();
    void creatorRects();
    void refusals_data();
    void refusals();
    void refusedPathDeletesTheShape();
    void textBoxLines();
    void masksOnScreenAndPaper_data();
    void masksOnScreenAndPaper();
    void links_data();
    void links();
    void everyKindSavedAndRead_data();
    void everyKindSavedAndRead();

private:
    std::unique_ptr<MXDocument> open(const QByteArray &bytes, const QString &suffix);
    static MXDocAnnotManager_Ofd *manager(MXDocument &doc)
    {
        // Used for OFD and PDF documents alike, so the PDF manager has to derive from the OFD one;
        // otherwise the cast gives null and the tests dereference it.
        return qobject_cast<MXDocAnnotManager_Ofd *>(doc.getAnnotManager());
    }
    // Holds every file the tests write and is removed together with the test object.
    QTemporaryDir m_dir;
    // Set by open() and overwritten by its next call. Tests use it to read back what save() wrote,
    // so it must be used, or copied, before another document is opened.
    QString m_lastPath;
};

void tst_AnnotShapes::initTestCase()
{
    // When a check in initTestCase fails, QtTest runs none of the other tests, so neither a
    // missing directory nor another screen scale shows up as a string of misleading failures.
    QVERIFY(m_dir.isValid());
    // Page-space sizes go through MXUtil_scalePixel: pinned to 96 DPI.
    QCOMPARE(MXUtil_scalePixel(50), 50);
}

std::unique_ptr<MXDocument> tst_AnnotShapes::open(const QByteArray &bytes, const QString &suffix)
{
    // Writes the bytes to a file in m_dir and opens that file, so each call works on its own copy
    // and save() cannot change a fixture for the next test.
    return mxdoctest::openWritten(m_dir, bytes, suffix, &m_lastPath);
}

// ---- what the creators hand to the engine ---------------------------------------

void tst_AnnotShapes::pathTexts()
{
    // Four Bézier quarters, starting and ending at the leftmost point. With radii 50 and 25 the
    // control points lie 0.5523 of a radius from the axis points: 50 - 27.6142 = 22.3858 across
    // and 25 - 13.8071 = 11.1929 down.
    QCOMPARE(MXDocAnnotManager_Ofd::ellipsePathText(QPoint(0, 0), QPoint(100, 50)),
             QString("M 0 25 B 0 11.1929 22.3858 0 50 0 B 77.6142 0 100 11.1929 100 25 "
                     "B 100 38.8071 77.6142 50 50 50 B 22.3858 50 0 38.8071 0 25 "));
    // Odd sizes: centre and radii are whole pixels, rounded down.
    QCOMPARE(MXDocAnnotManager_Ofd::ellipsePathText(QPoint(10, 10), QPoint(21, 31)),
             QString("M 10 20 B 10 14.4772 12.2386 10 15 10 B 17.7614 10 20 14.4772 20 20 "
                     "B 20 25.5228 17.7614 30 15 30 B 12.2386 30 10 25.5228 10 20 "));
    // The points are tail, tip and the two ends of the head. The shaft is one stroke; the head is
    // a second one that runs from one end through the tip to the other, so the tip is written
    // twice.
    QCOMPARE(MXDocAnnotManager_Ofd::arrowPathText({QPoint(10, 20), QPoint(110, 20), QPoint(100, 15), QPoint(100, 25)}),
             QString("M 10 20 L 110 20 M 100 15 L 110 20 L 100 25 "));
    const QVector<QPoint> corners = {QPoint(0, 0), QPoint(10, 0), QPoint(10, 10)};
    // The closing C is written without a space after it, whereas an open path keeps the space
    // behind its last point. The comparison is exact, so both endings are fixed here.
    QCOMPARE(MXDocAnnotManager_Ofd::polyPathText(corners, true), QString("M 0 0 L 10 0 L 10 10 C"));
    QCOMPARE(MXDocAnnotManager_Ofd::polyPathText(corners, false), QString("M 0 0 L 10 0 L 10 10 "));
}

// Each row gives the points as the user drew them, the rectangle expected on the page and the
// engine's type number. The line width is 2 in all rows.
void tst_AnnotShapes::creatorRects_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVector<QPoint>>("points");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<int>("engineType");
    // The box of the points grows by the line width on every side: 10 - 2 = 8 and 110 + 2 = 112
    // across, 20 - 2 = 18 and 20 + 2 = 22 down.
    QTest::newRow("line") << int(ANNOT_LINE) << QVector<QPoint>{QPoint(10, 20), QPoint(110, 20)}
                          << QRectF(QPointF(8, 18), QPointF(112, 22)) << 3;
    QTest::newRow("rectangle, corners reversed") << int(ANNOT_RECT) << QVector<QPoint>{QPoint(110, 90), QPoint(10, 20)}
                                                 << QRectF(QPointF(8, 18), QPointF(112, 92)) << 4;
    QTest::newRow("ellipse") << int(ANNOT_ELLIPSE) << QVector<QPoint>{QPoint(0, 0), QPoint(100, 50)}
                             << QRectF(QPointF(-2, -2), QPointF(102, 52)) << 5;
    // A point left of the page counts as its edge.
    QTest::newRow("ellipse from x -5") << int(ANNOT_ELLIPSE) << QVector<QPoint>{QPoint(-5, 10), QPoint(100, 50)}
                                       << QRectF(QPointF(-2, 8), QPointF(102, 52)) << 5;
    QTest::newRow("polygon") << int(ANNOT_POLYGON) << QVector<QPoint>{QPoint(10, 10), QPoint(60, 10), QPoint(60, 70)}
                             << QRectF(QPointF(8, 8), QPointF(62, 72)) << 6;
    QTest::newRow("polyline of two") << int(ANNOT_POLYLINE) << QVector<QPoint>{QPoint(10, 10), QPoint(60, 40)}
                                     << QRectF(QPointF(8, 8), QPointF(62, 42)) << 7;
    // The arrow's box holds the shaft only, grown by 3 and by the width.
    QTest::newRow("arrow") << int(ANNOT_ARROW)
                           << QVector<QPoint>{QPoint(10, 20), QPoint(110, 20), QPoint(100, 15), QPoint(100, 25)}
                           << QRectF(QPointF(5, 15), QPointF(115, 25)) << 29;
    QTest::newRow("print mask") << int(ANNOT_PRINT_MASK) << QVector<QPoint>{QPoint(10, 20), QPoint(60, 70)}
                                << QRectF(QPointF(8, 18), QPointF(62, 72)) << 32;
    QTest::newRow("display mask") << int(ANNOT_DISPLAY_MASK) << QVector<QPoint>{QPoint(10, 20), QPoint(60, 70)}
                                  << QRectF(QPointF(8, 18), QPointF(62, 72)) << 33;
    // Not widened, at least 50 square.
    QTest::newRow("text box of equal points") << int(ANNOT_TEXT) << QVector<QPoint>{QPoint(30, 40), QPoint(30, 40)}
                                              << QRectF(QPointF(30, 40), QPointF(80, 90)) << 2;
    QTest::newRow("text box") << int(ANNOT_TEXT) << QVector<QPoint>{QPoint(200, 140), QPoint(30, 40)}
                              << QRectF(QPointF(30, 40), QPointF(200, 140)) << 2;
}

void tst_AnnotShapes::creatorRects()
{
    QFETCH(int, type);
    QFETCH(QVector<QPoint>, points);
    QFETCH(QRectF, rect);
    QFETCH(int, engineType);
    for (const QString suffix : {"ofd", "pdf"}) {
        std::unique_ptr<MXDocument> doc = open(suffix == "ofd" ? ofdFixture() : mxdoctest::makePdf(2), suffix);
        QVERIFY(doc);
        MXDocAnnotManager_Ofd *annots = manager(*doc);
        stAnnotation style;
        style.type = enAnnotType(type);
        style.lineWidth = 2;
        // A text box without a non-empty line is refused, see refusals_data(), so the text rows
        // need this one.
        style.textLines = QStringList{"甲"};
        // The manager keeps working with this very object: other tests change style.type
        // afterwards without setting it again. It is therefore set back to null before the style
        // goes out of scope.
        annots->setAnnotationArg(&style);
        annots->loadAllAnnot();
        // The OFD fixture brings one annotation of its own. The new one is appended to the list,
        // so the count before adding is also the index of the new mark.
        const int foreign = annots->annotCount();
        QSignalSpy added(annots, &MXDocAnnotManager::addAnnotSuccess);
        QVERIFY2(annots->addAnnotation(points, 2), qPrintable(suffix));
        QCOMPARE(added.count(), 1);
        QVERIFY(doc->isDocModifyed());
        annots->loadAllAnnot();
        QCOMPARE(annots->annotCount(), foreign + 1);
        const stAnnotMark made = annots->getAnnotInfo(foreign);
        // The type is checked twice: as the manager translates it, and as the raw number the
        // engine reports for the same annotation.
        QCOMPARE(made.annotType, MXDocAnnotManager_Ofd::getAnnotType(engineType));
        QCOMPARE(zel_annot_get_type(static_cast<zel_annot_s *>(made.annot)), engineType);
        QVERIFY2(nearRect(made.rect, rect), qPrintable(suffix + ": " + rectText(made.rect)));
        annots->setAnnotationArg(nullptr);
    }
}

void tst_AnnotShapes::refusals_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVector<QPoint>>("points");
    QTest::addColumn<QStringList>("lines");
    // The last point repeats the first, so the shape spanned between them has no extent; the
    // different point in the middle must not rescue it.
    const QVector<QPoint> same = {QPoint(40, 40), QPoint(70, 90), QPoint(40, 40)};
    for (int type : {ANNOT_LINE, ANNOT_RECT, ANNOT_ELLIPSE, ANNOT_PRINT_MASK, ANNOT_DISPLAY_MASK})
        QTest::addRow("type %d, equal points", type) << type << same << QStringList();
    // The points differ, but both x values become 0 when clamped to the page edge, leaving (0, 10)
    // twice. The check for equal points therefore has to come after the clamping.
    QTest::newRow("ellipse equal once clamped") << int(ANNOT_ELLIPSE) << QVector<QPoint>{QPoint(-5, 10), QPoint(-9, 10)}
                                                << QStringList();
    // The arrow needs its two head points as well. A negative head point is refused in the next
    // row, not moved to the edge as the ellipse's points are.
    QTest::newRow("arrow of two points") << int(ANNOT_ARROW) << QVector<QPoint>{QPoint(10, 10), QPoint(90, 90)}
                                         << QStringList();
    QTest::newRow("arrow with a negative head point")
        << int(ANNOT_ARROW) << QVector<QPoint>{QPoint(10, 20), QPoint(110, 20), QPoint(100, -1), QPoint(100, 25)}
        << QStringList();
    QTest::newRow("text box without lines") << int(ANNOT_TEXT) << QVector<QPoint>{QPoint(10, 10), QPoint(90, 90)}
                                            << QStringList();
    // The list is not empty here, its only line is: counting the lines is not enough to catch
    // this.
    QTest::newRow("text box of one empty line") << int(ANNOT_TEXT) << QVector<QPoint>{QPoint(10, 10), QPoint(90, 90)}
                                                << QStringList{""};
}

void tst_AnnotShapes::refusals()
{
    QFETCH(int, type);
    QFETCH(QVector<QPoint>, points);
    QFETCH(QStringList, lines);
    for (const QString suffix : {"ofd", "pdf"}) {
        std::unique_ptr<MXDocument> doc = open(suffix == "ofd" ? ofdFixture() : mxdoctest::makePdf(2), suffix);
        QVERIFY(doc);
        MXDocAnnotManager_Ofd *annots = manager(*doc);
        stAnnotation style;
        style.type = enAnnotType(type);
        style.textLines = lines;
        annots->setAnnotationArg(&style);
        annots->loadAllAnnot();
        const int foreign = annots->annotCount();
        QSignalSpy added(annots, &MXDocAnnotManager::addAnnotSuccess);
        // A refusal must leave no trace: no signal, no modified flag and the same number of
        // annotations after the list is loaded again.
        QVERIFY(!annots->addAnnotation(points, 2));
        QCOMPARE(added.count(), 0);
        QVERIFY(!doc->isDocModifyed());
        annots->loadAllAnnot();
        QCOMPARE(annots->annotCount(), foreign);
        annots->setAnnotationArg(nullptr);
    }
    // A mask of another type is refused by the creator itself.
    std::unique_ptr<MXDocument> doc = open(ofdFixture(), "ofd");
    QVERIFY(doc);
    // Called directly, since addAnnotation() picks the creator by the style's type and would never
    // bring an ellipse here. The single annotation counted afterwards is the fixture's own.
    QVERIFY(!manager(*doc)->addMaskAnnot(1, QPoint(10, 10), QPoint(50, 50), ANNOT_ELLIPSE));
    manager(*doc)->loadAllAnnot();
    QCOMPARE(manager(*doc)->annotCount(), 1);
}

void tst_AnnotShapes::refusedPathDeletesTheShape()
{
    // A polyline of more corners than a path may have: the engine refuses
    // the path, and no shapeless annotation is left behind.
    QVector<QPoint> corners;
    // This makes 250001 points. The coordinates wrap within 10 to 209, so every point lies on the
    // page and the number of corners is the only thing to object to.
    for (int i = 0; i <= 250000; i++)
        corners << QPoint(10 + i % 200, 10 + (i / 200) % 200);
    std::unique_ptr<MXDocument> doc = open(ofdFixture(), "ofd");
    QVERIFY(doc);
    MXDocAnnotManager_Ofd *annots = manager(*doc);
    stAnnotation style;
    style.type = ANNOT_POLYLINE;
    annots->setAnnotationArg(&style);
    QSignalSpy added(annots, &MXDocAnnotManager::addAnnotSuccess);
    QVERIFY(!annots->addAnnotation(corners, 2));
    // The same path once more through the creator itself and as a closed shape, so both routes and
    // both kinds are covered.
    QVERIFY(!annots->addPolyAnnot(2, corners, ANNOT_POLYGON));
    QCOMPARE(added.count(), 0);
    QVERIFY(!doc->isDocModifyed());
    annots->loadAllAnnot();
    QCOMPARE(annots->annotCount(), 1);
    annots->setAnnotationArg(nullptr);
}

// ---- the text box -----------------------------------------------------------------

void tst_AnnotShapes::textBoxLines()
{
    std::unique_ptr<MXDocument> doc = open(ofdFixture(), "ofd");
    QVERIFY(doc);
    MXDocAnnotManager_Ofd *annots = manager(*doc);
    stAnnotation style;
    style.type = ANNOT_TEXT;
    style.textLines = QStringList{"第一行", "第二行"};
    style.fontFamily = QStringLiteral("黑体");
    style.fontSize = 16;
    style.bold = true;
    style.italic = true;
    style.textColor = QColor(255, 0, 0);
    annots->setAnnotationArg(&style);
    QVERIFY(annots->addAnnotation({QPoint(40, 200), QPoint(300, 320)}, 2));
    annots->loadAllAnnot();
    zel_annot_s *made = static_cast<zel_annot_s *>(annots->getAnnotInfo(1).annot);
    // One sub node for each line of text.
    QCOMPARE(zel_annot_query_sub_nodes(made, nullptr, 0), 2);

    // Both lines drawn in the text colour, the second under the first.
    const QImage shown = picture(*doc, 2);
    QFont font(style.fontFamily);
    font.setPointSize(style.fontSize);
    // The line step follows from this height, so the font is built from the same family and point
    // size as the style. The first line starts 5 pixels below the box's top at 200, the second h +
    // 3 pixels further down.
    const int h = QFontMetrics(font).height();
    int firstRed = 0, secondRed = 0;
    // The two bands do not overlap. Two lines drawn on top of each other would leave the second
    // band without red, so each has to reach its own count.
    for (int y = 205; y < 205 + h; y++)
        for (int x = 44; x < 300; x++)
            firstRed += isRed(shown.pixel(x, y));
    for (int y = 205 + h + 3; y < 205 + 2 * h + 3; y++)
        for (int x = 44; x < 300; x++)
            secondRed += isRed(shown.pixel(x, y));
    QVERIFY2(firstRed > 80 && secondRed > 80, qPrintable(QString("%1 %2").arg(firstRed).arg(secondRed)));
    QVERIFY(doc->save());

    // The saved lines: the same family, size (16 pt in mm), weight, slant
    // and colour; the second's baseline h + 3 pixels lower.
    QByteArray xml;
    // The entry is found by its content and not by its name, because the save decides where the
    // annotation is stored. If no entry holds text, the reader stops at once and the comparison of
    // the lines fails.
    for (const StoredEntry &e : storedEntries(MirvexTest::readFile(m_lastPath)))
        if (entryBytes(e).contains("TextObject"))
            xml = entryBytes(e);
    QXmlStreamReader reader(xml);
    QList<double> baselines;
    QStringList texts;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (reader.name() == QLatin1String("TextObject")) {
            // 16 points are 16 * 25.4 / 72 = 5.644 mm.
            QVERIFY(qAbs(reader.attributes().value("Size").toDouble() - 16 * 25.4 / 72) < 0.001);
            QCOMPARE(reader.attributes().value("Weight").toString(), QString("900"));
            QCOMPARE(reader.attributes().value("Italic").toString(), QString("true"));
        } else if (reader.name() == QLatin1String("FillColor")) {
            QCOMPARE(reader.attributes().value("Value").toString(), QString("255 0 0"));
        } else if (reader.name() == QLatin1String("TextCode")) {
            // The attribute is read first because readElementText() moves the reader on to the
            // closing tag.
            baselines << reader.attributes().value("Y").toDouble();
            texts << reader.readElementText();
        }
    }
    QCOMPARE(texts, style.textLines);
    QCOMPARE(baselines.size(), 2);
    // The step of h + 3 pixels turned into mm at 96 DPI: with h = 20 it would be 23 * 25.4 / 96 =
    // 6.085 mm.
    QVERIFY2(qAbs((baselines[1] - baselines[0]) - (h + 3) * 25.4 / 96.0) < 0.01,
             qPrintable(QString("%1 %2 h %3").arg(baselines[0]).arg(baselines[1]).arg(h)));
    annots->setAnnotationArg(nullptr);
}

// ---- masks ------------------------------------------------------------------------

void tst_AnnotShapes::masksOnScreenAndPaper_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("ofd") << "ofd";
    QTest::newRow("pdf") << "pdf";
}

void tst_AnnotShapes::masksOnScreenAndPaper()
{
    QFETCH(QString, suffix);
    std::unique_ptr<MXDocument> doc;
    if (suffix == "ofd") {
        doc = open(ofdFixture(), suffix);
    } else {
        // A red band across the page content at the same place.
        const QList<QByteArray> objects = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 283.465 283.465] /Resources << >> /Contents 4 0 R >>",
            MirvexTest::pdfStream("1 0 0 rg 28.35 170.08 226.77 85.04 re f"),
        };
        // 283.465 points are 100 mm. PDF measures from the bottom, so the band's top is at 170.08
        // + 85.04 = 255.12, which is 28.35 points or 10 mm below the page's top edge, as in the
        // OFD fixture.
        doc = open(MirvexTest::assemblePdf(objects), suffix);
    }
    QVERIFY(doc);
    MXDocAnnotManager_Ofd *annots = manager(*doc);
    stAnnotation style;
    // Both centres lie inside the red area, x 38 to 339 and y 38 to 150, with 20 pixels of mask
    // around each. Whether a centre is red or white thus tells whether its mask was drawn.
    const QPoint left(110, 95), right(270, 95);
    style.type = ANNOT_PRINT_MASK;
    annots->setAnnotationArg(&style);
    QVERIFY(annots->addAnnotation({left - QPoint(20, 20), left + QPoint(20, 20)}, 1));
    style.type = ANNOT_DISPLAY_MASK;
    QVERIFY(annots->addAnnotation({right - QPoint(20, 20), right + QPoint(20, 20)}, 1));
    annots->setAnnotationArg(nullptr);

    // A failed check inside the lambda returns from the lambda only; the test is marked as failed
    // but goes on. The text in when tells which of the two passes it was.
    auto check = [&](MXDocument &d, const char *when) {
        const QImage view = picture(d, 1), paper = printed(d, 1);
        QVERIFY2(!view.isNull() && !paper.isNull(), when);
        QVERIFY2(isRed(view.pixel(left)), when);   // the print mask is not shown
        QVERIFY2(isWhite(paper.pixel(left)), when); // and covers on paper
        QVERIFY2(isWhite(view.pixel(right)), when);
        QVERIFY2(isWhite(paper.pixel(right)), when);
        // x 44 is red and outside both masks. Without this check a blank sheet would pass the two
        // white checks on paper.
        QVERIFY2(isRed(paper.pixel(kRedArea.left() + 6, 95)), when);
    };
    check(*doc, "made");
    QVERIFY(doc->save());
    MXDocument again;
    QVERIFY(again.open(m_lastPath));
    check(again, "reopened");
    // The user still finds the hidden print mask to work with.
    manager(again)->loadAllAnnot();
    // The types are collected from the whole list, which for the OFD file also holds the fixture's
    // own red annotation.
    QList<int> types;
    for (int i = 0; i < manager(again)->annotCount(); i++)
        types << int(manager(again)->getAnnotInfo(i).annotType);
    QVERIFY(types.contains(ANNOT_PRINT_MASK) && types.contains(ANNOT_DISPLAY_MASK));
    stAnnotMark mark;
    QVERIFY(manager(again)->hasAnnot(QPointF(left), 1, mark));
}

// ---- links ------------------------------------------------------------------------

void tst_AnnotShapes::links_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("resource");
    QTest::addColumn<bool>("made");
    QTest::addColumn<QString>("stored");
    for (const QString suffix : {"ofd", "pdf"}) {
        // The spaces around the number, and around the address in the next row, are cut off before
        // use.
        QTest::addRow("%s page 2", qPrintable(suffix)) << suffix << 0 << " 2 " << "" << true << "page 2";
        QTest::addRow("%s address", qPrintable(suffix))
            << suffix << 1 << "  https://example.org/文档?x=1 " << "" << true << "https://example.org/文档?x=1";
        // A target the document cannot hold makes no link that does nothing.
        QTest::addRow("%s page 0", qPrintable(suffix)) << suffix << 0 << "0" << "" << false << "";
        // Both fixtures have two pages, so 3 is the first number past the end.
        QTest::addRow("%s page count + 1", qPrintable(suffix)) << suffix << 0 << "3" << "" << false << "";
        QTest::addRow("%s page text", qPrintable(suffix)) << suffix << 0 << "zwei" << "" << false << "";
        QTest::addRow("%s empty address", qPrintable(suffix)) << suffix << 1 << "  " << "" << false << "";
        // For sound and for the unknown kind 7 the link is made and saved but carries no action,
        // so savedLinks() finds nothing.
        QTest::addRow("%s sound", qPrintable(suffix)) << suffix << 2 << "" << "0" << true << "";
        QTest::addRow("%s kind 7", qPrintable(suffix)) << suffix << 7 << "1" << "1" << true << "";
    }
    // The resource is an index counted from 0 into the attachment list: 1 is the second entry, the
    // one with ID 701.
    QTest::newRow("ofd attachment") << "ofd" << 4 << "" << "1" << true << "attachment 701";
    QTest::newRow("pdf attachment") << "pdf" << 4 << "" << "1" << false << "";
    QTest::newRow("ofd attachment index text") << "ofd" << 4 << "" << "a" << false << "";
    QTest::newRow("ofd attachment index 9") << "ofd" << 4 << "" << "9" << false << "";
    // A usable target the document has not: the link goes again.
    QTest::newRow("ofd unknown attachment") << "ofd" << 4 << "" << "5" << false << "";
}

void tst_AnnotShapes::links()
{
    QFETCH(QString, suffix);
    QFETCH(int, kind);
    QFETCH(QString, target);
    QFETCH(QString, resource);
    QFETCH(bool, made);
    QFETCH(QString, stored);
    std::unique_ptr<MXDocument> doc = open(suffix == "ofd" ? ofdFixture() : mxdoctest::makePdf(2), suffix);
    QVERIFY(doc);
    MXDocAnnotManager_Ofd *annots = manager(*doc);
    annots->loadAllAnnot();
    const int foreign = annots->annotCount();
    stAnnotation style;
    style.creator = QStringLiteral("钱七");
    QSignalSpy added(annots, &MXDocAnnotManager::addAnnotSuccess);
    // Without a style there is no creator: nothing is made.
    QVERIFY(!annots->addLinkAnnot({QPoint(30, 40), QPoint(10, 20)}, 2, kind, target, resource));
    annots->setAnnotationArg(&style);
    // With a style set, equal points are still refused, whatever the target; the signal count of 0
    // covers both refused calls.
    QVERIFY(!annots->addLinkAnnot({QPoint(30, 40), QPoint(30, 40)}, 2, kind, target, resource));
    QCOMPARE(added.count(), 0);
    // The corners are given in reverse and come back in order, as 10, 20 to 30, 40. Unlike the
    // drawn shapes, the link's area is not widened.
    QCOMPARE(annots->addLinkAnnot({QPoint(30, 40), QPoint(10, 20)}, 2, kind, target, resource), made);
    QCOMPARE(added.count(), made ? 1 : 0);
    QCOMPARE(doc->isDocModifyed(), made);
    annots->loadAllAnnot();
    QCOMPARE(annots->annotCount(), foreign + (made ? 1 : 0));
    annots->setAnnotationArg(nullptr);
    if (!made)
        return;
    const stAnnotMark link = annots->getAnnotInfo(foreign);
    QCOMPARE(link.typeName, QString("超链接"));
    QCOMPARE(link.creator, QString("钱七"));
    QVERIFY2(nearRect(link.rect, QRectF(QPointF(10, 20), QPointF(30, 40))), qPrintable(rectText(link.rect)));
    QVERIFY(doc->save());
    QCOMPARE(savedLinks(m_lastPath, 2), stored.isEmpty() ? QStringList() : QStringList{stored});
}

// ---- every kind on real files ---------------------------------------------------------

void tst_AnnotShapes::everyKindSavedAndRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("suffix");
    const QByteArray sample = MirvexTest::readFile(MirvexTest::samplesDir() + "/ofdrw__999.ofd");
    // The sample is optional: when it cannot be read, only the generated PDF is tested.
    if (!sample.isEmpty())
        QTest::newRow("ofdrw__999.ofd") << sample << "ofd";
    QTest::newRow("generated pdf") << mxdoctest::makePdf(2) << "pdf";
}

void tst_AnnotShapes::everyKindSavedAndRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, suffix);
    std::unique_ptr<MXDocument> doc = open(bytes, suffix);
    QVERIFY(doc);
    // Kept because the document is closed before the file is opened again by name.
    const QString path = m_lastPath;
    MXDocAnnotManager_Ofd *annots = manager(*doc);
    annots->loadAllAnnot();
    const int foreign = annots->annotCount();
    stAnnotation style;
    style.creator = QStringLiteral("孙八");
    style.lineWidth = 3;
    style.strokeColor = QColor(255, 0, 0, 255);
    style.textColor = QColor(0, 0, 255);
    style.textLines = QStringList{"批注", "Second"};
    style.fontSize = 14;
    annots->setAnnotationArg(&style);
    struct Kind
    {
        enAnnotType type;
        QVector<QPoint> points;
        QPoint redAt; // a pixel the shape turns red (0, 0: none checked)
    };
    // The areas do not overlap even when widened, so no shape can hide another or lend it a red
    // pixel. Each sample point lies on a stroke: the ellipse's centre is (90, 150) with a radius
    // of 50 across, so its leftmost point is (40, 150).
    const QList<Kind> kinds = {
        {ANNOT_RECT, {QPoint(40, 40), QPoint(140, 100)}, QPoint(90, 40)},
        {ANNOT_PRINT_MASK, {QPoint(160, 40), QPoint(200, 80)}, QPoint()},
        {ANNOT_DISPLAY_MASK, {QPoint(220, 40), QPoint(260, 80)}, QPoint()},
        {ANNOT_ELLIPSE, {QPoint(40, 120), QPoint(140, 180)}, QPoint(40, 150)},
        {ANNOT_LINE, {QPoint(160, 120), QPoint(300, 120)}, QPoint(230, 120)},
        {ANNOT_ARROW, {QPoint(160, 160), QPoint(300, 160), QPoint(290, 155), QPoint(290, 165)}, QPoint(230, 160)},
        {ANNOT_TEXT, {QPoint(40, 200), QPoint(200, 260)}, QPoint()},
        {ANNOT_POLYGON, {QPoint(220, 200), QPoint(320, 200), QPoint(320, 260)}, QPoint(270, 200)},
        {ANNOT_POLYLINE, {QPoint(40, 300), QPoint(140, 300), QPoint(140, 360)}, QPoint(140, 330)},
    };
    for (const Kind &k : kinds) {
        // The manager reads the type from the style at each call, so one style serves for all
        // shapes.
        style.type = k.type;
        QVERIFY2(annots->addAnnotation(k.points, 1), qPrintable(QString::number(k.type)));
    }
    // Leads to page 2, so every file in the table needs at least two pages.
    QVERIFY(annots->addLinkAnnot({QPoint(330, 300), QPoint(380, 340)}, 1, 0, "2", ""));
    annots->setAnnotationArg(nullptr);

    const QImage shown = picture(*doc, 1);
    for (const Kind &k : kinds)
        if (!k.redAt.isNull())
            QVERIFY2(isRed(shown.pixel(k.redAt)), qPrintable(QString("type %1").arg(k.type)));
    // The text box's lines are blue.
    int blue = 0;
    for (int y = 200; y < 260; y++)
        for (int x = 40; x < 200; x++)
            blue += qBlue(shown.pixel(x, y)) > 180 && qRed(shown.pixel(x, y)) < 90;
    QVERIFY2(blue > 40, qPrintable(QString::number(blue)));

    annots->loadAllAnnot();
    // The marks come in the order they were made, after the file's own, with the link last. The
    // comparisons by index here and after reopening rely on that.
    QList<stAnnotMark> marks;
    for (int i = foreign; i < annots->annotCount(); i++)
        marks << annots->getAnnotInfo(i);
    QCOMPARE(marks.size(), kinds.size() + 1);
    for (int i = 0; i < kinds.size(); i++)
        QCOMPARE(marks[i].annotType, kinds[i].type);
    QCOMPARE(marks.last().typeName, QString("超链接"));
    QVERIFY(doc->save());
    // Closes the document before the second one opens the same file; the style was taken back from
    // the manager earlier.
    doc.reset();

    MXDocument again;
    QVERIFY(again.open(path));
    manager(again)->loadAllAnnot();
    QCOMPARE(manager(again)->annotCount(), foreign + marks.size());
    for (int i = 0; i < marks.size(); i++) {
        const stAnnotMark read = manager(again)->getAnnotInfo(foreign + i);
        QCOMPARE(read.typeName, marks[i].typeName);
        // A wider tolerance than elsewhere, since these edges have been written to the file and
        // read back.
        QVERIFY2(nearRect(read.rect, marks[i].rect, 0.05), qPrintable(rectText(read.rect) + " / " + rectText(marks[i].rect)));
    }
    // The whole page has to look the same pixel for pixel, which also covers what the sample
    // points above miss.
    QCOMPARE(picture(again, 1), shown);
    // A real file may hold links of its own, so only those to page 2 are counted.
    QCOMPARE(savedLinks(path, 1).filter("page 2").size(), 1);
}

// Creates the application object before any test runs, which QFont and QFontMetrics depend on. The
// moc file is included because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(tst_AnnotShapes)
#include "tst_annotshapes.moc"
