/*
 * Connects Qt's scroll area to the object behind d_ptr, which does the layout, painting and
 * rendering for one loaded document. loadDoc() builds that object and connects the document's
 * signals. Scrolling, resizing, zooming, turning and page loading then arrive in the slots and
 * event handlers here and are passed on to it. Calls made before loadDoc() find a null d_ptr and
 * return a neutral value. Rendering passes belong after initFinished(), which clears the flag
 * loadDoc() sets, and closing the document stops rendering but leaves the object in place.
 */
#include "MXDocViewScene.h"

#include "MXDocAnnotManager.h"
#include "MXDocViewAnnot.h"
#include "MXDocViewModAnnot.h"
#include "MXDocViewPageCached.h"
#include "MXDocViewScene_p.h"
#include "MXDocViewSignature.h"
#include "MXDocViewText.h"
#include "MXDocument.h"
#include "MXScale.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXTool.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QWheelEvent>

MXDocViewScene::MXDocViewScene(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setViewportMargins(0, 0, 0, 0);
    setFrameShape(QFrame::NoFrame);
    setFrameShadow(QFrame::Sunken);
    setLineWidth(0);
    // Without tracking, Qt sends move events only while a button is held, and hovering could not
    // switch tools. The viewport is a widget of its own and needs the setting too.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // Child widgets inherit their parent's cursor, so a tool cursor set on the view would
    // otherwise show over the bars as well.
    verticalScrollBar()->setCursor(Qt::ArrowCursor);
    horizontalScrollBar()->setCursor(Qt::ArrowCursor);
    // Bars that came and went would change the viewport's size, and each change would come back as
    // a resizeEvent() and a new layout.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &MXDocViewScene::onVscrollBarChange);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &MXDocViewScene::onHscrollBarChange);
    // Full-screen reading: F11 asks the document window (it knows the
    // configured screen), Escape leaves at once.
    auto *f11 = new QShortcut(QKeySequence(Qt::Key_F11), this);
    // Window context lets the key work while the focus is in another widget of the same window;
    // the same holds for Escape below.
    f11->setContext(Qt::WindowShortcut);
    connect(f11, &QShortcut::activated, this, &MXDocViewScene::fullScreenRead);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &MXDocViewScene::exitFullScreenRead);
    // Ctrl+C copies the selected text as the menu's "复制" does, while the
    // view has the focus (a find field keeps its own Ctrl+C).
    auto *copy = new QShortcut(QKeySequence::Copy, this);
    copy->setContext(Qt::WidgetWithChildrenShortcut);
    // d_ptr is read when the key is pressed, not captured, because this connection outlives each
    // loadDoc() while the object behind d_ptr is replaced.
    connect(copy, &QShortcut::activated, this, [this]() {
        if (d_ptr && d_ptr->textTool)
            d_ptr->textTool->onCopyTextMenuEvent();
    });
}

// The private object has to go here, while the scroll bars and the viewport still exist; the base
// class destroys them afterwards.
MXDocViewScene::~MXDocViewScene()
{
    dropPrivate();
}

// Used by the destructor and at the start of every loadDoc(); does nothing when no document was
// ever loaded.
void MXDocViewScene::dropPrivate()
{
    Q_D(MXDocViewScene);
    if (!d)
        return;
    // The worker may be inside the document right now: it finishes first.
    d->stopRendering();
    // Loading the same document again would otherwise connect each slot a second time, and every
    // signal would be handled twice.
    if (d->document)
        disconnect(d->document, nullptr, this, nullptr);
    // Cleared before the delete, so that a call back into the view during destruction finds null
    // and returns early instead of using a half-destroyed object.
    d_ptr = nullptr;
    delete d;
}

void MXDocViewScene::loadDoc(MXDocument *doc)
{
    dropPrivate();
    d_ptr = new MXDocViewScenePrivate(this, doc);
    Q_D(MXDocViewScene);
    // Stays set until initFinished(), so that the window can choose reading mode and zoom first.
    d->initialising = true;
    if (!doc)
        return;
    connect(doc, &MXDocument::downloadCloudFileFinished, this, &MXDocViewScene::onOpenCloudFileFinished);
    connect(doc, &MXDocument::scaleChanged, this, &MXDocViewScene::onScaleChanged);
    connect(doc, &MXDocument::rotateChanged, this, &MXDocViewScene::onRotateChanged);
    connect(doc, &MXDocument::pageLoaded, this, &MXDocViewScene::onPageLoaded);
    connect(doc, &MXDocument::pageFailed, this, &MXDocViewScene::onPageFailed);
    connect(doc, &MXDocument::aboutToClose, this, &MXDocViewScene::onDocumentAboutToClose);
    // The tools belong to the private object, so their connections are made anew for each
    // document.
    connectTools();
    if (MXTheme *theme = MXThemeManager::instance()->theme()) {
        MXTool::setModelSkin(this, theme->resource(QStringLiteral("qss/qscrollbar_common.qss")));
        // The bars keep the sizes of their old style until polished again.
        for (QScrollBar *bar : {verticalScrollBar(), horizontalScrollBar()}) {
            bar->style()->unpolish(bar);
            bar->style()->polish(bar);
        }
    }
}

int MXDocViewScene::tool()
{
    Q_D(MXDocViewScene);
    return d ? d->mouseTool : 0;
}

MXDocument *MXDocViewScene::getDoc()
{
    Q_D(MXDocViewScene);
    return d ? d->document.data() : nullptr;
}

int MXDocViewScene::curPageNo()
{
    Q_D(MXDocViewScene);
    return d ? d->curPage : -1;
}

int MXDocViewScene::readMode()
{
    Q_D(MXDocViewScene);
    return d ? d->readMode : 0;
}

int MXDocViewScene::zoomMode()
{
    Q_D(MXDocViewScene);
    return d ? d->zoomMode : 0;
}

QRect MXDocViewScene::getPageArea(int page)
{
    Q_D(MXDocViewScene);
    return d ? d->getPageArea(page) : QRect();
}

QRect MXDocViewScene::displayArea(int page)
{
    Q_D(MXDocViewScene);
    return d ? d->displayArea(page) : QRect();
}

// Adds the scroll values to reach content coordinates, then subtracts the page's top-left corner.
// With the bars at (0, 500) and the page at (20, 480), the viewport point (100, 50) becomes (80,
// 70). The result is not clamped: a point left of or above the page gives negative values.
QPointF MXDocViewScene::clientViewPosToviewPagePos(int page, const QPointF &pos)
{
    Q_D(MXDocViewScene);
    if (!d)
        return QPointF();
    const QRect rect = d->getPageArea(page);
    return pos + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value()) - QPointF(rect.topLeft());
}

QPointF MXDocViewScene::viewPagePosTophysicalPagePos(int page, QPointF pos)
{
    Q_D(MXDocViewScene);
    return d ? d->viewPagePosTophysicalPagePos(page, pos) : QPointF(0, 0);
}

QPointF MXDocViewScene::physicalPagePosToviewPagePos(int page, QPointF pos)
{
    Q_D(MXDocViewScene);
    return d ? d->physicalPagePosToviewPagePos(page, pos) : QPointF(0, 0);
}

// Goes by way of page view coordinates: the first step removes scrolling and the page's place, the
// second zoom and rotation.
QPointF MXDocViewScene::clientViewPosTophysicalPagePos(int page, const QPointF &pos)
{
    return viewPagePosTophysicalPagePos(page, clientViewPosToviewPagePos(page, pos));
}

int MXDocViewScene::firstPageNo()
{
    Q_D(MXDocViewScene);
    return d ? d->firstPageNo() : 0;
}

int MXDocViewScene::getPageNoByPos(QPoint pos)
{
    Q_D(MXDocViewScene);
    return d ? d->getPageNoByPos(pos) : 0;
}

void MXDocViewScene::changeZoomMode(int mode)
{
    Q_D(MXDocViewScene);
    if (d)
        d->changeZoomMode(mode);
}

void MXDocViewScene::endViewportInput()
{
    // This hook is virtual and may run a derived view's code, which is why d_ptr is tested again
    // after it.
    viewAboutToChange();
    // A text or note box being typed stands at a viewport position too:
    // once the pages move under it, it would stand elsewhere than the
    // place it will be stored at.  Its text is kept as an annotation; an
    // empty box goes.
    if (d_ptr)
        d_ptr->annotTool->finishedTextAnnot(false);
}

void MXDocViewScene::changeReadMode(int mode)
{
    Q_D(MXDocViewScene);
    if (!d)
        return;
    // Must come before the mode changes, while viewport positions still match the old layout. The
    // private object is then fetched afresh through d_ptr.
    endViewportInput();
    if (d_ptr)
        d_ptr->changeReadMode(mode);
}

void MXDocViewScene::gotoPage(int page, QPoint pos)
{
    Q_D(MXDocViewScene);
    if (d)
        d->gotoPage(page, pos);
}

void MXDocViewScene::adaptPageRegion(int page, QPointF p1, QPointF p2)
{
    Q_D(MXDocViewScene);
    if (d)
        d->adaptPageRegion(page, p1, p2);
}

void MXDocViewScene::reset()
{
    Q_D(MXDocViewScene);
    if (d)
        d->reset();
}

void MXDocViewScene::initFinished()
{
    Q_D(MXDocViewScene);
    if (!d)
        return;
    // The current page is settled while the view still counts as initialising; only then is the
    // flag cleared and the first pass requested.
    d->updateCurPageNo();
    d->initialising = false;
    d->postRenderTask(true);
}

void MXDocViewScene::updateView(int page)
{
    Q_D(MXDocViewScene);
    // The one page is both the first and the last of the range.
    if (d)
        d->updateView(page, page);
}

bool MXDocViewScene::isRenderIdle() const
{
    const MXDocViewScenePrivate *d = d_ptr;
    // A view without a document counts as idle, so a caller waiting for the pixels does not wait
    // forever.
    return !d || d->isRenderIdle();
}

MXDocViewPageCached *MXDocViewScene::pageCache() const
{
    return d_ptr ? d_ptr->cache : nullptr;
}

MXDocViewRenderQueue *MXDocViewScene::renderQueue() const
{
    return d_ptr ? d_ptr->renderQueue : nullptr;
}

MXDocViewScene::RenderStats MXDocViewScene::renderStats() const
{
    return d_ptr ? d_ptr->stats : RenderStats();
}

void MXDocViewScene::resetRenderStats()
{
    if (d_ptr)
        d_ptr->stats = RenderStats();
}

QString MXDocViewScene::drawnInPartNotice(int page) const
{
    return d_ptr ? d_ptr->drawnInPartNotice(page) : QString();
}

QRect MXDocViewScene::drawnInPartNoticeArea(int page) const
{
    return d_ptr ? d_ptr->drawnInPartNoticeArea(page) : QRect();
}

void MXDocViewScene::selectedAnnot(int index)
{
    Q_D(MXDocViewScene);
    if (!d)
        return;
    d->modAnnotTool->selectedAnnot(index);
    // The selection is drawn by the tool's paint() on the viewport; update() on the scroll area
    // itself would not repaint it.
    viewport()->update();
}

void MXDocViewScene::unSelectedAnnot()
{
    Q_D(MXDocViewScene);
    if (!d)
        return;
    d->modAnnotTool->unSelectedAnnot();
    viewport()->update();
}

void MXDocViewScene::setMaskAnnotVisible(enAnnotType type, bool show)
{
    Q_D(MXDocViewScene);
    if (!d)
        return;
    d->modAnnotTool->setMaskAnnotVisible(type, show);
    viewport()->update();
}

void MXDocViewScene::finishenAnnotAction()
{
    Q_D(MXDocViewScene);
    if (d)
        d->annotTool->finishedTextAnnot(true);
}

MXDocViewAnnot *MXDocViewScene::annotTool() const
{
    return d_ptr ? d_ptr->annotTool : nullptr;
}

MXDocViewModAnnot *MXDocViewScene::modAnnotTool() const
{
    return d_ptr ? d_ptr->modAnnotTool : nullptr;
}

// The order is the stacking: pages at the bottom, then text, drawing, modification and seal tools,
// each over the one before. The painter must be opened on the viewport, since that is the widget
// Qt is painting here.
void MXDocViewScene::paintEvent(QPaintEvent *event)
{
    Q_D(MXDocViewScene);
    if (!d)
        return;
    QPainter painter(viewport());
    d->paintPage(painter, event->rect());
    d->textTool->paint(painter);
    d->annotTool->paint(painter);
    d->modAnnotTool->paint(painter);
    d->signatureTool->paint(painter);
}

void MXDocViewScene::resizeEvent(QResizeEvent *event)
{
    Q_D(MXDocViewScene);
    if (d)
        endViewportInput();
    if (d)
        d->viewResized();
    QAbstractScrollArea::resizeEvent(event);
}

void MXDocViewScene::onVscrollBarChange(int)
{
    Q_D(MXDocViewScene);
    if (d)
        d->adjustVScrollBar();
}

void MXDocViewScene::onHscrollBarChange(int)
{
    Q_D(MXDocViewScene);
    // Changes of the bar made during a layout are ignored, so the layout does not trigger a render
    // pass from half-set positions.
    if (!d || d->inLayout)
        return;
    d->vPos = verticalScrollBar()->value();
    d->postRenderTask(false);
}

void MXDocViewScene::onDelayScrollTimeOut()
{
    Q_D(MXDocViewScene);
    if (d)
        d->delayScrollTimeOut();
}

void MXDocViewScene::onScaleChanged(float scale)
{
    Q_D(MXDocViewScene);
    if (!d)
        return;
    // Input tied to viewport positions ends before scaleChanged() moves the pages beneath it.
    viewAboutToChange();
    d->scaleChanged(scale);
    // The seal cursor shows the seal at the zoom.
    if (d->mouseTool == 4 || d->mouseTool == 6)
        setTool(d->mouseTool);
}

void MXDocViewScene::onRotateChanged(int)
{
    Q_D(MXDocViewScene);
    if (!d)
        return;
    viewAboutToChange();
    d->rotateChanged();
    // A box being typed ends once the pages are laid out turned: its
    // place on the paper is then found on the turned page.
    d->annotTool->finishedTextAnnot(false);
}

void MXDocViewScene::onPageLoaded(int pageNo)
{
    Q_D(MXDocViewScene);
    if (d)
        d->pageLoaded(pageNo);
}

void MXDocViewScene::onPageFailed(int pageNo)
{
    Q_D(MXDocViewScene);
    if (d)
        d->pageFailed(pageNo);
}

// Page sizes come first, since the current page is worked out from the layout, and rendering is
// requested last, once both are known.
void MXDocViewScene::onOpenCloudFileFinished()
{
    Q_D(MXDocViewScene);
    if (!d)
        return;
    d->updatePageSize(1, 10);
    d->updateCurPageNo();
    d->postRenderTask(true);
}

// The private object survives until the next loadDoc() or the destructor, so later calls still
// find it; documentClosed records that its document is no longer to be used.
void MXDocViewScene::onDocumentAboutToClose()
{
    Q_D(MXDocViewScene);
    if (!d)
        return;
    // Nothing may reach into the document from now on.
    d->stopRendering();
    d->documentClosed = true;
}
