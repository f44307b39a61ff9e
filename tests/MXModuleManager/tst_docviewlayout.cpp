// Page layout of the six reading modes in a 1000 x 800 viewport, the
// conversions between page view and physical coordinates, and the blocks a
// page is cut into.

#include "viewtest.h"

#include "MXDocViewScene_p.h"

#include <QtTest>

using namespace ViewTest;

// Feeds page sizes to a real view and compares the resulting page rectangles, scroll ranges,
// coordinate conversions and block rectangles with numbers worked out by hand. Tables of sizes,
// rectangles and ranges drive the layout cases, while the remaining tests build one view each and
// probe it directly. All expected numbers rest on a scale set once at the start and on a viewport
// of 1000 x 800. Page and block numbers count from 1.
typedef QVector<QSize> Sizes;
typedef QVector<QRect> Rects;
typedef QPair<int, int> Range;

// Qt Test runs the private slots in the order declared here, with initTestCase() first. A slot
// ending in _data fills the table for the slot of the same name, which then runs once per row.
class tst_DocViewLayout : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void layout_data();
    void layout();
    void widePageMargins();
    void pageOneAloneInModesFourAndFive();
    void neutralWithoutDocument();
    void roundTrip_data();
    void roundTrip();
    void knownPoints();
    void blocks_data();
    void blocks();
    void visiblePagesByRows();
};

void tst_DocViewLayout::initTestCase()
{
    // g = 10 and blocks of 1000 pixels, whatever the display.
    MXUtil_setScaleDpi(96);
}

// The two ranges hold the minimum and maximum of the vertical and horizontal scroll bars.
// Rectangles are in content coordinates, so they don't move with scrolling.
void tst_DocViewLayout::layout_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<Sizes>("sizes");
    QTest::addColumn<Rects>("rects");
    QTest::addColumn<Range>("vrange");
    QTest::addColumn<Range>("hrange");

    const QSize a(600, 800);
    // Left is (1000 - 600) / 2 = 200. The second top is 10 + 800 + 10 = 820, and the content ends
    // at 820 + 800 + 10 = 1630, which leaves 1630 - 800 = 830 to scroll.
    QTest::newRow("mode 0: pages 800 high follow each other with gaps of g")
        << 0 << Sizes{a, a} << Rects{QRect(200, 10, 600, 800), QRect(200, 820, 600, 800)} << Range(0, 830)
        << Range(0, 0);
    QTest::newRow("mode 0: one short page is centred both ways")
        << 0 << Sizes{QSize(600, 500)} << Rects{QRect(200, 150, 600, 500)} << Range(0, 0) << Range(0, 0);
    QTest::newRow("mode 0: mixed widths stay centred")
        << 0 << Sizes{QSize(400, 600), QSize(800, 300)}
        << Rects{QRect(300, 10, 400, 600), QRect(100, 620, 800, 300)} << Range(0, 130) << Range(0, 0);
    // The centred left edge goes negative: (1000 - 1200) / 2 = -100. The range then starts g
    // before it at -110 and ends at 1100 + 10 - 1000 = 110.
    QTest::newRow("mode 0: a page wider than the viewport gets g on its sides")
        << 0 << Sizes{QSize(1200, 500)} << Rects{QRect(-100, 150, 1200, 500)} << Range(0, 0) << Range(-110, 110);
    const QSize fits(600, 700);
    // Each top is a multiple of 800 plus (800 - 700) / 2 = 50.
    QTest::newRow("mode 1: pages that fit get a screen each")
        << 1 << Sizes{fits, fits, fits}
        << Rects{QRect(200, 50, 600, 700), QRect(200, 850, 600, 700), QRect(200, 1650, 600, 700)}
        << Range(0, 1600) << Range(0, 0);
    // The second top is 10 + 900 + 2 * 10 = 930, and the range ends at 930 + 900 + 10 - 800 =
    // 1040.
    QTest::newRow("mode 1: taller pages are laid out as in mode 0, gaps doubled")
        << 1 << Sizes{QSize(600, 900), QSize(600, 900)}
        << Rects{QRect(200, 10, 600, 900), QRect(200, 930, 600, 900)} << Range(0, 1040) << Range(0, 0);
    // The second screen starts at 10 + 900 + 10 = 920, and the short page is centred in it: 920 +
    // (800 - 300) / 2 = 1170. Scrolled to the maximum, 920, the view shows just that screen.
    QTest::newRow("mode 1: a short page among tall ones keeps its own screen")
        << 1 << Sizes{QSize(600, 900), QSize(600, 300)}
        << Rects{QRect(200, 10, 600, 900), QRect(200, 1170, 600, 300)} << Range(0, 920) << Range(0, 0);
    const QSize half(400, 300);
    // The gap of g straddles x = 500: the left page ends at 495 and the right one starts at 505.
    QTest::newRow("mode 2: a short document is centred, pages meet at the middle")
        << 2 << Sizes{half, half} << Rects{QRect(95, 250, 400, 300), QRect(505, 250, 400, 300)} << Range(0, 0)
        << Range(0, 0);
    // The row is as high as its tallest page, so page 1 starts at 10 + (700 - 300) / 2 = 210. Page
    // 3 has no partner and stays in the left column.
    QTest::newRow("mode 2: the shorter page is centred on the taller")
        << 2 << Sizes{QSize(400, 300), QSize(400, 700), QSize(400, 900)}
        << Rects{QRect(95, 210, 400, 300), QRect(505, 10, 400, 700), QRect(95, 720, 400, 900)}
        << Range(0, 830) << Range(0, 0);
    // Two screens of 800 and one g, less the viewport, give 1600 + 10 - 800 = 810.
    QTest::newRow("mode 3: rows of pages that fit get a screen each")
        << 3 << Sizes{half, half, half}
        << Rects{QRect(95, 250, 400, 300), QRect(505, 250, 400, 300), QRect(95, 1050, 400, 300)}
        << Range(0, 810) << Range(0, 0);
    // Both rows are centred as one block of 300 + 10 + 300 = 610, so the first top is (800 - 610)
    // / 2 = 95.
    QTest::newRow("mode 4: page 1 alone on the right, then pairs")
        << 4 << Sizes{half, half, half}
        << Rects{QRect(505, 95, 400, 300), QRect(95, 405, 400, 300), QRect(505, 405, 400, 300)} << Range(0, 0)
        << Range(0, 0);
    // Page 1 goes to the right only when other pages follow; alone it is centred at (1000 - 400) /
    // 2 = 300.
    QTest::newRow("mode 5: a one-page document is centred")
        << 5 << Sizes{half} << Rects{QRect(300, 250, 400, 300)} << Range(0, 0) << Range(0, 0);
    QTest::newRow("mode 3: a one-page document is centred")
        << 3 << Sizes{half} << Rects{QRect(300, 250, 400, 300)} << Range(0, 10) << Range(0, 0);
}

void tst_DocViewLayout::layout()
{
    QFETCH(int, mode);
    QFETCH(Sizes, sizes);
    QFETCH(Rects, rects);
    QFETCH(Range, vrange);
    QFETCH(Range, hrange);

    Fixture f(sizes, mode);
    // Checked first because the expected rectangles hold for this viewport size only.
    QCOMPARE(f.view->viewport()->size(), QSize(1000, 800));
    for (int page = 1; page <= sizes.size(); ++page)
        QCOMPARE(f.view->getPageArea(page), rects.at(page - 1));
    QCOMPARE(Range(f.vbar()->minimum(), f.vbar()->maximum()), vrange);
    QCOMPARE(Range(f.hbar()->minimum(), f.hbar()->maximum()), hrange);
    QVERIFY(f.view->getPageArea(sizes.size() + 2).isNull());
}

// Scrolled to its ends, the horizontal range shows g pixels beside each
// edge of a page wider than the viewport.
void tst_DocViewLayout::widePageMargins()
{
    Fixture f(3, QSize(1500, 900));
    const QRect page = f.view->getPageArea(2);
    f.hbar()->setValue(f.hbar()->minimum());
    QCOMPARE(page.left() - f.hbar()->value(), 10);
    f.hbar()->setValue(f.hbar()->maximum());
    // QRect::right() is the last pixel inside the rectangle, hence the + 1 to get the edge.
    QCOMPARE(f.hbar()->value() + 1000 - (page.right() + 1), 10);
    // Going to a page puts its left edge one pixel inside the viewport.
    f.view->gotoPage(3);
    // The rectangle is page 2's, but it serves for page 3 because equally wide pages share a left
    // edge.
    QCOMPARE(page.left() - f.hbar()->value(), 1);
}

// With pages 400 wide, x = 500 separates the columns: page 1 must lie wholly right of it and page
// 2 wholly left, in a lower row shared with page 3.
void tst_DocViewLayout::pageOneAloneInModesFourAndFive()
{
    for (int mode : {4, 5}) {
        Fixture f(6, QSize(400, 600), mode);
        const QRect one = f.view->getPageArea(1);
        const QRect two = f.view->getPageArea(2);
        const QRect three = f.view->getPageArea(3);
        QVERIFY2(one.left() > 500, qPrintable(QString::number(mode)));
        QVERIFY(two.right() < 500);
        QCOMPARE(two.top(), three.top());
        QVERIFY(two.top() > one.bottom());
    }
}

// The current page is -1 without a document but 0 with a document that has no pages.
void tst_DocViewLayout::neutralWithoutDocument()
{
    MXDocViewScene view;
    QCOMPARE(view.curPageNo(), -1);
    QCOMPARE(view.readMode(), 0);
    QCOMPARE(view.getPageArea(1), QRect());
    QCOMPARE(view.viewPagePosTophysicalPagePos(1, QPointF(5, 5)), QPointF(0, 0));
    QCOMPARE(view.getPageNoByPos(QPoint(5, 5)), 0);
    view.gotoPage(1);
    view.changeZoomMode(1);
    view.updateView(-1);
    QVERIFY(view.isRenderIdle());

    // A document without pages lays nothing out.
    MXDocument doc;
    FakeDocumentPrivate::adopt(doc, 0);
    view.loadDoc(&doc);
    view.initFinished();
    QCOMPARE(view.curPageNo(), 0);
    QCOMPARE(view.getPageArea(1), QRect());
    // A fit mode without a current page keeps the zoom.
    view.changeZoomMode(1);
    QCOMPARE(doc.getScale(), 1.0f);
}

void tst_DocViewLayout::roundTrip_data()
{
    QTest::addColumn<int>("rotate");
    QTest::addColumn<float>("zoom");
    for (int rotate : {0, 90, 180, 270}) {
        for (float zoom : {0.5f, 2.0f})
            QTest::addRow("%d degrees at %.1f", rotate, double(zoom)) << rotate << zoom;
    }
}

// Physical to page view and back returns to the point, and the page's
// corners land on the corners of its rectangle.
void tst_DocViewLayout::roundTrip()
{
    QFETCH(int, rotate);
    QFETCH(float, zoom);
    Fixture f(2, QSize(600, 800));
    f.doc.setScale(zoom);
    f.doc.setRotate(rotate);
    const QRect page = f.view->getPageArea(1);
    // A quarter turn swaps the sides: 90 degrees at zoom 2 gives 1600 x 1200.
    QCOMPARE(page.size(), (rotate % 180 ? QSize(800, 600) : QSize(600, 800)) * zoom);
    const QList<QPointF> points = {QPointF(0, 0), QPointF(600, 800), QPointF(123.5, 77.25), QPointF(599, 1)};
    for (const QPointF &physical : points) {
        const QPointF back = f.view->viewPagePosTophysicalPagePos(1, f.view->physicalPagePosToviewPagePos(1, physical));
        QVERIFY2(qAbs(back.x() - physical.x()) < 1e-3 && qAbs(back.y() - physical.y()) < 1e-3,
                 qPrintable(QStringLiteral("%1,%2 came back as %3,%4")
                                .arg(physical.x()).arg(physical.y()).arg(back.x()).arg(back.y())));
    }
    const QPointF a = f.view->physicalPagePosToviewPagePos(1, QPointF(0, 0));
    const QPointF b = f.view->physicalPagePosToviewPagePos(1, QPointF(600, 800));
    // Rotation can put the second corner left of or above the first, so the rectangle is
    // normalized. At 90 degrees and zoom 2 the corners are (1600, 0) and (0, 1200).
    QCOMPARE(QRectF(a, b).normalized(), QRectF(QPointF(0, 0), QSizeF(page.size())));
}

// A round trip would also pass if both conversions turned the wrong way, so fixed points pin the
// direction.
void tst_DocViewLayout::knownPoints()
{
    Fixture f(1, QSize(600, 800));
    f.doc.setScale(2.0f);
    f.doc.setRotate(90);
    // Turned clockwise: the page's top-left corner is now top-right.
    QCOMPARE(f.view->physicalPagePosToviewPagePos(1, QPointF(0, 0)), QPointF(1600, 0));
    QCOMPARE(f.view->physicalPagePosToviewPagePos(1, QPointF(100, 0)), QPointF(1600, 200));
    // A viewport point through the scroll values and the page's place.
    const QRect page = f.view->getPageArea(1);
    // Content position less the scroll values gives the viewport position. The offset (1600, 200)
    // is the image of (100, 0) from above, so the way back must return that point.
    const QPoint viewportPoint = page.topLeft() - QPoint(f.hbar()->value(), f.vbar()->value()) + QPoint(1600, 200);
    const QPointF physical = f.view->clientViewPosTophysicalPagePos(1, viewportPoint);
    QVERIFY(qAbs(physical.x() - 100) < 1e-3 && qAbs(physical.y()) < 1e-3);
}

void tst_DocViewLayout::blocks_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("block");
    QTest::addColumn<QRect>("rect");
    // Blocks are numbered row by row: 2500 x 1200 makes three columns and two rows, and block 4
    // opens the second row. The two-point QRect constructor takes inclusive corners, hence 999 and
    // 1199.
    QTest::newRow("2500x1200: six blocks, block 4") << QSize(2500, 1200) << 6 << 4
                                                    << QRect(QPoint(0, 1000), QPoint(999, 1199));
    QTest::newRow("2500x1200: block 6") << QSize(2500, 1200) << 6 << 6 << QRect(QPoint(2000, 1000), QPoint(2499, 1199));
    // An exact multiple of the block size must not add an empty column.
    QTest::newRow("exactly one block wide") << QSize(1000, 500) << 1 << 1 << QRect(0, 0, 1000, 500);
    QTest::newRow("1999 wide: second column") << QSize(1999, 10) << 2 << 2 << QRect(QPoint(1000, 0), QPoint(1998, 9));
    QTest::newRow("1999 high: last row ends at 1998") << QSize(10, 1999) << 2 << 2
                                                      << QRect(QPoint(0, 1000), QPoint(9, 1998));
    QTest::newRow("block 0 is no block") << QSize(2500, 1200) << 6 << 0 << QRect();
    QTest::newRow("past the last block") << QSize(2500, 1200) << 6 << 7 << QRect();
    QTest::newRow("negative size has no blocks") << QSize(-1, -1) << 0 << 1 << QRect();
}

void tst_DocViewLayout::blocks()
{
    QFETCH(QSize, size);
    QFETCH(int, count);
    QFETCH(int, block);
    QFETCH(QRect, rect);
    QCOMPARE(MXDocViewScenePrivate::getRenderBlockCount(size), count);
    QCOMPARE(MXDocViewScenePrivate::getRenderBlockRect(size, block), rect);
}

// The page under a point, also in two-page rows whose pages have
// different tops, and nothing in the gaps.
void tst_DocViewLayout::visiblePagesByRows()
{
    // The second row starts at 10 + 700 + 10 = 720, and page 4 is centred on page 3 at 720 + (900
    // - 100) / 2 = 1120.
    Fixture f(Sizes{QSize(400, 300), QSize(400, 700), QSize(400, 900), QSize(400, 100)}, 2);
    // Row one: page 1 (95, 210) is centred on page 2 (505, 10).
    auto at = [&f](int x, int contentY) { return f.view->getPageNoByPos(QPoint(x, contentY - f.vbar()->value())); };
    QCOMPARE(at(700, 50), 2);
    // This x lies in page 1's column, but the page starts only at y = 210.
    QCOMPARE(at(300, 50), 0);
    QCOMPARE(at(300, 300), 1);
    QCOMPARE(at(500, 300), 0); // between the two pages
    QCOMPARE(at(300, 715), 0); // between the rows
    f.vbar()->setValue(f.vbar()->maximum());
    // The helper subtracts the current scroll value, so content coordinates still hold after
    // scrolling.
    QCOMPARE(at(700, 1150), 4);
    QCOMPARE(at(300, 1150), 3);
}

QTEST_MAIN(tst_DocViewLayout)
#include "tst_docviewlayout.moc"
