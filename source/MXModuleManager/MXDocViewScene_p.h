#ifndef MXDOCVIEWSCENE_P_H
#define MXDOCVIEWSCENE_P_H

// The page view's state and its layout, rendering, scrolling and zoom
// operations.  Exported for the views that derive from MXDocViewScene.

#include "MXModuleManager_global.h"
#include "MXDocViewRenderQueue.h"
#include "MXDocViewScene.h"
#include "MXDocDefine.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QVector>

class QFontMetrics;
class QPainter;
class MXDocument;
class MXDocViewAnnot;
class MXDocViewText;
class MXDocViewSignature;
class MXDocViewModAnnot;
class MXDocViewPageCached;

class MXMODULEMANAGER_EXPORT MXDocViewScenePrivate
{
public:
    MXDocViewScenePrivate(MXDocViewScene *view, MXDocument *doc);
    ~MXDocViewScenePrivate();

    // Layout and coordinates.
    static int gap();
    int pageCount() const;
    int viewWidth() const;
    int viewHeight() const;
    float zoom() const;
    int rotation() const;
    QSize getPageSize(int page) const;
    void convertToViewSize(QSize &size) const;
    QSize viewSize(int page) const;
    void loadPageSize(int first);
    int endItemPosition(int page) const;
    QRect getPageArea(int page) const;
    QRect displayArea(int page) const;
    QPointF viewPagePosTophysicalPagePos(int page, QPointF pos) const;
    QPointF physicalPagePosToviewPagePos(int page, QPointF pos) const;
    // Pages 1..n whose rectangles meet the content rows top to bottom
    // (inclusive), in order; found by binary search on the row bottoms.
    QVector<int> pagesInRows(int top, int bottom) const;
    // The part of the document on screen, and the screen ahead of it.
    QRect screenArea() const;
    QRect marginArea(const QRect &screen) const;

    // Blocks and rendering.
    static int blockSize();
    static int getRenderBlockCount(const QSize &size);
    static QRect getRenderBlockRect(const QSize &size, int block);
    // Columns (x) and rows (y) of the blocks of a page of `size` that meet
    // `area` (page view coordinates); null when none.
    static QRect blockRange(const QSize &size, const QRect &area);
    QRectF physicalBlockRect(int page, const QRect &block) const;
    void postRenderTask(bool clear);
    // Drops every block and makes results still on their way stale: the
    // zoom, rotation, layout or page set changed.
    void invalidateBlocks();
    // Render passes asked for while one is alive wait for its end, so that
    // the passing states of a change (a new horizontal value before the
    // vertical one) start no render.
    struct RenderHold
    {
        explicit RenderHold(MXDocViewScenePrivate *d) : d(d) { ++d->renderHold; }
        ~RenderHold() { --d->renderHold; }
        MXDocViewScenePrivate *d;
    };
    void updateView(int first, int last);
    void paintPage(QPainter &painter, const QRect &area);
    void paintBlockPage(QPainter &painter, int page);
    // Pages drawn in part: the notice over a page whose picture on screen
    // leaves part of it out ("本页未完整显示：" and why, in the user's
    // words), from its blocks or the pictures standing in for missing
    // ones; empty for a page shown whole.
    QString drawnInPartNotice(int page) const;
    // Where the notice over `page` was painted last, in the viewport.
    QRect drawnInPartNoticeArea(int page) const;
    void paintDrawnInPartNotice(
        QPainter &painter, int page, const QRect &pageRect, const QString &notice);
    // The notice's text as laid out for a width and the box around it and
    // its picture; an empty box when nothing fits.
    struct NoticeLayout
    {
        QString shown;
        QSize textSize;
        QSize box;
    };
    // The notice's place beside the page, in the wider strip of the view
    // by it; null when the strip cannot take it whole.
    QRect besidePage(int page, const QRect &pageRect, const QRect &visible,
        const QFontMetrics &metrics, const QString &notice, int side, int pad,
        NoticeLayout *layout) const;
    bool overlapsOtherPage(int page, const QRect &box) const;
    // The page's picture as it shows in `area` of the viewport: its
    // blocks, and where a block is still to come the pictures standing in
    // for it (the page as it was before an edit or at the previous zoom),
    // white where there is neither.
    QImage shownPagePicture(int page, const QRect &pageRect, const QRect &area) const;
    // Paints the pictures standing in for the page (at pageRect in the
    // viewport), under the painter's clip.
    void paintStandIns(QPainter &painter, int page, const QRect &pageRect) const;
    void blockRendered(const MXDocViewRenderJob &job, const QImage &image);
    void renderQueueDrained();
    bool isRenderIdle() const;
    void stopRendering();

    // Scrolling and the current page.
    void adjustVScrollBar();
    void delayScrollTimeOut();
    void updateCurPageNo();
    int isCurPage(int page) const;
    int firstPageNo() const;
    int getPageNoByPos(QPoint pos) const;

    // Zoom, navigation and layout updates.
    void changeZoomMode(int mode);
    void changeReadMode(int mode);
    void gotoPage(int page, QPoint pos);
    int startItemPosition(int page) const;
    int adjustPagePos(int page, int y) const;
    void updatePageSize(int first, int last);
    void adaptPageRegion(int page, QPointF p1, QPointF p2);
    void scaleChanged(float scale);
    void rotateChanged();
    void viewResized();
    void pageLoaded(int page);
    // A page that could not be loaded takes its place with the document's
    // size (unless its box says another) and shows why, without a render.
    void pageFailed(int page);
    bool isFailedPage(int page) const;
    void paintFailedPage(QPainter &painter, int page, const QRect &area);
    void reset();

    static bool isScreenMode(int mode) { return mode == 1 || mode == 3 || mode == 5; }
    static bool isTwoPageMode(int mode) { return mode >= 2; }

    MXDocViewScene *view;
    QPointer<MXDocument> document;
    // See MXDocViewScene::setSearchCover.
    QPointer<QWidget> searchCover;
    MXDocViewAnnot *annotTool = nullptr;
    MXDocViewText *textTool = nullptr;
    MXDocViewSignature *signatureTool = nullptr;
    MXDocViewPageCached *cache = nullptr;
    MXDocViewModAnnot *modAnnotTool = nullptr;
    int curPage = 0;
    int readMode = 0;
    int zoomMode = 4;
    int vPos = 0;
    bool lastWholeWord = false;
    bool lastIgnoreCase = false;
    QString lastSearchText;
    float layoutScale = 1.0f;
    int mouseTool = 0;
    bool navigating = false;
    // A jump to a page that the scroll range stops short of (the last
    // pages, when several rows fit on the screen): that page stays the
    // current one while the view stays where the jump left it.
    int reachedPage = 0;
    int reachedPos = 0;
    quint64 reachedGeneration = 0;
    bool initialising = false;
    bool locked = false;
    QPoint dragOrigin;
    // Hover switching: the latest move position, handled once per turn of
    // the event loop.  A hit test never waits for the engine: while a
    // worker holds the document (recording a page), it is made again a
    // little later at the latest position (hoverRetry).
    QTimer hoverTimer;
    QTimer hoverRetry;
    // A press's own hit test: it acts on what is under it, so it waits for
    // the lock (a worker holds it while it reads a page, never while it
    // makes the page's pixels).
    bool hoverWaits = false;
    QPoint hoverPos;
    int hoverTests = 0;
    // Actions: the launcher (owned) and the pages whose open actions ran.
    MXDocViewLauncher *launcher = nullptr;
    QList<int> visitedPages;
    bool actionsStarted = false;
    // Search: the page the next continued search starts from.
    int searchPageNo = 1;
    // The annotation under the mouse, as the manager's hit test filled it.
    stAnnotMark hoveredAnnot;
    // Page rectangles in content coordinates, indexed by page key: 0 is the
    // empty left slot of page 1's row in modes 4 and 5, pageCount() + 1 the
    // missing right-hand page of a last row.
    QVector<QRect> pageRects;
    // Per page key, the top and bottom of its row.
    QVector<int> rowTops;
    QVector<int> rowBottoms;
    QHash<int, QSize> pageSizes;
    QSize defaultPageSize = QSize(-1, -1);
    QTimer scrollDelayTimer;
    // True while a layout sets the scroll ranges: the value changes that
    // this causes are only recorded.
    bool inLayout = false;

    // Rendering.
    MXDocViewRenderQueue *renderQueue = nullptr;
    quint64 generation = 1;
    QHash<int, quint64> pageGenerations;
    bool documentClosed = false;
    int renderHold = 0;
    bool scrollingUp = false;
    MXDocViewScene::RenderStats stats;
    // Pictures of the previous zoom, shown scaled until the new blocks come.
    struct StandIn
    {
        QRectF physicalRect;
        QPixmap pixmap;
        QString drawnInPart; // what the engine left out of it
    };
    // The theme's warning picture at the notice's size, read once.
    QPixmap noticePicture;
    bool noticePictureRead = false;
    QHash<int, QRect> noticeAreas;
    QHash<int, QVector<StandIn>> standIns;

    // Scrolls so that `glyphs` (page pixels of `page`) stand whole in the
    // viewport with a margin, clear of the search cover where there is room.
    void revealHit(int page, const QRectF &glyphs);
    // Moves the search cover off a hit (in content pixels) that scrolling
    // left under it.
    void moveCoverOffHit(const QRect &hit, int margin);

private:
    struct PlannedJob
    {
        double distance;
        MXDocViewRenderJob job;
    };
    void layoutSinglePages(double &y, int &minX, int &maxRight, int &lastRowHeight);
    void layoutPagePairs(double &y, int &minX, int &maxRight, int &lastRowHeight);
    void setScrollRanges(double y, int minX, int maxRight, int lastRowHeight);
    quint64 pageGeneration(int page) const { return pageGenerations.value(page, 0); }
    void keepStandIns();
    // The page's rendered blocks, as pictures that can stand in for it.
    QVector<StandIn> standInsOf(int page) const;
    void planBlocks(int page, const QRect &area, QVector<PlannedJob> &out, QSet<quint64> *visibleKeys);
    // Whether a block of the page on screen is not held, so that stand-ins
    // show in its place.
    bool missesShownBlocks(int page) const;
    // The notice for the engine's reason of the blocks, or of the stand-ins
    // when they show; empty when neither left anything out.
    QString noticeFor(int page, bool standInsShown) const;
    QRect rowRect(int page) const;
    int rowPartner(int page) const;
    // The page that stands for page's row in the page box.
    int rowLead(int page) const;
    QRect turnScreen(int v, int old, int cur);
    void screenEnd(const QRect &row);
    void commonScrollEnd(int v);
    void keepPosition(int cur, int h, int v, QPoint fitted);
};

#endif // MXDOCVIEWSCENE_P_H
