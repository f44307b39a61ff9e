// The annotation manager's pen strokes, note boxes, clouds, text markup and
// handwriting: the arcs and paths it computes, the inputs it refuses, the
// parts the engine keeps, and every kind made on a real OFD and a real PDF,
// shown, printed, saved and read again (also by poppler when present).
#include "MXDocAnnotManager_Ofd.h"
#include "MXDocTextManager.h"
#include "MXDocument.h"
#include "MXScale.h"
#include "annottestpackage.h"
#include "mxdoctest.h"
#include "zel.h"

#include <QFont>
#include <QFontMetrics>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

using namespace AnnotTest;

namespace {

// Accepts solid red only. A red line blended half into white gives about (255, 128, 128) and fails
// on green and blue; isReddish is the test for that case.
bool isRed(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 90 && qBlue(c) < 90;
}

// The largest difference of a colour channel between two pictures of one
// size (256 for pictures of other sizes).
int maxDifference(const QImage &a, const QImage &b)
{
    // 256 lies above the largest possible channel difference of 255, so a limit such as "<= 2" in
    // a caller also fails on a wrong size. Two null images have equal sizes and give 0.
    if (a.size() != b.size())
        return 256;
    int most = 0;
    for (int y = 0; y < a.height(); y++)
        for (int x = 0; x < a.width(); x++) {
            // Alpha is left out of the comparison; the result is the worst single channel of the
            // worst pixel, not a sum or a mean.
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = qMax(most, qMax(qAbs(qRed(p) - qRed(q)), qMax(qAbs(qGreen(p) - qGreen(q)), qAbs(qBlue(p) - qBlue(q)))));
        }
    return most;
}

// A one-pixel line over a pixel edge is drawn half into the pixels on both
// sides: red, lighter.
bool isReddish(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 190 && qBlue(c) < 190 && qRed(c) - qGreen(c) > 60;
}

// How many pixels of the column x from y - 2 to y + 2 are reddish: a
// horizontal line of one pixel gives one or two.
int redAcross(const QImage &image, int x, int y)
{
    // Five rows are looked at, so a thick line can give up to 5 and a caller's upper limit of 2
    // proves the line is thin. An edge at y = 100 lies between rows 99 and 100 and can colour
    // both.
    int n = 0;
    for (int i = y - 2; i <= y + 2; i++)
        n += isReddish(image.pixel(x, i));
    return n;
}

// Draws the whole page at its own size, so image coordinates are page pixels and tests can probe a
// point by its page position. The engine's image is owned here and freed after the copy; a failed
// drawing gives a null image.
QImage picture(MXDocument &doc, int page)
{
    std::unique_ptr<QImage> image(doc.getPageImage(page, QRectF(QPointF(0, 0), QSizeF(doc.getPageSize(page)))));
    return image ? *image : QImage();
}

// Takes the same area as picture(), so the print result can be compared with the screen picture
// pixel by pixel.
QImage printed(MXDocument &doc, int page)
{
    stPrintParam param;
    param.options = ZEL_PRINT_BODY | ZEL_PRINT_ANNOTS | ZEL_PRINT_JOB;
    param.area = QRectF(QPointF(0, 0), QSizeF(doc.getPageSize(page)));
    std::unique_ptr<QImage> image(doc.printPage(page, param));
    return image ? *image : QImage();
}

// Compares the four edges rather than position and size, so an error in the width can't hide
// behind one in the left edge. The limit is strict: a tolerance of 0 would reject even equal
// rectangles.
bool nearRect(const QRectF &a, const QRectF &b, double tolerance = 0.01)
{
    return qAbs(a.left() - b.left()) < tolerance && qAbs(a.top() - b.top()) < tolerance &&
           qAbs(a.right() - b.right()) < tolerance && qAbs(a.bottom() - b.bottom()) < tolerance;
}

QString rectText(const QRectF &r)
{
    return QString("%1 %2 %3 %4").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
}

// How many pixels of an area have a colour.
template <typename Test> int countPixels(const QImage &image, const QRect &area, Test test)
{
    // The area is clipped first, so it may reach past the image, and one wholly outside gives 0.
    // right() and bottom() of a QRect are the last column and row inside it, hence the <= in both
    // loops.
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); y++)
        for (int x = r.left(); x <= r.right(); x++)
            n += test(image.pixel(x, y));
    return n;
}

// A two-page package (100 x 100 mm), no annotations.
QByteArray ofdFixture()
{
    Zip zip;
    zip.add("OFD.xml", ofdXml());
    zip.add("Doc_0/Document.xml",
            QString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document %1><ofd:CommonData>"
                    "<ofd:MaxUnitID>99</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 100 100</ofd:PhysicalBox>"
                    "</ofd:PageArea></ofd:CommonData><ofd:Pages>"
                    "<ofd:Page ID=\"1000\" BaseLoc=\"Pages/Page_0/Content.xml\"/>"
                    "<ofd:Page ID=\"1001\" BaseLoc=\"Pages/Page_1/Content.xml\"/>"
                    "</ofd:Pages></ofd:Document>")
                .arg(ns())
                .toUtf8());
    for (int i = 0; i < 2; i++)
        zip.addDeflated(QString("Doc_0/Pages/Page_%1/Content.xml").arg(i), pageXml("<ofd:Layer ID=\"2\" Type=\"Body\"/>"));
    return zip.bytes();
}

// A chain of glyph boxes (page, x, y, w, h), freed by the caller.
struct Glyph
{
    qint64 page;
    double x, y, w, h;
};

MXTextInfo *chainOf(const QList<Glyph> &glyphs)
{
    // An empty list gives a null chain. append() takes null for the first node and hands back the
    // head, so the chain keeps the order of the list, which the merge tests depend on. Release it
    // with MXTextInfo::freeChain.
    MXTextInfo *first = nullptr;
    for (const Glyph &g : glyphs) {
        MXTextInfo *node = new MXTextInfo;
        node->pageNo = g.page;
        node->rect = QRectF(g.x, g.y, g.w, g.h);
        first = MXTextInfo::append(first, node);
    }
    return first;
}

// The numbers of a path text, in order.
QList<double> pathNumbers(const QString &path)
{
    // Command letters and spaces separate the numbers, and repeated separators leave no empty
    // parts. A small e isn't in the set, so a number such as 1.2e-05 stays whole.
    QList<double> out;
    for (const QString &part : path.split(QRegularExpression("[ MBLC]+"), Qt::SkipEmptyParts))
        out << part.toDouble();
    return out;
}

// The box of all points in the text, control points included, so it can be larger than the drawn
// curve. The text must hold at least one pair of numbers, because the first two are read without a
// check.
QRectF boxOfPath(const QString &path)
{
    const QList<double> n = pathNumbers(path);
    double l = n[0], r = n[0], t = n[1], b = n[1];
    for (int i = 0; i + 1 < n.size(); i += 2) {
        l = qMin(l, n[i]);
        r = qMax(r, n[i]);
        t = qMin(t, n[i + 1]);
        b = qMax(b, n[i + 1]);
    }
    return QRectF(QPointF(l, t), QPointF(r, b));
}

// One arc for each pair of neighbours. Equal neighbours add nothing, since calBezierCtrlPoints
// gives an empty text for an arc without length.
QString arcsThrough(const QVector<QPoint> &points)
{
    QString out;
    for (int i = 1; i < points.size(); i++)
        out += MXDocAnnotManager_Ofd::calBezierCtrlPoints(points[i - 1], points[i]);
    return out;
}

// The seven points of a note box whose top-left corner is (x, y).
QVector<QPoint> noteBoxPoints(int x, int y)
{
    // The order has a meaning: the tip of the callout, the two opposite corners of the frame, then
    // the points that shape the callout. For (100, 100) the tip is (60, 180) and the frame runs to
    // (246, 150).
    return {QPoint(x - 40, y + 80), QPoint(x, y), QPoint(x + 146, y + 50), QPoint(x, y + 40),
            QPoint(x - 15, y + 60), QPoint(x - 30, y + 70), QPoint(x - 33, y + 76)};
}

// The unit elements (TextObject, PathObject, ...) of the first annotation
// file of a saved package that has any, in order, with their attributes.
struct Unit
{
    QString name;
    QXmlStreamAttributes attributes;
    QString stroke;
};

QList<Unit> savedUnits(const QString &path)
{
    // The list collects from every entry that passes the test below, in archive order; the walk
    // doesn't stop after the first such entry.
    QList<Unit> units;
    for (const StoredEntry &e : storedEntries(MirvexTest::readFile(path))) {
        const QByteArray xml = entryBytes(e);
        // A byte search is enough to pass over entries without an appearance, so they aren't
        // parsed at all.
        if (!xml.contains("Appearance"))
            continue;
        QXmlStreamReader reader(xml);
        // atEnd() is also true after a parse error, so malformed XML ends the loop instead of
        // keeping it running.
        while (!reader.atEnd()) {
            reader.readNext();
            if (!reader.isStartElement())
                continue;
            // StrokeColor sits inside its unit and is therefore read after it, so the colour
            // belongs to the last unit added. A colour before the first unit is dropped, and a
            // unit without one keeps an empty stroke.
            if (reader.name() == QLatin1String("TextObject") || reader.name() == QLatin1String("PathObject"))
                units << Unit{reader.name().toString(), reader.attributes(), QString()};
            else if (reader.name() == QLatin1String("StrokeColor") && !units.isEmpty())
                units.last().stroke = reader.attributes().value("Value").toString();
        }
    }
    return units;
}

} // namespace

// Needed for the QList<Glyph> column of mergeTextPos_data. It has to stand at global scope,
// outside the unnamed namespace, and before the first use of the type with QTest.
Q_DECLARE_METATYPE(Glyph)

class tst_AnnotFreehand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void arcs_data();
    void arcs();
    void edges_data();
    void edges();
    void cloud();
    void penAndRefusals();
    void noteBox();
    void mergeTextPos_data();
    void mergeTextPos();
    void markupPaths_data();
    void markupPaths();
    void markupMaking();
    void handwriting();
    void handwritingPicture();
    void engineCallsRefuse();
    void everyKindShownSavedAndRead_data();
    void everyKindShownSavedAndRead();

private:
    std::unique_ptr<MXDocument> open(const QByteArray &bytes, const QString &suffix);
    // Gives null when the document's manager is of another class. The tests use it for PDF
    // documents as well as OFD ones.
    static MXDocAnnotManager_Ofd *manager(MXDocument &doc)
    {
        return qobject_cast<MXDocAnnotManager_Ofd *>(doc.getAnnotManager());
    }
    // One directory serves all tests of the class and goes away with the object, so a saved file
    // is still there after its document was closed.
    QTemporaryDir m_dir;
    // Overwritten by each open(), so a test that needs the path later must copy it or read it
    // before opening the next document.
    QString m_lastPath;
};

// A failure here keeps the other tests from running, which is wanted: their expected numbers are
// plain pixels and hold only while scaling leaves a value as it is.
void tst_AnnotFreehand::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Page-space sizes go through MXUtil_scalePixel: pinned to 96 DPI.
    QCOMPARE(MXUtil_scalePixel(5), 5);
}

std::unique_ptr<MXDocument> tst_AnnotFreehand::open(const QByteArray &bytes, const QString &suffix)
{
    return mxdoctest::openWritten(m_dir, bytes, suffix, &m_lastPath);
}

// ---- arcs ----------------------------------------------------------------------

void tst_AnnotFreehand::arcs_data()
{
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<QString>("arc");
    // The text is "M start B control control end" with a space at the end. Here both control
    // points lie 18.1985 inward from their end and 18.1985 toward larger y, so the arc is
    // symmetric about x = 50.
    QTest::newRow("level, rightward") << QPointF(0, 0) << QPointF(100, 0)
                                      << "M 0 0 B 18.1985 18.1985 81.8015 18.1985 100 0 ";
    // Not in the case table: taken with the chords toward larger y, the
    // mirror of the rightward one.
    QTest::newRow("level, leftward") << QPointF(100, 0) << QPointF(0, 0)
                                     << "M 100 0 B 81.8015 -18.1985 18.1985 -18.1985 0 0 ";
    // Both vertical rows bulge toward smaller x, whichever way the line runs, while the two level
    // rows swap sides with the direction.
    QTest::newRow("vertical, down") << QPointF(0, 0) << QPointF(0, 100)
                                    << "M 0 0 B -18.1985 18.1985 -18.1985 81.8015 0 100 ";
    QTest::newRow("vertical, up") << QPointF(0, 100) << QPointF(0, 0)
                                  << "M 0 100 B -18.1985 81.8015 -18.1985 18.1985 0 0 ";
    QTest::newRow("flat, rising") << QPointF(0, 0) << QPointF(100, -30)
                                  << "M 0 0 B 23.6581 12.739 87.261 -6.34193 100 -30 ";
    QTest::newRow("steep, rising") << QPointF(0, 0) << QPointF(30, -100)
                                   << "M 0 0 B 23.6581 -12.739 42.739 -98.1801 30 -100 ";
    QTest::newRow("flat, falling") << QPointF(0, 0) << QPointF(100, 30)
                                   << "M 0 0 B 23.6581 -12.739 87.261 6.34193 100 30 ";
    // A start equal to the end gives an empty text. The cloud relies on it: corners that all
    // coincide leave no path, and nothing is made.
    QTest::newRow("no length") << QPointF(7, 7) << QPointF(7, 7) << QString();
}

void tst_AnnotFreehand::arcs()
{
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(QString, arc);
    // An exact text comparison, so a change in the number format, the spacing or the closing space
    // fails here as well as a wrong coordinate.
    QCOMPARE(MXDocAnnotManager_Ofd::calBezierCtrlPoints(from, to), arc);
}

void tst_AnnotFreehand::edges_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("inside");
    QTest::addColumn<QVector<QPoint>>("walk");
    // The walk lists the ends of the five equal pieces an edge is cut into: every 20 pixels on an
    // edge of 100. The expected arcs are drawn through these points.
    QTest::newRow("level") << QPoint(0, 0) << QPoint(100, 0) << false
                           << QVector<QPoint>{{0, 0}, {20, 0}, {40, 0}, {60, 0}, {80, 0}, {100, 0}};
    QTest::newRow("level, inside changes nothing") << QPoint(0, 0) << QPoint(100, 0) << true
                                                   << QVector<QPoint>{{0, 0}, {20, 0}, {40, 0}, {60, 0}, {80, 0}, {100, 0}};
    QTest::newRow("vertical, inside changes nothing") << QPoint(5, 50) << QPoint(5, 0) << true
                                                      << QVector<QPoint>{{5, 50}, {5, 40}, {5, 30}, {5, 20}, {5, 10}, {5, 0}};
    // The fifths in x are 1.4, 2.8, 4.2 and 5.6, rounded to 1, 3, 4 and 6; in y they are -0.6,
    // -1.2, -1.8 and -2.4, rounded to -1, -1, -2 and -2.
    QTest::newRow("fifths rounded halves up") << QPoint(0, 0) << QPoint(7, -3) << false
                                              << QVector<QPoint>{{0, 0}, {1, -1}, {3, -1}, {4, -2}, {6, -2}, {7, -3}};
    // The order of the two arguments doesn't decide the direction of a slanted edge, the inside
    // flag does. Since an arc's side follows from its direction, the flag thereby chooses the side
    // to which the edge bulges.
    QTest::newRow("slanted, outside: from smaller x") << QPoint(10, -5) << QPoint(0, 0) << false
                                                     << QVector<QPoint>{{0, 0}, {2, -1}, {4, -2}, {6, -3}, {8, -4}, {10, -5}};
    QTest::newRow("slanted, inside: from larger x") << QPoint(0, 0) << QPoint(10, -5) << true
                                                    << QVector<QPoint>{{10, -5}, {8, -4}, {6, -3}, {4, -2}, {2, -1}, {0, 0}};
    // Repeated division points give no arc: three arcs for this edge.
    QTest::newRow("short edge") << QPoint(0, 0) << QPoint(2, 1) << false
                                << QVector<QPoint>{{0, 0}, {0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 1}};
}

void tst_AnnotFreehand::edges()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(bool, inside);
    QFETCH(QVector<QPoint>, walk);
    const QString arcs = MXDocAnnotManager_Ofd::calBezierByLine(from, to, inside);
    QCOMPARE(arcs, arcsThrough(walk));
    // Each arc starts with its own M, so counting M counts arcs. The short edge has six walk
    // points but two equal pairs, which leaves 5 - 2 = 3 arcs.
    int pieces = 0;
    for (int i = 1; i < walk.size(); i++)
        pieces += walk[i] != walk[i - 1];
    QCOMPARE(arcs.count('M'), pieces);
    // The comparison above builds both sides with calBezierCtrlPoints; this one pins real text. A
    // piece of 20 is a fifth of the 100-pixel arc, so its offset is 18.1985 / 5 = 3.6397.
    if (QTest::currentDataTag() == QByteArray("level"))
        QVERIFY(arcs.startsWith("M 0 0 B 3.6397 3.6397 16.3603 3.6397 20 0 M 20 0 "));
}

// ---- the creators -----------------------------------------------------------------

void tst_AnnotFreehand::cloud()
{
    std::unique_ptr<MXDocument> doc = open(ofdFixture(), "ofd");
    QVERIFY(doc);
    MXDocAnnotManager_Ofd *annots = manager(*doc);
    stAnnotation style;
    style.type = ANNOT_CLOUD;
    style.lineWidth = 3;
    annots->setAnnotationArg(&style);

    // Five corners: the box of every arc point, widened by the width.
    const QVector<QPoint> corners = {QPoint(60, 40), QPoint(200, 60), QPoint(220, 180), QPoint(120, 230),
                                     QPoint(40, 150)};
    // The expected path is worked out here on its own: each edge is tested for its inner side and
    // then cut into arcs. The modulo closes the shape from the last corner back to the first.
    const QPolygon polygon(corners);
    QString expected;
    for (int i = 0; i < corners.size(); i++) {
        const QPoint a = corners[i], b = corners[(i + 1) % corners.size()];
        // The probe lies 3 pixels right of the middle of the edge. For (60, 40) to (200, 60) it is
        // (133, 50), just outside the polygon, so that edge is walked from its smaller x.
        const QPoint test(qRound((a.x() + b.x()) * 0.5) + 3, qRound((a.y() + b.y()) * 0.5));
        expected += MXDocAnnotManager_Ofd::calBezierByLine(a, b, polygon.containsPoint(test, Qt::WindingFill));
    }
    // Five edges with five pieces each; no piece collapses at these lengths.
    QCOMPARE(expected.count('M'), 25);
    QVERIFY(annots->addAnnotation(corners, 1));
    annots->loadAllAnnot();
    QCOMPARE(annots->annotCount(), 1);
    const stAnnotMark made = annots->getAnnotInfo(0);
    QCOMPARE(made.annotType, ANNOT_CLOUD);
    // Widened by the line width of 3. The corners alone would give 37, 37, 223 and 233, the limits
    // tested below, so a box beyond them shows that the arcs point outward.
    const QRectF box = boxOfPath(expected).adjusted(-3, -3, 3, 3);
    QVERIFY2(nearRect(made.rect, box, 0.001), qPrintable(rectText(made.rect) + " / " + rectText(box)));
    // Outward: the bulges leave the polygon, so the box is larger than the
    // corners' on every side.
    QVERIFY(box.left() < 37 && box.top() < 37 && box.right() > 223 && box.bottom() > 233);

    // Two points on a slanted line: no inside, both walks from the smaller
    // x, the same five arcs twice.
    const QString once = MXDocAnnotManager_Ofd::calBezierByLine(QPoint(50, 300), QPoint(150, 260), false);
    QCOMPARE(MXDocAnnotManager_Ofd::calBezierByLine(QPoint(150, 260), QPoint(50, 300), false), once);
    QVERIFY(annots->addAnnotation({QPoint(50, 300), QPoint(150, 260)}, 1));
    annots->loadAllAnnot();
    QVERIFY(nearRect(annots->getAnnotInfo(1).rect, boxOfPath(once + once).adjusted(-3, -3, 3, 3), 0.001));

    // All corners on one point: no arc, nothing made.
    QSignalSpy added(annots, &MXDocAnnotManager::addAnnotSuccess);
    QVERIFY(!annots->addAnnotation({QPoint(5, 5), QPoint(5, 5), QPoint(5, 5)}, 1));
    // The spy was set up after the two successful calls, so it counts from 0 and shows that a
    // refusal emits no signal.
    QCOMPARE(added.count(), 0);
    // The manager works through the pointer it was given, and style is destroyed before doc at the
    // end of the function, so the pointer is withdrawn first.
    annots->setAnnotationArg(nullptr);
}

void tst_AnnotFreehand::penAndRefusals()
{
    for (const QString suffix : {"ofd", "pdf"}) {
        std::unique_ptr<MXDocument> doc = open(suffix == "ofd" ? ofdFixture() : mxdoctest::makePdf(2), suffix);
        QVERIFY(doc);
        MXDocAnnotManager_Ofd *annots = manager(*doc);
        stAnnotation style;
        style.type = ANNOT_PEN;
        style.lineWidth = 4;
        annots->setAnnotationArg(&style);
        annots->loadAllAnnot();
        // The annotations present before the test. New ones are listed after them, so the index
        // foreign is the first one made here.
        const int foreign = annots->annotCount();
        QSignalSpy added(annots, &MXDocAnnotManager::addAnnotSuccess);

        // All points on one pixel: nothing.
        QVERIFY(!annots->addAnnotation({QPoint(30, 30), QPoint(30, 30), QPoint(30, 30)}, 1));
        QCOMPARE(added.count(), 0);
        // A refusal must leave the document unmodified, or closing it would ask to save a change
        // that doesn't exist.
        QVERIFY(!doc->isDocModifyed());

        // One vertical line: a box 2w wide around it, drawn with round ends.
        QVERIFY(annots->addAnnotation({QPoint(100, 40), QPoint(100, 90), QPoint(100, 140)}, 1));
        QCOMPARE(added.count(), 1);
        annots->loadAllAnnot();
        const stAnnotMark mark = annots->getAnnotInfo(foreign);
        QCOMPARE(mark.annotType, ANNOT_PEN);
        QCOMPARE(mark.typeName, QString("铅笔"));
        QVERIFY2(nearRect(mark.rect, QRectF(QPointF(96, 36), QPointF(104, 144))), qPrintable(rectText(mark.rect)));
        const QImage shown = picture(*doc, 1);
        QVERIFY(isRed(shown.pixel(100, 90)));
        // The round cap reaches past the last point.
        QVERIFY2(isRed(shown.pixel(100, 141)), qPrintable(suffix));
        // The line is 4 wide around x = 100, so it ends near 102; 106 lies outside both the line
        // and its box.
        QVERIFY(!isRed(shown.pixel(106, 90)));

        // Note boxes of other than seven points, or without text.
        style.type = ANNOT_NOTE_BOX;
        style.textLines = QStringList{"text"};
        // Both sides of the required seven are tried. Going to 8 adds a default point (0, 0), so
        // the count alone is wrong and the first seven points stay valid.
        for (int n : {5, 6, 8}) {
            QVector<QPoint> points = noteBoxPoints(60, 200);
            points.resize(n);
            QVERIFY2(!annots->addAnnotation(points, 1), qPrintable(QString::number(n)));
        }
        // No lines at all and a single empty line both count as no text. An empty line beside a
        // filled one is accepted, as the end of noteBox() shows.
        for (const QStringList &lines : {QStringList(), QStringList{""}}) {
            style.textLines = lines;
            QVERIFY(!annots->addAnnotation(noteBoxPoints(60, 200), 1));
        }
        // Still the one signal of the pen stroke: none of the refused note boxes emitted another.
        QCOMPARE(added.count(), 1);
        annots->loadAllAnnot();
        QCOMPARE(annots->annotCount(), foreign + 1);
        annots->setAnnotationArg(nullptr);
    }
}

void tst_AnnotFreehand::noteBox()
{
    std::unique_ptr<MXDocument> doc = open(ofdFixture(), "ofd");
    QVERIFY(doc);
    MXDocAnnotManager_Ofd *annots = manager(*doc);
    stAnnotation style;
    style.type = ANNOT_NOTE_BOX;
    // Lines of different scripts and lengths; each becomes a text unit of its own, which the
    // counts below rely on.
    style.textLines = QStringList{"第一行", "second", "第三行"};
    style.fontSize = 12;
    style.textColor = QColor(0, 0, 255);
    // Callout and frame stay red and one pixel whatever the style says.
    style.strokeColor = QColor(0, 128, 0);
    style.lineWidth = 9;
    annots->setAnnotationArg(&style);
    const QVector<QPoint> points = noteBoxPoints(100, 100);
    QVERIFY(annots->addAnnotation(points, 1));
    annots->loadAllAnnot();
    const stAnnotMark mark = annots->getAnnotInfo(0);
    QCOMPARE(mark.annotType, ANNOT_NOTE_BOX);
    // Over the tip and both corners, 7 up and left, 1 down and right.
    QVERIFY2(nearRect(mark.rect, QRectF(QPointF(53, 93), QPointF(247, 181))), qPrintable(rectText(mark.rect)));
    zel_annot_s *made = static_cast<zel_annot_s *>(mark.annot);
    // With a null buffer the call only gives the number of parts: three text lines, the callout
    // and the frame.
    QCOMPARE(zel_annot_query_sub_nodes(made, nullptr, 0), 5);

    const QImage shown = picture(*doc, 1);
    // The frame's top and bottom edges are red lines of 1 px, and the
    // callout reaches the tip.
    QVERIFY(redAcross(shown, 170, 100) >= 1 && redAcross(shown, 170, 100) <= 2);
    QVERIFY(redAcross(shown, 170, 150) >= 1 && redAcross(shown, 170, 150) <= 2);
    // A 6 x 6 patch around the tip at (60, 180). The lighter red is accepted because a thin
    // slanted line is blended with the paper.
    QVERIFY(countPixels(shown, QRect(58, 176, 6, 6), isReddish) > 0);
    // Searches the whole page for the green of style.strokeColor, which must not show up anywhere.
    // The area is larger than the page and is clipped.
    QCOMPARE(countPixels(shown, QRect(0, 0, 400, 400), [](QRgb c) { return qGreen(c) > 100 && qRed(c) < 60 && qBlue(c) < 60; }), 0);
    // The area lies within the frame, and blue is the text colour only, so these pixels can come
    // from nothing but the text.
    QVERIFY(countPixels(shown, QRect(104, 105, 140, 60), [](QRgb c) { return qBlue(c) > 180 && qRed(c) < 90; }) > 60);
    QCOMPARE(printed(*doc, 1), shown);
    QVERIFY(doc->save());

    // Saved: three lines, then callout and frame in red, 1 px in mm.
    const QList<Unit> units = savedUnits(m_lastPath);
    QStringList names;
    for (const Unit &u : units)
        names << u.name;
    QCOMPARE(names, QStringList({"TextObject", "TextObject", "TextObject", "PathObject", "PathObject"}));
    // Units 3 and 4 are the callout and the frame. One pixel is 25.4 / 96 = 0.2646 mm, and the
    // tolerance allows for the rounding of the saved number.
    for (int i = 3; i < 5; i++) {
        QCOMPARE(units[i].stroke, QString("255 0 0"));
        QVERIFY(qAbs(units[i].attributes.value("LineWidth").toDouble() - 25.4 / 96) < 0.0005);
    }
    // The lines' tops are h + 3 pixels apart: their boxes start at the
    // box's top, so the baselines (TextCode Y, from each unit's corner)
    // step by that.
    QFont font(style.fontFamily);
    font.setPointSize(style.fontSize);
    // Font height plus a gap of 3 pixels, turned into mm. A font 18 pixels high would give 21
    // pixels, or 5.556 mm, from one baseline to the next.
    const double step = (QFontMetrics(font).height() + MXUtil_scalePixel(3)) * 25.4 / 96;
    QList<double> baselines;
    // All entries are searched, which is fine because the fixture's own pages hold no text: each
    // TextCode found belongs to the note box.
    for (const StoredEntry &e : storedEntries(MirvexTest::readFile(m_lastPath))) {
        QXmlStreamReader reader(entryBytes(e));
        while (!reader.atEnd())
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("TextCode"))
                baselines << reader.attributes().value("Y").toDouble();
    }
    QCOMPARE(baselines.size(), 3);
    QVERIFY2(qAbs(baselines[1] - baselines[0] - step) < 0.01 && qAbs(baselines[2] - baselines[1] - step) < 0.01,
             qPrintable(QString("%1 %2 %3, step %4").arg(baselines[0]).arg(baselines[1]).arg(baselines[2]).arg(step)));
    // Closed before it is read again, so the second document can only know what the file holds.
    // The annots pointer isn't used for calls after this.
    doc.reset();
    MXDocument again;
    QVERIFY(again.open(m_lastPath));
    QCOMPARE(picture(again, 1), shown);

    // Two lines of which the first is empty are accepted.
    std::unique_ptr<MXDocument> other = open(ofdFixture(), "ofd");
    QVERIFY(other);
    style.textLines = QStringList{"", "second"};
    manager(*other)->setAnnotationArg(&style);
    QVERIFY(manager(*other)->addAnnotation(points, 1));
    manager(*other)->loadAllAnnot();
    // Two text lines, the callout and the frame: the empty first line keeps a part of its own and
    // so its place in the box.
    QCOMPARE(zel_annot_query_sub_nodes(static_cast<zel_annot_s *>(manager(*other)->getAnnotInfo(0).annot), nullptr, 0), 4);
    manager(*other)->setAnnotationArg(nullptr);
    annots = nullptr;
}

// ---- text markup -------------------------------------------------------------------

void tst_AnnotFreehand::mergeTextPos_data()
{
    QTest::addColumn<QList<Glyph>>("glyphs");
    QTest::addColumn<QList<QRect>>("rects"); // from corners (left, top) to (right, bottom)
    QTest::addColumn<QList<qint64>>("pages");
    // A QRect built from two corners has a width one larger than their distance. The corners are
    // meant as edges here, so compare right() and bottom(), not the size.
    auto corners = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r, b)); };
    QTest::newRow("two lines in reading order")
        << QList<Glyph>{{1, 10, 100, 8, 12}, {1, 18, 100, 8, 12}, {1, 10, 120, 8, 12}, {1, 18, 120, 9, 12}}
        << QList<QRect>{corners(10, 100, 26, 112), corners(10, 120, 27, 132)} << QList<qint64>{1, 1};
    // The glyphs of the two lines alternate, so a line must be found again by its top and not only
    // by comparing with the previous glyph. Its left edge is the smallest x, 10, and its right
    // edge the largest, 30 + 8 = 38.
    QTest::newRow("two lines interleaved")
        << QList<Glyph>{{1, 30, 100, 8, 12}, {1, 10, 120, 8, 12}, {1, 10, 100, 8, 12}, {1, 30, 120, 8, 12}}
        << QList<QRect>{corners(10, 100, 38, 112), corners(10, 120, 38, 132)} << QList<qint64>{1, 1};
    // The rounded top is what decides: 100 and 101 are two lines although the real tops differ by
    // only 0.2. In the next row 100.5 and 100.7 both round to 101 and join.
    QTest::newRow("tops 100.4 and 100.6 stay apart")
        << QList<Glyph>{{1, 10, 100.4, 8, 12}, {1, 18, 100.6, 8, 12}}
        << QList<QRect>{corners(10, 100, 18, 112), corners(18, 101, 26, 113)} << QList<qint64>{1, 1};
    QTest::newRow("tops 100.5 and 100.7 merge")
        << QList<Glyph>{{1, 10, 100.5, 8, 12}, {1, 18, 100.7, 8, 12}}
        << QList<QRect>{corners(10, 101, 26, 113)} << QList<qint64>{1};
    // The bottom comes from the glyph added last, 100 + 9 = 109, and not from the taller first
    // glyph, which reaches 114.
    QTest::newRow("a shorter last glyph gives the bottom")
        << QList<Glyph>{{1, 10, 100, 8, 14}, {1, 18, 100, 8, 9}}
        << QList<QRect>{corners(10, 100, 26, 109)} << QList<qint64>{1};
    // Equal tops on different pages must stay apart, so the page belongs to what identifies a
    // line.
    QTest::newRow("page break") << QList<Glyph>{{1, 10, 700, 8, 12}, {2, 10, 700, 8, 12}, {2, 18, 700, 8, 12}}
                                << QList<QRect>{corners(10, 700, 18, 712), corners(10, 700, 26, 712)}
                                << QList<qint64>{1, 2};
    QTest::newRow("no chain") << QList<Glyph>() << QList<QRect>() << QList<qint64>();
}

void tst_AnnotFreehand::mergeTextPos()
{
    QFETCH(QList<Glyph>, glyphs);
    QFETCH(QList<QRect>, rects);
    QFETCH(QList<qint64>, pages);
    MXTextInfo *chain = chainOf(glyphs);
    QVector<textPosInfo> lines;
    MXDocAnnotManager_Ofd::mergeTextPos(chain, lines);
    // mergeTextPos leaves the chain to its caller. It is freed before the comparisons because a
    // failing QCOMPARE returns from the function at once.
    MXTextInfo::freeChain(chain);
    // Must come first: the loop below uses the same index for all three lists.
    QCOMPARE(lines.size(), rects.size());
    for (int i = 0; i < lines.size(); i++) {
        QCOMPARE(lines[i].rect, rects[i]);
        QCOMPARE(lines[i].pageNo, pages[i]);
    }
}

void tst_AnnotFreehand::markupPaths_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QRect>("line");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QRectF>("rect");
    const QRect line(QPoint(10, 20), QPoint(110, 40));
    // A closed rectangle along the text line itself; the width of 2 changes neither the path nor
    // the box.
    QTest::newRow("highlight") << int(ANNOT_HIGHLIGHT) << line << 2 << "M 10 20 L 110 20 L 110 40 L 10 40 C"
                               << QRectF(QPointF(10, 20), QPointF(110, 40));
    // The line lies one width below the text, 40 + 2 = 42, and the box grows to 43 to take in the
    // lower half of the stroke.
    QTest::newRow("underline") << int(ANNOT_UNDERLINE) << line << 2 << "M 10 42 L 110 42"
                               << QRectF(QPointF(10, 20), QPointF(110, 43));
    // The odd height pins the rounding of the middle: (20 + 41) / 2 is 30.5, and the path uses 30.
    // The line lies inside the text, so the box doesn't grow.
    QTest::newRow("strike-out") << int(ANNOT_STRIKEOUT) << QRect(QPoint(10, 20), QPoint(110, 41)) << 2
                                << "M 10 30 L 110 30" << QRectF(QPointF(10, 20), QPointF(110, 41));
    // Starts at half the width, rounded down to 2, from the lower left corner and then moves 5 to
    // the right each time, switching between y = 40 and 45. The last point, 32, passes the right
    // edge at 30; the box ends three widths below the text, at 55.
    QTest::newRow("squiggly") << int(ANNOT_SQUIGGLY) << QRect(QPoint(10, 20), QPoint(30, 40)) << 5
                              << "M 12 42 L 17 40 L 22 45 L 27 40 L 32 45 "
                              << QRectF(QPointF(10, 20), QPointF(30, 55));
    // 4 matches none of the kinds: the path is empty and the box is the text line unchanged.
    QTest::newRow("unknown kind") << 4 << line << 2 << QString() << QRectF(QPointF(10, 20), QPointF(110, 40));
}

void tst_AnnotFreehand::markupPaths()
{
    QFETCH(int, kind);
    QFETCH(QRect, line);
    QFETCH(int, width);
    QFETCH(QString, path);
    QFETCH(QRectF, rect);
    QCOMPARE(MXDocAnnotManager_Ofd::markupPathText(line, kind, width), path);
    // Path and box come from two separate functions that have to agree on the same kind and width,
    // so both are checked for each row.
    QCOMPARE(MXDocAnnotManager_Ofd::markupRect(line, kind, width), rect);
}

void tst_AnnotFreehand::markupMaking()
{
    std::unique_ptr<MXDocument> doc = open(ofdFixture(), "ofd");
    QVERIFY(doc);
    MXDocAnnotManager_Ofd *annots = manager(*doc);
    stAnnotation style;
    // The blue should be ignored for a highlight, but its alpha of 128 should be used; the pixel
    // test below tells the two apart.
    style.strokeColor = QColor(0, 0, 255, 128);
    style.lineWidth = 2;
    annots->setAnnotationArg(&style);
    QSignalSpy added(annots, &MXDocAnnotManager::addAnnotSuccess);

    // An unknown kind and an empty chain: nothing, true, no signal.
    MXTextInfo *chain = chainOf({{1, 40, 100, 10, 14}, {1, 50, 100, 10, 14}, {2, 40, 60, 10, 14}});
    // Having nothing to mark isn't an error: the call answers true, yet it must not emit the
    // signal or mark the document as changed.
    QVERIFY(annots->addHighLightAnnot(chain, enAnnotHighlightSubtype(4)));
    QVERIFY(annots->addHighLightAnnot(nullptr, ANNOT_UNDERLINE));
    QCOMPARE(added.count(), 0);
    QVERIFY(!doc->isDocModifyed());

    // Over a page break: one highlight on each page, yellow whatever the
    // style says, with its opacity; one signal.
    QVERIFY(annots->addHighLightAnnot(chain, ANNOT_HIGHLIGHT));
    // The signal belongs to the call, not to the annotations: two were made, one for each page.
    QCOMPARE(added.count(), 1);
    QVERIFY(doc->isDocModifyed());
    annots->loadAllAnnot();
    QCOMPARE(annots->annotCount(), 2);
    QCOMPARE(annots->getAnnotInfo(0).pageNo, 1);
    QCOMPARE(annots->getAnnotInfo(1).pageNo, 2);
    QCOMPARE(annots->getAnnotInfo(0).typeName, QString("高亮"));
    // The two glyphs on page 1 run from 40 to 50 and from 50 to 60, with tops at 100 and a height
    // of 14, so they form one box up to (60, 114).
    QVERIFY(nearRect(annots->getAnnotInfo(0).rect, QRectF(QPointF(40, 100), QPointF(60, 114))));
    const QImage shown = picture(*doc, 1);
    // Yellow takes all blue away; at an alpha of 128 about half of the paper's 255 remains, near
    // 127, hence the range of 100 to 160.
    const QRgb inside = shown.pixel(50, 107);
    QVERIFY2(qRed(inside) > 240 && qGreen(inside) > 240 && qBlue(inside) > 100 && qBlue(inside) < 160,
             qPrintable(QString::number(inside, 16)));
    // A line outside any page makes nothing and fails nothing.
    MXTextInfo *lost = chainOf({{9, 40, 100, 10, 14}});
    QVERIFY(annots->addHighLightAnnot(lost, ANNOT_STRIKEOUT));
    QCOMPARE(added.count(), 1);
    MXTextInfo::freeChain(lost);
    // The calls above only read the chain, so it could be used several times and is still owned,
    // and freed, by the test.
    MXTextInfo::freeChain(chain);
    annots->setAnnotationArg(nullptr);
}

// ---- handwriting -------------------------------------------------------------------

void tst_AnnotFreehand::handwriting()
{
    std::unique_ptr<MXDocument> doc = open(ofdFixture(), "ofd");
    QVERIFY(doc);
    MXDocAnnotManager_Ofd *annots = manager(*doc);
    stAnnotation style;
    style.lineWidth = 2;
    style.creator = QStringLiteral("周九");
    annots->setAnnotationArg(&style);
    QSignalSpy added(annots, &MXDocAnnotManager::addAnnotSuccess);
    // Three separate reasons to refuse: an empty path, a letter that is no path command, and a
    // page the document doesn't have. The box is valid each time, so it can't be the cause.
    QVERIFY(!annots->addWacom(QString(), QRectF(10, 20, 100, 50), 1));
    QVERIFY(!annots->addWacom(QString("M 1 2 X"), QRectF(10, 20, 100, 50), 1));
    QVERIFY(!annots->addWacom(QString("M 10 20 B 20 20 30 30 40 40 "), QRectF(10, 20, 100, 50), 7));
    QCOMPARE(added.count(), 0);
    QVERIFY(!doc->isDocModifyed());

    // Two strokes as the recorder writes them (exponents included), their
    // outlines filled, not stroked.
    const QString strokes = "M 20 30 B 60 30 60 60 100 60 B 60 70 60 40 20 40 "
                            "M 20 50 B 50 50 1.2e-05 60 20 60 B 40 65 40 55 20 50 ";
    QVERIFY(annots->addWacom(strokes, QRectF(10, 20, 100, 50), 1));
    QCOMPARE(added.count(), 1);
    annots->loadAllAnnot();
    const stAnnotMark mark = annots->getAnnotInfo(0);
    QCOMPARE(mark.annotType, ANNOT_HANDWRITING);
    QCOMPARE(mark.creator, QString("周九"));
    // The given box of 10, 20 to 110, 70, widened by the line width of 2 on each side. The width
    // enters the box even though the outline is filled and not stroked.
    QVERIFY2(nearRect(mark.rect, QRectF(QPointF(8, 18), QPointF(112, 72))), qPrintable(rectText(mark.rect)));
    const QImage shown = picture(*doc, 1);
    // Inside the first outline: filled.
    QVERIFY(isRed(shown.pixel(40, 36)));
    QVERIFY(doc->save());
    // Both strokes share one path unit, so a single unit is expected. The recorder's outline
    // already has the shape of the ink, so it carries a fill and no stroke.
    const QList<Unit> units = savedUnits(m_lastPath);
    QCOMPARE(units.size(), 1);
    QCOMPARE(units[0].attributes.value("Fill").toString(), QString("true"));
    QCOMPARE(units[0].attributes.value("Stroke").toString(), QString("false"));
    annots->setAnnotationArg(nullptr);
}

void tst_AnnotFreehand::handwritingPicture()
{
    // Solid red and as large as the target box, so each point within the box must be red and the
    // placement can be checked at its corners.
    QPixmap strokes(120, 80);
    strokes.fill(Qt::red);
    for (const QString suffix : {"ofd", "pdf"}) {
        std::unique_ptr<MXDocument> doc = open(suffix == "ofd" ? ofdFixture() : mxdoctest::makePdf(2), suffix);
        QVERIFY(doc);
        const QString path = m_lastPath;
        MXDocAnnotManager_Ofd *annots = manager(*doc);
        stAnnotation style;
        style.creator = QStringLiteral("郑一");
        style.lineWidth = 5; // plays no part
        annots->setAnnotationArg(&style);
        annots->loadAllAnnot();
        // Read before anything is added; it serves as the index of the new annotation both now and
        // after reopening.
        const int foreign = annots->annotCount();
        QSignalSpy added(annots, &MXDocAnnotManager::addAnnotSuccess);

        // No such page: false, and the picture stored for it is not saved.
        QVERIFY(!annots->addWacom(strokes, QRectF(10, 20, 120, 80), 9));
        // A null picture is refused even though page and box are valid.
        QVERIFY(!annots->addWacom(QPixmap(), QRectF(10, 20, 120, 80), 1));
        QCOMPARE(added.count(), 0);

        QVERIFY(annots->addWacom(strokes, QRectF(30, 40, 120, 80), 2));
        QCOMPARE(added.count(), 1);
        QVERIFY(doc->isDocModifyed());
        annots->loadAllAnnot();
        QCOMPARE(annots->annotCount(), foreign + 1);
        const stAnnotMark mark = annots->getAnnotInfo(foreign);
        QCOMPARE(mark.pageNo, 2);
        QCOMPARE(mark.annotType, ANNOT_HANDWRITING);
        QCOMPARE(mark.creator, QString("郑一"));
        // Unlike a handwriting path, a picture keeps exactly the box it was given: the line width
        // of 5 isn't added.
        QVERIFY2(nearRect(mark.rect, QRectF(30, 40, 120, 80)), qPrintable(rectText(mark.rect)));
        const QImage shown = picture(*doc, 2);
        // Probes 5 pixels inside two opposite corners of the box, which spans 30 to 150 and 40 to
        // 120. The next line looks 3 pixels outside, left and right.
        QVERIFY(isRed(shown.pixel(35, 45)) && isRed(shown.pixel(145, 115)));
        QVERIFY(!isRed(shown.pixel(27, 45)) && !isRed(shown.pixel(153, 115)));
        QVERIFY(doc->save());
        doc.reset();
        if (suffix == "ofd") {
            // One picture file, although two calls passed a usable picture: the one for page 9
            // must leave nothing in the package.
            int pictures = 0;
            for (const StoredEntry &e : storedEntries(MirvexTest::readFile(path)))
                pictures += e.name.toLower().endsWith(".png");
            QCOMPARE(pictures, 1);
            const QList<Unit> units = savedUnits(path);
            QCOMPARE(units.size(), 0); // a CompositeObject: neither text nor path
        }
        MXDocument again;
        QVERIFY(again.open(path));
        manager(again)->loadAllAnnot();
        QCOMPARE(manager(again)->getAnnotInfo(foreign).annotType, ANNOT_HANDWRITING);
        // The tolerance is wider than for the box in memory because the coordinates were written
        // as rounded numbers and read back.
        QVERIFY(nearRect(manager(again)->getAnnotInfo(foreign).rect, QRectF(30, 40, 120, 80), 0.05));
        QVERIFY(maxDifference(picture(again, 2), shown) <= 2);
    }
}

void tst_AnnotFreehand::engineCallsRefuse()
{
    for (const QString suffix : {"ofd", "pdf"}) {
        std::unique_ptr<MXDocument> doc = open(suffix == "ofd" ? ofdFixture() : mxdoctest::makePdf(1), suffix);
        QVERIFY(doc);
        MXDocAnnotManager_Ofd *annots = manager(*doc);
        stAnnotation style;
        style.type = ANNOT_RECT;
        annots->setAnnotationArg(&style);
        QVERIFY(annots->addAnnotation({QPoint(10, 10), QPoint(50, 50)}, 1));
        annots->loadAllAnnot();
        // The annotation just made is the last in the list. A plain rectangle will do, since the
        // calls below work on the engine's handle directly.
        zel_annot_s *a = static_cast<zel_annot_s *>(annots->getAnnotInfo(annots->annotCount() - 1).annot);
        // Two points as x, y pairs: the count passed to the engine is in points, not in floats.
        const float pts[4] = {1, 2, 3, 4};
        const float bad[4] = {1, 2, float(qInf()), 4};
        QVERIFY(zel_annot_set_pen_path(a, nullptr, 2) != ZEL_OK);
        QVERIFY(zel_annot_set_pen_path(a, pts, 0) != ZEL_OK);
        QVERIFY(zel_annot_set_pen_path(a, bad, 2) != ZEL_OK);
        // The array holds only two points, so this count must be refused by its size before any
        // coordinate is read.
        QVERIFY(zel_annot_set_pen_path(a, pts, 1000001) != ZEL_OK);
        QCOMPARE(zel_annot_set_pen_path(a, pts, 2), ZEL_OK);
        uint64_t id = 0;
        // A refused kind must not leave a part behind; the count of 2 further down would show it.
        QVERIFY(zel_annot_append_sub_node(a, "ImageObject", &id) != ZEL_OK);
        QCOMPARE(zel_annot_append_sub_node(a, "PathObject", &id), ZEL_OK);
        uint64_t text = 0;
        QCOMPARE(zel_annot_append_sub_node(a, "TextObject", &text), ZEL_OK);
        const float red[3] = {1, 0, 0};
        // A text line is not a path, nor an unknown id.
        QVERIFY(zel_annot_set_path_with_id(a, "M 0 0 L 5 5", text) != ZEL_OK);
        // The id plus 100 belongs to no part of this annotation.
        QVERIFY(zel_annot_set_path_with_id(a, "M 0 0 L 5 5", id + 100) != ZEL_OK);
        QVERIFY(zel_annot_set_width_with_id(a, text, 1) != ZEL_OK);
        QVERIFY(zel_annot_set_strokecolor_with_id(a, red, 3, text) != ZEL_OK);
        QVERIFY(zel_annot_set_path_with_id(a, "M 0 0 Z 5", id) != ZEL_OK);
        QVERIFY(zel_annot_set_width_with_id(a, id, -1) != ZEL_OK);
        QVERIFY(zel_annot_set_width_with_id(a, id, qQNaN()) != ZEL_OK);
        // A colour given as two numbers is refused; the same array with a count of 3 is accepted
        // below.
        QVERIFY(zel_annot_set_strokecolor_with_id(a, red, 2, id) != ZEL_OK);
        // The same part now takes good values, which shows that the earlier refusals were due to
        // the arguments and not to the part.
        QCOMPARE(zel_annot_set_path_with_id(a, "M 10 10 L 50 50", id), ZEL_OK);
        QCOMPARE(zel_annot_set_width_with_id(a, id, 2), ZEL_OK);
        QCOMPARE(zel_annot_set_strokecolor_with_id(a, red, 3, id), ZEL_OK);
        QCOMPARE(zel_annot_query_sub_nodes(a, nullptr, 0), 2);
        // Turns: only pictures turn; a picture part takes a known resource
        // and finite degrees.
        QCOMPARE(zel_annot_set_rotate(a, 10), ZEL_ERROR_ARGUMENT);
        uint64_t picture = 0;
        QCOMPARE(zel_annot_append_sub_node(a, "CompositeObject", &picture), ZEL_OK);
        QCOMPARE(zel_annot_set_composite_id_with_id(a, 999999, picture), ZEL_ERROR_ARGUMENT);
        QCOMPARE(zel_annot_set_composite_id_with_id(a, 0, picture), ZEL_ERROR_ARGUMENT);
        QCOMPARE(zel_annot_set_rotate_with_id(a, picture, qInf()), ZEL_ERROR_ARGUMENT);
        QCOMPARE(zel_annot_set_rotate_with_id(a, id, 0), ZEL_ERROR_ARGUMENT); // a path part
        QCOMPARE(zel_annot_set_rotate_with_id(a, picture, 30), ZEL_OK);
        // The same kind of call was refused before the picture part existed; with it the whole
        // annotation can turn.
        QCOMPARE(zel_annot_set_rotate(a, 15), ZEL_OK);
        QCOMPARE(zel_annot_set_rotate(a, qQNaN()), ZEL_ERROR_ARGUMENT);
        QCOMPARE(zel_annot_query_sub_nodes(a, nullptr, 0), 3);
        QCOMPARE(zel_delete_annot(a), ZEL_OK);
        // The handle is used after deletion on purpose: the engine has to answer with an error.
        QVERIFY(zel_annot_set_pen_path(a, pts, 2) != ZEL_OK);
        QVERIFY(zel_annot_set_path_with_id(a, "M 10 10 L 50 50", id) != ZEL_OK);
        annots->setAnnotationArg(nullptr);
    }
}

// ---- every kind on real files ---------------------------------------------------------

void tst_AnnotFreehand::everyKindShownSavedAndRead_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"ofdrw__doc1File.ofd", "libtasn1.pdf"}) {
        // A missing sample leaves out its row and the other one still runs; only a missing folder
        // skips the test.
        if (!QFile::exists(MirvexTest::samplesDir() + "/" + name))
            continue;
        QTest::newRow(name) << QString(name);
    }
    if (!QFile::exists(MirvexTest::samplesDir()))
        QSKIP("the samples folder is absent");
}

void tst_AnnotFreehand::everyKindShownSavedAndRead()
{
    QFETCH(QString, name);
    const QString suffix = QFileInfo(name).suffix();
    // The bytes are copied into the temporary directory first, so saving changes the copy and not
    // the sample.
    std::unique_ptr<MXDocument> doc = open(MirvexTest::readFile(MirvexTest::samplesDir() + "/" + name), suffix);
    QVERIFY(doc);
    const QString path = m_lastPath;
    MXDocAnnotManager_Ofd *annots = manager(*doc);
    annots->loadAllAnnot();
    const int foreign = annots->annotCount();
    // The engine's pointers tell the file's own annotations from the new ones without assuming
    // where in the list the new ones end up.
    QSet<void *> theirs;
    for (int i = 0; i < foreign; i++)
        theirs << annots->getAnnotInfo(i).annot;
    const QImage before = picture(*doc, 1);

    // The first line of real text on the first page.
    MXTextInfo *text = doc->getTextManager()->getText(1);
    QVERIFY(text);
    MXTextInfo *line = nullptr;
    // Copies glyphs up to the next line break. The first glyph is taken whatever its separator,
    // since the test needs line to be set; otherwise a break on the first glyph would give an
    // empty line.
    for (MXTextInfo *g = text; g; g = g->next) {
        if (line && g->separator == MXTextInfo::LineBreak)
            break;
        MXTextInfo *copy = new MXTextInfo;
        copy->pageNo = g->pageNo;
        copy->rect = g->rect;
        line = MXTextInfo::append(line, copy);
    }
    // The copies don't point into the original chain, so it can go now; the copied line is freed
    // after the markups were made.
    MXTextInfo::freeChain(text);
    QVector<textPosInfo> lines;
    MXDocAnnotManager_Ofd::mergeTextPos(line, lines);
    // The later checks measure a single text line, so glyphs of differing tops would make them
    // meaningless.
    QCOMPARE(lines.size(), 1);
    const QRect textLine = lines[0].rect;

    stAnnotation style;
    style.creator = QStringLiteral("吴十");
    style.lineWidth = 2;
    style.strokeColor = QColor(255, 0, 0);
    style.textColor = QColor(0, 0, 255);
    style.textLines = QStringList{"一", "二", "三"};
    annots->setAnnotationArg(&style);
    // Places all drawn shapes well below the marked line, so that they don't disturb the pixel
    // counts taken in it.
    const int y = textLine.bottom() + 60;
    // Changing the type is enough: the manager holds the address of style, so setAnnotationArg
    // isn't called again for each kind.
    style.type = ANNOT_PEN;
    QVERIFY(annots->addAnnotation({QPoint(40, y), QPoint(80, y + 20), QPoint(120, y)}, 1));
    style.type = ANNOT_NOTE_BOX;
    QVERIFY(annots->addAnnotation(noteBoxPoints(200, y), 1));
    style.type = ANNOT_CLOUD;
    QVERIFY(annots->addAnnotation({QPoint(420, y), QPoint(520, y), QPoint(540, y + 60), QPoint(470, y + 100),
                                   QPoint(400, y + 60)}, 1));
    // Relies on the kinds having consecutive values. Their order, highlight, underline, squiggly,
    // strike-out, appears again in the expected names below.
    for (int kind = ANNOT_HIGHLIGHT; kind <= ANNOT_STRIKEOUT; kind++)
        QVERIFY(annots->addHighLightAnnot(line, enAnnotHighlightSubtype(kind)));
    MXTextInfo::freeChain(line);
    const int hy = y + 150;
    // Two closed outlines in page pixels, 40 to 120 and 140 to 200 across, from hy to hy + 40
    // down, which is exactly the box passed along.
    QVERIFY(annots->addWacom(QString("M 40 %1 B 80 %1 80 %2 120 %2 B 80 %3 80 %4 40 %4 "
                                     "M 140 %1 B 170 %1 170 %2 200 %2 B 170 %3 170 %4 140 %4 ")
                                 .arg(hy).arg(hy + 30).arg(hy + 40).arg(hy + 10),
                             QRectF(40, hy, 160, 40), 1));
    annots->setAnnotationArg(nullptr);

    annots->loadAllAnnot();
    QList<stAnnotMark> marks;
    QList<int> positions; // in the list, among the foreign ones
    for (int i = 0; i < annots->annotCount(); i++)
        if (!theirs.contains(annots->getAnnotInfo(i).annot)) {
            marks << annots->getAnnotInfo(i);
            positions << i;
        }
    QStringList types;
    for (const stAnnotMark &m : marks)
        types << m.typeName;
    QCOMPARE(types, QStringList({"铅笔", "注释框", "云朵", "高亮", "下划线", "波浪线", "删除线", "手写笔迹"}));

    const QImage shown = picture(*doc, 1);
    QVERIFY(isRed(shown.pixel(80, y + 20)));                                  // pen
    QVERIFY(redAcross(shown, 270, y) >= 1);                                   // note box frame
    QVERIFY(countPixels(shown, QRect(395, y - 25, 170, 150), isRed) > 100);   // cloud
    // The patch has 16 x 5 = 80 pixels, all within the start of the first stroke. An outline drawn
    // without a fill would leave most of them white.
    QVERIFY(countPixels(shown, QRect(42, hy + 3, 16, 5), isRed) > 60);       // handwriting, filled
    // The markups: the underline below the text line, the strike-out
    // through it, and the highlight keeps the text readable (dark pixels
    // stay dark).
    QVERIFY(countPixels(shown, QRect(textLine.left(), textLine.bottom() + 2, textLine.width(), 1), isRed) > textLine.width() / 2);
    const int darkBefore = countPixels(before, textLine, [](QRgb c) { return qGray(c) < 100; });
    // Red counts as dark here because the strike-out covers part of the letters. The factor of 0.7
    // leaves room for glyph edges that change with the markup.
    const int darkAfter = countPixels(shown, textLine, [](QRgb c) { return qGray(c) < 100 || isRed(c); });
    QVERIFY2(darkBefore > 20 && darkAfter >= darkBefore * 0.7, qPrintable(QString("%1 %2").arg(darkBefore).arg(darkAfter)));
    // On white paper a multiplied yellow stays yellow; this shows that the highlight was drawn at
    // all, which the dark pixels alone can't.
    QVERIFY(countPixels(shown, textLine, [](QRgb c) { return qRed(c) > 220 && qGreen(c) > 220 && qBlue(c) < 80; }) > 50);
    const QImage paper = printed(*doc, 1);
    QVERIFY(isRed(paper.pixel(80, y + 20)) && redAcross(paper, 270, y) >= 1 && countPixels(paper, QRect(42, hy + 3, 16, 5), isRed) > 60);

    QVERIFY(doc->save());
    doc.reset();
    MXDocument again;
    QVERIFY(again.open(path));
    manager(again)->loadAllAnnot();
    QCOMPARE(manager(again)->annotCount(), foreign + marks.size());
    for (int i = 0; i < marks.size(); i++) {
        // The positions noted before saving are used again, so the order of the list must survive
        // saving as well.
        const stAnnotMark read = manager(again)->getAnnotInfo(positions[i]);
        QCOMPARE(read.typeName, marks[i].typeName);
        QVERIFY2(nearRect(read.rect, marks[i].rect, 0.05), qPrintable(rectText(read.rect) + " / " + rectText(marks[i].rect)));
    }
    // The same pixels; the highlight's multiplied colours may differ by a
    // level where the saved numbers were rounded.
    const int difference = maxDifference(picture(again, 1), shown);
    // A picture of another size gives 256 and fails here too.
    QVERIFY2(difference <= 2, qPrintable(QString::number(difference)));

    // The keys other readers draw them from.
    if (suffix == "pdf") {
        QByteArray saved = MirvexTest::readFile(path);
        // With all blanks gone, a key and its value are found however the writer spaced or broke
        // the lines; the texts searched for are therefore written without blanks.
        saved.replace(' ', "").replace('\n', "").replace('\r', "");
        for (const char *key : {"/InkList", "/QuadPoints", "/Subtype/Highlight", "/Subtype/Squiggly",
                                "/Subtype/StrikeOut", "/Subtype/Underline", "/IT/FreeTextCallout",
                                "/BM/Multiply", "/Subtype/Polygon"})
            QVERIFY2(saved.contains(key), key);
        // Looks for the cloudy style only within the border effect dictionary, up to its first
        // ">>", so an /S/C elsewhere in the file doesn't count.
        const int border = saved.indexOf("/BE<<");
        QVERIFY(border >= 0 && saved.mid(border, saved.indexOf(">>", border) - border).contains("/S/C"));
    }

    // Another reader draws them.
    if (suffix != "pdf")
        return;
    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    // Reached only after all the checks above have passed, so the skip concerns the second reader
    // alone.
    if (pdftoppm.isEmpty())
        QSKIP("pdftoppm not installed: the saved PDF was not drawn by another reader");
    const QString out = m_dir.filePath("poppler");
    QProcess run;
    // With -singlefile the tool adds no page number to the name, so the picture is exactly out
    // plus ".png". At 72 dpi one pixel is one point.
    run.start(pdftoppm, {"-png", "-r", "72", "-f", "1", "-l", "1", "-singlefile", path, out});
    QVERIFY(run.waitForFinished(300000));
    QImage other(out + ".png");
    QVERIFY(!other.isNull());
    // 72 dpi: page pixels (96 dpi) times 0.75.
    auto at = [&](int px, int py) { return other.pixel(int(px * 0.75), int(py * 0.75)); };
    QVERIFY(isRed(at(80, y + 20)));
    QVERIFY(countPixels(other, QRect(int(395 * 0.75), int((y - 25) * 0.75), 130, 110), isRed) > 40);
    QVERIFY(countPixels(other, QRect(32, int((hy + 3) * 0.75), 12, 4), isRed) > 20);
    // The highlight and the note box's frame.
    const QRect scaled(int(textLine.left() * 0.75), int(textLine.top() * 0.75), int(textLine.width() * 0.75),
                       int(textLine.height() * 0.75));
    QVERIFY(countPixels(other, scaled, [](QRgb c) { return qRed(c) > 220 && qGreen(c) > 220 && qBlue(c) < 80; }) > 20);
    // The frame's line is only 0.75 pixel wide at this scale and gets blended with the paper,
    // hence the lighter red and the five rows of tolerance around it.
    QVERIFY(countPixels(other, QRect(int(250 * 0.75), int(y * 0.75) - 2, 20, 5), isReddish) > 5);
}

// Creates the application object before the tests run, which QPixmap and QFontMetrics need. The
// moc file has to follow the class, because the class with Q_OBJECT is defined in this source
// file.
QTEST_MAIN(tst_AnnotFreehand)
#include "tst_annotfreehand.moc"
