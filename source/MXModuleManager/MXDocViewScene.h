#ifndef MXDOCVIEWSCENE_H
#define MXDOCVIEWSCENE_H

#include "MXModuleManager_global.h"
#include "MXDocActionManager.h"
#include "MXDocDefine.h"
#include "MXDocViewText.h"

#include <QAbstractScrollArea>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QVector>

class MXDocument;
class MXDocViewAnnot;
class MXDocViewModAnnot;
class MXDocViewPageCached;
class MXDocViewRenderQueue;
class MXDocBookmark;
class MXDocViewScenePrivate;
class MXDocViewSignature;
class MXDocViewLauncher;
struct stSignature;
struct stCrossSignature;

// The scrolling page view of an open document.  It lays the pages out on
// one content plane in one of six reading modes (one or two pages a row,
// continuous or a screen at a time), scrolls over it, keeps track of the
// current page, zooms and navigates, and paints the pages from blocks that
// a worker renders off the GUI thread, so that scrolling never waits for
// the engine.
//
// Coordinates: viewport (pixels of the viewport), content (viewport plus
// the scroll values; pages have their rectangles here), page view (content
// minus the page's top-left: the page's pixels at the current zoom and
// rotation) and physical (the page's own units at zoom 1, rotation 0).
//
// A document window drives a new view in this order: loadDoc,
// changeReadMode, changeZoomMode, initFinished.  Before loadDoc every
// operation does nothing and answers a neutral value.
class MXMODULEMANAGER_EXPORT MXDocViewScene : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit MXDocViewScene(QWidget *parent = nullptr);
    ~MXDocViewScene() override;

    // Tool codes (enViewMouseStatus): 0 hand, 1 annotation select, 2 link,
    // 3 text select, 4 seal, 5 annotation drawing, 6 cross-page seal,
    // 7 to 10 text markup.
    virtual void setTool(int tool);
    // Shows `doc` (not owned).  A second call drops the first document's
    // layout, tools, pending blocks and connections.
    virtual void loadDoc(MXDocument *doc);
    int tool();

    MXDocument *getDoc();
    // 1-based; -1 without a document.
    int curPageNo();
    int readMode();
    int zoomMode();
    QRect getPageArea(int page);
    QRect displayArea(int page);
    QPointF clientViewPosToviewPagePos(int page, const QPointF &pos);
    QPointF viewPagePosTophysicalPagePos(int page, QPointF pos);
    QPointF physicalPagePosToviewPagePos(int page, QPointF pos);
    QPointF clientViewPosTophysicalPagePos(int page, const QPointF &pos);
    int firstPageNo();
    // The page under a viewport point; 0 for none.
    int getPageNoByPos(QPoint pos);

    // Zoom modes: 0 actual size, 1 fit width, 2 fit height, 3 fit page,
    // 4 custom.  Reading modes: 0 single continuous, 1 single by screen,
    // 2 two continuous, 3 two by screen, 4 two continuous with page 1 alone
    // on the right, 5 the same by screen.
    void changeZoomMode(int mode);
    void changeReadMode(int mode);
    // Goes to a point of a page in its page view coordinates; (-1, -1) is
    // the page's start.
    void gotoPage(int page, QPoint pos = QPoint(-1, -1));
    // Zooms so that the region between two physical points of a page fills
    // the viewport, and goes there.
    void adaptPageRegion(int page, QPointF p1, QPointF p2);
    // Reads the page sizes again after the page set changed; pages that
    // failed to load are tried again.
    void reset();
    // Ends the initial loading: the first render pass runs.
    void initFinished();
    // Drops the rendered blocks of a page (-1: of every page) and renders
    // what is visible again.
    void updateView(int page);

    // The annotation tools' operations the document window and the
    // annotation list call on the view: select the annotation at a
    // position of the manager's list, drop the selection, outline the
    // masks of a kind, and finish what is being drawn or typed (before
    // saving): derived views add their own unfinished input.
    void selectedAnnot(int index);
    void unSelectedAnnot();
    void setMaskAnnotVisible(enAnnotType type, bool show);
    virtual void finishenAnnotAction();
    // The drawing and modification tools; null before loadDoc.
    MXDocViewAnnot *annotTool() const;
    MXDocViewModAnnot *modAnnotTool() const;

    // The screen lock: while locked the view ignores presses, moves,
    // releases, wheel turns and double clicks; the scroll bars and the
    // keyboard still work.  False without a document.
    bool LockScreen();
    bool UnLockScreen();
    bool isLockScreen();
    // True while the view is a top-level window filling a screen.
    bool isFullScreenRead();

    // Puts the four tools in place of the view's own (derived views and
    // test doubles); a null argument keeps that tool.  The view owns them
    // and deletes the ones replaced.  Nothing before loadDoc.
    void replaceTools(MXDocViewText *text, MXDocViewSignature *seal, MXDocViewAnnot *draw,
                      MXDocViewModAnnot *modify);
    MXDocViewText *textTool() const;
    // The seal the seal tools place: the view keeps its own copy.
    void setSimpleSign(const stSignature *sign);
    void setSimpleSign(const stCrossSignature *sign);
    stSignature *getSimpleSign();
    MXDocViewSignature *signatureTool() const;
    // Hit tests the hover switching ran, for measurements: moves that come
    // faster than the event loop turns are handled once, at the latest
    // position.
    int hoverTestCount() const;

    // Carries out one action of the document: a destination (type 0) or a
    // bookmark (1) moves the view; a web address (3) opens after the user
    // agreed, http, https and mailto only; a file the action manager wrote
    // (2, 4, 5) opens with the desktop's file opener when it lies in the
    // manager's own folder.  Anything else does nothing.
    virtual void doAction(MXDocActionManager::ActionInfo action);
    // Goes to a bookmark of this view's document with the zoom its
    // destination type asks for (a file's "XYZ" zoom is kept within the
    // view's zoom range).  Names may repeat in a file: the bookmark itself
    // says where.  Nothing for null or a page out of range.
    void gotoBookmark(MXDocBookmark *mark);
    // Runs the document's open actions, then each page's the first time it
    // becomes current.  Only navigation runs unasked; other actions of an
    // open action are skipped (and logged).
    void initAction();
    // The launcher that opens addresses and files; the view takes it
    // (null puts the desktop's own back).
    void setLauncher(MXDocViewLauncher *launcher);
    // Opens a file the document handed out (an attachment, a file of an
    // action) with the desktop's opener, without a shell and without
    // waiting.  Only files inside MXDocTempFiles::folder() are opened; a
    // desktop entry never is; a file that may run code is opened only after
    // the user agreed.  False when nothing was started.
    bool openActionFile(const QString &path);

    // Finds text from the page at the top of the view, or continues the
    // previous search of this view when the text and both flags are the
    // same.  0 found (highlighted and scrolled to), 1 not found, 2 no
    // further hit, -1 no document or no text manager.
    int searchText(const QString &text, bool wholeWord, bool ignoreCase, bool backwards);
    // A window that may stand over the view while it searches (the find
    // dialog): a hit is brought into view clear of it.
    void setSearchCover(QWidget *window);
    // The highlighted run (the text tool keeps it); `run` is taken over.
    void setHighLightText(MXTextInfo *run, HighlightType type);
    MXTextInfo *getHighLightText();

    // Rendering state, for callers that wait for the pixels (tests, grabs)
    // and for measurements.
    bool isRenderIdle() const;
    MXDocViewPageCached *pageCache() const;
    // The queue that renders for this view, shared with whoever shows the
    // same pages elsewhere (the thumbnail list queues its own jobs there);
    // null before loadDoc.
    MXDocViewRenderQueue *renderQueue() const;
    struct RenderStats
    {
        int blocksRendered = 0; // results stored
        int staleResults = 0;   // results dropped as out of date
        int failedResults = 0;  // the document gave no picture
        int jobsDropped = 0;    // waiting jobs taken off the queue
        qint64 engineNanos = 0; // time spent in the document by all results
    };
    RenderStats renderStats() const;
    void resetRenderStats();
    // The notice the view shows over a page whose picture leaves part of
    // the page out (the engine drew it in part: over one of its budgets,
    // or with content it could not read): "本页未完整显示：" and why, in
    // the user's words.  Empty for a page shown whole, or not shown.
    QString drawnInPartNotice(int page) const;
    // Where that notice stands in the viewport as last painted: over the
    // page's paper or beside the page, never over what the page shows.
    // Null when none was painted.
    QRect drawnInPartNoticeArea(int page) const;

public slots:
    // Makes the view a frameless top-level window over the screen that
    // holds it, or with mode 1 and several screens over another one; a
    // second call leaves full screen.
    void switchFullScreenRead(int mode);
    void exitFullScreenRead();
    // Tell the user that verifying or adding a signature failed: the
    // message over the view under the title "提示".
    void onVeritySignatureFail(QString errMsg);
    void onAddSignatureFail(QString errMsg);

signals:
    // A right click on nothing in the browse tools.
    void contextMenu();
    // A right click on a seal: global position and the seal's provider.
    void rightSignMenu(QPoint globalPos, QString provider);
    // A right click on an annotation: global position.
    void rightAnnotMenu(QPoint globalPos);
    // The F11 key: the document window answers with switchFullScreenRead.
    void fullScreenRead();
    // Emitted by derived views only.
    void rightContextMenu(int kind);
    void currentPageChanged(int pageNo);
    void currentPageChanged(QString pageNo);
    void zoomModeChanged();
    // Every visible block is rendered (or failed) and the worker is idle.
    void renderIdle();
    void SignFinished();
    void annotFinished();
    void addLinkAnnot(QVector<QPoint> points, int page);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Called before the reading mode, the zoom, the rotation or the size
    // changes what lies under a viewport point (scrolling shows in the
    // scroll bars' own signals): input that holds viewport positions ends
    // here.
    virtual void viewAboutToChange() {}

    MXDocViewScenePrivate *d_ptr = nullptr;

private:
    // viewAboutToChange(), and a box being typed ends.
    void endViewportInput();

private slots:
    void onVscrollBarChange(int value);
    void onHscrollBarChange(int value);
    void onDelayScrollTimeOut();
    void onScaleChanged(float scale);
    void onRotateChanged(int rotate);
    void onPageLoaded(int pageNo);
    void onPageFailed(int pageNo);
    void onOpenCloudFileFinished();
    void onDocumentAboutToClose();
    void onPageNoChanged();

private:
    void dropPrivate();
    // Whether the annotation manager offers an annotation under a viewport
    // point; fills the hovered mark.
    bool hitAnnotation(const QPoint &pos);
    void setDrawingCursor();
    // Hover switching among the browse tools 0, 1 and 2 at a viewport point.
    void updateMousePointer(const QPoint &pos);
    // Runs the hover switching still waiting for the event loop now, at
    // the given point.
    void flushHover(const QPoint &pos);
    void hoverTurn();
    // Announces the seal or annotation menu for a right press or release;
    // whether one was announced.
    bool popRightMenu(QMouseEvent *event);
    void connectTools();
    void gotoDestination(const MXDocActionManager::ActionInfo &action);
    void gotoBookmark(const QString &name);
    void openAddress(const QString &address);

    friend class MXDocViewScenePrivate;
    Q_DECLARE_PRIVATE(MXDocViewScene)
    Q_DISABLE_COPY(MXDocViewScene)
};

#endif // MXDOCVIEWSCENE_H
