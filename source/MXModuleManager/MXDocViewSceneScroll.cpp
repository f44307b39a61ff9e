// Vertical scrolling: the 20 ms coalescing of the continuous modes, the
// screen paging of modes 1, 3 and 5, the current page, and the page look-ups
// by position.

#include "MXDocViewScene_p.h"

#include "MXDocViewAnnot.h"
#include "MXDocument.h"

#include <QScrollBar>

#include <algorithm>

namespace {
// True while the screen paging runs, so that the scroll changes it makes
// itself are not paged again.  Shared by every view: all live on the GUI
// thread, and the flag is cleared before each handler returns.
bool bInAdjust = false;
} // namespace

QRect MXDocViewScenePrivate::rowRect(int page) const
{
    // In modes 3 and 5 a row is the page and the one after it; page 1 is
    // alone in its row in mode 5.
    QRect rect = getPageArea(page);
    if ((readMode == 3 || readMode == 5) && !(readMode == 5 && page == 1))
        rect = rect.united(getPageArea(page + 1));
    return rect;
}

void MXDocViewScenePrivate::commonScrollEnd(int v)
{
    vPos = v;
    updateCurPageNo();
    if (!bInAdjust)
        postRenderTask(false);
    bInAdjust = false;
}

void MXDocViewScenePrivate::adjustVScrollBar()
{
    QScrollBar *vbar = view->verticalScrollBar();
    const int v = vbar->value();
    if (inLayout) {
        vPos = v;
        return;
    }
    // Scrolls within the timer's interval only record where they are; a
    // jump to a page is told at once, even while a scroll waits.
    if (scrollDelayTimer.isActive() && !navigating) {
        vPos = v;
        return;
    }
    const int old = vPos;
    if (v != old)
        scrollingUp = v < old;
    if (!isScreenMode(readMode)) {
        if (!navigating && !bInAdjust)
            scrollDelayTimer.start();
        commonScrollEnd(v);
        return;
    }
    if (navigating || bInAdjust) {
        commonScrollEnd(v);
        return;
    }

    // A scroll by wheel, keyboard, bar or hand in a screen mode.
    bInAdjust = true;
    const int g = gap();
    const int vh = viewHeight();
    const int cur = curPage;
    const QRect c = rowRect(cur);
    const bool fits = c.height() < vh - 2 * g;
    const bool drag = dragOrigin != QPoint(0, 0);
    QRect examined = c;
    if (drag && v < old) {
        if (fits)
            gotoPage(cur, QPoint(0, 0));
        else
            vbar->setValue(old > c.top() - g ? std::max(v, c.top() - g) : c.top() - g);
    } else if (drag && v > old) {
        if (fits)
            gotoPage(cur, QPoint(0, 0));
        else
            vbar->setValue(old + vh < c.bottom() + g ? std::min(v, c.bottom() + g - vh) : c.bottom() + g - vh);
    } else {
        examined = turnScreen(v, old, cur);
    }
    screenEnd(examined);
}

QRect MXDocViewScenePrivate::turnScreen(int v, int old, int cur)
{
    QScrollBar *vbar = view->verticalScrollBar();
    const int g = gap();
    const int vh = viewHeight();
    const int n = pageCount();
    const int t = (readMode == 1 || (readMode == 5 && cur == 1)) ? 1 : 2;
    const int lastBottom = getPageArea(n).bottom();
    const int average = n > 0 ? (readMode == 1 ? lastBottom / n : 2 * lastBottom / n) : 0;
    int k = 1;
    if (average != 0) {
        k = v / average + t;
        if (readMode == 5) {
            if (k < 2)
                k = 1;
            else if (k % 2 == 1)
                k -= 1;
        } else if (k % 2 == 0) {
            k -= 1;
        }
    }
    k = std::max(1, std::min(k, n));
    if (v < getPageArea(k).bottom()) {
        for (int j = k + t; j > 0; j -= t) {
            if (getPageArea(j).bottom() < v) {
                k = j + t;
                break;
            }
        }
    } else {
        for (int j = k; j <= n; j += t) {
            if (getPageArea(j).bottom() > v) {
                k = j;
                break;
            }
        }
    }

    const QRect d = rowRect(k);
    if (d.height() < vh - 2 * g) {
        // A wheel notch turns at least one row.
        int target = k;
        if (v < old)
            target = std::max(1, std::min(k, cur - t));
        else if (v > old)
            target = std::max(std::min(k, n), cur + t);
        gotoPage(target, QPoint(0, 0));
    } else if (vh < g + d.bottom() - v) {
        if (d.top() - g < v) {
            // Free scrolling inside a tall row.
        } else if (v >= old) {
            vbar->setValue(std::min(std::max(v, d.top() - g), d.bottom() + g - vh));
        } else {
            gotoPage(readMode == 5 && k == 2 ? 1 : k - t, QPoint(0, 0));
        }
    } else if (v > old) {
        gotoPage(k + t, QPoint(0, 0));
    } else {
        vbar->setValue(std::min(std::max(v, d.top() - g), d.bottom() + g - vh));
    }
    return d;
}

void MXDocViewScenePrivate::screenEnd(const QRect &row)
{
    const int g = gap();
    const int vw = viewWidth();
    const int w = row.width();
    const int low = std::min(0, row.left() - g);
    QScrollBar *hbar = view->horizontalScrollBar();
    hbar->setRange(low, std::max(0, w + 2 * g - vw) + low);
    hbar->setPageStep(vw);
    hbar->setSingleStep(std::max(1, w / 70));
    vPos = view->verticalScrollBar()->value();
    updateCurPageNo();
    postRenderTask(false);
    bInAdjust = false;
}

void MXDocViewScenePrivate::delayScrollTimeOut()
{
    adjustVScrollBar();
    scrollDelayTimer.stop();
    // The pass above may have found nothing to render.
    renderQueueDrained();
}

int MXDocViewScenePrivate::isCurPage(int page) const
{
    const bool two = isTwoPageMode(readMode);
    int answer = page;
    QRect previous;
    if (!two) {
        previous = getPageArea(page - 1);
    } else {
        int first;
        if (readMode == 2 || readMode == 3)
            first = page % 2 == 1 ? page : page - 1;
        else
            first = (page % 2 == 1 && page > 1) ? page - 1 : page;
        previous = getPageArea(first - 2);
        answer = first;
    }
    const QRect r = getPageArea(page);
    const int g = gap();
    const int vh = viewHeight();
    const int v = vPos;
    const int mid = int(vh * 0.5 + v);
    if (v >= previous.bottom()) {
        if (r.bottom() >= mid - g || v <= r.top())
            return answer;
        return -1;
    }
    if (previous.top() >= v)
        return -1;
    if (v + vh >= r.bottom() || mid >= r.top())
        return answer;
    return -1;
}

void MXDocViewScenePrivate::updateCurPageNo()
{
    const int n = pageCount();
    if (n <= 0) {
        curPage = 0;
        return;
    }
    const int v = vPos;
    const QRect last = getPageArea(n);
    int average = last.bottom() / n;
    if (isTwoPageMode(readMode))
        average = 2 * last.bottom() / n;
    int k = average == 0 ? 1 : std::max(1, std::min(v / average, n));
    const QRect guess = getPageArea(k);
    int found = -1;
    const bool missing = guess.isNull();
    if ((!missing && guess.bottom() > v) || (missing && v < -1)) {
        for (int p = std::min(k + 1, n); p >= 1 && found == -1; --p)
            found = isCurPage(p);
    } else {
        for (int p = k; p <= n && found == -1; ++p)
            found = isCurPage(p);
    }
    if (reachedPage > 0) {
        if (vPos == reachedPos && generation == reachedGeneration && reachedPage <= n)
            found = reachedPage;
        else
            reachedPage = 0;
    }
    if (found != curPage) {
        curPage = found;
        emit view->currentPageChanged(found);
        emit view->currentPageChanged(QString::number(found));
    }
}

int MXDocViewScenePrivate::firstPageNo() const
{
    if (curPage <= 0)
        return curPage;
    for (int p = curPage; p >= 1; --p) {
        const QRect rect = getPageArea(p);
        if (rect.top() < vPos && vPos < rect.bottom())
            return p;
    }
    return curPage;
}

int MXDocViewScenePrivate::getPageNoByPos(QPoint pos) const
{
    const QPoint content = pos + QPoint(view->horizontalScrollBar()->value(), vPos);
    for (int page : pagesInRows(content.y(), content.y())) {
        if (getPageArea(page).contains(content))
            return page;
    }
    return 0;
}
