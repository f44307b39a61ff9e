// Zooming by mode, by Ctrl + wheel and by region, and how the view follows
// zoom, rotation and size changes.

#include "viewtest.h"

#include <QtTest>

#include <cmath>

using namespace ViewTest;

namespace {
// Zooms reached by adding 0.1 in float rarely hit the decimal value exactly, so they are compared
// with a fixed tolerance, far below one wheel step.
bool near(float a, float b)
{
    return std::fabs(a - b) < 1e-4f;
}
} // namespace

class tst_DocViewZoom : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void ctrlWheelStopsAtTheBounds_data();
    void ctrlWheelStopsAtTheBounds();
    void otherModifiersScroll();
    void zoomKeepsTheSamePlace();
    void fitModes_data();
    void fitModes();
    void fitWidthOfTwoPagesAndTheGap();
    void openingShowsTheFirstRowsTopMargin_data();
    void openingShowsTheFirstRowsTopMargin();
    void regionZoom_data();
    void regionZoom();
    void unknownZoomModeKeepsTheZoom();
    void resizeRefitsInFitModes();
    void rotationKeepsTheCurrentPage_data();
    void rotationKeepsTheCurrentPage();
};

void tst_DocViewZoom::initTestCase()
{
    // Runs once before the other tests. The expected zooms and scroll values are pixel arithmetic,
    // so the scale must not depend on the screen's own resolution.
    MXUtil_setScaleDpi(96);
}

void tst_DocViewZoom::ctrlWheelStopsAtTheBounds_data()
{
    QTest::addColumn<float>("start");
    QTest::addColumn<int>("angle");
    QTest::addColumn<QList<float>>("zooms");
    // A wheel notch of 120 adds 0.1. From 63.85 the second notch would give 64.05 and is held at
    // 64, where the third one leaves it.
    QTest::newRow("up to 6400 %") << 63.85f << 120 << QList<float>{63.95f, 64.0f, 64.0f};
    // Here the steps go down: after 0.15 the next would be 0.05, which is raised to 0.1.
    QTest::newRow("down to 10 %") << 0.35f << -120 << QList<float>{0.25f, 0.15f, 0.1f, 0.1f};
    QTest::newRow("one step up") << 1.0f << 120 << QList<float>{1.1f};
}

void tst_DocViewZoom::ctrlWheelStopsAtTheBounds()
{
    QFETCH(float, start);
    QFETCH(int, angle);
    QFETCH(QList<float>, zooms);
    Fixture f(3, QSize(200, 300));
    // Starting from a fit mode makes the check for mode 4 at the end meaningful. The start zoom is
    // set afterwards because the fit mode sets a zoom of its own.
    f.view->changeZoomMode(1);
    f.doc.setScale(start);
    QSignalSpy modes(f.view.get(), &MXDocViewScene::zoomModeChanged);
    QList<float> seen;
    // The length of the expected list is also the number of notches turned.
    for (int i = 0; i < zooms.size(); ++i) {
        wheel(f.view->viewport(), angle, Qt::ControlModifier);
        seen << f.doc.getScale();
    }
    for (int i = 0; i < zooms.size(); ++i)
        QVERIFY2(near(seen.at(i), zooms.at(i)), qPrintable(QString::number(double(seen.at(i)))));
    // Wheel zoom is custom zoom.
    QCOMPARE(f.view->zoomMode(), 4);
    // A notch at the bound counts too: it announces the mode although the zoom stays the same.
    QCOMPARE(modes.size(), zooms.size());
}

void tst_DocViewZoom::otherModifiersScroll()
{
    Fixture f(10, QSize(794, 1123));
    // Ctrl together with Shift must behave like no modifier at all: only Ctrl by itself zooms.
    for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier),
                                            Qt::KeyboardModifiers(Qt::NoModifier)}) {
        // Read again in each pass, since the first pass has already scrolled the view.
        const int before = f.vbar()->value();
        wheel(f.view->viewport(), -120, modifiers);
        QCOMPARE(f.doc.getScale(), 1.0f);
        QVERIFY(f.vbar()->value() > before);
        QTest::qWait(30);
    }
}

// In a continuous mode the scroll values grow with the zoom, so the same
// part of the document stays in view.
void tst_DocViewZoom::zoomKeepsTheSamePlace()
{
    // The page is wider than the viewport, so there is room to scroll sideways to 40.
    Fixture f(6, QSize(1100, 1400));
    f.hbar()->setValue(40);
    f.vbar()->setValue(1000);
    QTest::qWait(30);
    f.doc.setScale(2.0f);
    // Both values scale by the ratio of the zooms: 40 * 2 = 80 and 1000 * 2 = 2000. Going back to
    // 1.0 must restore the start without a rounding drift.
    QCOMPARE(f.hbar()->value(), 80);
    QCOMPARE(f.vbar()->value(), 2000);
    f.doc.setScale(1.0f);
    QCOMPARE(f.hbar()->value(), 40);
    QCOMPARE(f.vbar()->value(), 1000);
}

void tst_DocViewZoom::fitModes_data()
{
    QTest::addColumn<QSize>("page");
    QTest::addColumn<int>("mode");
    QTest::addColumn<float>("zoom");
    // Viewport 1000 x 800, margins of g = 10.
    QTest::newRow("actual size") << QSize(500, 400) << 0 << 1.0f;
    // The margins take 10 on either side: (1000 - 20) / 490 = 2.
    QTest::newRow("fit width") << QSize(490, 300) << 1 << 2.0f;
    // The same for the height: (800 - 20) / 390 = 2.
    QTest::newRow("fit height") << QSize(490, 390) << 2 << 2.0f;
    // The width would allow 980 / 490 = 2, the height only 780 / 780 = 1.
    QTest::newRow("fit page takes the smaller") << QSize(490, 780) << 3 << 1.0f;
    // 980 / 5 would be 196, so the upper bound decides.
    QTest::newRow("fit width has no zoom above 6400 %") << QSize(5, 5) << 1 << 64.0f;
    // 780 / 50000 is about 0.016, so the lower bound wins and the page does not fit after all.
    QTest::newRow("fit page of a huge page stops at 10 %") << QSize(50000, 50000) << 3 << 0.1f;
}

void tst_DocViewZoom::fitModes()
{
    QFETCH(QSize, page);
    QFETCH(int, mode);
    QFETCH(float, zoom);
    Fixture f(2, page);
    // None of the expected zooms is 0.5, so a mode that did nothing would fail, the actual size
    // row included.
    f.doc.setScale(0.5f);
    QSignalSpy modes(f.view.get(), &MXDocViewScene::zoomModeChanged);
    f.view->changeZoomMode(mode);
    QVERIFY2(near(f.doc.getScale(), zoom), qPrintable(QString::number(double(f.doc.getScale()))));
    QCOMPARE(f.view->zoomMode(), mode);
    QCOMPARE(modes.size(), 1);
    QVERIFY(waitIdle(*f.view));
}

void tst_DocViewZoom::fitWidthOfTwoPagesAndTheGap()
{
    Fixture f(4, QSize(400, 600), 2);
    f.view->changeZoomMode(1);
    // Two pages and the gap are 400 + 10 + 400 = 810 wide and get the 980 left between the
    // margins, a zoom of about 1.21.
    QVERIFY(near(f.doc.getScale(), 980.0f / 810.0f));
    const QRect left = f.view->getPageArea(1);
    const QRect right = f.view->getPageArea(2);
    QVERIFY(left.left() - f.hbar()->value() >= 10);
    QVERIFY(right.right() - f.hbar()->value() <= 990);
    // QRect::right() is the last column inside the rectangle, hence the extra 1. The gap stays 10
    // pixels at this zoom, so two pages of about 484 take 978 of the 980 available.
    QCOMPARE(right.left() - left.right() - 1, 10);
}

void tst_DocViewZoom::openingShowsTheFirstRowsTopMargin_data()
{
    QTest::addColumn<int>("readMode");
    QTest::addColumn<int>("zoomMode");
    const char *readNames[] = {"single continuous", "single by screen", "two continuous", "two by screen",
                               "cover continuous", "cover by screen"};
    const char *zoomNames[] = {"actual size", "fit width", "fit height", "fit page"};
    // The loop indices are the mode numbers themselves, so the names above must stay in that
    // order. Six reading modes by four zoom modes give 24 rows.
    for (int read = 0; read <= 5; ++read) {
        for (int zoom = 0; zoom <= 3; ++zoom)
            QTest::addRow("%s, %s", readNames[read], zoomNames[zoom]) << read << zoom;
    }
}

// A window opens its document in the reading mode and then the zoom mode of
// the settings: whatever the modes, the view starts at the top of the
// document, with the gap above the first row as page 1 has it alone.
void tst_DocViewZoom::openingShowsTheFirstRowsTopMargin()
{
    QFETCH(int, readMode);
    QFETCH(int, zoomMode);
    Fixture f(10, QSize(794, 1123), readMode, QSize(1000, 800), false);
    // The zoom mode is applied before initFinished, and the position is checked only after both,
    // since either may move the view.
    f.view->changeZoomMode(zoomMode);
    f.view->initFinished();
    // Compared with the bar's own minimum, so the test does not assume that the range starts at 0.
    QCOMPARE(f.vbar()->value(), f.vbar()->minimum());
    QVERIFY2(f.view->getPageArea(1).top() - f.vbar()->value() >= 10,
             qPrintable(QString::number(f.view->getPageArea(1).top() - f.vbar()->value())));
    QCOMPARE(f.view->curPageNo(), 1);
    QVERIFY(waitIdle(*f.view));
}

void tst_DocViewZoom::regionZoom_data()
{
    QTest::addColumn<QPointF>("p1");
    QTest::addColumn<QPointF>("p2");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<int>("mode");
    // The region is 250 x 200, and 1000 / 250 and 800 / 200 both give 4, so it fills the viewport
    // in both directions.
    QTest::newRow("a region fills the viewport") << QPointF(100, 200) << QPointF(350, 400) << 4.0f << 4;
    // A side of 0.001 would ask for a zoom in the hundreds of thousands, which the upper bound
    // cuts to 64.
    QTest::newRow("a tiny region stops at 6400 %") << QPointF(10, 10) << QPointF(10.001, 10.001) << 64.0f << 4;
    // A side of zero gives no zoom to compute, so the zoom and the fit width mode set before must
    // both survive.
    QTest::newRow("no width: nothing changes") << QPointF(100, 100) << QPointF(100, 300) << 1.0f << 1;
    QTest::newRow("no height: nothing changes") << QPointF(100, 100) << QPointF(300, 100) << 1.0f << 1;
    QTest::newRow("one point: nothing changes") << QPointF(5, 5) << QPointF(5, 5) << 1.0f << 1;
}

void tst_DocViewZoom::regionZoom()
{
    QFETCH(QPointF, p1);
    QFETCH(QPointF, p2);
    QFETCH(float, zoom);
    QFETCH(int, mode);
    Fixture f(3, QSize(980, 1200));
    f.view->changeZoomMode(1); // 1.0 for this page
    QCOMPARE(f.doc.getScale(), 1.0f);
    f.view->adaptPageRegion(2, p1, p2);
    QVERIFY2(near(f.doc.getScale(), zoom), qPrintable(QString::number(double(f.doc.getScale()))));
    QCOMPARE(f.view->zoomMode(), mode);
    // Skipped for the rows where nothing changes and for the capped zoom, where the region does
    // not fill the viewport.
    if (mode == 4 && zoom < 64.0f) {
        // The region's corner is at the viewport's top-left.
        const QPoint corner = f.view->getPageArea(2).topLeft() + (p1 * zoom).toPoint()
            - QPoint(f.hbar()->value(), f.vbar()->value());
        // For this row the corner is 400, 800 into the zoomed page, and the scroll values must
        // cancel it exactly.
        QCOMPARE(corner, QPoint(0, 0));
        QCOMPARE(f.view->curPageNo(), 2);
    }
}

void tst_DocViewZoom::unknownZoomModeKeepsTheZoom()
{
    Fixture f(2, QSize(500, 600));
    f.doc.setScale(1.5f);
    QSignalSpy modes(f.view.get(), &MXDocViewScene::zoomModeChanged);
    f.view->changeZoomMode(7);
    // The number is stored and announced like a known mode; only the zoom is left alone.
    QCOMPARE(f.view->zoomMode(), 7);
    QCOMPARE(f.doc.getScale(), 1.5f);
    QCOMPARE(modes.size(), 1);
}

void tst_DocViewZoom::resizeRefitsInFitModes()
{
    Fixture f(3, QSize(490, 700));
    f.view->changeZoomMode(1);
    QCOMPARE(f.doc.getScale(), 2.0f);
    QSignalSpy modes(f.view.get(), &MXDocViewScene::zoomModeChanged);
    setViewportSize(*f.view, QSize(500, 800));
    // The width is now 500 - 20 = 480 for a page of 490, so the zoom drops below 1.
    QVERIFY(near(f.doc.getScale(), 480.0f / 490.0f));
    QVERIFY(modes.size() >= 1);
    // In custom zoom a resize only announces the zoom mode.
    f.view->changeZoomMode(4);
    // Drops the signal sent by the change to mode 4, so that the count below comes from the
    // resize.
    modes.clear();
    setViewportSize(*f.view, QSize(900, 800));
    // Fitting the new width would give 880 / 490; the old value shows that no refit took place.
    QVERIFY(near(f.doc.getScale(), 480.0f / 490.0f));
    QVERIFY(modes.size() >= 1);
    QVERIFY(waitIdle(*f.view));
}

void tst_DocViewZoom::rotationKeepsTheCurrentPage_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("continuous") << 0;
    QTest::newRow("by screen") << 1;
    QTest::newRow("two continuous") << 2;
}

void tst_DocViewZoom::rotationKeepsTheCurrentPage()
{
    QFETCH(int, mode);
    Fixture f(12, QSize(794, 1123), mode);
    // Page 7 lies in the middle of the document, with pages before and after it. A quarter turn
    // swaps width and height and so moves the pages' offsets, and an unchanged scroll value could
    // then land on another page.
    f.view->gotoPage(7, QPoint(0, 300));
    QTest::qWait(30);
    const int current = f.view->curPageNo();
    QCOMPARE(current, 7);
    // Ends with 0, so the way back to the upright page is covered as well.
    for (int rotate : {90, 180, 270, 0}) {
        f.doc.setRotate(rotate);
        // Lets the event loop run, so that work queued by the rotation is done before the page is
        // read.
        QTest::qWait(30);
        QCOMPARE(f.view->curPageNo(), current);
    }
    QVERIFY(waitIdle(*f.view));
}

QTEST_MAIN(tst_DocViewZoom)
#include "tst_docviewzoom.moc"
