// Moving and resizing the frameless window by its borders and caption strip,
// and the application bar that carries the title bar.

#include "../MXCtrl/ctrltest.h"
#include "../MXCtrl/ctrltheme.h"

#include "MXApplicationBar.h"
#include "MXDragProxy.h"
#include "MXNavigationBar.h"
#include "MXTitleBar.h"
#include "MXScale.h"
#include "MXUtil.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

// Simulated mouse events and direct calls drive the proxy, and the tests compare the geometry,
// region or cursor that results. Before every test init() shows a fresh 400 x 300 window with 3
// pixel borders, and cleanup() deletes it, so no drag carries over to the next test. The `_data`
// functions fill the tables for the tests they are named after, with coordinates that rely on
// exactly that window. The last two tests build windows of their own and leave the shared one
// alone.
class TestDragProxy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void hitTest_data();
    void hitTest();
    void zeroBordersLeaveTheCaptionOnly();
    void borderDragResizes_data();
    void borderDragResizes();
    void captionDragMovesUnlessMaximised();
    void cursorFollowsRegion_data();
    void cursorFollowsRegion();
    void normalGeometryStartsCentred();
    void applicationBarFollowsTitleBar();

private:
    void drag(const QPoint &from, const QPoint &by);

    CtrlTest::Theme m_theme;
    QWidget *m_window = nullptr;
    MXDragProxy *m_proxy = nullptr;
};

void TestDragProxy::initTestCase()
{
    MXUtil_Initialize();
    // The pixel counts expected below, such as the 60 pixel bar, are written for this scale, so it
    // is fixed here instead of being left to the screen.
    MXUtil_setScaleDpi(96);
    QVERIFY(m_theme.activate("dragproxy", CtrlTest::titleBarThemeXml()));
}

void TestDragProxy::init()
{
    m_window = new QWidget(nullptr, Qt::FramelessWindowHint);
    m_window->setGeometry(100, 100, 400, 300);
    // Only 20 pixels of shrinking are left in either direction. The refused rows of
    // borderDragResizes rely on it: 400 - 30 = 370 is below 380, and 300 - 25 = 275 is below 280.
    m_window->setMinimumSize(380, 280);
    m_proxy = new MXDragProxy(m_window);
    m_proxy->SetBorderWidth(3, 3, 3, 3);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestDragProxy::cleanup()
{
    delete m_window; // takes the proxy with it
    m_window = nullptr;
    m_proxy = nullptr;
}

// Presses at `from` in window coordinates, then moves and releases `by` further on. The whole
// distance comes in a single move, so a refused step leaves nothing half applied.
void TestDragProxy::drag(const QPoint &from, const QPoint &by)
{
    // The window moves and resizes under the pointer: the later events are
    // placed on the screen.
    const QPoint global = m_window->mapToGlobal(from);
    CtrlTest::sendMouse(m_window, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // For the left edge, (1, 150) is (101, 250) on the screen and moves to (81, 250). The window
    // then starts at x = 80, so the release is again at its local x = 1.
    CtrlTest::sendMouseAt(m_window, QEvent::MouseMove, global + by, Qt::NoButton, Qt::LeftButton);
    CtrlTest::sendMouseAt(m_window, QEvent::MouseButtonRelease, global + by, Qt::LeftButton, Qt::NoButton);
}

void TestDragProxy::hitTest_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("region");

    // With 3 pixel borders on 400 x 300, the left border is columns 0 to 2, the right 397 to 399,
    // the top rows 0 to 2 and the bottom 297 to 299. Corners are the 3 x 3 squares where two
    // borders meet, and win over both edges.
    QTest::newRow("top-left corner") << QPoint(0, 0) << int(MXDragProxy::TopLeft);
    QTest::newRow("top-left inner corner") << QPoint(2, 2) << int(MXDragProxy::TopLeft);
    QTest::newRow("top edge") << QPoint(3, 0) << int(MXDragProxy::Top);
    QTest::newRow("top edge, right end") << QPoint(396, 2) << int(MXDragProxy::Top);
    QTest::newRow("top-right corner") << QPoint(397, 0) << int(MXDragProxy::TopRight);
    QTest::newRow("right edge") << QPoint(399, 150) << int(MXDragProxy::Right);
    QTest::newRow("right edge, inner column") << QPoint(397, 3) << int(MXDragProxy::Right);
    QTest::newRow("bottom-right corner") << QPoint(399, 299) << int(MXDragProxy::BottomRight);
    QTest::newRow("bottom edge") << QPoint(200, 297) << int(MXDragProxy::Bottom);
    QTest::newRow("bottom-left corner") << QPoint(0, 299) << int(MXDragProxy::BottomLeft);
    QTest::newRow("left edge") << QPoint(2, 296) << int(MXDragProxy::Left);
    QTest::newRow("caption, first row") << QPoint(3, 3) << int(MXDragProxy::Caption);
    // The caption is 145 rows high and starts under the top border, so it covers rows 3 to 147 and
    // row 148 belongs to no region.
    QTest::newRow("caption, last row") << QPoint(396, 3 + 144) << int(MXDragProxy::Caption);
    QTest::newRow("below the caption") << QPoint(200, 3 + 145) << int(MXDragProxy::None);
    QTest::newRow("outside") << QPoint(400, 150) << int(MXDragProxy::None);
    QTest::newRow("above") << QPoint(200, -1) << int(MXDragProxy::None);
}

void TestDragProxy::hitTest()
{
    QFETCH(QPoint, pos);
    QFETCH(int, region);
    QCOMPARE(m_proxy->HitTest(pos), region);
}

void TestDragProxy::zeroBordersLeaveTheCaptionOnly()
{
    m_proxy->SetBorderWidth(0, 0, 0, 0);
    // Without a top border the caption moves up to rows 0 to 144 and reaches the window's
    // outermost columns.
    QCOMPARE(m_proxy->HitTest(QPoint(0, 0)), int(MXDragProxy::Caption));
    QCOMPARE(m_proxy->HitTest(QPoint(399, 144)), int(MXDragProxy::Caption));
    QCOMPARE(m_proxy->HitTest(QPoint(399, 299)), int(MXDragProxy::None));
    QCOMPARE(m_proxy->HitTest(QPoint(0, 200)), int(MXDragProxy::None));

    // Regions follow the window's size.
    m_proxy->SetBorderWidth(3, 3, 3, 3);
    m_window->resize(500, 300);
    // Column 499 is the last of the new width and lay outside the old one, so a proxy that kept
    // the old size would answer None.
    QTRY_COMPARE_WITH_TIMEOUT(m_proxy->HitTest(QPoint(499, 150)), int(MXDragProxy::Right), 30000);
}

void TestDragProxy::borderDragResizes_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("by");
    QTest::addColumn<QRect>("geometry");

    // The 7 pixels downwards are ignored, as a side edge changes only the width.
    QTest::newRow("right edge 50 wider") << QPoint(398, 150) << QPoint(50, 7) << QRect(100, 100, 450, 300);
    // The opposite edge stays put: x falls by 20 and the width grows by 20, so the right side
    // remains at 500.
    QTest::newRow("left edge 20 out") << QPoint(1, 150) << QPoint(-20, 0) << QRect(80, 100, 420, 300);
    QTest::newRow("top-left corner") << QPoint(1, 1) << QPoint(-10, -15) << QRect(90, 85, 410, 315);
    QTest::newRow("bottom 30 lower") << QPoint(200, 298) << QPoint(0, 30) << QRect(100, 100, 400, 330);
    // Below the minimum width: the whole step is refused, not clamped.
    QTest::newRow("right edge below minimum") << QPoint(398, 150) << QPoint(-30, 0) << QRect(100, 100, 400, 300);
    QTest::newRow("bottom below minimum") << QPoint(200, 298) << QPoint(0, -25) << QRect(100, 100, 400, 300);
    // The pointer is held one pixel past the available area's right edge.
    QTest::newRow("held on the screen") << QPoint(398, 150) << QPoint(5000, 0) << QRect(100, 100, 702, 300);
    QTest::newRow("inside the window") << QPoint(200, 200) << QPoint(40, 40) << QRect(100, 100, 400, 300);
}

void TestDragProxy::borderDragResizes()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, by);
    QFETCH(QRect, geometry);

    const QRect before = m_window->geometry();
    // Until a step is applied, getRect() holds the proxy's own starting rectangle, not the
    // window's geometry, so the refused rows need this earlier value to compare with.
    const QRect normalBefore = m_proxy->getRect();
    drag(from, by);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->geometry(), geometry, 30000);
    // The normal geometry follows every applied step, and only those.
    QCOMPARE(m_proxy->getRect(), geometry == before ? normalBefore : geometry);
}

void TestDragProxy::captionDragMovesUnlessMaximised()
{
    drag(QPoint(50, 20), QPoint(30, 12));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->geometry(), QRect(130, 112, 400, 300), 30000);

    m_proxy->setMaximized(true);
    drag(QPoint(50, 20), QPoint(30, 12));
    // A refused move gives no change to poll for, so a short wait leaves time for a wrong one to
    // show.
    QTest::qWait(20);
    QCOMPARE(m_window->geometry(), QRect(130, 112, 400, 300));

    // Borders still resize while maximised (the main window makes them 0
    // wide then).
    drag(QPoint(399, 250), QPoint(30, 0));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->geometry(), QRect(130, 112, 430, 300), 30000);
}

void TestDragProxy::cursorFollowsRegion_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("shape");

    QTest::newRow("top-left") << QPoint(1, 1) << int(Qt::SizeFDiagCursor);
    QTest::newRow("bottom-right") << QPoint(398, 298) << int(Qt::SizeFDiagCursor);
    QTest::newRow("top-right") << QPoint(398, 1) << int(Qt::SizeBDiagCursor);
    QTest::newRow("bottom-left") << QPoint(1, 298) << int(Qt::SizeBDiagCursor);
    QTest::newRow("top") << QPoint(200, 1) << int(Qt::SizeVerCursor);
    QTest::newRow("left") << QPoint(1, 200) << int(Qt::SizeHorCursor);
    QTest::newRow("caption") << QPoint(200, 50) << int(Qt::ArrowCursor);
    QTest::newRow("body") << QPoint(200, 250) << int(Qt::ArrowCursor);
}

void TestDragProxy::cursorFollowsRegion()
{
    QFETCH(QPoint, pos);
    QFETCH(int, shape);
    // No button is held, so this is hovering and must not start a drag.
    CtrlTest::sendMouse(m_window, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
    QCOMPARE(int(m_window->cursor().shape()), shape);

    // Leaving the window puts the arrow back.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(m_window, &leave);
    QCOMPARE(m_window->cursor().shape(), Qt::ArrowCursor);
}

void TestDragProxy::normalGeometryStartsCentred()
{
    QWidget window;
    // Declared after the window, the proxy is destroyed first and leaves the window's children.
    // The other way round the window would delete an object on the stack.
    MXDragProxy proxy(&window);
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect rect = proxy.getRect();
    QCOMPARE(rect.size(), QSize(800, 600));
    // The offsets are half of 800 and 600: a 1920 x 1080 area gives (560, 240).
    QCOMPARE(rect.topLeft(), QPoint(desktop.width() / 2 - 400, desktop.height() / 2 - 300));
}

void TestDragProxy::applicationBarFollowsTitleBar()
{
    QWidget window;
    auto *bar = new MXApplicationBar(&window);
    MXTitleBar *title = bar->titleBar();
    QVERIFY(title);
    QCOMPARE(bar->height(), 60);
    QVERIFY(!bar->isMovable());
    QVERIFY(!bar->isFloatable());

    // The bar is a plain child of a window that is given no layout here, so its width is set by
    // hand.
    bar->resize(500, bar->height());
    window.resize(500, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE_WITH_TIMEOUT(title->geometry(), QRect(0, 0, 500, 60), 30000);
    // The 60 pixels are split into 28 for the strip above and 32 for the navigation bar.
    QCOMPARE(title->naviBar()->geometry(), QRect(0, 28, 500, 32));

    bar->showTitle(false);
    QCOMPARE(bar->height(), 6 + 28);
    // The bar's own height changes at once, but the title bar's size is polled because it may
    // follow later.
    QTRY_COMPARE_WITH_TIMEOUT(title->size(), QSize(500, 6 + 28), 30000);
    bar->showTitle(true);
    QCOMPARE(bar->height(), 60);
    QTRY_COMPARE_WITH_TIMEOUT(title->size(), QSize(500, 60), 30000);
}

QTEST_MAIN(TestDragProxy)
#include "tst_dragproxy.moc"
