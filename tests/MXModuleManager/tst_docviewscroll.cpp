// Scrolling through the real widget: the 20 ms coalescing of the
// continuous modes, screen paging by wheel and keys, the current page of the
// two-page modes, dragging with the hand, and pages under a point.

#include "viewtest.h"

#include <QtTest>

using namespace ViewTest;

namespace {

// The current-page announcements in the order they came: "4" for the
// number, "'4'" for the text.
struct PageLog
{
    QStringList entries;
    explicit PageLog(MXDocViewScene *view)
    {
        QObject::connect(view, qOverload<int>(&MXDocViewScene::currentPageChanged), view,
                         [this](int page) { entries << QString::number(page); });
        QObject::connect(view, qOverload<QString>(&MXDocViewScene::currentPageChanged), view,
                         [this](const QString &page) { entries << QStringLiteral("'%1'").arg(page); });
    }
};

// A move with the left button down (QTest's own moves carry no buttons).
void dragTo(QWidget *widget, QPoint pos)
{
    QMouseEvent event(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class tst_DocViewScroll : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fastScrollIsHandledOncePerTimer();
    void gotoPageTellsThePageAtOnce();
    void lastPageIsTheCurrentOneAfterAJump_data();
    void lastPageIsTheCurrentOneAfterAJump();
    void screenModesTurnOneRowPerStep_data();
    void screenModesTurnOneRowPerStep();
    void tallPageScrollsWithinBeforeTurning();
    void handDragScrolls();
    void handDragInScreenModeStaysOnPage();
    void horizontalScrollKeepsThePage();
    void pageUnderAPoint();
};

void tst_DocViewScroll::initTestCase()
{
    MXUtil_setScaleDpi(96);
}

void tst_DocViewScroll::fastScrollIsHandledOncePerTimer()
{
    // A4 pages: page n starts at 10 + (n - 1) * 1133.
    Fixture f(30, QSize(794, 1123));
    QCOMPARE(f.view->curPageNo(), 1);
    PageLog log(f.view.get());
    // The first change is handled at once...
    f.vbar()->setValue(1200);
    QCOMPARE(log.entries, QStringList({"2", "'2'"}));
    // ...those within the next 20 ms only record the position...
    f.vbar()->setValue(2400);
    f.vbar()->setValue(3500);
    QCOMPARE(f.view->curPageNo(), 2);
    // ...and the latest one is handled when the timer expires.
    QTRY_COMPARE_WITH_TIMEOUT(f.view->curPageNo(), 4, 30000);
    QTest::qWait(40);
    QCOMPARE(log.entries, QStringList({"2", "'2'", "4", "'4'"}));
    // Staying on the page says nothing.
    f.vbar()->setValue(3600);
    QTest::qWait(40);
    QCOMPARE(log.entries.size(), 4);
}

void tst_DocViewScroll::gotoPageTellsThePageAtOnce()
{
    Fixture f(30, QSize(794, 1123));
    // The first change is handled at once and starts the scroll timer: the
    // jump below comes while it runs.
    f.vbar()->setValue(500);
    PageLog log(f.view.get());
    f.view->gotoPage(12);
    QCOMPARE(log.entries, QStringList({"12", "'12'"}));
    // The start of a page is g pixels below the viewport's top.
    QCOMPARE(f.view->getPageArea(12).top() - f.vbar()->value(), 10);
    // Pages outside the document go nowhere.
    f.view->gotoPage(0);
    f.view->gotoPage(31);
    QCOMPARE(f.view->curPageNo(), 12);
    // The same reading mode again changes nothing.
    f.vbar()->setValue(f.vbar()->value() + 300);
    const int value = f.vbar()->value();
    f.view->changeReadMode(0);
    QCOMPARE(f.vbar()->value(), value);
}

void tst_DocViewScroll::lastPageIsTheCurrentOneAfterAJump_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("current"); // the page box after the jump to the last page
    // A4 pages at 30 % in a 1000 x 800 viewport: in the continuous modes
    // the last rows all fit on the screen together.
    QTest::newRow("single continuous") << 0 << 10 << 10;
    QTest::newRow("two continuous, even count") << 2 << 10 << 9;
    QTest::newRow("two continuous, odd count") << 2 << 9 << 9;
    QTest::newRow("two continuous with cover") << 4 << 10 << 10;
    QTest::newRow("two pages") << 3 << 10 << 9;
}

void tst_DocViewScroll::lastPageIsTheCurrentOneAfterAJump()
{
    QFETCH(int, mode);
    QFETCH(int, pages);
    QFETCH(int, current);
    Fixture f(pages, QSize(794, 1123), mode, QSize(1000, 800));
    f.view->changeZoomMode(0);
    f.doc.setScale(0.3f);
    QTRY_VERIFY_WITH_TIMEOUT(f.vbar()->maximum() > 0, 30000);
    f.view->gotoPage(pages);
    QCOMPARE(f.view->curPageNo(), current);
    // Still so once the scroll timer and the renders have run.
    QVERIFY(waitIdle(*f.view));
    QTest::qWait(0);
    QCOMPARE(f.view->curPageNo(), current);
    // A scroll from there is read from the screen again.
    f.view->gotoPage(1);
    QCOMPARE(f.view->curPageNo(), 1);
}

void tst_DocViewScroll::screenModesTurnOneRowPerStep_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QList<int>>("pages");
    // Pages that fit the screen (700 < 800 - 2g).
    QTest::newRow("mode 1, wheel") << 1 << "wheel" << QList<int>{2, 3, 4, 5, 5};
    QTest::newRow("mode 1, PageDown") << 1 << "key" << QList<int>{2, 3, 4, 5};
    QTest::newRow("mode 3: always a row's odd page") << 3 << "wheel" << QList<int>{3, 5, 7, 9};
    QTest::newRow("mode 5: page 1, then even pages") << 5 << "wheel" << QList<int>{2, 4, 6, 8};
    QTest::newRow("mode 5, PageDown") << 5 << "key" << QList<int>{2, 4, 6};
}

void tst_DocViewScroll::screenModesTurnOneRowPerStep()
{
    QFETCH(int, mode);
    QFETCH(QString, step);
    QFETCH(QList<int>, pages);
    const int count = mode == 1 ? 5 : 9;
    Fixture f(count, mode == 1 ? QSize(600, 700) : QSize(400, 700), mode);
    QCOMPARE(f.view->curPageNo(), 1);
    QList<int> seen;
    for (int i = 0; i < pages.size(); ++i) {
        if (step == QLatin1String("wheel"))
            wheel(f.view->viewport(), -120);
        else
            QTest::keyClick(f.view.get(), Qt::Key_PageDown);
        seen << f.view->curPageNo();
        // The whole row is on screen.
        const QRect page = f.view->getPageArea(f.view->curPageNo());
        QVERIFY(f.screen().contains(page));
    }
    QCOMPARE(seen, pages);
    // Back up to the first row, one row per notch.
    QList<int> back;
    for (int i = 0; i < pages.size() + 1; ++i) {
        wheel(f.view->viewport(), 120);
        back << f.view->curPageNo();
    }
    QCOMPARE(back.last(), 1);
    for (int i = 1; i < back.size(); ++i)
        QVERIFY(back.at(i) <= back.at(i - 1));
}

void tst_DocViewScroll::tallPageScrollsWithinBeforeTurning()
{
    // Pages taller than the screen: the wheel scrolls inside page 1 until
    // its bottom margin shows; the next notch goes to page 2's start.
    Fixture f(3, QSize(600, 1400), 1);
    int notches = 0;
    while (f.view->curPageNo() == 1 && notches < 200) {
        wheel(f.view->viewport(), -120);
        ++notches;
        if (f.view->curPageNo() == 1)
            QVERIFY(f.vbar()->value() + 800 <= f.view->getPageArea(1).bottom() + 10 + 1);
    }
    QVERIFY(notches > 5);
    QCOMPARE(f.view->curPageNo(), 2);
    QCOMPARE(f.view->getPageArea(2).top(), f.vbar()->value());
}

void tst_DocViewScroll::handDragScrolls()
{
    Fixture f(10, QSize(1200, 1123));
    f.view->setTool(0);
    QCOMPARE(f.view->viewport()->cursor().shape(), Qt::OpenHandCursor);
    f.vbar()->setValue(1000);
    f.hbar()->setValue(0);
    QTest::qWait(30);
    QWidget *viewport = f.view->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(500, 400));
    QCOMPARE(viewport->cursor().shape(), Qt::ClosedHandCursor);
    dragTo(viewport, QPoint(470, 250));
    dragTo(viewport, QPoint(450, 100));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(450, 100));
    QCOMPARE(f.vbar()->value(), 1300);
    QCOMPARE(f.hbar()->value(), 50);
    QCOMPARE(viewport->cursor().shape(), Qt::OpenHandCursor);
}

void tst_DocViewScroll::handDragInScreenModeStaysOnPage()
{
    Fixture f(4, QSize(600, 700), 1);
    f.view->gotoPage(2, QPoint(0, 0));
    const int home = f.vbar()->value();
    QWidget *viewport = f.view->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(500, 400));
    dragTo(viewport, QPoint(500, 100));
    QCOMPARE(f.view->curPageNo(), 2);
    QCOMPARE(f.vbar()->value(), home);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(500, 100));
    QCOMPARE(f.view->curPageNo(), 2);
}

void tst_DocViewScroll::horizontalScrollKeepsThePage()
{
    Fixture f(5, QSize(1500, 1123));
    f.view->gotoPage(3);
    QVERIFY(waitIdle(*f.view));
    PageLog log(f.view.get());
    f.fake->clearCalls();
    f.hbar()->setValue(f.hbar()->maximum());
    QVERIFY(log.entries.isEmpty());
    QCOMPARE(f.view->curPageNo(), 3);
    // What came into view is rendered.
    QVERIFY(waitIdle(*f.view));
    QVERIFY(!f.fake->calls().isEmpty());
}

void tst_DocViewScroll::pageUnderAPoint()
{
    Fixture f(5, QSize(794, 1123));
    f.vbar()->setValue(1000);
    // Content row 1137 lies in the gap between pages 1 and 2.
    QCOMPARE(f.view->getPageNoByPos(QPoint(500, 137)), 0);
    QCOMPARE(f.view->getPageNoByPos(QPoint(500, 100)), 1);
    QCOMPARE(f.view->getPageNoByPos(QPoint(500, 200)), 2);
    QCOMPARE(f.view->getPageNoByPos(QPoint(50, 200)), 0); // beside the page
    QCOMPARE(f.view->firstPageNo(), 1);
    f.vbar()->setValue(1200);
    QTest::qWait(30);
    QCOMPARE(f.view->firstPageNo(), 2);
}

QTEST_MAIN(tst_DocViewScroll)
#include "tst_docviewscroll.moc"
