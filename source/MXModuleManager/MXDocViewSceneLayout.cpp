// Page sizes, the page layout of the six reading modes, the scroll ranges
// it sets, and the conversions between page view and physical coordinates.

#include "MXDocViewScene_p.h"
#include "MXDocViewLauncher.h"

#include "MXDocViewAnnot.h"
#include "MXDocViewModAnnot.h"
#include "MXDocViewPageCached.h"
#include "MXDocViewSignature.h"
#include "MXDocViewText.h"
#include "MXDocument.h"
#include "MXScale.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// Cosine and sine of a rotation in degrees; right angles exactly, so that a
// page turned by 90 degrees keeps its size to the pixel.
void rotationOf(int degrees, double &c, double &s)
{
    // In C++ the remainder keeps the sign of the dividend, so 360 is added and the remainder taken
    // again: -90 becomes 270 and 450 becomes 90, and both land in the exact cases below.
    const int turn = ((degrees % 360) + 360) % 360;
    switch (turn) {
    case 0: c = 1; s = 0; return;
    case 90: c = 0; s = 1; return;
    case 180: c = -1; s = 0; return;
    case 270: c = 0; s = -1; return;
    default: break;
    }
    const double theta = degrees * 3.1415926535898 / 180.0;
    c = std::cos(theta);
    s = std::sin(theta);
}

} // namespace

MXDocViewScenePrivate::MXDocViewScenePrivate(MXDocViewScene *owner, MXDocument *doc)
    : view(owner), document(doc)
{
    // Still set when the constructor ends. While it is true, postRenderTask plans nothing and
    // isRenderIdle answers false.
    initialising = true;
    annotTool = new MXDocViewAnnot(view);
    textTool = new MXDocViewText(view);
    signatureTool = new MXDocViewSignature(view);
    cache = new MXDocViewPageCached(view);
    modAnnotTool = new MXDocViewModAnnot(view);
    renderQueue = new MXDocViewRenderQueue(doc, view);
    QObject::connect(renderQueue, &MXDocViewRenderQueue::blockRendered, view,
                     [this](const MXDocViewRenderJob &job, const QImage &image) { blockRendered(job, image); });
    QObject::connect(renderQueue, &MXDocViewRenderQueue::drained, view, [this]() { renderQueueDrained(); });
    if (doc) {
        defaultPageSize = doc->getDocPhysicalSize();
        layoutScale = doc->getScale();
    }
    updatePageSize(1, 10);
    scrollDelayTimer.setInterval(20);
    scrollDelayTimer.setSingleShot(true);
    QObject::connect(&scrollDelayTimer, &QTimer::timeout, view, [this]() { delayScrollTimeOut(); });
    hoverTimer.setInterval(0);
    hoverTimer.setSingleShot(true);
    QObject::connect(&hoverTimer, &QTimer::timeout, view, [this]() { view->hoverTurn(); });
    hoverRetry.setInterval(30);
    hoverRetry.setSingleShot(true);
    QObject::connect(&hoverRetry, &QTimer::timeout, view, [this]() { view->hoverTurn(); });
}

MXDocViewScenePrivate::~MXDocViewScenePrivate()
{
    // The queue is shut down and deleted before the cache, because blockRendered stores its
    // results there and deleting the cache does not null the pointer that its guard tests.
    stopRendering();
    delete renderQueue;
    delete annotTool;
    delete textTool;
    delete signatureTool;
    delete cache;
    delete modAnnotTool;
    delete launcher;
}

int MXDocViewScenePrivate::gap()
{
    return MXUtil_scalePixel(10);
}

int MXDocViewScenePrivate::pageCount() const
{
    return document ? document->getPageCount() : 0;
}

int MXDocViewScenePrivate::viewWidth() const
{
    return view->viewport()->width();
}

int MXDocViewScenePrivate::viewHeight() const
{
    return view->viewport()->height();
}

float MXDocViewScenePrivate::zoom() const
{
    return document ? document->getScale() : 1.0f;
}

int MXDocViewScenePrivate::rotation() const
{
    return document ? document->getRotate() : 0;
}

// Unrotated size at zoom 1. A page outside 1 to pageCount() gives (-1, -1); a page without an
// entry, or with a negative one, takes the document's default size, so the layout can run before
// each page has been measured.
QSize MXDocViewScenePrivate::getPageSize(int page) const
{
    if (!document || page < 1 || page > pageCount())
        return QSize(-1, -1);
    const auto found = pageSizes.constFind(page);
    if (found != pageSizes.constEnd() && found->width() >= 0 && found->height() >= 0)
        return *found;
    return defaultPageSize;
}

// Rotates the far corner of the page about the origin, takes absolute values and truncates after
// the zoom. For 600 x 800 at 90 degrees and zoom 1.5 the corner falls at (-800, 600), which gives
// 1200 x 900.
void MXDocViewScenePrivate::convertToViewSize(QSize &size) const
{
    double c = 1;
    double s = 0;
    rotationOf(rotation(), c, s);
    const double z = zoom();
    const double w = size.width();
    const double h = size.height();
    size = QSize(int(std::fabs(w * c - h * s) * z), int(std::fabs(w * s + h * c) * z));
}

QSize MXDocViewScenePrivate::viewSize(int page) const
{
    QSize size = getPageSize(page);
    convertToViewSize(size);
    return size;
}

// Rectangles are in scroll content coordinates: subtracting the scroll bar values gives viewport
// coordinates. Index 0 and index pageCount() + 1 are valid too, as the empty slots of two-page
// rows; beyond the table the result is a null rectangle.
QRect MXDocViewScenePrivate::getPageArea(int page) const
{
    if (page < 0 || page >= pageRects.size())
        return QRect();
    return pageRects.at(page);
}

// The shown part of the page, relative to the page's own corner. With a 600 x 900 page at (100,
// 500), vPos 700 and an 800 x 600 viewport scrolled to x = 0, the viewport lies at (-100, 200)
// seen from the page, and the result is (0, 200) with size 600 x 600.
QRect MXDocViewScenePrivate::displayArea(int page) const
{
    const QRect rect = getPageArea(page);
    if (rect.isNull())
        return QRect(0, 0, 0, 0);
    const QRect visible(view->horizontalScrollBar()->value() - rect.left(), vPos - rect.top(), viewWidth(),
                        viewHeight());
    return rect.translated(-rect.topLeft()).intersected(visible);
}

// Turns the point about the page's origin, then shifts it back by whatever part of the turned page
// fell below zero. For a 600 x 800 page at 90 degrees and zoom 1, ox is -800, so (100, 50) turns
// to (-50, 100) and ends at (750, 100).
QPointF MXDocViewScenePrivate::physicalPagePosToviewPagePos(int page, QPointF pos) const
{
    const QSize size = getPageSize(page);
    double c = 1;
    double s = 0;
    rotationOf(rotation(), c, s);
    const double z = zoom();
    const double ox = z * (size.width() * c - size.height() * s);
    const double oy = z * (size.width() * s + size.height() * c);
    double x = z * (pos.x() * c - pos.y() * s);
    double y = z * (pos.x() * s + pos.y() * c);
    if (ox < 0)
        x -= ox;
    if (oy < 0)
        y -= oy;
    return QPointF(x, y);
}

// The exact inverse of physicalPagePosToviewPagePos, so the two must change together. The shift is
// undone first, then the turn, then the zoom: in the same 600 x 800 example (750, 100) goes to
// (-50, 100) and back to (100, 50). The zoom must not be zero.
QPointF MXDocViewScenePrivate::viewPagePosTophysicalPagePos(int page, QPointF pos) const
{
    const QSize size = getPageSize(page);
    double c = 1;
    double s = 0;
    rotationOf(rotation(), c, s);
    const double z = zoom();
    const double ox = z * (size.width() * c - size.height() * s);
    const double oy = z * (size.width() * s + size.height() * c);
    const double x = pos.x() + std::min(ox, 0.0);
    const double y = pos.y() + std::min(oy, 0.0);
    // The rotation by minus the angle, then the zoom taken away.
    return QPointF((x * c + y * s) / z, (-x * s + y * c) / z);
}

void MXDocViewScenePrivate::loadPageSize(int)
{
    // The whole plane is laid out again, whatever page changed: a pass is
    // linear in the page count and touches only the two tables, and a
    // partial pass would leave the earlier rows' extents and offsets behind.
    const int n = pageCount();
    // Two entries more than there are pages: slot 0 is the empty left side beside a lone page 1,
    // slot n + 1 the empty right side after a lone last page. Without them layoutPagePairs would
    // write out of bounds.
    pageRects = QVector<QRect>(n + 2);
    rowBottoms = QVector<int>(n + 2, -1);
    rowTops = QVector<int>(n + 2, 0);
    double y = 0;
    // The extents start at the viewport less a gap on each side, so pages that stay inside leave
    // them unchanged and setScrollRanges finds nothing to scroll sideways.
    int minX = gap();
    int maxRight = viewWidth() - gap();
    int lastRowHeight = 0;
    if (isTwoPageMode(readMode))
        layoutPagePairs(y, minX, maxRight, lastRowHeight);
    else
        layoutSinglePages(y, minX, maxRight, lastRowHeight);
    setScrollRanges(y, minX, maxRight, lastRowHeight);
}

// Stacks the pages in one column. On return y is the content height without the closing gap, which
// setScrollRanges adds. In mode 0 with a gap of 10, two pages 100 high get tops 10 and 120, and y
// ends at 220.
void MXDocViewScenePrivate::layoutSinglePages(double &y, int &minX, int &maxRight, int &lastRowHeight)
{
    const int n = pageCount();
    const int g = gap();
    const int vw = viewWidth();
    const int vh = viewHeight();
    for (int a = 1; a <= n; ++a) {
        const QSize size = viewSize(a);
        const int w = size.width();
        const int h = size.height();
        int top;
        // In mode 1, y is the top of the current screen. With a viewport of 800, a gap of 10 and
        // three pages 600 high, the tops are 100, 900 and 1700; y ends at 2390 after the gap is
        // taken off, so the scroll range becomes 0 to 1600, whole screens exactly.
        if (readMode == 1 && h < vh - 2 * g) {
            // A page that fits fills a screen of its own, centred in it.
            if (a == 1)
                y = 0;
            top = int((vh - h) * 0.5 + y);
            y += vh;
            if (a == n)
                y -= g;
        } else {
            // A page too tall for one screen gets a gap above it, and in mode 1 another below, so
            // that y is again the start of a fresh screen for the page that follows.
            top = int(g + y);
            y = h + g + y;
            if (readMode == 1 && a != n)
                y += g;
        }
        // Negative for a page wider than the viewport: a width of 1000 in 800 gives -100. minX
        // carries that to the horizontal range.
        const int left = int((vw - w) * 0.5);
        minX = std::min(minX, left);
        maxRight = std::max(maxRight, left + w);
        pageRects[a] = QRect(left, top, w, h);
        rowTops[a] = top;
        rowBottoms[a] = pageRects[a].bottom();
        lastRowHeight = h;
    }
}

// Lays out one row per turn of the loop. Modes 2 and 3 pair (1, 2), (3, 4); modes 4 and 5 put page
// 1 alone and then pair (2, 3), (4, 5). y, minX, maxRight and lastRowHeight have the same meaning
// as in layoutSinglePages.
void MXDocViewScenePrivate::layoutPagePairs(double &y, int &minX, int &maxRight, int &lastRowHeight)
{
    const int n = pageCount();
    const int g = gap();
    const int vw = viewWidth();
    const int vh = viewHeight();
    const bool screen = isScreenMode(readMode);
    const bool pageOneAlone = readMode == 4 || readMode == 5;
    int a = 1;
    while (a <= n) {
        // False for page 1 in modes 4 and 5 alone, since a moves from one row's first page to the
        // next. With four pages in mode 4 the slots are (0, 1), (2, 3) and (4, 5), where 5 is the
        // empty one.
        const bool pair = pageOneAlone ? (a > 1 && a % 2 == 0) : (a % 2 == 1);
        // A row of one page has it on the right; the empty left slot is
        // keyed a - 1 (0 for page 1 in modes 4 and 5).
        const int left = pair ? a : a - 1;
        const int right = pair ? a + 1 : a;
        const QSize sl = viewSize(a);
        const QSize sr = viewSize(right);
        const int wl = sl.width();
        const int hl = sl.height();
        const int wr = sr.width();
        const int hr = sr.height();

        int topL;
        int topR;
        // The taller page decides whether the row fits a screen. If it does, each page is centred
        // by its own height, so both share the same middle line.
        if (screen && std::max(hl, hr) < vh - 2 * g) {
            if (right == 1)
                y = 0;
            topL = int((vh - hl) * 0.5 + y);
            topR = int((vh - hr) * 0.5 + y);
            y += vh;
            if (right == n)
                y -= g;
        } else {
            // The taller page sets the row's top; the other is centred on it.
            const double base = g + y;
            if (hl < hr) {
                topL = int((hr - hl) * 0.5 + base);
                topR = int(base);
            } else {
                topR = int((hl - hr) * 0.5 + base);
                topL = int(base);
            }
            y = std::max(hl, hr) + base;
            if (screen && right < n)
                y += g;
        }

        int leftX;
        int rightX;
        // A document of one page has no partner to leave room for and is centred by itself. It
        // sits in slot 1, which is the left slot in modes 2 and 3 and the right one in modes 4 and
        // 5.
        if (n > 1) {
            // The two pages meet at the viewport's middle with a gap of g.
            leftX = int(vw * 0.5 - wl - g * 0.5);
            rightX = int(g * 0.5 + vw * 0.5);
            minX = std::min({minX, leftX, rightX});
            maxRight = std::max({maxRight, leftX + wl, rightX + wr});
        } else if (left == 1) {
            leftX = int((vw - wl) * 0.5);
            rightX = 0;
            minX = std::min(minX, leftX);
            maxRight = std::max(maxRight, leftX + wl);
        } else {
            rightX = int((vw - wr) * 0.5);
            leftX = 0;
            minX = std::min(minX, rightX);
            maxRight = std::max(maxRight, rightX + wr);
        }
        pageRects[left] = QRect(leftX, topL, wl, hl);
        pageRects[right] = QRect(rightX, topR, wr, hr);
        // Both slots carry the extent of the whole row, so rowBottoms does not fall from one page
        // to the next when the second is shorter. The binary search in pagesInRows depends on that
        // order.
        const int rowTop = std::min(topL, topR);
        const int rowBottom = std::max(pageRects[left].bottom(), pageRects[right].bottom());
        rowTops[left] = rowTops[right] = rowTop;
        rowBottoms[left] = rowBottoms[right] = rowBottom;
        lastRowHeight = hl;
        a = right + 1;
    }
}

void MXDocViewScenePrivate::setScrollRanges(double y, int minX, int maxRight, int lastRowHeight)
{
    const int n = pageCount();
    const int g = gap();
    const int vw = viewWidth();
    const int vh = viewHeight();
    QScrollBar *vbar = view->verticalScrollBar();
    QScrollBar *hbar = view->horizontalScrollBar();
    // Range changes clamp the values; the caller positions the view itself.
    inLayout = true;
    // With a viewport of 800, a gap of 10 and one page 200 high, y is 210 and the offset is 290:
    // the page moves from top 10 to 300, with 300 left below. The row tables must move with the
    // rectangles, or pagesInRows would look in the old place.
    if (g + y < vh) {
        // Everything fits: the pages are centred vertically.
        const int off = int((g + (vh - y)) * 0.5 - g);
        for (int p = 1; p <= n; ++p) {
            pageRects[p].translate(0, off);
            rowTops[p] += off;
            rowBottoms[p] += off;
        }
        vbar->setRange(0, 0);
    } else {
        vbar->setRange(0, std::max(0, int(g + y) - vh));
        vbar->setPageStep(vh);
        vbar->setSingleStep(std::max(1, lastRowHeight / 70));
    }

    // A page wider than the viewport gets a margin of g on its sides.
    if (minX < g)
        minX -= g;
    if (maxRight > vw - g)
        maxRight += g;
    // A page 1000 wide in a viewport of 800 with a gap of 10 gives minX -110 and maxRight 910, so
    // width is 1020 and extra 220.
    const int width = maxRight - minX;
    const int extra = std::max(0, width - vw);
    // The scroll value is the content x at the viewport's left edge, so a wide centred page needs
    // a negative minimum. In the example above the range is -110 to 110, with the page centred at
    // 0.
    if (minX < 1)
        hbar->setRange(minX, minX + extra);
    else
        hbar->setRange(0, extra);
    hbar->setPageStep(vw);
    hbar->setSingleStep(std::max(1, width / 70));
    inLayout = false;
    // The new range may have clamped the scroll value, and displayArea reads vPos instead of the
    // scroll bar.
    vPos = vbar->value();
    view->viewport()->update();
}

// The content y at which the page's row or screen ends, from the tables of the last layout. A page
// without a rectangle counts as height 0 with bottom -1.
int MXDocViewScenePrivate::endItemPosition(int page) const
{
    const QRect rect = getPageArea(page);
    int bottom = rect.isNull() ? -1 : rect.bottom();
    int height = rect.isNull() ? 0 : rect.height();
    const int g = gap();
    const int vh = viewHeight();
    if (readMode == 0)
        return bottom;
    if (readMode == 1) {
        // Adds the blank part under the centred page. In a viewport of 800, a first page 600 high
        // has bottom 699, and 100 + 699 gives 799, the last line of its screen.
        if (height < vh - 2 * g)
            return int((vh - height) * 0.5 + bottom);
        return bottom + g;
    }
    const bool rightHand = (readMode == 2 || readMode == 3) ? page % 2 == 0 : page % 2 == 1;
    int testHeight = height;
    // A right-hand page takes the bottom of its left neighbour when that one is at least as tall.
    if (rightHand) {
        const QRect other = getPageArea(page - 1);
        const int otherHeight = other.isNull() ? 0 : other.height();
        if (otherHeight >= height) {
            bottom = other.isNull() ? -1 : other.bottom();
            testHeight = otherHeight;
        }
    }
    // The neighbour's height may decide whether the row fits, but the page's own height and bottom
    // give the result: each page is centred in the screen by itself, so either one leads to the
    // same screen end.
    if ((readMode == 3 || readMode == 5) && testHeight < vh - 2 * g)
        return int((vh - height) * 0.5 + (rect.isNull() ? -1 : rect.bottom()));
    return (readMode == 2 || readMode == 4) ? bottom + g : bottom;
}

// Pages whose rectangles meet the content lines from top to bottom, both inclusive, in ascending
// order. The horizontal position is not looked at; callers that need it test the rectangle
// themselves.
QVector<int> MXDocViewScenePrivate::pagesInRows(int top, int bottom) const
{
    QVector<int> pages;
    // Bounded by the tables as well as by the document, since the page count can differ from what
    // was last laid out. Before the first layout this is negative and the result is empty.
    const int n = std::min(pageCount(), int(rowBottoms.size()) - 2);
    if (n < 1 || bottom < top)
        return pages;
    // Row bottoms grow with the page number: the first row reaching `top`.
    const auto first = std::lower_bound(rowBottoms.begin() + 1, rowBottoms.begin() + n + 1, top);
    for (int p = int(first - rowBottoms.begin()); p <= n; ++p) {
        if (rowTops.at(p) > bottom)
            break;
        // The row's extent is that of its taller page, so a shorter page of the pair may still
        // miss the range.
        const QRect &rect = pageRects.at(p);
        if (rect.bottom() >= top && rect.top() <= bottom)
            pages.append(p);
    }
    return pages;
}
