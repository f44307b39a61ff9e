// The canvas's rulers: the top and the left ruler with the corner between
// them in the canvas's grid, the room they take beside the pages, the two
// guide lines they leave, and when they have to be drawn again.
//
// The rulers label millimetres of page 1 at the viewport's edges, so they
// change only when page 1 moves under them (scrolling, zoom, turning, a
// new layout) or when the viewport itself resizes.  The canvas looks at
// page 1's place each time it paints and repaints the rulers only when it
// moved; a ruler announces a guide line only when the line moved, and the
// canvas repaints only then.  Neither repaint therefore asks for the other
// once things are still.

#include "TemplateDesignScene.h"

#include "FieldUnits.h"
#include "QDRuler.h"

#include "MXDocument.h"

#include <QGridLayout>
#include <QScrollBar>

void TemplateDesignScene::setUpRulers()
{
    auto *grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    m_rulerCorner = new QWidget(this);
    m_rulerCorner->setObjectName(QStringLiteral("rulerCorner"));
    m_rulerCorner->setBackgroundRole(QPalette::Window);
    m_rulerCorner->setAutoFillBackground(true);
    m_horizontalRuler = new QDRuler(QDRuler::Horizontal, this);
    m_verticalRuler = new QDRuler(QDRuler::Vertical, this);
    m_rulerCorner->setFixedSize(m_horizontalRuler->minimumSizeHint());
    grid->addWidget(m_rulerCorner, 0, 0);
    grid->addWidget(m_horizontalRuler, 0, 1);
    grid->addWidget(m_verticalRuler, 1, 0);
    // The cell over the pages takes every pixel the rulers leave.
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);
    connect(m_horizontalRuler, &QDRuler::guideLineChanged, this, &TemplateDesignScene::setFirstGuideLine);
    connect(m_verticalRuler, &QDRuler::guideLineChanged, this, &TemplateDesignScene::setSecondGuideLine);
    m_rulerCorner->hide();
    m_horizontalRuler->hide();
    m_verticalRuler->hide();
}

void TemplateDesignScene::toggleRulers()
{
    const bool shown = !m_rulersVisible;
    m_rulersVisible = shown;
    const int side = shown ? m_horizontalRuler->minimumSizeHint().height() : 0;
    setViewportMargins(side, side, 0, 0);
    m_rulerCorner->setVisible(shown);
    for (QDRuler *ruler : {m_horizontalRuler, m_verticalRuler}) {
        ruler->setVisible(shown);
        // The marker is drawn only while the rulers are shown.
        ruler->setMouseTrack(shown);
    }
    fitRulersToViewport();
    viewport()->update();
}

void TemplateDesignScene::resizeEvent(QResizeEvent *event)
{
    MXDocViewScene::resizeEvent(event);
    fitRulersToViewport();
}

void TemplateDesignScene::fitRulersToViewport()
{
    // The grid spans the whole canvas, scroll bars included: the rulers
    // end where the viewport ends, so that they never cover a scroll
    // bar's arrows.
    auto *grid = qobject_cast<QGridLayout *>(layout());
    if (!grid)
        return;
    const QRect area = contentsRect();
    const QRect view = viewport()->geometry();
    const QMargins margins(0, 0, qMax(0, area.right() - view.right()), qMax(0, area.bottom() - view.bottom()));
    if (grid->contentsMargins() != margins)
        grid->setContentsMargins(margins);
}

void TemplateDesignScene::followPageFrame()
{
    MXDocument *doc = getDoc();
    if (!doc)
        return;
    const QRect frame = getPageArea(1).translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const int rotation = doc->getRotate();
    if (frame == m_rulerPageFrame && rotation == m_rulerPageRotation)
        return;
    m_rulerPageFrame = frame;
    m_rulerPageRotation = rotation;
    if (!m_rulersVisible)
        return;
    m_horizontalRuler->update();
    m_verticalRuler->update();
}

void TemplateDesignScene::setFirstGuideLine(const QLine &line)
{
    if (line == m_guideLine1)
        return;
    m_guideLine1 = line;
    viewport()->update();
}

void TemplateDesignScene::setSecondGuideLine(const QLine &line)
{
    if (line == m_guideLine2)
        return;
    m_guideLine2 = line;
    viewport()->update();
}

QStringList TemplateDesignScene::placementReadOut()
{
    const int current = tool();
    if (!m_rulersVisible || current < FirstPlacementTool || current > LastPlacementTool || m_cursor.isNull())
        return QStringList();
    // The document's own conversion takes the engine's lock: one paint per
    // mouse move would wait behind every rendering block.
    const FieldUnits units = FieldUnits::of(getDoc());
    if (!units.isValid())
        return QStringList();
    const QPoint p = clientViewPosTophysicalPagePos(1, m_cursor).toPoint();
    return {QString::number(units.pxToMM(p.x()), 'f', 2), QString::number(units.pxToMM(p.y()), 'f', 2)};
}
