// Zoom modes, region zoom, navigation, and how the view follows changes of
// zoom, rotation, size, reading mode and page sizes.

#include "MXDocViewScene_p.h"

#include "MXDocViewAnnot.h"
#include "MXDocViewPageCached.h"
#include "MXDocument.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {
// Every zoom the view computes stays within 10 % and 6400 %.
const float kMinZoom = 0.1f;
const float kMaxZoom = 64.0f;

float boundedZoom(float zoom)
{
    if (!(zoom > kMinZoom))
        return kMinZoom;
    return std::min(zoom, kMaxZoom);
}
} // namespace

void MXDocViewScenePrivate::changeZoomMode(int mode)
{
    if (!document)
        return;
    zoomMode = mode;
    const int g = gap();
    const float current = zoom();
    float next = current;
    if (mode == 0) {
        next = 1.0f;
    } else if (mode >= 1 && mode <= 3 && curPage >= 1) {
        const QSize size = viewSize(curPage);
        float w = size.width();
        float h = size.height();
        if (isTwoPageMode(readMode)) {
            const QSize partner = viewSize(curPage + 1);
            w = w + g + partner.width();
            h = std::max(h, float(partner.height()));
        }
        w /= current;
        h /= current;
        const float byWidth = (viewWidth() - 2 * g) / w;
        const float byHeight = (viewHeight() - 2 * g) / h;
        // A page without size leaves the zoom as it is.
        if (w > 0 && h > 0) {
            if (mode == 1)
                next = byWidth;
            else if (mode == 2)
                next = byHeight;
            else
                next = std::min(byHeight, byWidth);
            next = boundedZoom(next);
        }
    }
    if (next != current)
        document->setScale(next);
    emit view->zoomModeChanged();
}

void MXDocViewScenePrivate::changeReadMode(int mode)
{
    if (!document || mode == readMode)
        return;
    readMode = mode;
    invalidateBlocks();
    {
        RenderHold hold(this);
        loadPageSize(1);
        // The current row's start in the new layout: the gap above it in the
        // continuous modes, its screen in the others, as a jump to a page
        // shows it. Its bare top would hide the gap, and a later zoom keeps
        // that offset.
        gotoPage(curPage, QPoint(-1, -1));
    }
    postRenderTask(false);
}

void MXDocViewScenePrivate::gotoPage(int page, QPoint pos)
{
    if (page < 1 || page > pageCount())
        return;
    const int y = pos == QPoint(-1, -1) ? startItemPosition(page) : adjustPagePos(page, pos.y());
    QScrollBar *vbar = view->verticalScrollBar();
    reachedPage = y > vbar->maximum() ? rowLead(page) : 0;
    reachedPos = vbar->maximum();
    reachedGeneration = generation;
    {
        RenderHold hold(this);
        navigating = true;
        if (!(pos.x() == -1 && y == -1)) {
            const QRect rect = getPageArea(page);
            view->horizontalScrollBar()->setValue(rect.isNull() ? pos.x() : rect.left() + pos.x());
        }
        vbar->setValue(y);
        navigating = false;
    }
    if (reachedPage > 0)
        updateCurPageNo();
    postRenderTask(false);
}

int MXDocViewScenePrivate::rowLead(int page) const
{
    if (!isTwoPageMode(readMode))
        return page;
    if (readMode == 2 || readMode == 3)
        return page % 2 == 1 ? page : page - 1;
    return (page % 2 == 1 && page > 1) ? page - 1 : page;
}

int MXDocViewScenePrivate::rowPartner(int page) const
{
    if (readMode == 2 || readMode == 3)
        return page % 2 == 1 ? page + 1 : page - 1;
    if (page == 1)
        return page;
    return page % 2 == 0 ? page + 1 : page - 1;
}

int MXDocViewScenePrivate::startItemPosition(int page) const
{
    const QRect rect = getPageArea(page);
    const int top = rect.isNull() ? 0 : rect.top();
    const int h = rect.isNull() ? 0 : rect.height();
    const int g = gap();
    const int vh = viewHeight();
    if (readMode == 0)
        return top - g;
    if (readMode == 1)
        return h < vh - 2 * g ? int(top - (vh - h) * 0.5) : top - g;
    // A page alone in its row (the last of an odd count, page 1 beside the
    // cover's empty slot) has no partner: its own top counts.
    const int partnerKey = rowPartner(page);
    const QRect partner = partnerKey >= 1 && partnerKey <= pageCount() ? getPageArea(partnerKey) : QRect();
    const int partnerTop = partner.isNull() ? top : partner.top();
    const int partnerHeight = partner.isNull() ? 0 : partner.height();
    if ((readMode == 3 || readMode == 5) && std::max(h, partnerHeight) < vh - 2 * g)
        return int(top - (vh - h) * 0.5);
    return std::min(top, partnerTop) - g;
}

int MXDocViewScenePrivate::adjustPagePos(int page, int y) const
{
    QRect u = getPageArea(page);
    if (!isScreenMode(readMode))
        return u.isNull() ? y : u.top() + y;
    int height = u.height();
    const bool united = (readMode == 3 && page % 2 == 0) || (readMode == 5 && page % 2 == 1);
    if (united) {
        const QRect before = getPageArea(page - 1);
        u = before.united(u);
        height = std::max(before.height(), height);
    }
    const int g = gap();
    const int vh = viewHeight();
    const int m = height < vh - 2 * g ? int((vh - height) * 0.5) : g;
    // The viewport cannot leave the row's screen.
    return std::min(std::max(u.top() + y, u.top() - m), u.bottom() + m - vh);
}

void MXDocViewScenePrivate::adaptPageRegion(int page, QPointF p1, QPointF p2)
{
    if (!document)
        return;
    const double dx = std::fabs(p2.x() - p1.x());
    const double dy = std::fabs(p2.y() - p1.y());
    // A region without width or height gives no zoom: nothing changes.
    if (!(dx > 0) || !(dy > 0) || !std::isfinite(dx) || !std::isfinite(dy))
        return;
    const float z = boundedZoom(float(std::min(viewWidth() / dx, viewHeight() / dy)));
    document->setScale(z);
    changeZoomMode(4);
    const QPointF target = physicalPagePosToviewPagePos(page, p1);
    gotoPage(page, QPoint(qRound(target.x()), qRound(target.y())));
}

void MXDocViewScenePrivate::keepPosition(int cur, int h, int v, QPoint fitted)
{
    // Screen modes: back to the row's screen, or to the same point of a row
    // taller than the screen.
    const QRect rect = getPageArea(cur);
    if (rect.height() < viewHeight() - 2 * gap()) {
        gotoPage(cur, fitted);
    } else {
        gotoPage(cur, QPoint(h - rect.left(), v - rect.top()));
        adjustVScrollBar();
    }
}

void MXDocViewScenePrivate::scaleChanged(float scale)
{
    const int cur = curPage;
    QScrollBar *vbar = view->verticalScrollBar();
    QScrollBar *hbar = view->horizontalScrollBar();
    const int v = vbar->value();
    const int h = hbar->value();
    const float ratio = layoutScale > 0 ? scale / layoutScale : 1.0f;
    invalidateBlocks();
    {
        RenderHold hold(this);
        loadPageSize(1);
        if (isScreenMode(readMode)) {
            const QRect rect = getPageArea(cur);
            if (rect.height() < viewHeight() - 2 * gap()) {
                gotoPage(cur, QPoint(-1, -1));
            } else {
                gotoPage(cur, QPoint(int(h * ratio) - rect.left(), int(v * ratio) - rect.top()));
                adjustVScrollBar();
            }
        } else {
            vbar->setValue(int(v * ratio));
            hbar->setValue(int(h * ratio));
        }
        layoutScale = scale;
    }
    postRenderTask(false);
    annotTool->finishedTextAnnot(false);
}

void MXDocViewScenePrivate::rotateChanged()
{
    const int cur = curPage;
    QScrollBar *vbar = view->verticalScrollBar();
    // Where the reader is inside the current page, as a share of its
    // height, so that the same place stays in view after the turn.
    const QRect before = getPageArea(cur);
    const double share = before.height() > 0 ? double(vbar->value() - before.top()) / before.height() : 0.0;
    invalidateBlocks();
    {
        RenderHold hold(this);
        loadPageSize(1);
        if (isScreenMode(readMode)) {
            keepPosition(cur, view->horizontalScrollBar()->value(), vbar->value(), QPoint(-1, -1));
        } else if (cur >= 1) {
            const QRect after = getPageArea(cur);
            navigating = true;
            vbar->setValue(after.top() + int(std::lround(share * after.height())));
            navigating = false;
            updateCurPageNo();
        } else {
            updateCurPageNo();
        }
    }
    postRenderTask(false);
}

void MXDocViewScenePrivate::viewResized()
{
    if (!document)
        return;
    {
        RenderHold hold(this);
        changeZoomMode(zoomMode);
        const int cur = curPage;
        const int v = view->verticalScrollBar()->value();
        const int h = view->horizontalScrollBar()->value();
        loadPageSize(1);
        if (isScreenMode(readMode))
            keepPosition(cur, h, v, QPoint(-1, -1));
        updateCurPageNo();
    }
    postRenderTask(false);
}

void MXDocViewScenePrivate::updatePageSize(int first, int last)
{
    if (!document || !cache)
        return;
    const int n = pageCount();
    for (int page = std::max(first, 1); page <= std::min(last, n); ++page)
        pageSizes.insert(page, document->getPageSize(page));
    {
        RenderHold hold(this);
        loadPageSize(first);
        if (isScreenMode(readMode)) {
            keepPosition(curPage, view->horizontalScrollBar()->value(), view->verticalScrollBar()->value(),
                         QPoint(0, 0));
        } else {
            updateCurPageNo();
        }
    }
    updateView(first, first);
}

void MXDocViewScenePrivate::pageLoaded(int page)
{
    if (!document || page < 1 || page > pageCount())
        return;
    // Every first load is announced, also those of the view's own renders:
    // only a size that differs from the one laid out changes anything.
    const QSize laidOut = getPageSize(page);
    const QSize size = document->getPageSize(page);
    pageSizes.insert(page, size);
    if (size != laidOut)
        updatePageSize(page, page);
}

void MXDocViewScenePrivate::pageFailed(int page)
{
    if (!document || page < 1 || page > pageCount())
        return;
    const QSize laidOut = getPageSize(page);
    const QSize size = document->getPageSize(page);
    pageSizes.insert(page, size);
    if (getPageSize(page) != laidOut)
        updatePageSize(page, page);
    else
        view->viewport()->update();
}

void MXDocViewScenePrivate::reset()
{
    if (!document)
        return;
    // The pages changed: one that failed may load now.
    document->retryFailedPages();
    QHash<int, QSize> sizes;
    for (auto it = pageSizes.constBegin(); it != pageSizes.constEnd(); ++it)
        sizes.insert(it.key(), document->getPageSize(it.key()));
    pageSizes = sizes;
    defaultPageSize = document->getDocPhysicalSize();
    // Pages moved, came or went: no block shows the right page any more.
    pageGenerations.clear();
    invalidateBlocks();
    standIns.clear();
    loadPageSize(1);
    const int m = std::min(pageCount(), std::max(curPage, 1));
    updatePageSize(m, m);
}
