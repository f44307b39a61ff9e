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
#include <QStyle>
#include <QWheelEvent>

MXDocViewScene::MXDocViewScene(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setViewportMargins(0, 0, 0, 0);
    setFrameShape(QFrame::NoFrame);
    setFrameShadow(QFrame::Sunken);
    setLineWidth(0);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setCursor(Qt::ArrowCursor);
    horizontalScrollBar()->setCursor(Qt::ArrowCursor);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &MXDocViewScene::onVscrollBarChange);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &MXDocViewScene::onHscrollBarChange);
}

MXDocViewScene::~MXDocViewScene()
{
    dropPrivate();
}

void MXDocViewScene::dropPrivate()
{
    Q_D(MXDocViewScene);
    if (!d)
        return;
    // The worker may be inside the document right now: it finishes first.
    d->stopRendering();
    if (d->document)
        disconnect(d->document, nullptr, this, nullptr);
    d_ptr = nullptr;
    delete d;
}

void MXDocViewScene::loadDoc(MXDocument *doc)
{
    dropPrivate();
    d_ptr = new MXDocViewScenePrivate(this, doc);
    Q_D(MXDocViewScene);
    d->initialising = true;
    if (!doc)
        return;
    connect(doc, &MXDocument::downloadCloudFileFinished, this, &MXDocViewScene::onOpenCloudFileFinished);
    connect(doc, &MXDocument::scaleChanged, this, &MXDocViewScene::onScaleChanged);
    connect(doc, &MXDocument::rotateChanged, this, &MXDocViewScene::onRotateChanged);
    connect(doc, &MXDocument::pageLoaded, this, &MXDocViewScene::onPageLoaded);
    connect(doc, &MXDocument::aboutToClose, this, &MXDocViewScene::onDocumentAboutToClose);
    connect(d->signatureTool, &MXDocViewSignature::SignFinished, this, &MXDocViewScene::SignFinished);
    connect(d->annotTool, &MXDocViewAnnot::annotFinished, this, &MXDocViewScene::annotFinished);
    connect(d->annotTool, &MXDocViewAnnot::addLinkAnnot, this, &MXDocViewScene::addLinkAnnot);
    if (MXTheme *theme = MXThemeManager::instance()->theme()) {
        MXTool::setModelSkin(this, theme->resource(QStringLiteral("qss/qscrollbar_common.qss")));
        verticalScrollBar()->style()->unpolish(verticalScrollBar());
        verticalScrollBar()->style()->polish(verticalScrollBar());
    }
}

void MXDocViewScene::setTool(int tool)
{
    Q_D(MXDocViewScene);
    if (!d)
        return;
    d->mouseTool = tool;
    switch (tool) {
    case 0:
        viewport()->setCursor(d->dragOrigin != QPoint(0, 0) ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
        break;
    case 1: {
        MXTheme *theme = MXThemeManager::instance()->theme();
        const QString picture = theme ? theme->resource(QStringLiteral("annotplugin/annot_hover.png")) : QString();
        if (!picture.isEmpty() && QFileInfo::exists(picture))
            viewport()->setCursor(QCursor(QPixmap(picture), 0, 0));
        else
            viewport()->setCursor(Qt::ArrowCursor);
        break;
    }
    case 2:
        viewport()->setCursor(Qt::PointingHandCursor);
        break;
    case 3:
    case 7:
    case 8:
    case 9:
    case 10:
        viewport()->setCursor(Qt::IBeamCursor);
        break;
    case 4:
    case 6:
        // The seal's own picture becomes the cursor once a seal is chosen.
        break;
    case 5:
        setDrawingCursor();
        break;
    default:
        viewport()->setCursor(Qt::ArrowCursor);
        break;
    }
    d->annotTool->finishedTextAnnot(false);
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

void MXDocViewScene::changeReadMode(int mode)
{
    Q_D(MXDocViewScene);
    if (d)
        d->changeReadMode(mode);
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
    d->updateCurPageNo();
    d->initialising = false;
    d->postRenderTask(true);
}

void MXDocViewScene::updateView(int page)
{
    Q_D(MXDocViewScene);
    if (d)
        d->updateView(page, page);
}

bool MXDocViewScene::isRenderIdle() const
{
    const MXDocViewScenePrivate *d = d_ptr;
    return !d || d->isRenderIdle();
}

MXDocViewPageCached *MXDocViewScene::pageCache() const
{
    return d_ptr ? d_ptr->cache : nullptr;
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

void MXDocViewScene::mousePressEvent(QMouseEvent *event)
{
    Q_D(MXDocViewScene);
    if (!d || d->locked)
        return;
    switch (d->mouseTool) {
    case 0:
        d->dragOrigin = event->pos();
        setTool(0);
        if (event->button() == Qt::LeftButton)
            d->modAnnotTool->mousePressEvent(event);
        break;
    case 1:
        if (event->button() != Qt::LeftButton)
            break;
        if (hitAnnotation(event->pos())) {
            d->modAnnotTool->mousePressEvent(event);
        } else {
            // A click beside every annotation lets the selection go.
            d->modAnnotTool->unSelectedAnnot();
            viewport()->update();
        }
        break;
    case 5:
        d->annotTool->mousePressEvent(event);
        break;
    default:
        break;
    }
}

bool MXDocViewScene::hitAnnotation(const QPoint &pos)
{
    Q_D(MXDocViewScene);
    d->hoveredAnnot = stAnnotMark();
    const int page = getPageNoByPos(pos);
    MXDocument *doc = d->document.data();
    MXDocAnnotManager *annots = doc ? doc->getAnnotManager() : nullptr;
    if (page < 1 || !annots)
        return false;
    const QPointF physical = clientViewPosTophysicalPagePos(page, QPointF(pos));
    return annots->hasAnnot(QPointF(qRound(physical.x()), qRound(physical.y())), page, d->hoveredAnnot);
}

void MXDocViewScene::setDrawingCursor()
{
    Q_D(MXDocViewScene);
    MXDocument *doc = d->document.data();
    MXDocAnnotManager *annots = doc ? doc->getAnnotManager() : nullptr;
    stAnnotation *style = annots ? annots->getAnnotationArg() : nullptr;
    if (style && (style->type == ANNOT_TEXT || style->type == ANNOT_NOTE_BOX)) {
        viewport()->setCursor(Qt::CrossCursor);
        return;
    }
    MXTheme *theme = MXThemeManager::instance()->theme();
    const QString picture = theme ? theme->resource(QStringLiteral("annotplugin/annot_mouse.png")) : QString();
    if (!picture.isEmpty() && QFileInfo::exists(picture))
        viewport()->setCursor(QCursor(QPixmap(picture), 0, 0));
    else
        viewport()->setCursor(Qt::CrossCursor);
}

void MXDocViewScene::mouseMoveEvent(QMouseEvent *event)
{
    Q_D(MXDocViewScene);
    if (!d || d->locked)
        return;
    if (d->mouseTool == 0 && d->dragOrigin != QPoint(0, 0)) {
        // Dragging the pages with the mouse.
        const QPoint delta = d->dragOrigin - event->pos();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + delta.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() + delta.y());
        d->dragOrigin = event->pos();
        d->modAnnotTool->mouseMoveEvent(event);
    } else if (d->mouseTool == 1) {
        d->modAnnotTool->mouseMoveEvent(event);
    } else if (d->mouseTool == 5) {
        d->annotTool->mouseMoveEvent(event);
    }
}

void MXDocViewScene::mouseReleaseEvent(QMouseEvent *event)
{
    Q_D(MXDocViewScene);
    if (!d || d->locked)
        return;
    switch (d->mouseTool) {
    case 0:
        d->dragOrigin = QPoint(0, 0);
        setTool(0);
        d->modAnnotTool->mouseReleaseEvent(event);
        break;
    case 1:
        d->modAnnotTool->mouseReleaseEvent(event);
        break;
    case 5:
        d->annotTool->mouseReleaseEvent(event);
        break;
    default:
        break;
    }
}

void MXDocViewScene::selectedAnnot(int index)
{
    Q_D(MXDocViewScene);
    if (!d)
        return;
    d->modAnnotTool->selectedAnnot(index);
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

void MXDocViewScene::mouseDoubleClickEvent(QMouseEvent *event)
{
    Q_D(MXDocViewScene);
    if (d && event->button() == Qt::LeftButton)
        d->annotTool->mouseDoubleClickEvent(event);
}

void MXDocViewScene::wheelEvent(QWheelEvent *event)
{
    Q_D(MXDocViewScene);
    if (!d || d->locked || !d->document)
        return;
    if (event->modifiers() == Qt::ControlModifier) {
        const QPoint angle = event->angleDelta();
        const int delta = angle.y() ? angle.y() : angle.x();
        if (delta == 0)
            return;
        float zoom = d->document->getScale();
        zoom = delta > 0 ? zoom + 0.1f : zoom - 0.1f;
        if (zoom <= 0.1f)
            zoom = 0.1f;
        if (zoom > 64.0f)
            zoom = 64.0f;
        d->changeZoomMode(4);
        d->document->setScale(zoom);
        return;
    }
    if (d->mouseTool == 0) {
        d->dragOrigin = QPoint(0, 0);
        setTool(0);
    }
    QAbstractScrollArea::wheelEvent(event);
    d->annotTool->finishedTextAnnot(false);
}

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
}

void MXDocViewScene::resizeEvent(QResizeEvent *event)
{
    Q_D(MXDocViewScene);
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
    if (d)
        d->scaleChanged(scale);
}

void MXDocViewScene::onRotateChanged(int)
{
    Q_D(MXDocViewScene);
    if (d)
        d->rotateChanged();
}

void MXDocViewScene::onPageLoaded(int pageNo)
{
    Q_D(MXDocViewScene);
    if (d)
        d->pageLoaded(pageNo);
}

void MXDocViewScene::onOpenCloudFileFinished()
{
    Q_D(MXDocViewScene);
    if (!d)
        return;
    d->updatePageSize(1, 10);
    d->updateCurPageNo();
    d->postRenderTask(true);
}

void MXDocViewScene::onDocumentAboutToClose()
{
    Q_D(MXDocViewScene);
    if (!d)
        return;
    // Nothing may reach into the document from now on.
    d->stopRendering();
    d->documentClosed = true;
}
