// Blocks rendered off the GUI thread: what is asked of the document, what
// is kept, what is shown, and what happens to late results.  The fake
// document paints each page in its own colour (with zoom, rotation and
// content version) over a checkerboard of its own view coordinates.
//
// Deleting the view or closing the document with blocks queued and one
// running is checked here under AddressSanitizer; this file was also run by
// hand under ThreadSanitizer, with tests/common/tsan-qt-locks.cpp preloaded
// as described there, without reports (the one race it found, the job list
// shared between the GUI thread and the worker, is mended).

#include "viewtest.h"

#include "MXDocViewPageCached.h"
#include "MXDocViewScene_p.h"

#include "MXDocViewRenderQueue.h"

#include <QtTest>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace ViewTest;

inline uint qHash(const QRect &rect, uint seed = 0)
{
    return qHash(qMakePair(qMakePair(rect.left(), rect.top()), qMakePair(rect.width(), rect.height())), seed);
}

namespace {

const QSize kA4(794, 1123);

// Releases a held renderer from another thread after a while, or at once
// when it goes: the GUI thread is about to wait for the render to end.
class DelayedRelease
{
public:
    DelayedRelease(FakeDocumentPrivate *fake, int ms)
        : m_thread([this, fake, ms]() {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, std::chrono::milliseconds(ms), [this]() { return m_finished; }))
                  m_fired = true;
              fake->release();
          })
    {
    }
    ~DelayedRelease()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

    // The release came from the ceiling, not from the test: whatever
    // waited for the held renderer came back only then.
    bool fired()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_fired;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    bool m_fired = false;
    std::thread m_thread;
};

// Every pixel of the viewport that lies on a page shows that page's
// colour for the zoom, rotation and version given, at the right place of
// the checkerboard; returns the first pixel that does not, or "".
QString pagesShowRightPixels(Fixture &f, float zoom, int rotate, const QHash<int, int> &versions = {})
{
    const QImage shot = grabViewport(*f.view);
    const QPoint scroll(f.hbar()->value(), f.vbar()->value());
    for (int page = 1; page <= f.doc.getPageCount(); ++page) {
        const QRect rect = f.view->getPageArea(page).translated(-scroll).intersected(shot.rect());
        if (rect.isEmpty())
            continue;
        const QPoint origin = f.view->getPageArea(page).topLeft() - scroll;
        for (int y = rect.top(); y <= rect.bottom(); y += 7) {
            for (int x = rect.left(); x <= rect.right(); x += 7) {
                const QRgb expected =
                    FakeDocumentPrivate::colourOf(page, versions.value(page, 0), zoom, rotate, QPoint(x, y) - origin);
                if (shot.pixel(x, y) != expected)
                    return QStringLiteral("page %1 at %2,%3: %4 instead of %5")
                        .arg(page).arg(x).arg(y)
                        .arg(QColor(shot.pixel(x, y)).name(), QColor(expected).name());
            }
        }
    }
    return QString();
}

// Every block the view keeps to paint: the first whose picture is not of
// its page's content version at the zoom and turn given (red and green
// tell them apart; blue is the checkerboard), or "".
QString keptBlocksAreCurrent(Fixture &f, float zoom, int rotate, const QHash<int, int> &versions = {})
{
    MXDocViewPageCached *cache = f.view->pageCache();
    for (long page : cache->pages()) {
        for (int block = 1; block <= 64; ++block) {
            stMXPageCachedItem *item = cache->getPageBlockPixmap(page, block);
            if (!item || !item->pixmap)
                continue;
            const QRgb seen = item->pixmap->toImage().pixel(0, 0);
            const QRgb wanted =
                FakeDocumentPrivate::colourOf(int(page), versions.value(int(page), 0), zoom, rotate, QPoint());
            if (qRed(seen) != qRed(wanted) || qGreen(seen) != qGreen(wanted))
                return QStringLiteral("page %1, block %2 (zoom %3): %4 instead of %5")
                    .arg(page)
                    .arg(block)
                    .arg(double(item->zoom))
                    .arg(QColor(seen).name(), QColor(wanted).name());
        }
    }
    return QString();
}

// Checks the blocks the view keeps each time a result reaches it, after
// the view has handled the result: a stale picture taken and replaced
// later would not show at the end.
class KeptBlocksWatch
{
public:
    KeptBlocksWatch(Fixture &f, float zoom, int rotate, const QHash<int, int> &versions = {})
    {
        m_connection = QObject::connect(f.view->renderQueue(), &MXDocViewRenderQueue::blockRendered, f.view.get(),
            [this, &f, zoom, rotate, versions]() {
                const QString wrong = keptBlocksAreCurrent(f, zoom, rotate, versions);
                if (!wrong.isEmpty() && m_wrong.isEmpty())
                    m_wrong = wrong;
            });
    }
    ~KeptBlocksWatch() { QObject::disconnect(m_connection); }
    QString wrong() const { return m_wrong; }

private:
    QMetaObject::Connection m_connection;
    QString m_wrong;
};

// The blocks of the pages on screen that meet the screen.
QSet<QPair<int, QRect>> visibleBlocks(Fixture &f)
{
    QSet<QPair<int, QRect>> blocks;
    const QRect screen = f.screen();
    for (int page = 1; page <= f.doc.getPageCount(); ++page) {
        const QRect rect = f.view->getPageArea(page);
        if (!rect.intersects(screen))
            continue;
        const int count = MXDocViewScenePrivate::getRenderBlockCount(rect.size());
        for (int block = 1; block <= count; ++block) {
            const QRect b = MXDocViewScenePrivate::getRenderBlockRect(rect.size(), block);
            if (b.translated(rect.topLeft()).intersects(screen))
                blocks.insert(qMakePair(page, b));
        }
    }
    return blocks;
}

// Where the fake drew a call, as a block of its page in view coordinates.
QRect callRect(Fixture &f, const FakeDocumentPrivate::RenderCall &call)
{
    return f.fake->deviceRect(call.page, call.area, call.zoom, call.rotate);
}

} // namespace

class tst_DocViewRender : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void rendersOffTheGuiThreadAfterInitFinished();
    void shownPixelsAreTheDocumentsAtEveryRotation_data();
    void shownPixelsAreTheDocumentsAtEveryRotation();
    void scrollingDownLeavesNothingAbove();
    void blockRenderingWhileScrolledAwayIsNotKept();
    void zoomRendersEachVisibleBlockOnce();
    void resultOfAnOldZoomIsNotKept();
    void updateViewDuringARenderShowsTheNewContent();
    void flingRendersOnlyWhereItStops();
    void cacheStaysUnderItsCapAcrossJumps();
    void resizesInFitWidthRenderOnlyTheLastZoom();
    void heldRendererDoesNotStopTheView();
    void deletingTheViewStopsTheRunningBlock();
    void closingTheDocumentStopsRendering();
    void secondLoadDocDropsTheFirst();
    void blockStoppedFromOutsideIsAskedForAgain();
    void noticeFollowsThePicturesShown();
    void cacheKeepsWhatIsVisible();
};

void tst_DocViewRender::initTestCase()
{
    MXUtil_setScaleDpi(96);
}

void tst_DocViewRender::rendersOffTheGuiThreadAfterInitFinished()
{
    Fixture f(8, kA4, 0, QSize(1000, 800), false);
    // The window applies its modes first; nothing is rendered meanwhile.
    f.view->changeReadMode(2);
    f.view->changeZoomMode(1);
    f.vbar()->setValue(300);
    f.view->updateView(-1);
    QTest::qWait(50);
    QVERIFY(f.fake->calls().isEmpty());
    grabViewport(*f.view);

    QSignalSpy idle(f.view.get(), &MXDocViewScene::renderIdle);
    f.view->initFinished();
    QVERIFY(idle.wait(10000) || f.view->isRenderIdle());
    QVERIFY(waitIdle(*f.view));
    const QList<FakeDocumentPrivate::RenderCall> calls = f.fake->calls();
    QVERIFY(!calls.isEmpty());
    for (const auto &call : calls)
        QVERIFY(!call.onGuiThread);
    QCOMPARE(pagesShowRightPixels(f, f.doc.getScale(), 0), QString());
}

void tst_DocViewRender::shownPixelsAreTheDocumentsAtEveryRotation_data()
{
    QTest::addColumn<int>("rotate");
    QTest::addColumn<float>("zoom");
    QTest::newRow("0 at 1.0") << 0 << 1.0f;
    QTest::newRow("90 at 1.5 (blocks of 1000 split the page)") << 90 << 1.5f;
    QTest::newRow("180 at 0.5") << 180 << 0.5f;
    QTest::newRow("270 at 2.0") << 270 << 2.0f;
}

void tst_DocViewRender::shownPixelsAreTheDocumentsAtEveryRotation()
{
    QFETCH(int, rotate);
    QFETCH(float, zoom);
    Fixture f(4, kA4);
    f.doc.setRotate(rotate);
    f.doc.setScale(zoom);
    f.vbar()->setValue(f.vbar()->maximum() / 3);
    f.hbar()->setValue((f.hbar()->minimum() + f.hbar()->maximum()) / 2 + 7);
    QTest::qWait(30);
    QVERIFY(waitIdle(*f.view));
    QCOMPARE(pagesShowRightPixels(f, zoom, rotate), QString());
}

void tst_DocViewRender::scrollingDownLeavesNothingAbove()
{
    Fixture f(30, kA4);
    QVERIFY(waitIdle(*f.view));
    // Scrolled a screen at a time from page 1 to page 20, and a wheel
    // notch further.
    while (f.view->curPageNo() < 20) {
        const int before = f.vbar()->value();
        QTest::keyClick(f.view.get(), Qt::Key_PageDown);
        QTest::qWait(25);
        QVERIFY(f.vbar()->value() > before);
    }
    wheel(f.view->viewport(), -120);
    QTest::qWait(25);
    QVERIFY(waitIdle(*f.view));
    const int top = f.vbar()->value();
    for (long page : f.view->pageCache()->pages())
        QVERIFY2(f.view->getPageArea(int(page)).bottom() >= top, qPrintable(QString::number(page)));
    QCOMPARE(pagesShowRightPixels(f, 1.0f, 0), QString());
}

void tst_DocViewRender::blockRenderingWhileScrolledAwayIsNotKept()
{
    Fixture f(30, kA4, 0, QSize(1000, 800), false);
    f.fake->hold();
    f.view->initFinished();
    QVERIFY(f.fake->waitUntilInside()); // a block of page 1 is rendering
    f.view->gotoPage(20);
    QCOMPARE(f.view->curPageNo(), 20);
    f.fake->release();
    QVERIFY(waitIdle(*f.view));
    const int top = f.vbar()->value();
    for (long page : f.view->pageCache()->pages())
        QVERIFY2(f.view->getPageArea(int(page)).bottom() >= top, qPrintable(QString::number(page)));
    QCOMPARE(pagesShowRightPixels(f, 1.0f, 0), QString());
}

void tst_DocViewRender::zoomRendersEachVisibleBlockOnce()
{
    Fixture f(10, kA4);
    QVERIFY(waitIdle(*f.view));
    f.vbar()->setValue(1500);
    QVERIFY(waitIdle(*f.view));
    f.fake->clearCalls();
    f.doc.setScale(1.7f);
    QVERIFY(waitIdle(*f.view));

    const QList<FakeDocumentPrivate::RenderCall> calls = f.fake->calls();
    QSet<QPair<int, QRect>> rendered;
    for (const auto &call : calls) {
        QCOMPARE(call.zoom, 1.7f);
        const auto key = qMakePair(call.page, callRect(f, call));
        QVERIFY2(!rendered.contains(key), "a block was rendered twice");
        rendered.insert(key);
    }
    // Everything on screen, and at most one screen more.
    const QSet<QPair<int, QRect>> visible = visibleBlocks(f);
    QVERIFY(!visible.isEmpty());
    for (const auto &block : visible)
        QVERIFY(rendered.contains(block));
    QVERIFY(rendered.size() <= 2 * visible.size() + 2);
    QCOMPARE(pagesShowRightPixels(f, 1.7f, 0), QString());
}

// The zoom changes while a block of the old zoom is being rendered.  The
// render after it is held, so the old block reaches the view (the queue
// cannot let it go for a newer one first); it is never kept, nor shown.
void tst_DocViewRender::resultOfAnOldZoomIsNotKept()
{
    Fixture f(4, kA4, 0, QSize(1000, 800), false);
    QSignalSpy delivered(f.view->renderQueue(), &MXDocViewRenderQueue::blockRendered);
    f.fake->hold();
    f.view->initFinished();
    QVERIFY(f.fake->waitUntilInside());
    QCOMPARE(f.fake->calls().first().zoom, 1.0f);
    f.doc.setScale(2.0f);
    KeptBlocksWatch watch(f, 2.0f, 0);
    f.fake->passOne();
    QTRY_VERIFY_WITH_TIMEOUT(!delivered.isEmpty(), 30000);
    QCOMPARE(delivered.first().at(0).value<MXDocViewRenderJob>().zoom, 1.0f);
    f.fake->release();
    QVERIFY(waitIdle(*f.view));
    QCOMPARE(watch.wrong(), QString());
    QCOMPARE(keptBlocksAreCurrent(f, 2.0f, 0), QString());
    QCOMPARE(pagesShowRightPixels(f, 2.0f, 0), QString());
}

// Page 1 is edited while its old content is being rendered: the old
// picture reaches the view (the render after it is held) and is never
// kept, nor shown; the new content is.
void tst_DocViewRender::updateViewDuringARenderShowsTheNewContent()
{
    Fixture f(3, QSize(600, 700), 0, QSize(1000, 800), false);
    QSignalSpy delivered(f.view->renderQueue(), &MXDocViewRenderQueue::blockRendered);
    f.fake->hold();
    f.view->initFinished();
    QVERIFY(f.fake->waitUntilInside());
    QCOMPARE(f.fake->calls().first().page, 1);
    f.fake->setPageVersion(1, 1);
    f.view->updateView(1);
    KeptBlocksWatch watch(f, 1.0f, 0, {{1, 1}});
    f.fake->passOne();
    QTRY_VERIFY_WITH_TIMEOUT(!delivered.isEmpty(), 30000);
    QCOMPARE(delivered.first().at(0).value<MXDocViewRenderJob>().page, 1);
    f.fake->release();
    QVERIFY(waitIdle(*f.view));
    QCOMPARE(watch.wrong(), QString());
    QCOMPARE(keptBlocksAreCurrent(f, 1.0f, 0, {{1, 1}}), QString());
    QCOMPARE(pagesShowRightPixels(f, 1.0f, 0, {{1, 1}}), QString());
}

void tst_DocViewRender::flingRendersOnlyWhereItStops()
{
    Fixture f(100, kA4);
    QVERIFY(waitIdle(*f.view));
    f.fake->clearCalls();
    // A fling: the bar runs down sixty screens, each step handled as it
    // comes, the scroll timer firing now and then.
    f.fake->hold();
    for (int i = 0; i < 60; ++i) {
        f.vbar()->setValue(f.vbar()->value() + 1000);
        QCoreApplication::processEvents();
        if (i % 8 == 0)
            QTest::qWait(21);
    }
    QTest::qWait(30);
    QVERIFY(f.view->curPageNo() > 50);
    const int held = f.fake->calls().size();
    f.fake->release();
    QVERIFY(waitIdle(*f.view));

    // Beyond the renders that were running when the reader moved on, only
    // the final screen and its margin were rendered.
    const QRect screen = f.screen();
    const QRect reach = screen.united(screen.translated(0, screen.height()));
    int elsewhere = 0;
    for (const auto &call : f.fake->calls()) {
        if (!f.view->getPageArea(call.page).intersects(reach))
            ++elsewhere;
    }
    QVERIFY2(elsewhere <= held, qPrintable(QStringLiteral("%1 off-screen renders, %2 held").arg(elsewhere).arg(held)));
    QVERIFY(held <= 1);
    QCOMPARE(pagesShowRightPixels(f, 1.0f, 0), QString());
}

void tst_DocViewRender::cacheStaysUnderItsCapAcrossJumps()
{
    Fixture f(500, kA4);
    MXDocViewPageCached *cache = f.view->pageCache();
    // Room for about one and a half screens of blocks.
    const qint64 cap = 5 * 1024 * 1024;
    cache->setByteLimit(cap);
    cache->resetPeak();
    for (int page = 500; page >= 1; page -= 50) {
        f.view->gotoPage(page);
        QVERIFY(waitIdle(*f.view));
        QCOMPARE(f.view->curPageNo(), page);
        QVERIFY(cache->byteCount() <= cap);
        QCOMPARE(pagesShowRightPixels(f, 1.0f, 0), QString());
    }
    f.view->gotoPage(1);
    QVERIFY(waitIdle(*f.view));
    QVERIFY2(cache->peakByteCount() <= cap, qPrintable(QString::number(cache->peakByteCount())));
}

void tst_DocViewRender::resizesInFitWidthRenderOnlyTheLastZoom()
{
    Fixture f(6, kA4);
    f.view->changeZoomMode(1);
    QVERIFY(waitIdle(*f.view));
    f.fake->clearCalls();
    f.fake->hold();
    QSignalSpy zoomModes(f.view.get(), &MXDocViewScene::zoomModeChanged);
    for (int i = 1; i <= 50; ++i) {
        f.view->resize(f.view->size() + QSize(6, 0));
        QCoreApplication::processEvents();
    }
    QVERIFY(zoomModes.size() >= 50);
    const float last = f.doc.getScale();
    f.fake->release();
    QVERIFY(waitIdle(*f.view));
    int otherZoom = 0;
    for (const auto &call : f.fake->calls()) {
        if (call.zoom != last)
            ++otherZoom;
    }
    // Only the render that was running when the resizing began.
    QVERIFY2(otherZoom <= 1, qPrintable(QString::number(otherZoom)));
    QCOMPARE(pagesShowRightPixels(f, last, 0), QString());
}

// With the renderer stuck inside the engine lock, the GUI thread scrolls,
// paints and follows the current page: it never waits for the engine.
void tst_DocViewRender::heldRendererDoesNotStopTheView()
{
    Fixture f(40, kA4, 0, QSize(1000, 800), false);
    f.fake->hold();
    f.view->initFinished();
    QVERIFY(f.fake->waitUntilInside());
    // If anything below waited for the lock, only the rescue's release
    // would let it go on, and the rescue would tell (not a clock: a loaded
    // machine takes its time over the steps below).
    DelayedRelease rescue(f.fake, 120000);
    QSignalSpy pages(f.view.get(), qOverload<int>(&MXDocViewScene::currentPageChanged));
    f.view->gotoPage(12);
    QCOMPARE(f.view->curPageNo(), 12);
    for (int i = 0; i < 10; ++i)
        wheel(f.view->viewport(), -120);
    QTest::qWait(30);
    f.doc.setScale(1.25f);
    f.view->updateView(-1);
    const QImage shot = grabViewport(*f.view);
    QVERIFY(pages.size() >= 1);
    QVERIFY(f.view->curPageNo() >= 12);
    // Pending blocks are white pages with their frames.
    const QRect page = f.view->getPageArea(f.view->curPageNo()).translated(-f.screen().topLeft());
    const QPoint inside = page.intersected(shot.rect()).center();
    QCOMPARE(QColor(shot.pixel(inside)), QColor(Qt::white));
    QVERIFY2(!rescue.fired(), "the GUI thread waited for the renderer");
    f.fake->release();
    QVERIFY(waitIdle(*f.view));
    QCOMPARE(pagesShowRightPixels(f, 1.25f, 0), QString());
}

// The view goes while its worker is inside a block that would not end on
// its own: the document's drawing is stopped rather than waited for (the
// release, a minute later, only rescues a view that waits).
void tst_DocViewRender::deletingTheViewStopsTheRunningBlock()
{
    Fixture f(20, kA4, 0, QSize(1000, 800), false);
    f.fake->hold();
    f.view->initFinished();
    QVERIFY(f.fake->waitUntilInside());
    f.view->gotoPage(10); // more blocks queued behind the running one
    const int started = f.fake->calls().size();
    {
        DelayedRelease rescue(f.fake, 60000);
        f.view.reset();
        // The view went at once; its worker sees the stop on its own.
        QTRY_COMPARE_WITH_TIMEOUT(f.fake->stoppedRenders(), 1, 30000);
    }
    // Nothing queued ran after the view went.
    QTest::qWait(50);
    QCOMPARE(f.fake->calls().size(), started);
}

void tst_DocViewRender::closingTheDocumentStopsRendering()
{
    Fixture f(20, kA4, 0, QSize(1000, 800), false);
    f.fake->hold();
    f.view->initFinished();
    QVERIFY(f.fake->waitUntilInside());
    f.view->gotoPage(10);
    {
        DelayedRelease rescue(f.fake, 60000);
        f.doc.close();
        QTRY_COMPARE_WITH_TIMEOUT(f.fake->stoppedRenders(), 1, 30000);
    }
    // The view goes on without its document's renders.
    f.view->gotoPage(15);
    f.view->updateView(-1);
    grabViewport(*f.view);
    QTest::qWait(50);
    QCOMPARE(f.fake->callsAfterClose(), 0);
    QVERIFY(f.view->isRenderIdle());
}

void tst_DocViewRender::secondLoadDocDropsTheFirst()
{
    Fixture f(20, kA4, 0, QSize(1000, 800), false);
    f.fake->hold();
    f.view->initFinished();
    QVERIFY(f.fake->waitUntilInside());
    MXDocument other;
    FakeDocumentPrivate *second = FakeDocumentPrivate::adopt(other, 3, QSize(600, 700));
    {
        DelayedRelease release(f.fake, 100);
        f.view->loadDoc(&other);
    }
    const int firstCalls = f.fake->calls().size();
    f.view->initFinished();
    QVERIFY(waitIdle(*f.view));
    // The first document's signals reach the view no more.
    f.doc.setScale(3.0f);
    QVERIFY(waitIdle(*f.view));
    QCOMPARE(f.fake->calls().size(), firstCalls);
    QVERIFY(!second->calls().isEmpty());
    QCOMPARE(f.view->getDoc(), &other);
    QCOMPARE(f.view->getPageArea(1).size(), QSize(600, 700));
    f.view.reset(); // before `other` goes
}

// The block store on its own: replacing, least recently used first, and
// what is visible stays even above the limit.
// Another user of the document stops its drawing while the view's block
// is drawn (its window went): that block, given no picture, is asked for
// again at once, and the view ends showing the page's pixels.
void tst_DocViewRender::blockStoppedFromOutsideIsAskedForAgain()
{
    Fixture f(2, kA4, 0, QSize(1000, 800), false);
    f.fake->hold();
    f.view->initFinished();
    QVERIFY(f.fake->waitUntilInside());
    const int before = f.fake->calls().size();
    f.doc.abortDrawing();
    f.fake->release();
    QVERIFY(waitIdle(*f.view));
    QVERIFY(f.view->renderStats().failedResults >= 1);
    QVERIFY(f.fake->calls().size() > before);
    QCOMPARE(pagesShowRightPixels(f, 1.0f, 0), QString());
}

// A page drawn in part carries its notice over the picture; once drawn
// whole again, the old picture still stands in (and so does its notice)
// until the new one arrives, and then the page is quiet.
void tst_DocViewRender::noticeFollowsThePicturesShown()
{
    const QString notice = QStringLiteral("本页未完整显示：页面内容过多，未能在限定时间内画完");
    Fixture f(2, kA4, 0, QSize(1000, 800), false);
    f.fake->setDrawnInPart(1, QStringLiteral("page cut short: more than 3000 ms of processor time"));
    f.view->initFinished();
    QVERIFY(waitIdle(*f.view));
    QCOMPARE(f.view->drawnInPartNotice(1), notice);
    QVERIFY(pixelsOverThePicture(*f.view, 1) > 200);

    f.fake->setDrawnInPart(1, QString());
    f.fake->setPageVersion(1, 1);
    f.fake->hold();
    f.view->updateView(1);
    QVERIFY(f.fake->waitUntilInside());
    QCOMPARE(f.view->drawnInPartNotice(1), notice);
    f.fake->release();
    QVERIFY(waitIdle(*f.view));
    QCOMPARE(f.view->drawnInPartNotice(1), QString());
    QCOMPARE(pixelsOverThePicture(*f.view, 1), 0);
    QCOMPARE(pagesShowRightPixels(f, 1.0f, 0, {{1, 1}}), QString());
}

void tst_DocViewRender::cacheKeepsWhatIsVisible()
{
    MXDocViewPageCached cache;
    auto pixmap = [](int side) { return new QPixmap(side, side); };
    const qint64 block = qint64(100) * 100 * (QPixmap(1, 1).depth() / 8);
    cache.pushPageBlockPixmap(1, 1, 1.0f, 0.0f, QRectF(), pixmap(100));
    cache.pushPageBlockPixmap(1, 1, 2.0f, 0.0f, QRectF(), pixmap(100));
    QCOMPARE(cache.getPageBlockPixmapStayCount(), 1);
    QCOMPARE(cache.getPageBlockPixmap(1, 1)->zoom, 2.0f);
    QCOMPARE(cache.byteCount(), block);

    cache.pushPageBlockPixmap(2, 1, 1.0f, 0.0f, QRectF(), pixmap(100));
    cache.pushPageBlockPixmap(3, 1, 1.0f, 0.0f, QRectF(), pixmap(100));
    delete cache.pageBlockPixmap(1, 1); // page 1 used again
    cache.setVisibleBlocks({MXDocViewPageCached::blockKey(2, 1)});
    cache.setByteLimit(2 * block);
    // Page 2 is the oldest but visible; page 3 is the least recently used.
    QVERIFY(cache.hasPageBlockPixmap(1, 1));
    QVERIFY(cache.hasPageBlockPixmap(2, 1));
    QVERIFY(!cache.hasPageBlockPixmap(3, 1));
    cache.setVisibleBlocks({MXDocViewPageCached::blockKey(1, 1), MXDocViewPageCached::blockKey(2, 1)});
    cache.setByteLimit(0);
    QCOMPARE(cache.getPageBlockPixmapStayCount(), 2);
    cache.removePagePixmap(2);
    QCOMPARE(cache.pages(), QList<long>{1});
    cache.clear();
    QCOMPARE(cache.byteCount(), 0);
}

QTEST_MAIN(tst_DocViewRender)
#include "tst_docviewrender.moc"
