// The drawing tool's overlay: the callout of a note box being typed, the
// shape under the mouse, and a finished shape kept over the page's old
// picture until the page has been rendered again with it.

#include "MXDocViewAnnot.h"

#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXNoteBoxCtrl.h"
#include "MXScale.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QScrollBar>

namespace {

// The width grows with the zoom, so a stroke keeps its proportion to the page: a line width of 2
// at zoom 1.5 gives a pen 3 pixels wide.
QPen strokePen(const stAnnotation &style, float zoom, Qt::PenCapStyle cap, Qt::PenJoinStyle join)
{
    return QPen(QBrush(style.strokeColor), double(style.lineWidth) * double(zoom), Qt::SolidLine, cap, join);
}

} // namespace

// Paints from back to front: the note box, the kept shape, then the shape being drawn. The note
// box comes before the document check, so it is painted even without a document. Each shape has
// its own save and restore, so its clip and pen do not leak into what is painted next.
void MXDocViewAnnot::paint(QPainter &painter)
{
    if (m_noteBox)
        m_noteBox->paintEvent(painter);
    if (!m_view || !m_view->getDoc())
        return;
    const QPoint scrolled = scroll();
    // Kept points are pixels at the zoom keepPreview() saw, so at another zoom they would land in
    // the wrong place. The shape is then passed over but not dropped.
    if (m_kept.page > 0 && m_kept.zoom == zoom()) {
        const QRect area = m_view->getPageArea(m_kept.page).translated(-scrolled);
        painter.save();
        painter.setClipRect(area);
        paintShape(painter, m_kept.kind, m_kept.style, m_kept.zoom, m_kept.points, area.topLeft(), m_kept.ink);
        painter.restore();
    }
    if (!m_drawing || m_page < 1)
        return;
    stAnnotation *current = style();
    if (!current)
        return;
    const QRect area = m_view->getPageArea(m_page).translated(-scrolled);
    painter.save();
    painter.setClipRect(area);
    // The live ink path holds viewport positions.
    QPainterPath ink;
    // paintShape() adds the page origin back, so it is taken off here: with the page at (20,
    // -100), ink at (50, 10) is passed as (30, 110) and drawn at (50, 10) again.
    if (m_inkPath)
        ink = m_inkPath->translated(-area.topLeft());
    if (m_points.size() >= 2)
        paintShape(painter, current->type, *current, zoom(), m_points, area.topLeft(), m_inkPath ? &ink : nullptr);
    painter.restore();
}

void MXDocViewAnnot::paintShape(QPainter &painter, int kind, const stAnnotation &style, float zoom,
                                const QVector<QPoint> &points, const QPoint &origin, const QPainterPath *ink)
{
    if (points.size() < 2)
        return;
    const QPoint first = points.first() + origin;
    const QPoint last = points.last() + origin;
    // The corners are sorted because a drag may run in any direction. Cutting the box to the clip
    // makes its border run along the page edge instead of vanishing beyond it.
    const QRect box = QRect(first, last).normalized() & painter.clipBoundingRect().toAlignedRect();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    switch (kind) {
    case ANNOT_PEN:
        painter.setPen(strokePen(style, zoom, Qt::FlatCap, Qt::BevelJoin));
        if (ink)
            painter.drawPath(ink->translated(origin));
        break;
    case ANNOT_RECT:
    case ANNOT_PRINT_MASK:
    case ANNOT_DISPLAY_MASK:
        painter.setPen(strokePen(style, zoom, Qt::RoundCap, Qt::MiterJoin));
        painter.drawRect(box);
        if (kind != ANNOT_RECT) {
            const QString label = kind == ANNOT_PRINT_MASK ? QStringLiteral("Print") : QStringLiteral("Display");
            painter.drawText(QPoint(box.left(), box.top() + MXUtil_scalePixel(10)), label);
        }
        break;
    case ANNOT_ELLIPSE:
        painter.setPen(strokePen(style, zoom, Qt::RoundCap, Qt::MiterJoin));
        painter.drawEllipse(box);
        break;
    case ANNOT_LINE:
        painter.setPen(strokePen(style, zoom, Qt::FlatCap, Qt::BevelJoin));
        painter.drawLine(first, last);
        break;
    case ANNOT_ARROW: {
        painter.setPen(strokePen(style, zoom, Qt::FlatCap, Qt::BevelJoin));
        painter.drawLine(first, last);
        QPoint wing1, wing2;
        // The tip is the last point. The size passed is half the zoomed line width, 3 for a width
        // of 4 at zoom 1.5; a wing equal to the tip means that no head is drawn.
        calcArrowPoint(last, first, wing1, wing2, zoom * float(style.lineWidth) * 0.5f);
        if (wing1 != last) {
            painter.drawLine(last, wing1);
            painter.drawLine(last, wing2);
        }
        break;
    }
    case ANNOT_TEXT:
    case ANNOT_LINK:
        painter.setPen(QPen(QBrush(style.strokeColor), 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawRect(box);
        break;
    case ANNOT_NOTE_BOX: {
        painter.setPen(QPen(QBrush(Qt::red), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        QPoint edge, elbow, wing1, wing2;
        // The arrow tip sits at the first point, and the leader runs from there over the elbow to
        // the edge point. The last point is the top left corner of the box.
        calcNoteBoxLinePoint(first, last, edge, elbow, wing1, wing2, zoom);
        painter.drawLine(first, elbow);
        painter.drawLine(elbow, edge);
        if (wing1 != first) {
            painter.drawLine(first, wing1);
            painter.drawLine(first, wing2);
        }
        painter.drawRect(QRect(last, QSize(int(float(MXUtil_scalePixel(146)) * zoom),
                                           int(float(MXUtil_scalePixel(50)) * zoom))));
        break;
    }
    case ANNOT_POLYGON:
    case ANNOT_POLYLINE:
    case ANNOT_CLOUD:
        painter.setPen(strokePen(style, zoom, Qt::FlatCap, Qt::BevelJoin));
        for (int i = 1; i < points.size(); ++i)
            painter.drawLine(points.at(i - 1) + origin, points.at(i) + origin);
        break;
    default:
        break;
    }
}

void MXDocViewAnnot::keepPreview()
{
    // Dropping first means that a call without a style or page leaves no older shape on screen.
    dropKept();
    stAnnotation *current = style();
    if (!current || m_page < 1)
        return;
    m_kept.page = m_page;
    m_kept.kind = current->type;
    m_kept.zoom = zoom();
    m_kept.style = *current;
    m_kept.points = m_points;
    if (m_inkPath) {
        // Made relative to the page, as the points are, so the kept ink follows the page when the
        // view scrolls.
        const QPoint origin = m_view->getPageArea(m_page).topLeft() - scroll();
        m_kept.ink = new QPainterPath(m_inkPath->translated(-origin));
    }
}

void MXDocViewAnnot::dropKept()
{
    // m_kept owns its ink path; overwriting the record first would lose the pointer.
    delete m_kept.ink;
    m_kept = Preview();
}
