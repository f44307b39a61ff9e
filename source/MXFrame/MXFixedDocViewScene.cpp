// The fixed-layout page view: handwriting, its commit, the stylus switch,
// painting and the routing of input.  Tips and the context menu are in
// MXFixedDocViewSceneMenu.cpp.

#include "MXFixedDocViewScene.h"

#include "MXDocAnnotManager.h"
#include "MXDocViewAnnot.h"
#include "MXDocument.h"
#include "MXFrame.h"
#include "MXPenInput.h"
#include "MXSetting.h"
#include "MXStylusSwitch.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTabletEvent>
#include <QWheelEvent>

MXFixedDocViewScene::MXFixedDocViewScene(MXFrame *frame, QWidget *parent)
    : MXDocViewScene(parent), m_pen(new MXPenInput(this)), m_frame(frame)
{
    // The frame relays the current page to its OnPageNoChange itself when
    // it stacks the window.
    connect(this, &MXDocViewScene::contextMenu, this, &MXFixedDocViewScene::createContextMenu);
    connect(m_pen, &MXPenInput::strokesIdle, this, &MXFixedDocViewScene::commitStrokes);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &MXFixedDocViewScene::onScrolled);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &MXFixedDocViewScene::onScrolled);
    if (m_frame)
        applySetting(m_frame->getSetting());
}

MXFixedDocViewScene::~MXFixedDocViewScene()
{
    // Its render thread ends before the view's parts go.
    delete m_pen;
    m_pen = nullptr;
}

MXFrame *MXFixedDocViewScene::getMainFrame() const
{
    return m_frame;
}

MXPenInput *MXFixedDocViewScene::penInput() const
{
    return m_pen;
}

bool MXFixedDocViewScene::isHandWritingMode()
{
    MXDocument *doc = getDoc();
    if (tool() != 5 || !doc)
        return false;
    MXDocAnnotManager *annots = doc->getAnnotManager();
    const stAnnotation *style = annots ? annots->getAnnotationArg() : nullptr;
    return style && style->type == ANNOT_HANDWRITING;
}

bool MXFixedDocViewScene::isInertDrawing()
{
    return tool() == 5 && !getDoc();
}

void MXFixedDocViewScene::setPageBackground(const QColor &colour)
{
    if (!colour.isValid())
        return;
    m_background = colour;
    viewport()->update();
}

QColor MXFixedDocViewScene::pageBackground() const
{
    return m_background;
}

void MXFixedDocViewScene::setShowMousePos(bool show)
{
    m_showMousePos = show;
}

void MXFixedDocViewScene::applySetting(const MXSetting *setting)
{
    if (!setting)
        return;
    setPageBackground(QColor(setting->DefaultpPageBG));
    setShowMousePos(setting->IsShowMousePos != 0);
}

void MXFixedDocViewScene::setToolStates(const QMap<QString, int> &states)
{
    m_toolStates = states;
}

void MXFixedDocViewScene::setTool(int tool)
{
    // Ink of the previous tool becomes its annotation before the tool goes.
    if (m_pen)
        commitPendingStrokes();
    MXDocViewScene::setTool(tool);
    if (this->tool() == 5 && !getDoc())
        return;
    const bool writing = isHandWritingMode();
    // The pen does not need moves without a button.
    setMouseTracking(!writing);
    viewport()->setMouseTracking(!writing);
    MXStylusSwitch::instance()->setStylusEnable(writing);
}

void MXFixedDocViewScene::loadDoc(MXDocument *doc)
{
    // Strokes belong to the document they were drawn on.
    m_pen->clear();
    MXDocViewScene::loadDoc(doc);
    m_lastScroll = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void MXFixedDocViewScene::finishenAnnotAction()
{
    commitPendingStrokes();
    MXDocViewScene::finishenAnnotAction();
}

void MXFixedDocViewScene::commitPendingStrokes()
{
    if (!m_pen->isHandWriting() && m_pen->pathToString().isEmpty())
        return;
    m_pen->finishStroke();
    commitStrokes();
}

void MXFixedDocViewScene::commitPendingInput()
{
    commitPendingStrokes();
    if (MXDocViewAnnot *annots = annotTool())
        annots->finishedTextAnnot(false);
}

void MXFixedDocViewScene::commitStrokes()
{
    MXDocument *doc = getDoc();
    const int page = m_pen->pageNo();
    // The box of the ink in page units, recorded with the ink: a scroll,
    // zoom or rotation since then does not move it.
    QRectF rect = m_pen->pageRect();
    bool added = false;
    if (doc && page > 0) {
        rect = rect.intersected(QRectF(doc->getPageBox(page, BOX_PAGE)));
        if (MXDocAnnotManager *annots = doc->getAnnotManager())
            added = annots->addWacom(m_pen->pathToString(), rect, page);
    }
    m_pen->clear();
    // The ink picture is gone: the pages show through until the new
    // annotation is rendered.
    viewport()->update();
    if (m_finishRequested) {
        m_finishRequested = false;
        emit annotFinished();
    }
    if (added || page > 0)
        updateView(page);
}

void MXFixedDocViewScene::viewAboutToChange()
{
    if (m_pen)
        commitPendingStrokes();
}

void MXFixedDocViewScene::onScrolled()
{
    if (!m_pen)
        return;
    const QPoint now(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QPoint moved = m_lastScroll - now;
    m_lastScroll = now;
    // A stroke in progress keeps to the page under it.
    if (m_pen->isPressed())
        m_pen->shiftStroke(moved);
    commitPendingStrokes();
}

// ---- input --------------------------------------------------------------------

bool MXFixedDocViewScene::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        const QPoint pos = viewport()->mapFrom(this, static_cast<QHelpEvent *>(event)->pos());
        showCoordinate(pos);
        return true;
    }
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        if (isHandWritingMode())
            MXStylusSwitch::instance()->setStylusEnable(event->type() == QEvent::WindowActivate);
        break;
    default:
        break;
    }
    return MXDocViewScene::event(event);
}

bool MXFixedDocViewScene::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip:
        showCoordinate(static_cast<QHelpEvent *>(event)->pos());
        return true;
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        // Taken here, in viewport coordinates: once propagated to the
        // scroll area they would arrive in its own.
        if (isHandWritingMode()) {
            if (!isLockScreen()) {
                m_pen->tabletEvent(static_cast<QTabletEvent *>(event));
                viewport()->update();
            }
            event->accept();
            return true;
        }
        if (isInertDrawing()) {
            event->accept();
            return true;
        }
        // Unaccepted: the pen arrives as the mouse instead.
        event->ignore();
        return false;
    default:
        return MXDocViewScene::viewportEvent(event);
    }
}

void MXFixedDocViewScene::tabletEvent(QTabletEvent *event)
{
    // Tablet input is taken in viewportEvent; what reaches the scroll area
    // itself turns into mouse input.
    event->ignore();
}

void MXFixedDocViewScene::mousePressEvent(QMouseEvent *event)
{
    if (isHandWritingMode()) {
        if (isLockScreen())
            return;
        if (event->button() == Qt::LeftButton) {
            m_pen->mousePressEvent(event);
        } else {
            // Any other button ends the stroke, and the window hears of the
            // commit that follows.
            m_finishRequested = true;
            m_pen->handleReleaseEvent(event->pos(), 0.0f);
        }
        return;
    }
    if (isInertDrawing())
        return;
    MXDocViewScene::mousePressEvent(event);
}

void MXFixedDocViewScene::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A quick second stroke starts with a double click in place of its
    // press: it is a press to the pen.
    if (isHandWritingMode()) {
        mousePressEvent(event);
        return;
    }
    if (isInertDrawing())
        return;
    MXDocViewScene::mouseDoubleClickEvent(event);
}

void MXFixedDocViewScene::mouseMoveEvent(QMouseEvent *event)
{
    if (isHandWritingMode()) {
        if (!isLockScreen())
            m_pen->mouseMoveEvent(event);
        return;
    }
    if (isInertDrawing())
        return;
    MXDocViewScene::mouseMoveEvent(event);
}

void MXFixedDocViewScene::mouseReleaseEvent(QMouseEvent *event)
{
    if (isHandWritingMode()) {
        if (!isLockScreen() && event->button() == Qt::LeftButton)
            m_pen->mouseReleaseEvent(event);
        return;
    }
    if (isInertDrawing())
        return;
    MXDocViewScene::mouseReleaseEvent(event);
}

void MXFixedDocViewScene::wheelEvent(QWheelEvent *event)
{
    // The ink is in viewport pixels until it is committed.
    if (m_pen->isHandWriting())
        return;
    MXDocViewScene::wheelEvent(event);
}

void MXFixedDocViewScene::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), m_background);
    }
    MXDocViewScene::paintEvent(event);
    if (!isHandWritingMode())
        return;
    const QImage ink = m_pen->getHWComPixmap();
    if (ink.isNull())
        return;
    // The picture is painted opaque; the style's alpha applies here once.
    MXDocAnnotManager *annots = getDoc()->getAnnotManager();
    const stAnnotation *style = annots ? annots->getAnnotationArg() : nullptr;
    QPainter painter(viewport());
    painter.setOpacity(style ? style->strokeColor.alphaF() : 1.0);
    painter.drawImage(viewport()->rect(), ink);
}

void MXFixedDocViewScene::resizeEvent(QResizeEvent *event)
{
    MXDocViewScene::resizeEvent(event);
}
