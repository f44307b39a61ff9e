// The annotation manager over real documents: the names of engine types,
// which annotations are offered, listed, hit and deleted, the dispatcher's
// refusals, hiding without a change, and a rectangle that is made, moved,
// resized and saved in OFD and PDF documents; the samples' annotations.
#include "MXDocAnnotManager_Ofd.h"
#include "MXDocAnnotManager_Pdf.h"
#include "MXDocument.h"
#include "annottestpackage.h"
#include "mxdoctest.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <memory>

using namespace AnnotTest;

namespace {

// Millimetres of the test pages in page pixels.
double mm(double v)
{
    // At 96 pixels per inch of 25.4 mm, mm(25.4) gives 96 and mm(10) about 37.8. The fixtures give
    // boundaries in millimetres while the manager takes and returns page pixels, so expected
    // positions go through here.
    return v * 96.0 / 25.4;
}

QPointF atMm(double x, double y)
{
    return QPointF(mm(x), mm(y));
}

// Rectangles equal within 0.01 page pixel.
bool nearRect(const QRectF &a, const QRectF &b)
{
    // The four edges are compared instead of position and size, so a wrong width shows as a wrong
    // right edge. The tolerance absorbs the rounding of millimetres to pixels.
    return qAbs(a.left() - b.left()) < 0.01 && qAbs(a.top() - b.top()) < 0.01 && qAbs(a.right() - b.right()) < 0.01 &&
           qAbs(a.bottom() - b.bottom()) < 0.01;
}

bool isRed(QRgb c)
{
    // Low green and blue are needed as well as high red, because the white page has red at 255
    // too. The margins leave room for blending at edges.
    return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80;
}

// Draws the whole page at scale 1, so one image pixel is one page pixel and a value from mm() can
// index the picture directly. The rendered image is owned here and freed after the copy; if
// nothing was rendered the result is a null image.
QImage picture(MXDocument &doc, int page)
{
    const QSize size = doc.getPageSize(page);
    std::unique_ptr<QImage> image(doc.renderPageArea(page, QRectF(QPointF(0, 0), QSizeF(size)), 1.0f, 0));
    return image ? *image : QImage();
}

// The hand-made page of the filter cases, in page order: a text watermark
// written over the whole page, a read-only annotation, a print mask, an
// invisible one, one to hide, two overlapping, and a plain one with texts.
QByteArray filterPackage()
{
    // Path annotations that a test wants to delete or change need ReadOnly="false" spelled out:
    // 110 leaves the attribute away and counts as read-only. Once the watermark is left out, the
    // list indexes run from 0 for 110 to 6 for 170, so index 3 is 140. Adding or reordering
    // entries shifts the indexes used in filters() and listing().
    const QString editable = "Type=\"Path\" ReadOnly=\"false\"";
    return annotPackage({annot(100, "Type=\"Watermark\"", "0 0 100 100", "200 200 255", parameter("zel.type", "27")) +
                         annot(110, "Type=\"Path\"", "5 5 10 10") +
                         annot(120, "Type=\"Path\" Visible=\"false\" ReadOnly=\"false\"", "20 5 10 10", "255 255 255",
                               parameter("zel.type", "32")) +
                         annot(130, "Type=\"Path\" Visible=\"false\" ReadOnly=\"false\"", "35 5 10 10") +
                         annot(140, editable, "50 5 10 10") +
                         annot(150, editable, "65 5 15 15") +
                         annot(160, editable + " Subtype=\"Circle\"", "75 15 15 15", "0 0 255") +
                         annot(170, editable + " Creator=\"王五\" LastModDate=\"2021-05-28 12:49:35\"", "5 40 10 10",
                               "255 0 0", "<ofd:Remark>看这里</ofd:Remark>")});
}

} // namespace

// Each test opens its own document from freshly built or read bytes, since most of them delete,
// move or hide annotations. The temporary folder and the time zone set at the start are what the
// tests share.
class tst_AnnotManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void typeTable_data();
    void typeTable();
    void filters_data();
    void filters();
    void listing();
    void dispatcherRefusals_data();
    void dispatcherRefusals();
    void deletingPages();
    void movingAndShowing();
    void noEngineDocument();
    void roundTrip_data();
    void roundTrip();
    void samples();

private:
    // A copy of the bytes opened as a document of its own.
    std::unique_ptr<MXDocument> open(const QByteArray &bytes, const QString &suffix = "ofd");
    // The result belongs to the document and must not be used after the document is destroyed.
    MXDocAnnotManager_Ofd *manager(MXDocument &doc);
    // Holds the files the documents are opened from and is removed with the test object, after the
    // documents, which are locals of the test methods.
    QTemporaryDir m_dir;
};

void tst_AnnotManager::initTestCase()
{
    // Dates are shown in local time: a fixed zone of UTC+8.
    qputenv("TZ", "CST-8");
    // Makes the C library read TZ again. The sign in a POSIX zone string counts westwards, so
    // "CST-8" lies eight hours east of UTC. The exact dates expected in filters(), listing() and
    // samples() depend on this.
    tzset();
    QVERIFY(m_dir.isValid());
}

std::unique_ptr<MXDocument> tst_AnnotManager::open(const QByteArray &bytes, const QString &suffix)
{
    return mxdoctest::openWritten(m_dir, bytes, suffix);
}

MXDocAnnotManager_Ofd *tst_AnnotManager::manager(MXDocument &doc)
{
    // PDF documents come through here too, so this relies on their manager also being an
    // MXDocAnnotManager_Ofd. For any other class the cast gives null, and most callers use the
    // result unchecked.
    return qobject_cast<MXDocAnnotManager_Ofd *>(doc.getAnnotManager());
}

// ---- types ----------------------------------------------------------------------

void tst_AnnotManager::typeTable_data()
{
    QTest::addColumn<int>("engineType");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    // Both tables start at engine type -1, so type t is found at index t + 1: type 4 reads
    // texts[5], "矩形", and types[5], 1. Names are not unique: 32 and 33 are both "掩膜" but map to 2
    // and 3. A new engine type needs an entry in both tables and a higher loop bound.
    const char *texts[] = {"未知类型", "文本",     "超链接",   "文本框", "线段",     "矩形",     "椭圆",
                           "多边形",   "折线",     "高亮",     "下划线", "波浪线",   "删除线",   "印章批注",
                           "下划线",   "铅笔",     "POPUP",    "附件批注", "声音批注", "视频批注", "widget",
                           "screen",   "打印标记", "trap",     "水印批注", "3D",       "AddSeal",  "图片批注",
                           "文本水印", "图片水印", "箭头",     "注释框", "手写笔迹", "掩膜",     "掩膜",
                           "云朵"};
    // The suite's type of each engine type; links, markup and the rest are
    // "other" (14).
    const int types[] = {14, 14, 14, 7,  5,  1,  4,  9,  10, 14, 14, 14, 14, 7,  14, 0,  14, 14,
                         14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 6,  8,  11, 2,  3,  12};
    static_assert(sizeof types / sizeof types[0] == 36, "one suite type per engine type -1 .. 34");
    // -2 and 35 lie just outside the known range and check its two ends. They read "其他批注", whereas
    // -1 has a name of its own, "未知类型", though both map to 14.
    QTest::newRow("-2 is other") << -2 << "其他批注" << 14;
    for (int t = -1; t <= 34; t++)
        QTest::addRow("%d %s", t, texts[t + 1]) << t << QString::fromUtf8(texts[t + 1]) << types[t + 1];
    QTest::newRow("35 is other") << 35 << "其他批注" << 14;
    QTest::newRow("1000 is other") << 1000 << "其他批注" << 14;
}

void tst_AnnotManager::typeTable()
{
    QFETCH(int, engineType);
    QFETCH(QString, text);
    QFETCH(int, type);
    QCOMPARE(MXDocAnnotManager_Ofd::getAnnotTypeString(engineType), text);
    QCOMPARE(int(MXDocAnnotManager_Ofd::getAnnotType(engineType)), type);
}

// ---- what is offered, listed and deleted ----------------------------------------------

void tst_AnnotManager::filters_data()
{
    QTest::addColumn<QPointF>("point");
    // The three expectations are independent: hasAnnot() may turn down an annotation that
    // getAnnotRect() still finds, as the read-only row shows, while in these rows deletion
    // succeeds exactly where hasAnnot() offers something.
    QTest::addColumn<bool>("offered");
    QTest::addColumn<int>("selectedType"); // -1: getAnnotRect finds nothing
    QTest::addColumn<bool>("deleted");

    QTest::newRow("only the written watermark") << atMm(50, 90) << false << -1 << false;
    // Found by the hit test, hence type 14, but neither offered nor deletable because it is
    // read-only.
    QTest::newRow("read-only") << atMm(10, 10) << false << 14 << false;
    // Marked Visible="false" like the next row, yet offered and deletable: its engine type 32,
    // suite type 2, exempts it from the rule that holds back invisible annotations.
    QTest::newRow("print mask") << atMm(25, 10) << true << 2 << true;
    QTest::newRow("invisible") << atMm(40, 10) << false << 14 << false;
    // Hidden in the session: the hit test passes over it, onto the
    // watermark under it, which nothing offers.
    QTest::newRow("hidden") << atMm(55, 10) << false << -1 << false;
    // 150 covers 65 to 80 mm across and 5 to 20 down, 160 covers 75 to 90 and 15 to 30, so (78,
    // 18) lies in both. Type 4 is the circle of 160, which comes later on the page.
    QTest::newRow("overlap: the one drawn last") << atMm(78, 18) << true << 4 << true;
    QTest::newRow("plain") << atMm(10, 45) << true << 14 << true;
}

void tst_AnnotManager::filters()
{
    QFETCH(QPointF, point);
    QFETCH(bool, offered);
    QFETCH(int, selectedType);
    QFETCH(bool, deleted);
    std::unique_ptr<MXDocument> doc = open(filterPackage());
    QVERIFY(doc);
    MXDocAnnotManager_Ofd *annots = manager(*doc);
    QVERIFY(annots);
    // The list is filled by this call alone, so it has to come before getAnnotInfo(), which
    // supplies the handle to hide.
    annots->loadAllAnnot();
    QCOMPARE(annots->annotCount(), 7);
    // Index 3 is annotation 140, the target of the "hidden" row. It is hidden for every row, but
    // the other points lie outside it.
    QVERIFY(annots->setAnnotVisable(annots->getAnnotInfo(3).annot, false));

    stAnnotMark mark;
    // An arbitrary value that hasAnnot() would not write by itself, so an overwritten field shows.
    mark.pageNo = 42;
    QCOMPARE(annots->hasAnnot(point, 1, mark), offered);
    QCOMPARE(mark.pageNo, 42); // the other fields are the caller's
    // This check and the one for the overlap are chosen by the row's name. Renaming a row in
    // filters_data() without changing the string here would silently skip them.
    if (QTest::currentDataTag() == QLatin1String("plain")) {
        QCOMPARE(mark.creator, QString("王五"));
        QCOMPARE(mark.remark, QString("看这里"));
        QCOMPARE(mark.modifyDate, QString("2021-05-28 12:49:35"));
    }
    // The rectangle and the type start with values that no row expects, so that a miss can be
    // shown to leave both output arguments untouched.
    QRectF rect(1, 2, 3, 4);
    enAnnotType type = ANNOT_CLOUD;
    void *selected = annots->getAnnotRect(point, 1, rect, type);
    QCOMPARE(selected != nullptr, selectedType >= 0);
    if (selected) {
        QCOMPARE(int(type), selectedType);
        QVERIFY(rect.contains(point));
    } else {
        QCOMPARE(rect, QRectF(1, 2, 3, 4));
        QCOMPARE(type, ANNOT_CLOUD);
    }

    QSignalSpy deletedSpy(annots, &MXDocAnnotManager::deleteAnnotSuccess);
    QSignalSpy modified(doc.get(), &MXDocument::docModifyed);
    // Deletion picks its target by position, so it has to follow the hit tests above, which need
    // the annotation in place.
    QCOMPARE(annots->deleteAnnot(point, 1), deleted);
    QCOMPARE(deletedSpy.count(), deleted ? 1 : 0);
    QCOMPARE(doc->isDocModifyed(), deleted);
    // The list is a snapshot and is rebuilt before counting. A deletion takes away one entry, 7 to
    // 6, which also shows that the annotation under an overlap was spared.
    annots->loadAllAnnot();
    QCOMPARE(annots->annotCount(), deleted ? 6 : 7);
    if (QTest::currentDataTag() == QLatin1String("overlap: the one drawn last")) {
        // The one under it is there to be hit now.
        QVERIFY(annots->getAnnotRect(point, 1, rect, type));
        QCOMPARE(type, ANNOT_OTHER);
    }
}

void tst_AnnotManager::listing()
{
    std::unique_ptr<MXDocument> doc = open(filterPackage());
    QVERIFY(doc);
    MXDocAnnotManager_Ofd *annots = manager(*doc);
    // Opening a document does not fill the list; it is empty until loadAllAnnot() runs.
    QCOMPARE(annots->annotCount(), 0);
    annots->loadAllAnnot();
    // The watermark written into the document is left out; read-only,
    // invisible and hidden ones are listed, in page order.
    QCOMPARE(annots->annotCount(), 7);
    QVERIFY(annots->setAnnotVisable(annots->getAnnotInfo(3).annot, false));
    QVERIFY(!doc->isDocModifyed());
    // Loading again after hiding shows that the hidden state belongs to the annotation and
    // survives a rebuild of the list.
    annots->loadAllAnnot();
    QList<int> types;
    QList<bool> shown;
    QStringList dates;
    for (int i = 0; i < annots->annotCount(); i++) {
        const stAnnotMark m = annots->getAnnotInfo(i);
        QCOMPARE(m.pageNo, 1);
        QVERIFY(m.annot);
        types << int(m.annotType);
        shown << m.visible;
        // Null and empty strings are told apart here: a missing date must come back as an empty
        // string that is not null.
        QVERIFY(!m.modifyDate.isNull());
        dates << m.modifyDate;
    }
    // Only one states when it was changed: the others read empty, not as
    // the start of the epoch.
    QCOMPARE(dates.count(QString()), 6);
    QVERIFY(dates.contains(QString("2021-05-28 12:49:35")));
    QCOMPARE(types, (QList<int>{14, 2, 14, 14, 14, 4, 14}));
    // The visible flag reports hiding in the session, not the Visible attribute of the file:
    // indexes 1 and 2 are written with Visible="false" and still read true, and just index 3,
    // hidden above, reads false.
    QCOMPARE(shown, (QList<bool>{true, true, true, false, true, true, true}));
    const stAnnotMark last = annots->getAnnotInfo(6);
    QCOMPARE(last.typeName, QString("未知类型"));
    // The boundary "5 40 10 10" is left, top, width and height, so the opposite corner is at (15,
    // 50) mm.
    QVERIFY(nearRect(last.rect, QRectF(atMm(5, 40), atMm(15, 50))));

    // One index before the list and one past it. Both must give a usable empty mark: texts empty
    // but not null, no handle, page 0, which is no real page as pages count from 1, and type 0,
    // not the 14 of "other".
    for (int index : {-1, annots->annotCount()}) {
        const stAnnotMark empty = annots->getAnnotInfo(index);
        QVERIFY(!empty.creator.isNull() && empty.creator.isEmpty());
        QVERIFY(!empty.remark.isNull() && !empty.modifyDate.isNull() && !empty.typeName.isNull());
        QCOMPARE(empty.pageNo, 0);
        QVERIFY(empty.visible);
        QVERIFY(!empty.annot);
        QCOMPARE(int(empty.annotType), 0);
        QCOMPARE(empty.rect, QRectF(0, 0, 0, 0));
    }
}

void tst_AnnotManager::dispatcherRefusals_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("withStyle");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("lineWidth");
    // Both formats run the same refusals, so a check made for one engine and not the other shows
    // up. Type 1 is the rectangle and valid by itself; in those rows the point count, the missing
    // style or the width causes the refusal.
    for (const QString &suffix : {QString("ofd"), QString("pdf")}) {
        QTest::addRow("%s one point", qPrintable(suffix)) << suffix << 1 << true << 1 << 2;
        QTest::addRow("%s no style", qPrintable(suffix)) << suffix << 2 << false << 1 << 2;
        QTest::addRow("%s handwriting", qPrintable(suffix)) << suffix << 2 << true << 11 << 2;
        QTest::addRow("%s link", qPrintable(suffix)) << suffix << 2 << true << 13 << 2;
        QTest::addRow("%s other", qPrintable(suffix)) << suffix << 2 << true << 14 << 2;
        // The width is refused after the rectangle was made: it must go.
        QTest::addRow("%s negative width", qPrintable(suffix)) << suffix << 2 << true << 1 << -1;
    }
}

void tst_AnnotManager::dispatcherRefusals()
{
    QFETCH(QString, suffix);
    QFETCH(int, points);
    QFETCH(bool, withStyle);
    QFETCH(int, type);
    QFETCH(int, lineWidth);
    // Both fixtures start without annotations, so a count of 0 at the end proves that nothing was
    // left behind.
    std::unique_ptr<MXDocument> doc = open(suffix == "ofd" ? annotPackage({QString()}) : annotPdf({}), suffix);
    QVERIFY(doc);
    MXDocAnnotManager_Ofd *annots = manager(*doc);
    // Taken before the attempt, for comparison after it: a half-made rectangle would show in the
    // pixels even if the list missed it.
    const QImage before = picture(*doc, 1);
    stAnnotation style;
    style.type = enAnnotType(type);
    style.lineWidth = lineWidth;
    if (withStyle)
        annots->setAnnotationArg(&style);
    QSignalSpy added(annots, &MXDocAnnotManager::addAnnotSuccess);
    QSignalSpy modified(doc.get(), &MXDocument::docModifyed);
    QVector<QPoint> gesture = {QPoint(20, 20), QPoint(120, 90)};
    // Cuts the gesture to its first point in the one-point rows and leaves both points in the
    // others.
    gesture.resize(points);
    QVERIFY(!annots->addAnnotation(gesture, 1));
    QCOMPARE(added.count(), 0);
    // Even when the rectangle is made and taken back for its negative width, the document must not
    // announce a change.
    QCOMPARE(modified.count(), 0);
    annots->loadAllAnnot();
    QCOMPARE(annots->annotCount(), 0);
    QCOMPARE(picture(*doc, 1), before);
    // The style is a local declared after the document and is destroyed first, so the manager is
    // not left with its address.
    annots->setAnnotationArg(nullptr);
}

// Covers the deleteAnnot() overload that takes just a page number and clears a whole page, or all
// pages when given 0.
void tst_AnnotManager::deletingPages()
{
    // Nothing deletable: a read-only annotation and a written watermark.
    std::unique_ptr<MXDocument> doc =
        open(annotPackage({annot(100, "Type=\"Path\"", "5 5 10 10") +
                               annot(110, "Type=\"Watermark\" ReadOnly=\"false\"", "0 0 100 100", "0 0 255",
                                     parameter("zel.type", "28")),
                           annot(200, "Type=\"Path\" ReadOnly=\"false\" Visible=\"false\"", "5 5 10 10")},
                          2));
    QVERIFY(doc);
    MXDocAnnotManager_Ofd *annots = manager(*doc);
    QSignalSpy added(annots, &MXDocAnnotManager::addAnnotSuccess);
    QSignalSpy deleted(annots, &MXDocAnnotManager::deleteAnnotSuccess);
    // Page 1 holds nothing deletable and page 3 lies past the two annotated pages. Both calls must
    // report failure without a signal or a change, so they run before the deletion that succeeds.
    QVERIFY(!annots->deleteAnnot(1));
    QVERIFY(!annots->deleteAnnot(3));
    QVERIFY(!doc->isDocModifyed());
    QCOMPARE(added.count(), 0);
    // Page 2's one goes, invisible as it is; the signal is the add signal.
    QVERIFY(annots->deleteAnnot(0));
    QCOMPARE(added.count(), 1);
    QCOMPARE(deleted.count(), 0);
    QVERIFY(doc->isDocModifyed());
    annots->loadAllAnnot();
    // The read-only annotation of page 1 is what remains; the written watermark there is kept as
    // well but is not listed.
    QCOMPARE(annots->annotCount(), 1);
    QCOMPARE(annots->getAnnotInfo(0).pageNo, 1);
}

void tst_AnnotManager::movingAndShowing()
{
    std::unique_ptr<MXDocument> doc = open(annotPackage({annot(100, "Type=\"Path\" ReadOnly=\"false\"", "10 10 10 10")}));
    QVERIFY(doc);
    MXDocAnnotManager_Ofd *annots = manager(*doc);
    annots->loadAllAnnot();
    // The handle is used again after a move and another loadAllAnnot(), so it must stay valid
    // across both; it names the annotation, not a list entry.
    void *handle = annots->getAnnotInfo(0).annot;
    QVERIFY(handle);
    QSignalSpy added(annots, &MXDocAnnotManager::addAnnotSuccess);
    // The two refusals are a missing handle and too few points: a rectangle needs two corners.
    // They come first so that the signal count and the modified flag are still untouched.
    QVERIFY(!annots->modifyAnnotPos(nullptr, {QPointF(1, 1), QPointF(9, 9)}, 1));
    QVERIFY(!annots->modifyAnnotPos(handle, {QPointF(1, 1)}, 1));
    QCOMPARE(added.count(), 0);
    QVERIFY(!doc->isDocModifyed());
    // Three points: the first and the last make the rectangle, in any order.
    QVERIFY(annots->modifyAnnotPos(handle, {atMm(80, 80), atMm(5, 5), atMm(60, 60)}, 1));
    QCOMPARE(added.count(), 1);
    QVERIFY(doc->isDocModifyed());
    annots->loadAllAnnot();
    const QRectF rect = annots->getAnnotInfo(0).rect;
    // The corners (80, 80) and (60, 60) give 60 to 80 mm, so left and right are swapped into
    // order. Had the middle point counted, the left edge would be at 5 mm.
    QVERIFY(qAbs(rect.left() - mm(60)) < 0.01 && qAbs(rect.right() - mm(80)) < 0.01);

    // The move left the document modified. The status is reset before the spy is connected, so the
    // spy counts just what hiding and showing cause.
    doc->changeDocStatus(false);
    QSignalSpy modified(doc.get(), &MXDocument::docModifyed);
    QVERIFY(!annots->setAnnotVisable(nullptr, false));
    // (70, 70) mm is the middle of the moved rectangle, pixel (264, 264), well away from its
    // edges.
    QVERIFY(isRed(picture(*doc, 1).pixel(int(mm(70)), int(mm(70)))));
    QVERIFY(annots->setAnnotVisable(handle, false));
    QVERIFY(!isRed(picture(*doc, 1).pixel(int(mm(70)), int(mm(70)))));
    QVERIFY(annots->setAnnotVisable(handle, true));
    QVERIFY(isRed(picture(*doc, 1).pixel(int(mm(70)), int(mm(70)))));
    QCOMPARE(modified.count(), 0);
    QCOMPARE(added.count(), 1);
}

void tst_AnnotManager::noEngineDocument()
{
    std::unique_ptr<MXDocument> doc = open(annotPackage({annot(100, "Type=\"Path\" ReadOnly=\"false\"", "10 10 10 10")}));
    QVERIFY(doc);
    MXDocAnnotManager_Ofd *annots = manager(*doc);
    annots->loadAllAnnot();
    void *handle = annots->getAnnotInfo(0).annot;
    QVERIFY(handle);
    // Closes the engine document while the MXDocument and its manager live on, so the calls below
    // reach a manager with nothing behind it. Each must fail without touching the old handle.
    doc->close();
    // The handles died with the engine document.
    QVERIFY(!annots->setAnnotVisable(handle, false));
    QVERIFY(!annots->modifyAnnotPos(handle, {QPointF(1, 1), QPointF(9, 9)}, 1));
    stAnnotMark mark;
    QVERIFY(!annots->hasAnnot(atMm(15, 15), 1, mark));
    QVERIFY(!annots->deleteAnnot(0));
    annots->loadAllAnnot(); // the list stays as it was
    QCOMPARE(annots->annotCount(), 1);
}

void tst_AnnotManager::roundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("suffix");
    const QByteArray sample = MirvexTest::readFile(MirvexTest::samplesDir() + "/ofdrw__999.ofd");
    // The row is left out when the sample cannot be read, so the test still runs with the
    // generated PDF.
    if (!sample.isEmpty())
        QTest::newRow("ofdrw__999.ofd") << sample << "ofd";
    QTest::newRow("generated pdf") << mxdoctest::makePdf(2) << "pdf";
}

void tst_AnnotManager::roundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, suffix);
    // Both rows write to a path of their own because the suffix differs. The file is saved in
    // place and opened again from the same path.
    const QString path = m_dir.filePath("roundtrip." + suffix);
    QVERIFY(MirvexTest::writeFile(path, bytes));
    stAnnotation style;
    style.type = ANNOT_RECT;
    style.creator = QStringLiteral("赵六");
    style.lineWidth = 3;
    style.strokeColor = QColor(255, 0, 0, 200);
    QList<stAnnotMark> marks;
    QImage before;
    {
        MXDocument doc;
        QVERIFY(doc.open(path));
        MXDocAnnotManager_Ofd *annots = manager(doc);
        annots->setAnnotationArg(&style);
        annots->loadAllAnnot();
        // Counts what the file already lists. The new annotations are expected after these, so the
        // first one made is at this index.
        const int foreign = annots->annotCount();
        QSignalSpy added(annots, &MXDocAnnotManager::addAnnotSuccess);
        // Three points for one gesture: the rectangle spans the first and the last, and the middle
        // one lies on the diagonal.
        QVERIFY(annots->addAnnotation({QPoint(100, 100), QPoint(150, 130), QPoint(200, 160)}, 1));
        QVERIFY(annots->addAnnotation({QPoint(300, 200), QPoint(380, 260)}, 1));
        QCOMPARE(added.count(), 2);
        QVERIFY(doc.isDocModifyed());
        QVERIFY(doc.save());
        QVERIFY(!doc.isDocModifyed());

        annots->loadAllAnnot();
        QCOMPARE(annots->annotCount(), foreign + 2);
        const stAnnotMark made = annots->getAnnotInfo(foreign);
        QCOMPARE(made.annotType, ANNOT_RECT);
        QCOMPARE(made.typeName, QString("矩形"));
        QCOMPARE(made.creator, QString("赵六"));
        // The gesture runs from (100, 100) to (200, 160), and the listed rectangle is larger by
        // the line width of 3 on each side, giving 97 to 203 across and 97 to 163 down.
        QVERIFY(nearRect(made.rect, QRectF(QPointF(97, 97), QPointF(203, 163))));
        const QDateTime date = QDateTime::fromString(made.modifyDate, "yyyy-MM-dd hh:mm:ss");
        // Both times are local, and the minute allows for a slow run and for the seconds cut off
        // in the text.
        QVERIFY(qAbs(date.secsTo(QDateTime::currentDateTime())) < 60);

        // Hiding changes pixels, not the document.
        const QImage shown = picture(doc, 1);
        QVERIFY(annots->setAnnotVisable(made.annot, false));
        QVERIFY(picture(doc, 1) != shown);
        QVERIFY(!doc.isDocModifyed());
        QVERIFY(annots->setAnnotVisable(made.annot, true));
        QCOMPARE(picture(doc, 1), shown);

        // Moved, then resized; the second one deleted at its place.
        QVERIFY(annots->modifyAnnotPos(made.annot, {QPointF(147, 117), QPointF(253, 183)}, 1));
        QVERIFY(annots->modifyAnnotPos(made.annot, {QPointF(147, 117), QPointF(300, 250)}, 1));
        // The centre of the second rectangle. The resized first one ends at x = 300, so this point
        // hits the second alone.
        QVERIFY(annots->deleteAnnot(QPointF(340, 230), 1));
        QVERIFY(annots->setAnnotVisable(made.annot, false)); // hiding is never saved
        QVERIFY(annots->setAnnotVisable(made.annot, true));
        QVERIFY(annots->setAnnotVisable(made.annot, false));
        annots->loadAllAnnot();
        for (int i = 0; i < annots->annotCount(); i++)
            marks << annots->getAnnotInfo(i);
        // The marks above were taken while the rectangle was hidden. It is shown again so that the
        // reference picture contains it, as the reopened document will draw it.
        QVERIFY(annots->setAnnotVisable(made.annot, true));
        before = picture(doc, 1);
        QVERIFY(doc.save());
        annots->setAnnotationArg(nullptr);
    }
    MXDocument again;
    QVERIFY(again.open(path));
    MXDocAnnotManager_Ofd *annots = manager(again);
    annots->loadAllAnnot();
    // Matching by index needs the same number of marks and the same order after saving and
    // loading.
    QCOMPARE(annots->annotCount(), marks.size());
    for (int i = 0; i < marks.size(); i++) {
        const stAnnotMark read = annots->getAnnotInfo(i), written = marks.at(i);
        QCOMPARE(read.annotType, written.annotType);
        QCOMPARE(read.typeName, written.typeName);
        QCOMPARE(read.creator, written.creator);
        QCOMPARE(read.remark, written.remark);
        QCOMPARE(read.modifyDate, written.modifyDate);
        QCOMPARE(read.pageNo, written.pageNo);
        // Compared with true and not with the written mark, whose flag was recorded as hidden.
        QVERIFY(read.visible); // the hidden one shows again
        QVERIFY2(nearRect(read.rect, written.rect), qPrintable(QString("mark %1").arg(i)));
    }
    // The pictures must match pixel for pixel, which also covers what the marks do not carry, such
    // as the stroke colour and its alpha of 200.
    QCOMPARE(picture(again, 1), before);
}

void tst_AnnotManager::samples()
{
    const QString dir = MirvexTest::samplesDir();
    // One sample stands for the whole folder: if it is there, the other two files are expected as
    // well and their absence fails the test.
    if (!QFile::exists(dir + "/ofdrw__signout.ofd"))
        QSKIP("the samples folder is absent");
    {
        MXDocument doc;
        QVERIFY(doc.open(dir + "/ofdrw__signout.ofd"));
        MXDocAnnotManager *annots = doc.getAnnotManager();
        annots->loadAllAnnot();
        QCOMPARE(annots->annotCount(), 4);
        const stAnnotMark last = annots->getAnnotInfo(3);
        QCOMPARE(last.creator, QString("yuanfang"));
        QCOMPARE(last.remark, QString("测试文本注释"));
        // Exact to the second, which holds because initTestCase() fixed the time zone.
        QCOMPARE(last.modifyDate, QString("2021-05-28 12:49:35"));
        QCOMPARE(last.typeName, QString("文本框"));
    }
    {
        // Its list names pages that do not exist: they are skipped.
        MXDocument doc;
        QVERIFY(doc.open(dir + "/ofdrw__ano.ofd"));
        MXDocAnnotManager *annots = doc.getAnnotManager();
        annots->loadAllAnnot();
        int links = 0;
        for (int i = 0; i < annots->annotCount(); i++) {
            const stAnnotMark m = annots->getAnnotInfo(i);
            // Links are recognised by their type name, since their suite type is the "other" they
            // share with many kinds.
            if (m.typeName == QString("超链接")) {
                QCOMPARE(m.annotType, ANNOT_OTHER);
                QVERIFY(m.pageNo == 2 || m.pageNo == 3);
                ++links;
            }
        }
        QCOMPARE(links, 53);
    }
    {
        MXDocument doc;
        QVERIFY(doc.open(dir + "/libtasn1.pdf"));
        // Checks which class serves PDF documents. The calls below go through the base class, as
        // with the OFD samples.
        QVERIFY(qobject_cast<MXDocAnnotManager_Pdf *>(doc.getAnnotManager()));
        MXDocAnnotManager *annots = doc.getAnnotManager();
        annots->loadAllAnnot();
        int links = 0;
        for (int i = 0; i < annots->annotCount(); i++)
            links += annots->getAnnotInfo(i).typeName == QString("超链接");
        // The comparison adds 1 for each link, so the sum is the number of links in the whole
        // document.
        QCOMPARE(links, 78);
    }
}

QTEST_MAIN(tst_AnnotManager)
#include "tst_annotmanager.moc"
