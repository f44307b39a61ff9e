// Blocks, the render pass that plans them for the worker, the results that
// come back, and painting.

#include "MXDocViewScene_p.h"

#include "MXDocViewPageCached.h"
#include "MXDocument.h"
#include "MXFailureText.h"
#include "MXScale.h"
#include "MXTheme.h"
#include "MXThemeManager.h"

#include <QCoreApplication>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QSet>

#include <algorithm>
#include <cmath>

// The side of a square block in pixels. At least 1, because the block arithmetic divides by it.
int MXDocViewScenePrivate::blockSize()
{
    return std::max(1, MXUtil_scalePixel(1000));
}

// Columns and rows are rounded up: with blocks of 1000, a page of 2500 x 1000 has 3 columns and 1
// row. A zero size still counts as one block, a negative one as none. Callers pass a height of 1
// to get the number of columns alone.
int MXDocViewScenePrivate::getRenderBlockCount(const QSize &size)
{
    if (size.width() < 0 || size.height() < 0)
        return 0;
    const int b = blockSize();
    const int cols = size.width() <= b ? 1 : (size.width() + b - 1) / b;
    const int rows = size.height() <= b ? 1 : (size.height() + b - 1) / b;
    return cols * rows;
}

// Blocks are numbered from 1, row by row, and cut off at the page's edge. With blocks of 1000 on a
// page of 2500 x 1800, block 5 is column 1 of row 1 and covers (1000, 1000) to (1999, 1799). A
// number out of range gives a null rectangle.
QRect MXDocViewScenePrivate::getRenderBlockRect(const QSize &size, int block)
{
    const int count = getRenderBlockCount(size);
    if (block < 1 || block > count)
        return QRect();
    const int b = blockSize();
    const int cols = size.width() <= b ? 1 : (size.width() + b - 1) / b;
    const int column = (block - 1) % cols;
    const int row = (block - 1) / cols;
    const QPoint topLeft(column * b, row * b);
    const QPoint bottomRight(std::min(column * b + b - 1, size.width() - 1), std::min(row * b + b - 1, size.height() - 1));
    return QRect(topLeft, bottomRight);
}

QRect MXDocViewScenePrivate::blockRange(const QSize &size, const QRect &area)
{
    // Columns and rows of the blocks that meet `area` (page view
    // coordinates), as a rectangle of block indexes.
    const int b = blockSize();
    // No overlap gives a null rectangle, whose bottom of -1 also ends a loop over its rows at
    // once. A single block at index (0, 0) is 1 x 1 and so not null.
    if (getRenderBlockCount(size) == 0 || area.isEmpty())
        return QRect();
    const int cols = size.width() <= b ? 1 : (size.width() + b - 1) / b;
    const int rows = size.height() <= b ? 1 : (size.height() + b - 1) / b;
    const int c0 = std::max(0, area.left() / b);
    const int c1 = std::min(cols - 1, area.right() / b);
    const int r0 = std::max(0, area.top() / b);
    const int r1 = std::min(rows - 1, area.bottom() / b);
    // The signs are tested apart from the indexes, because integer division rounds towards zero:
    // an area ending at -5 would otherwise count as meeting column 0.
    if (area.right() < 0 || area.bottom() < 0 || c0 > c1 || r0 > r1)
        return QRect();
    return QRect(QPoint(c0, r0), QPoint(c1, r1));
}

// One is added to right and bottom because QRect counts its last pixel as inside; neighbouring
// blocks then share an edge in physical coordinates. A turned page swaps the corners: at 90
// degrees the top left maps to the lower left, hence the minimum and the absolute size.
QRectF MXDocViewScenePrivate::physicalBlockRect(int page, const QRect &block) const
{
    const QPointF a = viewPagePosTophysicalPagePos(page, QPointF(block.left(), block.top()));
    const QPointF b = viewPagePosTophysicalPagePos(page, QPointF(block.right() + 1, block.bottom() + 1));
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QSizeF(std::fabs(b.x() - a.x()), std::fabs(b.y() - a.y())));
}

// Appends a job for each block of the page that meets the area, is not cached and is not in
// flight. The area is in content coordinates, and is moved to the page's own coordinates for
// blockRange.
void MXDocViewScenePrivate::planBlocks(int page, const QRect &area, QVector<PlannedJob> &out,
                                       QSet<quint64> *visibleKeys)
{
    // A page that could not be loaded is not asked for again by every pass.
    if (isFailedPage(page))
        return;
    const QRect rect = getPageArea(page);
    const QSize size = rect.size();
    const QRect range = blockRange(size, area.translated(-rect.topLeft()));
    if (range.isNull())
        return;
    const int cols = getRenderBlockCount(QSize(size.width(), 1));
    const QPointF centre = QRectF(area).center();
    for (int row = range.top(); row <= range.bottom(); ++row) {
        for (int column = range.left(); column <= range.right(); ++column) {
            const int block = row * cols + column + 1;
            const QRect blockRect = getRenderBlockRect(size, block);
            if (!blockRect.translated(rect.topLeft()).intersects(area))
                continue;
            // Recorded before the cache is asked, so the set covers the blocks on screen that are
            // already drawn as well as those still to come.
            if (visibleKeys)
                visibleKeys->insert(MXDocViewPageCached::blockKey(page, block));
            if (cache->hasPageBlockPixmap(page, block))
                continue;
            // The job carries the zoom, rotation and both generations of this moment;
            // blockRendered compares the generations to tell whether the picture still fits.
            MXDocViewRenderJob job;
            job.page = page;
            job.block = block;
            job.viewRect = blockRect;
            job.physicalRect = physicalBlockRect(page, blockRect);
            job.zoom = zoom();
            job.rotate = rotation();
            job.generation = generation;
            job.pageGeneration = pageGeneration(page);
            if (renderQueue->isInFlight(job))
                continue;
            // The squared distance from the area's centre. It sorts the same as the distance
            // itself, so no root is taken.
            const QPointF d = QRectF(blockRect.translated(rect.topLeft())).center() - centre;
            out.append({d.x() * d.x() + d.y() * d.y(), job});
        }
    }
}

QRect MXDocViewScenePrivate::screenArea() const
{
    return QRect(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value(), viewWidth(),
                 viewHeight());
}

QRect MXDocViewScenePrivate::marginArea(const QRect &screen) const
{
    // One screen more in the direction the reader is going.
    return screen.translated(0, scrollingUp ? -screen.height() : screen.height());
}

void MXDocViewScenePrivate::postRenderTask(bool clear)
{
    if (!cache || !document || documentClosed)
        return;
    // Comes before the check for initialising and renderHold, so that a held pass still retires
    // the old pixels; the planning waits for a later call.
    if (clear)
        invalidateBlocks();
    if (initialising || renderHold > 0)
        return;

    const QRect screen = screenArea();
    const QRect margin = marginArea(screen);

    QVector<PlannedJob> visibleJobs;
    QVector<PlannedJob> marginJobs;
    QSet<quint64> visibleKeys;
    QSet<int> kept;
    for (int page : pagesInRows(screen.top(), screen.bottom())) {
        // pagesInRows compares the vertical extent alone, so a page scrolled out sideways is
        // sorted out here.
        if (!getPageArea(page).intersects(screen))
            continue;
        kept.insert(page);
        planBlocks(page, screen, visibleJobs, &visibleKeys);
    }
    for (int page : pagesInRows(margin.top(), margin.bottom())) {
        if (!getPageArea(page).intersects(margin))
            continue;
        kept.insert(page);
        planBlocks(page, margin, marginJobs, nullptr);
    }
    const auto nearestFirst = [](const PlannedJob &a, const PlannedJob &b) { return a.distance < b.distance; };
    // The stable sort keeps blocks of equal distance in page and block order.
    std::stable_sort(visibleJobs.begin(), visibleJobs.end(), nearestFirst);
    std::stable_sort(marginJobs.begin(), marginJobs.end(), nearestFirst);
    QVector<MXDocViewRenderJob> jobs;
    jobs.reserve(visibleJobs.size() + marginJobs.size());
    QSet<quint64> planned;
    // The screen's list goes first, so a block that straddles the screen's edge and appears in
    // both lists keeps its early place, and its copy from the margin is skipped.
    for (const QVector<PlannedJob> *list : {&visibleJobs, &marginJobs}) {
        for (const PlannedJob &planned_ : *list) {
            const quint64 key = MXDocViewPageCached::blockKey(planned_.job.page, planned_.job.block);
            if (!planned.contains(key)) {
                planned.insert(key);
                jobs.append(planned_.job);
            }
        }
    }

    // Pages outside the screen and its margin keep nothing.
    cache->setVisibleBlocks(visibleKeys);
    for (long page : cache->pages()) {
        if (!kept.contains(int(page)))
            cache->removePagePixmap(page);
    }
    for (auto it = standIns.begin(); it != standIns.end();) {
        if (kept.contains(it.key()))
            ++it;
        else
            it = standIns.erase(it);
    }

    // The new list is passed on even when it is empty, so that jobs waiting for a place the reader
    // has left do not linger.
    stats.jobsDropped += renderQueue->replaceJobs(jobs);
    // With no job handed over and an idle queue, the end of the pass is announced from here
    // instead of waiting for the queue's drained signal.
    if (jobs.isEmpty() && renderQueue->isIdle())
        renderQueueDrained();
}

void MXDocViewScenePrivate::invalidateBlocks()
{
    if (!cache)
        return;
    // Pixels of the old zoom, rotation or layout are never stored now.
    ++generation;
    keepStandIns();
    cache->clearAllPageBlockPixmap();
}

void MXDocViewScenePrivate::keepStandIns()
{
    if (!cache)
        return;
    // The blocks on screen stand in, scaled, for their pages until the new
    // ones arrive; a page without blocks keeps what stood in before.
    const int v = view->verticalScrollBar()->value();
    QHash<int, QVector<StandIn>> next;
    for (int page : pagesInRows(v, v + viewHeight() - 1)) {
        const QVector<StandIn> pictures = standInsOf(page);
        if (!pictures.isEmpty())
            next.insert(page, pictures);
        else if (standIns.contains(page))
            next.insert(page, standIns.value(page));
    }
    standIns = next;
}

// Takes over the cached blocks as pictures with their physical rectangles, which do not depend on
// the zoom. Each StandIn holds a QPixmap of its own, so it outlives the removal of the cache item.
// Blocks of another rotation are left out, because paintStandIns scales and moves pictures but
// does not turn them.
QVector<MXDocViewScenePrivate::StandIn> MXDocViewScenePrivate::standInsOf(int page) const
{
    QVector<StandIn> pictures;
    const int count = getRenderBlockCount(getPageArea(page).size());
    for (int block = 1; block <= count; ++block) {
        stMXPageCachedItem *item = cache->getPageBlockPixmap(page, block);
        if (item && item->pixmap && int(item->rotate) == rotation())
            pictures.append({item->physicalRect, *item->pixmap, item->drawnInPart});
    }
    return pictures;
}

// Takes one result from the queue and stores it if it still fits the zoom, the page's content and
// the place on screen. The order of the checks matters for stats: render time is counted for
// results that are then thrown away too.
void MXDocViewScenePrivate::blockRendered(const MXDocViewRenderJob &job, const QImage &image)
{
    // Thumbnails belong to the list that asked for them.
    if (job.thumbnail || !cache || documentClosed)
        return;
    stats.engineNanos += job.renderNanos;
    // generation changes for all pages at once in invalidateBlocks, pageGeneration for a single
    // page in updateView. A mismatch in either means the pixels show an outdated state.
    if (job.generation != generation || job.pageGeneration != pageGeneration(job.page)) {
        ++stats.staleResults;
        return;
    }
    if (image.isNull()) {
        // Asked for again by the next pass; at once when the drawing was
        // stopped from outside (another window of the document went while
        // this block was drawn), since no pass may come otherwise.
        ++stats.failedResults;
        if (job.stopped)
            postRenderTask(false);
        return;
    }
    if (cache->hasPageBlockPixmap(job.page, job.block))
        return;
    // A block that was already rendering when the reader scrolled away
    // would otherwise sit in the cache for a page nobody sees.
    const QRect screen = screenArea();
    const QRect area = getPageArea(job.page);
    if (!area.intersects(screen) && !area.intersects(marginArea(screen))) {
        ++stats.staleResults;
        return;
    }
    const QString noticeBefore = drawnInPartNotice(job.page);
    cache->insertPagePixmap(job.page, job.block, job.zoom, float(job.rotate), job.physicalRect,
                            new QPixmap(QPixmap::fromImage(image)), job.drawnInPart);
    ++stats.blocksRendered;
    const QRect page = getPageArea(job.page);
    const QPoint scroll(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
    // The notice stands over the page wherever the block lies, or beside
    // it, and moves off what a new block shows there.
    if (drawnInPartNotice(job.page) != noticeBefore || noticeAreas.contains(job.page))
        view->viewport()->update();
    else
        view->viewport()->update(job.viewRect.translated(page.topLeft() - scroll));
}

void MXDocViewScenePrivate::renderQueueDrained()
{
    // A scroll position still waiting for its timer is not idle yet.
    if (!isRenderIdle())
        return;
    // Once rendering is idle no more blocks are on their way, so the old pictures go. A block that
    // failed then shows as white.
    if (!standIns.isEmpty()) {
        standIns.clear();
        view->viewport()->update();
    }
    emit view->renderIdle();
}

bool MXDocViewScenePrivate::isRenderIdle() const
{
    return !initialising && !scrollDelayTimer.isActive() && renderQueue->isIdle();
}

void MXDocViewScenePrivate::stopRendering()
{
    if (renderQueue)
        renderQueue->shutDown();
}

// Draws the pages from first to last again after a change of content. -1 stands for the first or
// the last page and other values are clamped: with 12 pages, (3, 99) covers 3 to 12. If first lies
// after last, no page is renewed but a render pass still runs.
void MXDocViewScenePrivate::updateView(int first, int last)
{
    if (!document || !cache)
        return;
    const int n = pageCount();
    if (first == -1)
        first = 1;
    if (last == -1)
        last = n;
    first = std::min(std::max(first, 1), n);
    last = std::min(std::max(last, 1), n);
    for (int page = first; page <= last; ++page) {
        // A result of the old content that is still on its way is dropped.
        pageGenerations[page] = pageGeneration(page) + 1;
        // The old picture stays on screen until the new blocks arrive, so
        // that what was drawn over it (a new annotation's preview, a moved
        // frame) never blinks out.
        const QVector<StandIn> pictures = standInsOf(page);
        if (!pictures.isEmpty())
            standIns.insert(page, pictures);
        cache->removePagePixmap(page);
    }
    postRenderTask(false);
}

// The area comes in viewport coordinates and is moved by the scroll position, because the page
// tables are in content coordinates.
void MXDocViewScenePrivate::paintPage(QPainter &painter, const QRect &area)
{
    const QPoint scroll(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
    const QRect content = area.translated(scroll);
    // A page's frame lies one pixel outside it.
    for (int page : pagesInRows(content.top() - 1, content.bottom() + 1)) {
        if (getPageArea(page).adjusted(-1, -1, 1, 1).intersects(content))
            paintBlockPage(painter, page);
    }
}

bool MXDocViewScenePrivate::isFailedPage(int page) const
{
    return document && !document->pageLoadError(page).isEmpty();
}

void MXDocViewScenePrivate::paintFailedPage(QPainter &painter, int page, const QRect &area)
{
    // White, as a page still rendering, with the reason in the middle of
    // what shows of it.
    painter.fillRect(area, QColor(255, 255, 255, 255));
    // Centred in the part on screen, so the reason stays readable when a large page is scrolled.
    // Where that part is too small for the text, the page is left plain white.
    const QRect shown = area.intersected(QRect(0, 0, viewWidth(), viewHeight()));
    if (shown.isEmpty())
        return;
    const int margin = MXUtil_scalePixel(12);
    const QRect text = shown.adjusted(margin, margin, -margin, -margin);
    if (text.width() < MXUtil_scalePixel(40) || text.height() < painter.fontMetrics().height())
        return;
    const QString reason = QCoreApplication::translate("MXDocViewScene", "第%1页无法显示").arg(page)
        + QLatin1Char('\n') + document->pageLoadError(page);
    painter.save();
    painter.setPen(QColor(120, 120, 120, 255));
    painter.drawText(text, Qt::AlignCenter | Qt::TextWordWrap, reason);
    painter.restore();
}

void MXDocViewScenePrivate::paintBlockPage(QPainter &painter, int page)
{
    // The area of the last painting is forgotten first; paintDrawnInPartNotice enters it again if
    // it places a notice. blockRendered uses the entry to choose a full repaint.
    noticeAreas.remove(page);
    const QPoint scroll(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
    const QRect r = getPageArea(page).translated(-scroll);
    if (MXTheme *theme = MXThemeManager::instance()->theme()) {
        QFont font(theme->fontName());
        font.setPixelSize(MXUtil_scalePixel(12));
        painter.setFont(font);
    }
    painter.setPen(QColor(120, 120, 120, 255));
    painter.setBrush(Qt::NoBrush);
    // QPainter draws an outline one pixel beyond the rectangle's right and bottom, so the corner
    // is given as r.right() and r.bottom() and the frame still lies just outside the page on all
    // four sides.
    painter.drawRect(QRect(QPoint(r.left() - 1, r.top() - 1), QPoint(r.right(), r.bottom())));
    if (isFailedPage(page)) {
        paintFailedPage(painter, page, r);
        return;
    }

    // The rendered blocks; the rest of the page is white, or shows the
    // previous zoom's pictures until its blocks arrive.
    QRegion missing;
    const QRect viewportRect(0, 0, viewWidth(), viewHeight());
    const QRect range = blockRange(r.size(), viewportRect.intersected(r).translated(-r.topLeft()));
    const int cols = getRenderBlockCount(QSize(r.width(), 1));
    for (int row = range.top(); !range.isNull() && row <= range.bottom(); ++row) {
        for (int column = range.left(); column <= range.right(); ++column) {
            const int block = row * cols + column + 1;
            const QRect target = getRenderBlockRect(r.size(), block).translated(r.topLeft());
            // The caller owns this pixmap and deletes it after drawing; a null pointer means that
            // the block is not there yet.
            QPixmap *pixmap = cache->pageBlockPixmap(page, block);
            if (!pixmap) {
                missing += target;
                continue;
            }
            // Equal sizes are copied pixel for pixel; otherwise the picture is stretched to the
            // block's place.
            if (pixmap->size() == target.size())
                painter.drawPixmap(target.topLeft(), *pixmap);
            else
                painter.drawPixmap(QRectF(target), *pixmap, QRectF(pixmap->rect()));
            delete pixmap;
        }
    }
    if (!missing.isEmpty()) {
        painter.save();
        painter.setClipRegion(missing);
        painter.fillRect(r, QColor(255, 255, 255, 255));
        paintStandIns(painter, page, r);
        painter.restore();
    }
    const QString notice = noticeFor(page, !missing.isEmpty());
    if (!notice.isEmpty())
        paintDrawnInPartNotice(painter, page, r, notice);
}

// Maps each picture's physical corners with the current zoom: a picture of (0, 0) to (500, 500),
// unrotated at zoom 2, fills 1000 x 1000. On a turned page the corners change places, which
// normalized() puts right. Clipping is left to the caller.
void MXDocViewScenePrivate::paintStandIns(QPainter &painter, int page, const QRect &pageRect) const
{
    const auto standIn = standIns.constFind(page);
    if (standIn == standIns.constEnd())
        return;
    for (const StandIn &picture : *standIn) {
        const QPointF a = physicalPagePosToviewPagePos(page, picture.physicalRect.topLeft());
        const QPointF b = physicalPagePosToviewPagePos(page, picture.physicalRect.bottomRight());
        const QRectF target = QRectF(a, b).normalized().translated(pageRect.topLeft());
        painter.drawPixmap(target, picture.pixmap, QRectF(picture.pixmap.rect()));
    }
}

// Walks the same blocks as paintBlockPage but asks only whether each is cached, so the notice can
// be judged without painting. A page that is off screen misses nothing.
bool MXDocViewScenePrivate::missesShownBlocks(int page) const
{
    const QPoint scroll(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
    const QRect r = getPageArea(page).translated(-scroll);
    const QRect range = blockRange(r.size(), QRect(0, 0, viewWidth(), viewHeight()).intersected(r).translated(-r.topLeft()));
    const int cols = getRenderBlockCount(QSize(r.width(), 1));
    for (int row = range.top(); !range.isNull() && row <= range.bottom(); ++row) {
        for (int column = range.left(); column <= range.right(); ++column) {
            if (!cache->hasPageBlockPixmap(page, row * cols + column + 1))
                return true;
        }
    }
    return false;
}
