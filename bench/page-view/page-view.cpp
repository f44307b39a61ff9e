// The page view at 1920 x 1080, offscreen:
//  - time to the first painted page of a generated 1,000-page OFD (text and
//    shapes on every page) and of valgrind_manual.pdf, at 100 % and in fit
//    width: in all, in the engine, and the blocks rendered;
//  - a wheel step every 16 ms through 100 pages: the GUI thread's paint
//    time per frame (p50, p95, max, frames over 16 ms), blocks rendered and
//    cancelled;
//  - peak cache bytes and resident memory against the cap after that
//    scroll, after a pattern of jumps, and at 400 %.

#include "MXDocManager.h"
#include "MXDocViewPageCached.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXScale.h"
#include "mirvextest.h"
#include "ofdbook.h"
#include "../benchstats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const QSize kViewport(1920, 1080);

// The view with its paint handler timed.
class TimedView : public MXDocViewScene
{
public:
    // Holds one entry in milliseconds for each paint event. scrollAndJump clears it after the
    // first render, so its percentiles cover only the frames painted from then on.
    std::vector<double> paintMs;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QElapsedTimer clock;
        clock.start();
        MXDocViewScene::paintEvent(event);
        paintMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
};

// Sizes the outer widget so that the viewport inside it is exactly kViewport. The difference
// between the two is the frame and scroll bars: a view of 1000 wide with a viewport of 986 is
// resized to 1934. Handling events may change that difference, for instance when a scroll bar
// comes or goes, hence the repeated passes.
void placeViewport(QWidget &view, QWidget *viewport)
{
    for (int i = 0; i < 4; ++i) {
        view.resize(kViewport + (view.size() - viewport->size()));
        QCoreApplication::processEvents();
    }
}

// Pumps events until the view reports no rendering or the limit passes, and returns which it was.
// The callers here ignore the result, so after a timeout they print the figures reached by then.
bool waitIdle(MXDocViewScene &view, int ms = 120000)
{
    QElapsedTimer clock;
    clock.start();
    while (!view.isRenderIdle() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // One more turn handles events posted as rendering finished; the state is read again
    // afterwards because they may have started new work.
    QCoreApplication::processEvents();
    return view.isRenderIdle();
}

// Whether every block of page 1 that meets the screen is rendered.
bool firstPageShown(MXDocViewScene &view)
{
    // The page area and the block rectangles are in scrolled-content coordinates, so the screen
    // rectangle takes the scroll bar values as its origin to be comparable with them.
    const QRect page = view.getPageArea(1);
    const QRect screen(QPoint(view.horizontalScrollBar()->value(), view.verticalScrollBar()->value()),
                       view.viewport()->size());
    const int block = MXUtil_scalePixel(1000);
    // Rounds up to whole blocks: with a block of 1000, a page 1654 wide gives (1654 + 999) / 1000
    // = 2 columns.
    const int cols = page.width() <= block ? 1 : (page.width() + block - 1) / block;
    const int rows = page.height() <= block ? 1 : (page.height() + block - 1) / block;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < cols; ++column) {
            const QRect b(page.left() + column * block, page.top() + row * block, block, block);
            // Blocks are numbered from 1, row by row: with 2 columns, row 1, column 0 is block 3.
            // Blocks off the screen are skipped, so the page counts as shown before all of it is
            // rendered.
            if (b.intersects(screen) && !view.pageCache()->hasPageBlockPixmap(1, row * cols + column + 1))
                return false;
        }
    }
    return true;
}

// Times opening and first display separately: the clock restarts once the empty view has its final
// size, so showing and resizing the window count in neither figure.
void firstPage(const QString &name, const QString &path, int zoomMode)
{
    QElapsedTimer clock;
    clock.start();
    MXDocument *doc = MXDocManager::instance()->open(path);
    if (!doc) {
        std::printf("%-28s cannot open %s\n", qPrintable(name), qPrintable(path));
        return;
    }
    const double opened = double(clock.nsecsElapsed()) / 1e6;
    TimedView view;
    view.show();
    placeViewport(view, view.viewport());
    clock.restart();
    view.loadDoc(doc);
    view.changeReadMode(0);
    view.changeZoomMode(zoomMode);
    view.initFinished();
    while (!firstPageShown(view) && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    // repaint() paints at once instead of posting an event, so the figure includes putting the
    // finished blocks on screen.
    view.viewport()->repaint();
    const double shown = double(clock.nsecsElapsed()) / 1e6;
    // This snapshot is taken before waiting for idle, so it holds the work done up to the first
    // page; the later one also takes in the blocks rendered after that.
    const MXDocViewScene::RenderStats first = view.renderStats();
    waitIdle(view);
    const MXDocViewScene::RenderStats idle = view.renderStats();
    std::printf("%-28s %-9s open %7.1f ms  first page %7.1f ms (engine %7.1f ms, %2d blocks)  "
                "idle with margin: %2d blocks, engine %7.1f ms\n",
                qPrintable(name), zoomMode == 1 ? "fit width" : "100 %", opened, shown,
                double(first.engineNanos) / 1e6, first.blocksRendered, idle.blocksRendered,
                double(idle.engineNanos) / 1e6);
    // The view lets go of the document before the manager closes it, because the view itself lives
    // until the end of the function.
    view.loadDoc(nullptr);
    MXDocManager::instance()->close(path);
    QCoreApplication::processEvents();
}

// Runs the scroll, the jumps and the 400 % pass on one view and one cache, so each starts with
// what the previous one left cached. The cache peak is reset before each, while the resident
// figure is the process's value at the time of printing.
void scrollAndJump(const QString &name, const QString &path)
{
    MXDocument *doc = MXDocManager::instance()->open(path);
    if (!doc)
        return;
    TimedView view;
    view.show();
    placeViewport(view, view.viewport());
    view.loadDoc(doc);
    view.changeZoomMode(4);
    view.initFinished();
    // The first render has to finish before the counters are reset, or its blocks and paints would
    // be counted as part of the scroll.
    waitIdle(view);
    MXDocViewPageCached *cache = view.pageCache();
    cache->resetPeak();
    view.resetRenderStats();
    view.paintMs.clear();

    // A wheel step every 16 ms until page 101 is reached.
    QElapsedTimer clock;
    clock.start();
    // Deadlines are counted from the start of the scroll, not from the previous step. If the step
    // due at 16 ms ends at 56 ms, those due at 32 and 48 ms follow without waiting.
    qint64 nextFrame = 0;
    int steps = 0;
    QWidget *viewport = view.viewport();
    // The step limit ends the loop for a document that never reaches page 101.
    while (view.curPageNo() < 101 && steps < 20000) {
        while (clock.elapsed() < nextFrame)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        nextFrame += 16;
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        // An angle delta of -360 is three ordinary wheel notches of 120 towards the end of the
        // document; the pixel delta is left empty.
        QWheelEvent wheel(at, viewport->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, -360), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        // Requests a paint even if the wheel step didn't cause one; Qt merges pending updates, and
        // the next line delivers them.
        viewport->update();
        QCoreApplication::processEvents();
        ++steps;
    }
    const double seconds = double(clock.elapsed()) / 1000.0;
    // Jobs still running when the scroll ends are let finish, so the counts below include them.
    waitIdle(view);
    const MXDocViewScene::RenderStats stats = view.renderStats();
    const auto over = std::count_if(view.paintMs.begin(), view.paintMs.end(), [](double ms) { return ms > 16.0; });
    std::printf("%-28s scroll through 100 pages: %d wheel steps in %.1f s, %zu frames, paint p50 %.2f ms, "
                "p95 %.2f ms, max %.2f ms, %ld over 16 ms\n",
                qPrintable(name), steps, seconds, view.paintMs.size(), percentile(view.paintMs, 0.5),
                percentile(view.paintMs, 0.95),
                view.paintMs.empty() ? 0.0 : *std::max_element(view.paintMs.begin(), view.paintMs.end()), long(over));
    std::printf("%-28s   blocks rendered %d, cancelled %d (dropped from the queue %d, stale results %d)\n",
                qPrintable(name), stats.blocksRendered, stats.jobsDropped + stats.staleResults, stats.jobsDropped,
                stats.staleResults);
    const qint64 cap = cache->byteLimit();
    std::printf("%-28s   after the scroll: cache peak %.1f MB of %.0f MB, resident %ld MB\n", qPrintable(name),
                double(cache->peakByteCount()) / 1048576.0, double(cap) / 1048576.0, residentKiB() / 1024);

    cache->resetPeak();
    const int pages = doc->getPageCount();
    // Mixes far and near targets in both directions: for 1,000 pages it visits 1000, 500, 3, 993,
    // 333, 1 and 750. In a short document pages - 7 or a quotient can fall below 1, which the max
    // below corrects.
    for (int page : {pages, pages / 2, 3, pages - 7, pages / 3, 1, pages / 4 * 3}) {
        view.gotoPage(std::max(1, page));
        waitIdle(view);
    }
    std::printf("%-28s   after jumps: cache peak %.1f MB, resident %ld MB\n", qPrintable(name),
                double(cache->peakByteCount()) / 1048576.0, residentKiB() / 1024);

    cache->resetPeak();
    // The scale is set on the document, not on the view. Waiting before the scroll lets the blocks
    // at the new scale settle first.
    doc->setScale(4.0f);
    waitIdle(view);
    for (int i = 0; i < 40; ++i) {
        // The scroll bar clamps the value to its maximum, so on a short document the later steps
        // stay at the end.
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + 700);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 16);
    }
    waitIdle(view);
    std::printf("%-28s   at 400 %%: cache peak %.1f MB, resident %ld MB\n", qPrintable(name),
                double(cache->peakByteCount()) / 1048576.0, residentKiB() / 1024);
    view.loadDoc(nullptr);
    MXDocManager::instance()->close(path);
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char *argv[])
{
    // Must come before QApplication is constructed, since that is when Qt chooses the platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MXDocManager::instance();

    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("book-1000.ofd"));
    // Without the generated book the main figures can't be made, so this failure ends the run with
    // 1; a missing PDF only leaves its rows out.
    if (!MirvexTest::writeFile(book, MirvexTest::makeOfdBook(1000, true))) {
        std::fprintf(stderr, "page-view: cannot write %s\n", qPrintable(book));
        return 1;
    }
    QString pdf = argc > 1 ? QString::fromLocal8Bit(argv[1])
                           : MirvexTest::samplesDir() + QStringLiteral("/valgrind_manual.pdf");

    std::printf("page view, viewport %dx%d, resident at start %ld MB\n", kViewport.width(), kViewport.height(),
                residentKiB() / 1024);
    // Mode 4 is labelled 100 % and mode 1 fit width in firstPage's output.
    for (int zoomMode : {4, 1}) {
        firstPage(QStringLiteral("1,000-page OFD"), book, zoomMode);
        if (QFileInfo::exists(pdf))
            firstPage(QFileInfo(pdf).fileName(), pdf, zoomMode);
    }
    scrollAndJump(QStringLiteral("1,000-page OFD"), book);
    if (QFileInfo::exists(pdf))
        scrollAndJump(QFileInfo(pdf).fileName(), pdf);
    else
        std::printf("(%s not found: the PDF figures are left out)\n", qPrintable(pdf));
    return 0;
}
