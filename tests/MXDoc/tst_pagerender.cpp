// Page pictures with watermarks and hidden pages, on screen and in print:
// blocks of a page must give the pixels of the whole page, watermarks sit at
// their anchors, and print tiles match the whole printed page.

#include "MXDocAnnotManager_Ofd.h"
#include "MXDocWatermarkManager.h"
#include "MXDocument.h"
#include "MXDocumentPrivate_Ofd.h"
#include "mxdoctest.h"

#include "zel.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

using namespace mxdoctest;

namespace {

// A 40 x 24 picture with distinct pixels, so that a shifted or rescaled
// copy shows.
QPixmap patternPicture()
{
    QImage image(40, 24, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 6, y * 10, (x + y) % 2 ? 200 : 40));
    }
    return QPixmap::fromImage(image);
}

QPixmap solidPicture(int width, int height, const QColor &color)
{
    QPixmap picture(width, height);
    picture.fill(color);
    return picture;
}

stWatermarkParam textMark(int anchor, float rotation)
{
    stWatermarkParam mark;
    mark.kind = 0;
    mark.anchor = anchor;
    mark.text = QStringLiteral("MIRVEX 水印");
    mark.fontSize = 14;
    mark.color = QColor(0, 0, 255);
    mark.opacity = 0.5f;
    mark.rotation = rotation;
    mark.pages = QStringLiteral("all");
    return mark;
}

stWatermarkParam pictureMark(int anchor, const QPixmap &picture, float scale, float rotation)
{
    stWatermarkParam mark;
    mark.kind = 1;
    mark.anchor = anchor;
    mark.picture = picture;
    mark.scale = scale;
    mark.rotation = rotation;
    mark.pages = QStringLiteral("all");
    return mark;
}

// Bounding box of the pixels whose colour matches (or, with `match` false,
// differs from) the given colour.
QRect colourBox(const QImage &image, QRgb color, bool match)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (((row[x] & 0xffffff) == (color & 0xffffff)) == match)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// Bounding box of the pixels of one colour.
QRect inkBox(const QImage &image, QRgb color)
{
    return colourBox(image, color, true);
}

// Bounding box of the pixels of any other colour.
QRect inkOutside(const QImage &image, QRgb background)
{
    return colourBox(image, background, false);
}

// The largest difference of one colour channel between two pictures of
// the same size.
int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = qMax(largest, qMax(qAbs(qRed(p) - qRed(q)),
                                         qMax(qAbs(qGreen(p) - qGreen(q)), qAbs(qBlue(p) - qBlue(q)))));
        }
    }
    return largest;
}

// Where an area of a page lies on the picture of the whole page (zoom and
// rotation by multiples of 90 degrees, with edges on whole pixels).
QPoint devicePosition(QSize page, QRect area, double zoom, int rotate)
{
    const double x0 = area.left() * zoom, y0 = area.top() * zoom;
    const double x1 = (area.left() + area.width()) * zoom, y1 = (area.top() + area.height()) * zoom;
    const double W = page.width() * zoom, H = page.height() * zoom;
    switch (rotate) {
    case 90: return QPoint(qRound(H - y1), qRound(x0));
    case 180: return QPoint(qRound(W - x1), qRound(H - y1));
    case 270: return QPoint(qRound(y0), qRound(W - x1));
    default: return QPoint(qRound(x0), qRound(y0));
    }
}

QImage pasteBlocks(MXDocument &doc, int page, QSize wholeSize, double zoom, int rotate, const QList<int> &xs,
                   const QList<int> &ys, bool *ok)
{
    const QSize pageSize = doc.getPageSize(page);
    QImage pasted(wholeSize, QImage::Format_RGB32);
    pasted.fill(Qt::black);
    QPainter painter(&pasted);
    *ok = true;
    for (int r = 0; r + 1 < ys.size(); ++r) {
        for (int c = 0; c + 1 < xs.size(); ++c) {
            const QRect block(QPoint(xs[c], ys[r]), QPoint(xs[c + 1] - 1, ys[r + 1] - 1));
            QScopedPointer<QImage> part(doc.getPageImage(page, QRectF(block)));
            if (!part) {
                *ok = false;
                continue;
            }
            painter.drawImage(devicePosition(pageSize, block, zoom, rotate), *part);
        }
    }
    return pasted;
}

} // namespace

class tst_PageRender : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void blocksMatchWholePage_data();
    void blocksMatchWholePage();
    void samplesBlocksMatchWholePage_data();
    void samplesBlocksMatchWholePage();
    void anchorCentres_data();
    void anchorCentres();
    void watermarkInBlockAndOnPages();
    void textWatermarkColour();
    void recordsThatPaintNothing();
    void pictureWatermarkAtZoom64();
    void hiddenPageBlocks_data();
    void hiddenPageBlocks();
    void watermarkPagesOfAHugeDocument();
    void printTileMatchesWholePage();
    void printSampleTiles_data();
    void printSampleTiles();
    void printGreyAndAreas();
    void printHiddenPage();
    void printWatermarkPages();
    void greyConversion();
    void enginePrintRefusals();
    void printTilesReadOnce_data();
    void printTilesReadOnce();

private:
    QString m_red;
    QString m_blank;
    QString m_three;
    QTemporaryDir m_dir;
};

void tst_PageRender::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_red = m_dir.filePath(QStringLiteral("red.pdf"));
    QVERIFY(writeFile(m_red, makeRedPdf())); // 400 x 200 page pixels
    m_blank = m_dir.filePath(QStringLiteral("blank.pdf"));
    QVERIFY(writeFile(m_blank, makePdf(1, 450, 600))); // 600 x 800 page pixels
    m_three = m_dir.filePath(QStringLiteral("three.pdf"));
    QVERIFY(writeFile(m_three, makePdf(3, 300, 150)));
}

void tst_PageRender::blocksMatchWholePage_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("rotate");
    for (double zoom : {0.25, 1.0, 2.5, 8.0}) {
        for (int rotate : {0, 90, 180, 270})
            QTest::addRow("zoom %g rotate %d", zoom, rotate) << zoom << rotate;
    }
}

// Running watermarks at every anchor, turned, crossing block edges: the
// 3 x 3 blocks of the page put together are the picture of the whole page.
void tst_PageRender::blocksMatchWholePage()
{
    QFETCH(double, zoom);
    QFETCH(int, rotate);
    MXDocument doc;
    QVERIFY(doc.open(m_red));
    doc.setScale(float(zoom));
    doc.setRotate(rotate);
    QScopedPointer<QImage> plain(doc.getPageImage(1, QRectF(0, 0, 400, 200)));
    QVERIFY(plain);

    MXDocWatermarkManager *manager = doc.getWatermarkManager();
    QVERIFY(manager);
    const QPixmap picture = patternPicture();
    for (int anchor = 0; anchor <= 8; ++anchor) {
        QVERIFY(manager->addWatermark(textMark(anchor, 30.0f), MXDocWatermarkManager::RunningWatermark));
        stWatermarkParam mark = pictureMark(8 - anchor, picture, 1.5f, -20.0f);
        mark.xOffset = 5;
        mark.yOffset = 7;
        QVERIFY(manager->addWatermark(mark, MXDocWatermarkManager::RunningWatermark));
    }
    QScopedPointer<QImage> whole(doc.getPageImage(1, QRectF(0, 0, 400, 200)));
    QVERIFY(whole);
    QCOMPARE(whole->size(), plain->size());
    QVERIFY(*whole != *plain); // the watermarks were drawn

    bool ok = false;
    const QImage pasted = pasteBlocks(doc, 1, whole->size(), zoom, rotate, {0, 132, 268, 400}, {0, 68, 136, 200}, &ok);
    QVERIFY(ok);
    QCOMPARE(pasted, whole->convertToFormat(QImage::Format_RGB32));
}

void tst_PageRender::samplesBlocksMatchWholePage_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("rotate");
    QTest::newRow("PDF manual") << "valgrind_manual.pdf" << 0;
    QTest::newRow("PDF manual upside down") << "valgrind_manual.pdf" << 180;
    QTest::newRow("OFD page") << "ofdrw__1.ofd" << 0;
    QTest::newRow("OFD with watermark annotations") << "ofdrw__AddWatermarkAnnot.ofd" << 0;
}

// Real pages at zoom 1.5, blocks with edges on whole device pixels.
void tst_PageRender::samplesBlocksMatchWholePage()
{
    QFETCH(QString, file);
    QFETCH(int, rotate);
    const QString path = samplesDir() + QLatin1Char('/') + file;
    if (!QFileInfo::exists(path))
        QSKIP("sample documents not available");
    MXDocument doc;
    QVERIFY(doc.open(path));
    const QSize size = doc.getPageSize(1);
    QVERIFY(size.width() > 0 && size.height() > 0);
    // Rounded page sizes place the upside-down page exactly when even; the
    // rotated row's sample is chosen for an even page.
    if (rotate)
        QVERIFY2(size.width() % 2 == 0 && size.height() % 2 == 0,
                 qPrintable(QStringLiteral("page of %1 x %2").arg(size.width()).arg(size.height())));
    MXDocWatermarkManager *manager = doc.getWatermarkManager();
    manager->addWatermark(textMark(0, -35.0f), MXDocWatermarkManager::RunningWatermark);
    manager->addWatermark(pictureMark(7, patternPicture(), 3.0f, 15.0f), MXDocWatermarkManager::RunningWatermark);
    doc.setScale(1.5f);
    doc.setRotate(rotate);
    QScopedPointer<QImage> whole(doc.getPageImage(1, QRectF(0, 0, size.width(), size.height())));
    QVERIFY(whole);
    auto edges = [](int length) {
        const int third = (length / 3) & ~1;
        return QList<int>{0, third, 2 * third, length};
    };
    bool ok = false;
    const QImage pasted = pasteBlocks(doc, 1, whole->size(), 1.5, rotate, edges(size.width()), edges(size.height()), &ok);
    QVERIFY(ok);
    QCOMPARE(pasted, whole->convertToFormat(QImage::Format_RGB32));
}

void tst_PageRender::anchorCentres_data()
{
    QTest::addColumn<int>("anchor");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<QRect>("box"); // where the 100 x 50 picture lands
    const QSize pic(100, 50);
    QTest::newRow("centre") << 0 << 1.0f << QPoint() << QRect(QPoint(250, 375), pic);
    QTest::newRow("centre moved") << 0 << 1.0f << QPoint(10, 20) << QRect(QPoint(260, 395), pic);
    QTest::newRow("centre moved at zoom 2") << 0 << 2.0f << QPoint(10, 20) << QRect(QPoint(520, 790), pic * 2);
    QTest::newRow("left edge") << 1 << 1.0f << QPoint() << QRect(QPoint(0, 375), pic);
    QTest::newRow("top edge") << 2 << 1.0f << QPoint() << QRect(QPoint(250, 0), pic);
    QTest::newRow("right edge") << 3 << 1.0f << QPoint() << QRect(QPoint(500, 375), pic);
    QTest::newRow("bottom edge") << 4 << 1.0f << QPoint() << QRect(QPoint(250, 750), pic);
    QTest::newRow("top-left") << 5 << 1.0f << QPoint() << QRect(QPoint(0, 0), pic);
    QTest::newRow("bottom-left") << 6 << 1.0f << QPoint() << QRect(QPoint(0, 750), pic);
    QTest::newRow("top-right") << 7 << 1.0f << QPoint() << QRect(QPoint(500, 0), pic);
    QTest::newRow("bottom-right") << 8 << 1.0f << QPoint() << QRect(QPoint(500, 750), pic);
    QTest::newRow("bottom-right at zoom 2") << 8 << 2.0f << QPoint() << QRect(QPoint(1000, 1500), pic * 2);
    QTest::newRow("top-left at zoom 2 moved") << 5 << 2.0f << QPoint(3, 4) << QRect(QPoint(6, 8), pic * 2);
    // An unknown anchor centres the picture on the page's corner.
    QTest::newRow("unknown anchor") << 9 << 1.0f << QPoint(40, 40) << QRect(0, 0, 50, 25);
    QTest::newRow("negative anchor") << -1 << 2.0f << QPoint() << QRect(0, 0, 100, 50);
}

// A solid picture on a blank page shows where each anchor puts it.
void tst_PageRender::anchorCentres()
{
    QFETCH(int, anchor);
    QFETCH(float, zoom);
    QFETCH(QPoint, offset);
    QFETCH(QRect, box);
    MXDocument doc;
    QVERIFY(doc.open(m_blank));
    QCOMPARE(doc.getPageSize(1), QSize(600, 800));
    stWatermarkParam mark = pictureMark(anchor, solidPicture(100, 50, QColor(0, 160, 0)), 1.0f, 0.0f);
    mark.xOffset = offset.x();
    mark.yOffset = offset.y();
    doc.getWatermarkManager()->addWatermark(mark, MXDocWatermarkManager::RunningWatermark);
    doc.setScale(zoom);
    QScopedPointer<QImage> image(doc.getPageImage(1, QRectF(0, 0, 600, 800)));
    QVERIFY(image);
    QCOMPARE(inkBox(*image, qRgb(0, 160, 0)), box);

    // The same through the painter alone, on a picture that is the page.
    QImage page(QSize(600, 800) * zoom, QImage::Format_RGB32);
    page.fill(Qt::white);
    MXDocumentPrivate_Ofd::drawWatermark(&page, mark, zoom, QPointF(), QSize(-1, -1));
    QCOMPARE(inkBox(page, qRgb(0, 160, 0)), box);
}

void tst_PageRender::watermarkInBlockAndOnPages()
{
    MXDocument doc;
    QVERIFY(doc.open(m_three));
    stWatermarkParam mark = pictureMark(0, solidPicture(100, 50, QColor(0, 160, 0)), 1.0f, 0.0f);
    mark.pages = QStringLiteral("2-3");
    doc.getWatermarkManager()->addWatermark(mark, MXDocWatermarkManager::RunningWatermark);
    // Page 2 is 400 x 200; a block starting at (200, 0) sees the right half
    // of the centred picture.
    QScopedPointer<QImage> block(doc.getPageImage(2, QRectF(200, 0, 200, 200)));
    QVERIFY(block);
    QCOMPARE(inkBox(*block, qRgb(0, 160, 0)), QRect(0, 75, 50, 50));
    QScopedPointer<QImage> first(doc.getPageImage(1, QRectF(0, 0, 400, 200)));
    QVERIFY(first);
    QVERIFY(inkBox(*first, qRgb(0, 160, 0)).isNull());
    QScopedPointer<QImage> thumb(doc.getThumbnail(3, 0.5f));
    QVERIFY(thumb);
    QCOMPARE(inkBox(*thumb, qRgb(0, 160, 0)), QRect(75, 38, 50, 25));
}

void tst_PageRender::textWatermarkColour()
{
    QImage page(600, 800, QImage::Format_RGB32);
    page.fill(Qt::white);
    stWatermarkParam mark = textMark(0, 0.0f);
    mark.text = QStringLiteral("██████");
    mark.color = QColor(255, 0, 0);
    mark.fontSize = 40;
    MXDocumentPrivate_Ofd::drawWatermark(&page, mark, 1.0f, QPointF(), QSize(-1, -1));
    // Red at alpha 127 over white.
    const QColor centre = page.pixelColor(300, 400);
    QCOMPARE(centre.red(), 255);
    QVERIFY(qAbs(centre.green() - 128) <= 2);
    QCOMPARE(centre.green(), centre.blue());
    // An opacity above 1 paints fully opaque rather than wrapping around.
    QImage solid(600, 800, QImage::Format_RGB32);
    solid.fill(Qt::white);
    stWatermarkParam strong = mark;
    strong.opacity = 3.0f;
    MXDocumentPrivate_Ofd::drawWatermark(&solid, strong, 1.0f, QPointF(), QSize(-1, -1));
    QCOMPARE(solid.pixelColor(300, 400), QColor(255, 0, 0));
    // Turned by 90 degrees about its centre, the line stands upright.
    QImage turned(600, 800, QImage::Format_RGB32);
    turned.fill(Qt::white);
    mark.rotation = 90.0f;
    MXDocumentPrivate_Ofd::drawWatermark(&turned, mark, 1.0f, QPointF(), QSize(-1, -1));
    const QRect flat = inkOutside(page, qRgb(255, 255, 255));
    const QRect upright = inkOutside(turned, qRgb(255, 255, 255));
    QVERIFY(flat.width() > flat.height());
    QVERIFY(upright.height() > upright.width());
    // The turn is about the line's centre: the ink's offset from the anchor
    // point turns with it.
    const QPointF flatOffset = QRectF(flat).center() - QPointF(300, 400);
    const QPointF uprightOffset = QRectF(upright).center() - QPointF(300, 400);
    QVERIFY(qAbs(uprightOffset.x() + flatOffset.y()) <= 1.5);
    QVERIFY(qAbs(uprightOffset.y() - flatOffset.x()) <= 1.5);
}

void tst_PageRender::recordsThatPaintNothing()
{
    QImage page(200, 100, QImage::Format_RGB32);
    page.fill(Qt::white);
    const QImage before = page;
    stWatermarkParam other = pictureMark(0, solidPicture(10, 10, Qt::black), 1.0f, 0.0f);
    other.kind = 2;
    MXDocumentPrivate_Ofd::drawWatermark(&page, other, 1.0f, QPointF(), QSize(-1, -1));
    stWatermarkParam noText = textMark(0, 0.0f);
    noText.text.clear();
    MXDocumentPrivate_Ofd::drawWatermark(&page, noText, 1.0f, QPointF(), QSize(-1, -1));
    stWatermarkParam noPicture = pictureMark(0, QPixmap(), 1.0f, 0.0f);
    MXDocumentPrivate_Ofd::drawWatermark(&page, noPicture, 1.0f, QPointF(), QSize(-1, -1));
    MXDocumentPrivate_Ofd::drawWatermark(nullptr, textMark(0, 0.0f), 1.0f, QPointF(), QSize(-1, -1));
    QCOMPARE(page, before);
}

// At zoom 64 a 300 x 300 picture covers 19200 x 19200 pixels; a 512 x 512
// block must not cost a scaled copy of all of it.
void tst_PageRender::pictureWatermarkAtZoom64()
{
    MXDocument doc;
    QVERIFY(doc.open(m_blank));
    QImage picture(300, 300, QImage::Format_RGB32);
    picture.fill(QColor(0, 160, 0));
    for (int i = 0; i < 300; ++i)
        picture.setPixel(i, 150, qRgb(200, 0, 0)); // one red row across the middle
    doc.getWatermarkManager()->addWatermark(pictureMark(0, QPixmap::fromImage(picture), 1.0f, 0.0f),
                                            MXDocWatermarkManager::RunningWatermark);
    doc.setScale(64.0f);
    const qint64 before = MirvexTest::peakResidentKiB();
    // The page centre at zoom 64 is (19200, 25600); the red row starts at
    // 25600 (picture row 150 of 300 scaled by 64).
    QScopedPointer<QImage> block(doc.getPageImage(1, QRectF(297, 397, 8, 8)));
    QVERIFY(block);
    QCOMPARE(block->size(), QSize(512, 512));
    QCOMPARE(block->pixelColor(10, 10), QColor(0, 160, 0));
    QCOMPARE(block->pixelColor(10, 25600 - 397 * 64 + 10), QColor(200, 0, 0));
    const qint64 after = MirvexTest::peakResidentKiB();
    if (before > 0 && after > 0)
        QVERIFY2(after - before < 200 * 1024, qPrintable(QStringLiteral("peak grew by %1 KiB").arg(after - before)));
}

void tst_PageRender::hiddenPageBlocks_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("rotate");
    QTest::addColumn<QString>("text");
    QTest::newRow("zoom 1") << 1.0 << 0 << QStringLiteral("禁止查看");
    QTest::newRow("zoom 0.5 turned") << 0.5 << 90 << QStringLiteral("禁止查看");
    QTest::newRow("zoom 2 upside down") << 2.0 << 180 << QStringLiteral("Hidden");
    QTest::newRow("no text") << 1.0 << 270 << QString();
}

// A hidden page shows its replacement text across blocks as one line, and
// a white page when there is no text.
void tst_PageRender::hiddenPageBlocks()
{
    QFETCH(double, zoom);
    QFETCH(int, rotate);
    QFETCH(QString, text);
    MXDocument doc;
    QVERIFY(doc.open(m_red));
    QVERIFY(doc.visiblePages(QStringLiteral("1"), false, text));
    doc.setScale(float(zoom));
    doc.setRotate(rotate);
    QScopedPointer<QImage> whole(doc.getPageImage(1, QRectF(0, 0, 400, 200)));
    QVERIFY(whole);
    const QSize expected = rotate % 180 ? QSize(200, 400) * zoom : QSize(400, 200) * zoom;
    QCOMPARE(whole->size(), expected);
    QVERIFY(inkBox(*whole, qRgb(255, 0, 0)).isNull()); // the content stays hidden
    const QRect ink = inkOutside(*whole, qRgb(255, 255, 255));
    if (text.isEmpty()) {
        QVERIFY(ink.isNull());
    } else {
        // One line centred on the page.
        QVERIFY(!ink.isNull());
        QVERIFY(qAbs(ink.center().x() - whole->width() / 2) <= 3);
        QVERIFY(qAbs(ink.center().y() - whole->height() / 2) <= 3 * zoom + 3);
    }
    bool ok = false;
    const QImage pasted = pasteBlocks(doc, 1, whole->size(), zoom, rotate, {0, 132, 268, 400}, {0, 68, 136, 200}, &ok);
    QVERIFY(ok);
    QCOMPARE(pasted, *whole);
}

// Which pages a watermark names is worked out from its range text alone:
// a document claiming two billion pages gets no table of them all.
void tst_PageRender::watermarkPagesOfAHugeDocument()
{
    MXDocument doc;
    QVERIFY(doc.open(m_red));
    doc.documentPrivate()->m_pageCount = 2000000000;
    MXDocWatermarkManager *manager = doc.getWatermarkManager();
    stWatermarkParam first = textMark(0, 0.0f);
    first.pages = QStringLiteral("1-3");
    stWatermarkParam even = textMark(5, 0.0f);
    even.color = QColor(0, 255, 0);
    even.opacity = 1.0f;
    even.pages = QStringLiteral("even");
    manager->addWatermark(first, MXDocWatermarkManager::RunningWatermark);
    manager->addWatermark(even, MXDocWatermarkManager::RunningWatermark);
    QScopedPointer<QImage> page(doc.getPageImage(1, QRectF(0, 0, 400, 200)));
    QVERIFY(page);
    bool blue = false;
    for (int y = 0; y < page->height() && !blue; ++y)
        for (int x = 0; x < page->width() && !blue; ++x) {
            const QRgb p = page->pixel(x, y);
            blue = qBlue(p) > 200 && qRed(p) < 200 && qGreen(p) < 200;
        }
    QVERIFY(blue); // the "1-3" mark
    QVERIFY(inkBox(*page, qRgb(0, 255, 0)).isNull()); // page 1 is not even
}

void tst_PageRender::printTileMatchesWholePage()
{
    MXDocument doc;
    QVERIFY(doc.open(m_red));
    MXDocWatermarkManager *manager = doc.getWatermarkManager();
    manager->addWatermark(textMark(0, 30.0f), MXDocWatermarkManager::PrintWatermark);
    manager->addWatermark(pictureMark(8, patternPicture(), 2.0f, 10.0f), MXDocWatermarkManager::PrintWatermark);
    stPrintParam param;
    param.options = 0x127;
    param.zoom = 300.0f / 96.0f;
    param.dpiX = param.dpiY = 300.0f;
    param.area = QRectF(0, 0, 400, 200);
    QScopedPointer<QImage> whole(doc.printPage(1, param));
    QVERIFY(whole);
    QCOMPARE(whole->size(), QSize(1250, 625));
    QCOMPARE(whole->pixelColor(20, 20), QColor(Qt::red));
    param.area = QRectF(128, 64, 256, 128); // edges on whole device pixels at 300 dpi
    QScopedPointer<QImage> tile(doc.printPage(1, param));
    QVERIFY(tile);
    QCOMPARE(tile->size(), QSize(800, 400));
    QCOMPARE(*tile, whole->copy(400, 200, 800, 400));
    // Without the print watermarks the tile differs: they were drawn on it.
    manager->clearPrintWatermark();
    QScopedPointer<QImage> bare(doc.printPage(1, param));
    QVERIFY(bare);
    QVERIFY(*bare != *tile);
}

void tst_PageRender::printSampleTiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("PDF manual") << "valgrind_manual.pdf";
    QTest::newRow("OFD page") << "ofdrw__1.ofd";
    QTest::newRow("OFD annotations") << "ofdrw__AddWatermarkAnnot.ofd";
}

// Tiles of a real page at 300 dpi, with a print watermark crossing them,
// are the same pixels as the whole printed page.
void tst_PageRender::printSampleTiles()
{
    QFETCH(QString, file);
    const QString path = samplesDir() + QLatin1Char('/') + file;
    if (!QFileInfo::exists(path))
        QSKIP("sample documents not available");
    MXDocument doc;
    QVERIFY(doc.open(path));
    const QSize size = doc.getPageSize(1);
    doc.getWatermarkManager()->addWatermark(textMark(0, 45.0f), MXDocWatermarkManager::PrintWatermark);
    stPrintParam param;
    param.options = 0x127;
    param.zoom = 3.125f;
    param.dpiX = param.dpiY = 300.0f;
    param.area = QRectF(0, 0, size.width(), size.height());
    QScopedPointer<QImage> whole(doc.printPage(1, param));
    QVERIFY(whole);
    // Tiles of 256 page pixels start on whole device pixels at 300 dpi.
    const int tile = 256;
    for (int y = 0; y < size.height(); y += tile) {
        for (int x = 0; x < size.width(); x += tile) {
            const QRect area(x, y, qMin(tile, size.width() - x), qMin(tile, size.height() - y));
            param.area = QRectF(area);
            QScopedPointer<QImage> part(doc.printPage(1, param));
            QVERIFY(part);
            const QRect device(qRound(x * 3.125), qRound(y * 3.125), part->width(), part->height());
            QCOMPARE(part->size(), device.size());
            // Images inside the page are resampled for the part that shows,
            // which may move a level; anything misplaced moves far more.
            const int difference = largestDifference(*part, whole->copy(device));
            QVERIFY2(difference <= 2, qPrintable(QStringLiteral("tile at %1,%2 differs by %3")
                                                      .arg(x).arg(y).arg(difference)));
        }
    }
}

void tst_PageRender::printGreyAndAreas()
{
    MXDocument doc;
    QVERIFY(doc.open(m_red));
    stPrintParam param;
    param.options = 0x137;
    param.area = QRectF(0, 0, 400, 200);
    QScopedPointer<QImage> grey(doc.printPage(1, param));
    QVERIFY(grey);
    QCOMPARE(grey->size(), QSize(400, 200));
    const QColor ink = grey->pixelColor(20, 100);
    QCOMPARE(ink.red(), ink.green());
    QCOMPARE(ink.green(), ink.blue());
    QVERIFY(ink.red() > 0 && ink.red() < 200);
    QCOMPARE(grey->pixelColor(300, 100), QColor(Qt::white));

    // Further areas: only their parts are drawn; empty ones are left out.
    param.options = 0x127;
    param.areas = {QRectF(10, 10, 0, 50), QRectF(20, 20, 30, 40), QRectF(0, 0, 5, 5)};
    QScopedPointer<QImage> parts(doc.printPage(1, param));
    QVERIFY(parts);
    QCOMPARE(parts->pixelColor(30, 40), QColor(Qt::red));
    QCOMPARE(parts->pixelColor(2, 2), QColor(Qt::red));
    QCOMPARE(parts->pixelColor(100, 100), QColor(Qt::white));
    QCOMPARE(parts->pixelColor(10, 100), QColor(Qt::white));

    // Without the body bit the content is not printed.
    param.areas.clear();
    param.options = 0x20;
    QScopedPointer<QImage> empty(doc.printPage(1, param));
    QVERIFY(empty);
    QCOMPARE(empty->pixelColor(20, 100), QColor(Qt::white));
}

void tst_PageRender::printHiddenPage()
{
    MXDocument doc;
    QVERIFY(doc.open(m_red));
    QVERIFY(doc.visiblePages(QStringLiteral("1"), false, QStringLiteral("禁止打印")));
    stPrintParam param;
    param.options = 0x127;
    param.zoom = 2.0f;
    param.area = QRectF(0, 0, 400, 200);
    QScopedPointer<QImage> whole(doc.printPage(1, param));
    QVERIFY(whole);
    QCOMPARE(whole->size(), QSize(800, 400));
    QVERIFY(inkBox(*whole, qRgb(255, 0, 0)).isNull());
    param.area = QRectF(200, 100, 200, 100);
    QScopedPointer<QImage> tile(doc.printPage(1, param));
    QVERIFY(tile);
    QCOMPARE(tile->size(), QSize(400, 200)); // the tile only, not the whole page
    QCOMPARE(*tile, whole->copy(400, 200, 400, 200));

    QVERIFY(doc.visiblePages(QStringLiteral("1"), false, QString()));
    QScopedPointer<QImage> blank(doc.printPage(1, param));
    QVERIFY(blank);
    QCOMPARE(blank->size(), QSize(400, 200));
    QVERIFY(inkOutside(*blank, qRgb(255, 255, 255)).isNull());
}

void tst_PageRender::printWatermarkPages()
{
    MXDocument doc;
    QVERIFY(doc.open(m_three));
    stPrintParam param;
    param.options = 0x127;
    param.area = QRectF(0, 0, 400, 200);
    // The watermark manager exists from the open on; nothing is drawn yet.
    QScopedPointer<QImage> first(doc.printPage(1, param));
    QVERIFY(first);
    QVERIFY(doc.documentPrivate()->m_watermarkManager);
    stWatermarkParam mark = pictureMark(0, solidPicture(40, 20, QColor(0, 160, 0)), 1.0f, 0.0f);
    mark.pages = QStringLiteral("odd");
    doc.getWatermarkManager()->addWatermark(mark, MXDocWatermarkManager::PrintWatermark);
    for (int page = 1; page <= 3; ++page) {
        QScopedPointer<QImage> image(doc.printPage(page, param));
        QVERIFY(image);
        const QRect box = inkBox(*image, qRgb(0, 160, 0));
        QCOMPARE(box, page % 2 ? QRect(180, 90, 40, 20) : QRect());
    }
    // Running watermarks stay off the printed page.
    QScopedPointer<QImage> shown(doc.getPageImage(1, QRectF(0, 0, 400, 200)));
    QVERIFY(inkBox(*shown, qRgb(0, 160, 0)).isNull());
}

void tst_PageRender::greyConversion()
{
    const uchar pairs[] = {0x80, 0xff, 0x00, 0xff, 0xff, 0xff, 0x10, 0x80};
    QScopedPointer<QImage> image(MXDocumentPrivate_Ofd::createGreyImage(pairs, 2, 2));
    QVERIFY(image);
    QCOMPARE(image->format(), QImage::Format_RGB32);
    QCOMPARE(image->pixel(0, 0), qRgb(0x80, 0x80, 0x80));
    QCOMPARE(image->pixel(1, 0), qRgb(0, 0, 0));
    QCOMPARE(image->pixel(0, 1), qRgb(0xff, 0xff, 0xff));
    QCOMPARE(image->pixel(1, 1), qRgb(0x10, 0x10, 0x10));
    QVERIFY(!MXDocumentPrivate_Ofd::createGreyImage(nullptr, 2, 2));
    QVERIFY(!MXDocumentPrivate_Ofd::createGreyImage(pairs, 0, 2));
    QVERIFY(!MXDocumentPrivate_Ofd::createGreyImage(pairs, 1L << 40, 1L << 40));
}

// The engine's print call refuses what it cannot render instead of
// guessing, and reports where its picture lies on the page.
void tst_PageRender::enginePrintRefusals()
{
    const QByteArray path = m_red.toUtf8();
    zel_document_s *doc = nullptr;
    QCOMPARE(zel_open_document(path.constData(), &doc, 0), zel_result(0));
    const float box[4] = {0, 0, 400, 200};
    const float boxes[4] = {0, 0, 10, 10};
    struct Case {
        const char *name;
        zel_document_s *doc;
        int64_t page;
        const float *box;
        float zoom;
        const float *boxes;
        int count;
        float dpi;
        zel_result code;
    } cases[] = {
        {"null document", nullptr, 1, box, 1.0f, nullptr, 0, 96.0f, ZEL_ERROR_ARGUMENT},
        {"page 0", doc, 0, box, 1.0f, nullptr, 0, 96.0f, ZEL_ERROR_PAGE},
        {"page past the end", doc, 2, box, 1.0f, nullptr, 0, 96.0f, ZEL_ERROR_PAGE},
        {"no box", doc, 1, nullptr, 1.0f, nullptr, 0, 96.0f, ZEL_ERROR_ARGUMENT},
        {"zoom 0", doc, 1, box, 0.0f, nullptr, 0, 96.0f, ZEL_ERROR_ARGUMENT},
        {"zoom NaN", doc, 1, box, std::nanf(""), nullptr, 0, 96.0f, ZEL_ERROR_ARGUMENT},
        {"areas missing", doc, 1, box, 1.0f, nullptr, 2, 96.0f, ZEL_ERROR_ARGUMENT},
        {"negative area count", doc, 1, box, 1.0f, boxes, -1, 96.0f, ZEL_ERROR_ARGUMENT},
        {"no resolution", doc, 1, box, 1.0f, nullptr, 0, 0.0f, ZEL_ERROR_ARGUMENT},
        {"too large", doc, 1, box, 1.0e5f, nullptr, 0, 96.0f, ZEL_ERROR_TOO_LARGE},
    };
    for (const Case &c : cases) {
        // Each case starts after a success, so the code read is its own.
        zel_drop_pixmap(doc, zel_print_get_page_pixmap(doc, 1, 0, box, 0x127, 1.0f, nullptr, 0, 96.0f, 96.0f));
        QVERIFY2(zel_get_last_error(doc) == 0, c.name);
        zel_pixmap *pix = zel_print_get_page_pixmap(c.doc, c.page, 0, c.box, 0x127, c.zoom, c.boxes, c.count,
                                                    c.dpi, c.dpi);
        QVERIFY2(!pix, c.name);
        QVERIFY2(zel_get_last_error(c.doc) == c.code,
                 qPrintable(QStringLiteral("%1: code %2").arg(c.name).arg(zel_get_last_error(c.doc))));
    }
    const float tile[4] = {100, 50, 300, 150};
    zel_pixmap *pix = zel_print_get_page_pixmap(doc, 1, 0, tile, 0x137, 2.0f, nullptr, 0, 192.0f, 192.0f);
    QVERIFY(pix);
    QCOMPARE(zel_pixmap_get_depth(pix), 2);
    QCOMPARE(zel_pixmap_get_width(pix), 400);
    QCOMPARE(zel_pixmap_get_height(pix), 200);
    int x = -1, y = -1;
    QCOMPARE(zel_pixmap_get_origin(pix, &x, &y), zel_result(0));
    QCOMPARE(QPoint(x, y), QPoint(200, 100));
    zel_drop_pixmap(doc, pix);
    QVERIFY(zel_pixmap_get_origin(nullptr, &x, &y) != 0);
    QCOMPARE(QPoint(x, y), QPoint(0, 0));
    zel_close_document(doc);
}

// The tiles of a printed page share what the engine read of the page for
// the first, while the document stays as it was: a change between two
// tiles (an annotation added, a save) has the page read again, and the
// tile after it shows the change.
void tst_PageRender::printTilesReadOnce_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("the tiles of an unchanged page share its reading") << QString();
    QTest::newRow("an annotation added between two tiles is read again") << QStringLiteral("annotation");
    QTest::newRow("a save between two tiles is read again") << QStringLiteral("save");
}

void tst_PageRender::printTilesReadOnce()
{
    QFETCH(QString, change);
    const QString file = m_dir.filePath(QStringLiteral("tiles-%1.pdf").arg(change.isEmpty() ? QStringLiteral("unchanged") : change));
    QVERIFY(writeFile(file, makePdf(1, 450, 600))); // 600 x 800 page pixels, blank
    MXDocument doc;
    QVERIFY(doc.open(file));
    stPrintParam param;
    param.options = 0x127;
    param.zoom = 2.0f;
    param.dpiX = param.dpiY = 192.0f;
    param.area = QRectF(0, 0, 300, 800);
    param.tilesFollow = true;
    const int before = zel_get_print_recordings_for_test();
    QScopedPointer<QImage> left(doc.printPage(1, param));
    QVERIFY(left);
    if (change == QLatin1String("annotation")) {
        auto *annots = qobject_cast<MXDocAnnotManager_Ofd *>(doc.getAnnotManager());
        QVERIFY(annots);
        stAnnotation style;
        style.type = ANNOT_RECT;
        style.lineWidth = 4;
        annots->setAnnotationArg(&style);
        QVERIFY(annots->addAnnotation({QPoint(400, 100), QPoint(500, 200)}, 1));
        annots->setAnnotationArg(nullptr);
    } else if (change == QLatin1String("save")) {
        QVERIFY(doc.save());
    }
    param.area = QRectF(300, 0, 300, 800);
    param.tilesFollow = false;
    param.furtherTile = true;
    QScopedPointer<QImage> right(doc.printPage(1, param));
    QVERIFY(right);
    const int recordings = zel_get_print_recordings_for_test() - before;
    QCOMPARE(right->size(), QSize(600, 1600));
    qint64 ink = 0;
    for (int y = 0; y < right->height(); ++y) {
        for (int x = 0; x < right->width(); ++x)
            ink += qGray(right->pixel(x, y)) < 200;
    }
    if (change.isEmpty()) {
        QVERIFY2(recordings == 1, qPrintable(QStringLiteral("the page was read %1 times for two tiles").arg(recordings)));
    } else {
        QVERIFY2(recordings == 2, qPrintable(QStringLiteral("the page was read %1 times for two tiles with a %2 "
                                                            "between them")
                                                 .arg(recordings)
                                                 .arg(change)));
    }
    if (change == QLatin1String("annotation"))
        QVERIFY2(ink > 0, "the tile after the annotation was added does not show it");
}

QTEST_MAIN(tst_PageRender)
#include "tst_pagerender.moc"
