/*
 * Turns mouse events into a selected annotation and a move of it, and draws the dashed frames. A
 * press hit-tests the page and fills m_selection and the first drag point; moves only change the
 * second drag point, and the release converts the distance and asks the annotation manager to
 * apply it. Three coordinate systems meet here: selection boxes are in physical page pixels, drag
 * points are global screen positions, and frames are painted in viewport positions. A null
 * annotation handle in m_selection means that nothing is selected, whatever its page says.
 */
#include "MXDocViewModAnnot.h"

#include "MXDocAnnotManager.h"
#include "MXDocViewScene.h"
#include "MXDocument.h"
#include "MXScale.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QScrollBar>

#include <algorithm>

MXDocViewModAnnot::MXDocViewModAnnot(MXDocViewScene *view)
    : QObject(view), m_view(view)
{
}

MXDocViewModAnnot::~MXDocViewModAnnot() = default;

MXDocAnnotManager *MXDocViewModAnnot::manager() const
{
    // Looked up on every call instead of stored, so a change of the view's document is noticed;
    // callers must expect null.
    MXDocument *doc = m_view ? m_view->getDoc() : nullptr;
    return doc ? doc->getAnnotManager() : nullptr;
}

QPoint MXDocViewModAnnot::scroll() const
{
    // Does not test m_view, so callers must have done so.
    return QPoint(m_view->horizontalScrollBar()->value(), m_view->verticalScrollBar()->value());
}

void MXDocViewModAnnot::resetSelection()
{
    m_selection = stAnnotModify();
}

// Mask outlines go away even when the index is refused, while a negative index leaves the earlier
// selection standing. Choosing the annotation already selected keeps its box and drag points as
// they are.
void MXDocViewModAnnot::selectedAnnot(int index)
{
    m_masks.clear();
    MXDocAnnotManager *annots = manager();
    if (!annots || index < 0)
        return;
    const stAnnotMark mark = annots->getAnnotInfo(index);
    if (mark.annot == m_selection.annot)
        return;
    m_selection.annot = mark.annot;
    m_selection.rect = mark.rect;
    m_selection.page = mark.pageNo;
    m_selection.type = mark.annotType;
    m_dragPoints.clear();
}

void MXDocViewModAnnot::unSelectedAnnot()
{
    resetSelection();
    m_dragPoints.clear();
    m_masks.clear();
}

void MXDocViewModAnnot::setMaskAnnotVisible(enAnnotType type, bool show)
{
    // Both lists are emptied before the test of show, so hiding is nothing more than this
    // clearing, and showing twice does not add a mask twice.
    m_masks.clear();
    resetSelection();
    MXDocAnnotManager *annots = manager();
    if (!show || !annots)
        return;
    annots->loadAllAnnot();
    for (int i = 0; i < annots->annotCount(); ++i) {
        const stAnnotMark mark = annots->getAnnotInfo(i);
        if (mark.annot && mark.annotType == type)
            m_masks.append({mark.annot, mark.rect, mark.pageNo, mark.annotType});
    }
}

void MXDocViewModAnnot::mousePressEvent(QMouseEvent *event)
{
    // Only compared with null further down, to tell whether there was a selection frame to take
    // away.
    void *previous = m_selection.annot;
    m_masks.clear();
    resetSelection();
    m_dragPoints.clear();
    m_dragging = false;
    if (!m_view)
        return;
    if (event->button() != Qt::LeftButton || m_view->tool() != 1) {
        m_view->viewport()->update();
        return;
    }
    const int page = m_view->getPageNoByPos(event->pos());
    m_selection.page = page;
    if (page < 1)
        return;
    MXDocAnnotManager *annots = manager();
    if (!annots)
        return;
    // Viewport to page position: a click at (100, 50) with scroll (0, 300) and the page at (20,
    // 200) gives (80, 150). The hit test then gets this in physical pixels, rounded to whole ones.
    const QPoint viewPoint = event->pos() + scroll() - m_view->getPageArea(page).topLeft();
    const QPointF physical = m_view->viewPagePosTophysicalPagePos(page, QPointF(viewPoint));
    const QPointF at(qRound(physical.x()), qRound(physical.y()));
    enAnnotType type = ANNOT_OTHER;
    QRectF rect;
    m_selection.annot = annots->getAnnotRect(at, page, rect, type);
    if (m_selection.annot) {
        m_selection.rect = rect;
        m_selection.type = type;
    }
    if (!previous && !m_selection.annot)
        return;
    // Only the frames change: the page's picture stays.
    m_view->viewport()->update();
    m_dragPoints.append(event->globalPos());
    const int kind = m_selection.type;
    // The comparison relies on the order of enAnnotType: kinds after ANNOT_LINK can be selected
    // but not dragged, and neither can the two masks.
    m_dragging = m_selection.annot && kind <= ANNOT_LINK && kind != ANNOT_PRINT_MASK && kind != ANNOT_DISPLAY_MASK;
}

void MXDocViewModAnnot::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || m_dragPoints.isEmpty() || !m_view || !m_view->getDoc())
        return;
    const int page = m_selection.page;
    const QPointF a = m_view->physicalPagePosToviewPagePos(page, m_selection.rect.topLeft());
    const QPointF b = m_view->physicalPagePosToviewPagePos(page, m_selection.rect.bottomRight());
    // On a turned page the physical corners are other corners on screen.
    const QRectF frame = QRectF(a, b).normalized();
    const QSize area = m_view->getPageArea(page).size();
    const QPoint origin = m_dragPoints.first();
    // low and high are the mouse positions at which the frame touches the page's edges. Pressed at
    // x 500 with the frame from 100 to 180 on a page 600 wide, they are 400 and 920; a mouse at
    // 1000 counts as 920, which moves the right edge to exactly 600. If the frame is larger than
    // the page, low exceeds high and the outer max lets low win.
    const QPoint low(origin.x() - int(frame.left()), origin.y() - int(frame.top()));
    const QPoint high(origin.x() + int(area.width() - frame.right()), origin.y() + int(area.height() - frame.bottom()));
    const QPoint g = event->globalPos();
    const QPoint clamped(std::max(std::min(g.x(), high.x()), low.x()), std::max(std::min(g.y(), high.y()), low.y()));
    // The list never grows past two points: the press and the latest clamped position.
    if (m_dragPoints.size() == 1)
        m_dragPoints.append(clamped);
    else
        m_dragPoints[1] = clamped;
    m_view->viewport()->update();
}

void MXDocViewModAnnot::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
    if (!m_view || !m_view->getDoc())
        return;
    MXDocAnnotManager *annots = manager();
    // Only a move event adds the second point, so a plain click, or a drag back to its start,
    // changes nothing in the document.
    if (m_dragPoints.size() >= 2 && annots && m_dragPoints.last() != m_dragPoints.first()) {
        const int page = m_selection.page;
        // The points are global, not client positions; a constant offset between the two cancels
        // in the subtraction as long as the conversion is linear.
        const QPointF delta = m_view->clientViewPosTophysicalPagePos(page, QPointF(m_dragPoints.last()))
                              - m_view->clientViewPosTophysicalPagePos(page, QPointF(m_dragPoints.first()));
        const QRectF moved = m_selection.rect.translated(delta);
        const QVector<QPointF> corners{moved.topLeft(), moved.bottomRight()};
        if (annots->modifyAnnotPos(m_selection.annot, corners, page)) {
            m_selection.rect = moved;
            m_view->updateView(page);
        }
    }
    // A refused move shows the frame at its old place again.
    m_dragPoints.clear();
    m_view->viewport()->update();
}

void MXDocViewModAnnot::mouseDoubleClickEvent(QMouseEvent *)
{
}

QRectF MXDocViewModAnnot::frameOf(const stAnnotModify &record, bool followDrag) const
{
    const QPointF a = m_view->physicalPagePosToviewPagePos(record.page, record.rect.topLeft());
    const QPointF b = m_view->physicalPagePosToviewPagePos(record.page, record.rect.bottomRight());
    QRectF frame = QRectF(a, b).normalized().translated(QPointF(m_view->getPageArea(record.page).topLeft() - scroll()));
    // Global and viewport positions differ only by an offset, so the drag distance can be added as
    // it is. The record's own box stays unchanged until the release.
    if (followDrag && m_dragPoints.size() >= 2)
        frame.translate(QPointF(m_dragPoints.last() - m_dragPoints.first()));
    return frame;
}

void MXDocViewModAnnot::paint(QPainter &painter)
{
    if (!m_view || !m_view->getDoc())
        return;
    QList<stAnnotModify> records = m_masks;
    // The selection must come last: its index is how the loop knows which frame follows the drag.
    records.append(m_selection);
    painter.save();
    painter.setPen(QPen(QBrush(QColor(133, 189, 230, 255)), 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < records.size(); ++i) {
        const stAnnotModify &record = records.at(i);
        // Outlined masks are stored only with a handle, so just the selection at the end can be
        // null, and stopping here skips no mask.
        if (!record.annot)
            break;
        const QRectF frame = frameOf(record, i == records.size() - 1);
        painter.drawRect(frame);
        if (record.type == ANNOT_PRINT_MASK || record.type == ANNOT_DISPLAY_MASK) {
            const QString label =
                record.type == ANNOT_PRINT_MASK ? QStringLiteral("Print") : QStringLiteral("Display");
            painter.drawText(QPoint(int(frame.left()), int(frame.top() + MXUtil_scalePixel(10))), label);
        }
    }
    painter.restore();
}
