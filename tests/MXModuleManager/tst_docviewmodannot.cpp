// The annotation selection and modification tool in a real page view:
// a press selects without dropping the page's blocks, a drag stops at the
// page edge, the release hands the corners moved by the physical travel to
// the manager (also zoomed and turned), masks are framed but never moved,
// a refused move puts the frame back, and the view's pass-throughs.
#include "annotviewtest.h"

#include "MXDocViewModAnnot.h"
#include "MXDocViewPageCached.h"

#include <QtTest>

using namespace AnnotViewTest;
using ViewTest::Fixture;

namespace {

const QSize kPage(400, 300);

struct Selecting
{
    Fixture fixture{2, kPage};
    RecordingAnnotManager *annots = nullptr;

    explicit Selecting(float zoom = 1.0f, int rotate = 0)
    {
        annots = new RecordingAnnotManager(&fixture.doc);
        fixture.fake->m_annotManager = annots;
        annots->existing = {{1, QRectF(50, 50, 40, 30), ANNOT_RECT},
                            {1, QRectF(200, 150, 60, 40), ANNOT_PRINT_MASK},
                            {2, QRectF(10, 10, 20, 20), ANNOT_ELLIPSE},
                            {1, QRectF(300, 40, 50, 20), ANNOT_DISPLAY_MASK}};
        if (zoom != 1.0f)
            fixture.doc.setScale(zoom);
        if (rotate)
            fixture.doc.setRotate(rotate);
        view().setTool(1);
    }
    MXDocViewScene &view() { return *fixture.view; }
    MXDocViewModAnnot *tool() { return view().modAnnotTool(); }

    // The viewport position of a physical point of page 1.
    QPoint at(QPointF physical)
    {
        const QPointF v = view().physicalPagePosToviewPagePos(1, physical);
        return viewportPos(view(), 1, v.toPoint());
    }
    void press(QPoint pos) { send(view(), QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton); }
    void move(QPoint pos) { send(view(), QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton); }
    void release(QPoint pos) { send(view(), QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton); }
};

bool isFrameBlue(const QColor &c)
{
    return qAbs(c.red() - 133) < 30 && qAbs(c.green() - 189) < 30 && qAbs(c.blue() - 230) < 30;
}

// Whether some pixel of a horizontal run shows the frame's dashes.
bool runHasFrame(const QImage &image, QPoint from, int length)
{
    for (int x = 0; x < length; ++x)
        if (isFrameBlue(image.pixelColor(from + QPoint(x, 0))))
            return true;
    return false;
}

} // namespace

class tst_DocViewModAnnot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pressSelectsWithoutDroppingBlocks();
    void pressBesideAnnotationsLetsGo();
    void dragStopsAtThePageEdge();
    void releaseMovesByThePhysicalTravel_data();
    void releaseMovesByThePhysicalTravel();
    void pressAndReleaseStoreNothing();
    void masksAreFramedNotMoved();
    void refusedMovePutsTheFrameBack();
    void passThroughs();
};

void tst_DocViewModAnnot::initTestCase()
{
    MXUtil_setScaleDpi(96);
}

void tst_DocViewModAnnot::pressSelectsWithoutDroppingBlocks()
{
    Selecting s;
    QVERIFY(ViewTest::waitIdle(s.view()));
    s.view().resetRenderStats();
    s.press(s.at(QPointF(60, 60)));
    QCOMPARE(s.tool()->selection().annot, s.annots->handle(0));
    QCOMPARE(s.tool()->selection().rect, QRectF(50, 50, 40, 30));
    QCOMPARE(s.tool()->selection().page, 1);
    QVERIFY(s.tool()->isDragging());
    // Only the frame changed: the page keeps its blocks.
    QVERIFY(s.view().pageCache()->hasPageBlockPixmap(1, 1));
    QVERIFY(ViewTest::waitIdle(s.view()));
    QCOMPARE(s.view().renderStats().blocksRendered, 0);
    s.release(s.at(QPointF(60, 60)));

    const QImage shot = ViewTest::grabViewport(s.view());
    QVERIFY(runHasFrame(shot, s.at(QPointF(50, 50)), 40));
}

void tst_DocViewModAnnot::pressBesideAnnotationsLetsGo()
{
    Selecting s;
    s.press(s.at(QPointF(60, 60)));
    s.release(s.at(QPointF(60, 60)));
    QVERIFY(s.tool()->selection().annot);
    s.press(s.at(QPointF(150, 250)));
    QVERIFY(!s.tool()->selection().annot);
    QCOMPARE(s.tool()->selection().type, ANNOT_OTHER);
    QVERIFY(s.annots->moved.isEmpty());
}

void tst_DocViewModAnnot::dragStopsAtThePageEdge()
{
    Selecting s;
    const QPoint start = s.at(QPointF(60, 60));
    s.press(start);
    // Far beyond the bottom right corner, then back over the top left.
    s.move(start + QPoint(900, 700));
    const QImage shot = ViewTest::grabViewport(s.view());
    // The frame follows the mouse only as far as the page's corner.
    QVERIFY(runHasFrame(shot, s.at(QPointF(360, 270)), 40));
    QVERIFY(!runHasFrame(shot, s.at(QPointF(50, 50)), 40));
    s.release(start + QPoint(900, 700));
    QCOMPARE(s.annots->moved.size(), 1);
    QCOMPARE(s.annots->moved.first().points, (QVector<QPointF>{{360, 270}, {400, 300}}));
    QCOMPARE(s.tool()->selection().rect, QRectF(360, 270, 40, 30));

    s.press(s.at(QPointF(370, 280)));
    s.move(s.at(QPointF(370, 280)) - QPoint(1000, 1000));
    s.release(s.at(QPointF(370, 280)) - QPoint(1000, 1000));
    QCOMPARE(s.annots->moved.size(), 2);
    QCOMPARE(s.annots->moved.last().points, (QVector<QPointF>{{0, 0}, {40, 30}}));
}

void tst_DocViewModAnnot::releaseMovesByThePhysicalTravel_data()
{
    QTest::addColumn<float>("zoom");
    QTest::addColumn<int>("rotate");
    QTest::addColumn<QPoint>("travel");
    QTest::addColumn<QPointF>("delta");
    QTest::newRow("zoom 1") << 1.0f << 0 << QPoint(20, 10) << QPointF(20, 10);
    QTest::newRow("zoom 2") << 2.0f << 0 << QPoint(20, 10) << QPointF(10, 5);
    // A quarter turn: screen right is physical up, screen down is right.
    QTest::newRow("zoom 2, turned") << 2.0f << 90 << QPoint(20, 10) << QPointF(5, -10);
}

void tst_DocViewModAnnot::releaseMovesByThePhysicalTravel()
{
    QFETCH(float, zoom);
    QFETCH(int, rotate);
    QFETCH(QPoint, travel);
    QFETCH(QPointF, delta);
    Selecting s(zoom, rotate);
    const QPoint start = s.at(QPointF(70, 65));
    s.press(start);
    s.move(start + travel / 2);
    s.move(start + travel);
    s.release(start + travel);
    QCOMPARE(s.annots->moved.size(), 1);
    const QRectF moved = QRectF(50, 50, 40, 30).translated(delta);
    QCOMPARE(s.annots->moved.first().points, (QVector<QPointF>{moved.topLeft(), moved.bottomRight()}));
    QCOMPARE(s.annots->moved.first().page, 1);
    QCOMPARE(s.tool()->selection().rect, moved);
}

void tst_DocViewModAnnot::pressAndReleaseStoreNothing()
{
    Selecting s;
    const QPoint start = s.at(QPointF(60, 60));
    s.press(start);
    s.release(start);
    // A move back to the start is no move either.
    s.press(start);
    s.move(start + QPoint(30, 0));
    s.move(start);
    s.release(start);
    QVERIFY(s.annots->moved.isEmpty());
    QCOMPARE(s.tool()->selection().annot, s.annots->handle(0));
}

void tst_DocViewModAnnot::masksAreFramedNotMoved()
{
    Selecting s;
    const QPoint start = s.at(QPointF(210, 160));
    s.press(start);
    QCOMPARE(s.tool()->selection().annot, s.annots->handle(1));
    QVERIFY(!s.tool()->isDragging());
    s.move(start + QPoint(40, 40));
    s.release(start + QPoint(40, 40));
    QVERIFY(s.annots->moved.isEmpty());
    const QImage shot = ViewTest::grabViewport(s.view());
    QVERIFY(runHasFrame(shot, s.at(QPointF(200, 150)), 60));
}

void tst_DocViewModAnnot::refusedMovePutsTheFrameBack()
{
    Selecting s;
    s.annots->acceptMove = false;
    const QPoint start = s.at(QPointF(60, 60));
    s.press(start);
    s.move(start + QPoint(100, 100));
    s.release(start + QPoint(100, 100));
    QCOMPARE(s.annots->moved.size(), 1);
    QCOMPARE(s.tool()->selection().rect, QRectF(50, 50, 40, 30));
    const QImage shot = ViewTest::grabViewport(s.view());
    QVERIFY(runHasFrame(shot, s.at(QPointF(50, 50)), 40));
    QVERIFY(!runHasFrame(shot, s.at(QPointF(150, 150)), 40));
}

void tst_DocViewModAnnot::passThroughs()
{
    Selecting s;
    // The annotation list selects by position in the manager's list.
    s.annots->loadAllAnnot();
    s.view().selectedAnnot(0);
    QCOMPARE(s.tool()->selection().annot, s.annots->handle(0));
    // Outlining the print masks drops the selection and frames each one.
    s.view().setMaskAnnotVisible(ANNOT_PRINT_MASK, true);
    QCOMPARE(s.annots->loads, 2);
    QCOMPARE(s.tool()->outlinedMasks().size(), 1);
    QCOMPARE(s.tool()->outlinedMasks().first().annot, s.annots->handle(1));
    QVERIFY(!s.tool()->selection().annot);
    const QImage shot = ViewTest::grabViewport(s.view());
    QVERIFY(runHasFrame(shot, s.at(QPointF(200, 150)), 60));

    // A negative index only drops the masks.
    s.view().selectedAnnot(-1);
    QVERIFY(s.tool()->outlinedMasks().isEmpty());
    QVERIFY(!s.tool()->selection().annot);
    s.view().selectedAnnot(2);
    QCOMPARE(s.tool()->selection().page, 2);
    s.view().selectedAnnot(-1);
    QCOMPARE(s.tool()->selection().annot, s.annots->handle(2));

    s.view().setMaskAnnotVisible(ANNOT_DISPLAY_MASK, true);
    QCOMPARE(s.tool()->outlinedMasks().size(), 1);
    s.view().setMaskAnnotVisible(ANNOT_DISPLAY_MASK, false);
    QVERIFY(s.tool()->outlinedMasks().isEmpty());
    s.view().selectedAnnot(0);
    s.view().unSelectedAnnot();
    QVERIFY(!s.tool()->selection().annot);
}

QTEST_MAIN(tst_DocViewModAnnot)
#include "tst_docviewmodannot.moc"
