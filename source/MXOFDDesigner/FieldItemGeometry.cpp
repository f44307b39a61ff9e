// FieldItem: placing, the view rectangle, hit tests, the resize handles
// and moving and resizing by mouse.
#include "FieldItem.h"

#include "MXDocViewScene.h"
#include "MXDocument.h"

#include "QtCompoundPropertyManagers.h"

#include <QMouseEvent>
#include <QScrollBar>

#include <cmath>

namespace {

// A drag starts once the mouse is this far (view pixels) from the press.
const int dragThreshold = 10;
// How far around the boundary a press still hits (page pixels).
const double hitMargin = 4;

} // namespace

// The page is kept even without a canvas, but the rectangle is then left alone. The view position
// becomes the top-left corner, in page pixels, of a field 100 wide and 30 high.
void FieldItem::placeAt(int page, int x, int y)
{
    m_page = page;
    if (!m_canvas)
        return;
    const QPointF p = m_canvas->clientViewPosTophysicalPagePos(page, QPointF(x, y));
    m_width = 100;
    m_height = 30;
    setProperty(QStringLiteral("Boundary"), QRectF(p.x(), p.y(), 100, 30));
}

// The stored rectangle is in page pixels. Its corner is converted to view pixels, shifted by the
// page's place on the canvas and by the scroll offsets, and its size is multiplied by the scale: a
// width of 100 at scale 1.5 gives 150. Without a canvas or document the result is a null
// rectangle.
QRect FieldItem::viewRect() const
{
    if (!m_canvas || !document())
        return QRect();
    const QPointF p = m_canvas->physicalPagePosToviewPagePos(m_page, QPointF(m_x, m_y));
    const QRect area = m_canvas->getPageArea(m_page);
    const int x = qRound(p.x()) + area.left() - m_canvas->horizontalScrollBar()->value();
    const int y = qRound(p.y()) + area.top() - m_canvas->verticalScrollBar()->value();
    const double s = scale();
    return QRect(x, y, qRound(s * m_width), qRound(s * m_height));
}

QRectF FieldItem::contentRect() const
{
    const QRect r = viewRect();
    // "Padding" is no ordinary rectangle: x and y hold the left and top margins, width and height
    // the right and bottom ones, all in millimetres. That is why the width loses both x and width.
    const QRectF margins = rectMMToPx(property(QStringLiteral("Padding")).toRectF());
    return QRectF(r.x() + margins.x(), r.y() + margins.y(), r.width() - margins.width() - margins.x(),
                  r.height() - margins.height() - margins.y());
}

bool FieldItem::hitsBoundary(const QPoint &viewPos) const
{
    if (!m_canvas || !document())
        return false;
    // The test runs in page pixels, so the view position is converted first. With a margin of 4, a
    // field at x 50 and 100 wide is hit from 46 to 154.
    const QPointF p = m_canvas->clientViewPosTophysicalPagePos(m_page, QPointF(viewPos));
    return QRectF(m_x - hitMargin, m_y - hitMargin, m_width + 2 * hitMargin, m_height + 2 * hitMargin).contains(p);
}

// Moves the field without going through setProperty, for callers that place it themselves, such as
// a group's layout. The sheet entry, which shows millimetres, is brought up to date as well.
void FieldItem::setBoundaryQuietly(const QRectF &r)
{
    m_x = r.x();
    m_y = r.y();
    m_width = r.width();
    m_height = r.height();
    // The flag marks the sheet change as coming from the code and not from the user. The earlier
    // value is put back instead of false, so that a call made during another update does not end
    // that update's protection.
    const bool updating = m_updating;
    m_updating = true;
    if (QtProperty *entry = findProperty(QStringLiteral("Boundary"), m_rectFManager))
        m_rectFManager->setValue(entry, rectPxToMM(r));
    m_updating = updating;
}

void FieldItem::setBoundaryEnabled(bool enabled)
{
    m_values.insert(QStringLiteral("BoundaryEnabled"), enabled);
    if (QtProperty *entry = findProperty(QStringLiteral("Boundary"), m_rectFManager))
        entry->setEnabled(enabled);
}

// A member must lie wholly inside its group, which holds when cutting `r` with the group's
// rectangle leaves its size unchanged. A group must stay at least as large as the union of its
// members; here only the sizes are compared, since the members may move along with it.
bool FieldItem::boundaryFits(const QRectF &r) const
{
    if (m_parentGroup) {
        const QRectF inside = r.intersected(m_parentGroup->property(QStringLiteral("Boundary")).toRectF());
        if (inside.width() != r.width() || inside.height() != r.height())
            return false;
    }
    if (m_members.isEmpty())
        return true;
    QRectF united;
    for (FieldItem *member : m_members)
        united = united.united(member->property(QStringLiteral("Boundary")).toRectF());
    // The 0.001 absorbs rounding, so a group exactly as large as its members still passes.
    return !(united.width() - r.width() > 0.001 || united.height() - r.height() > 0.001);
}


QList<QPoint> FieldItem::handleCentres() const
{
    // In the order of the hover test: top-left, bottom-left, top-right,
    // bottom-right, middle-left, middle-right, top-middle, bottom-middle.
    const QRect r = viewRect();
    const int X = r.x();
    const int Y = r.y();
    const int W = r.width();
    const int H = r.height();
    const int halfW = int(W * 0.5);
    const int halfH = int(H * 0.5);
    return {QPoint(X, Y),         QPoint(X, Y + H),         QPoint(X + W, Y),     QPoint(X + W, Y + H),
            QPoint(X, Y + halfH), QPoint(X + W, Y + halfH), QPoint(X + halfW, Y), QPoint(X + halfW, Y + H)};
}

int FieldItem::handleAt(const QPoint &viewPos) const
{
    // Runs parallel to the list from handleCentres: a change to one order needs the same change in
    // the other. Corners come first, so they win where handles overlap on a small field.
    static const int codes[] = {TopLeft, BottomLeft, TopRight, BottomRight, MiddleLeft, MiddleRight, TopMiddle, BottomMiddle};
    const QList<QPoint> centres = handleCentres();
    for (int i = 0; i < centres.size(); ++i) {
        // QRect counts whole pixels, so a centre at x 100 is hit from 96 to 103.
        const QRect square(centres.at(i) - QPoint(4, 4), QSize(8, 8));
        if (square.contains(viewPos))
            return codes[i];
    }
    return Body;
}

bool FieldItem::mousePressEvent(QMouseEvent *event)
{
    if (!hitsBoundary(event->pos()))
        return false;
    // The handle is not worked out here: the press uses the one that the last hover in
    // mouseMoveEvent left in m_handle.
    m_pressed = true;
    m_pressX = m_lastX = event->pos().x();
    m_pressY = m_lastY = event->pos().y();
    if (m_handle == Body)
        setCanvasCursor(Qt::ArrowCursor);
    return true;
}

// Takes the step since the last mouse position in page pixels and answers the new rectangle
// without storing it. A body drag shifts the rectangle; a handle moves one edge, or two at a
// corner, and leaves the opposite edges fixed.
QRectF FieldItem::draggedRect(double a, double b) const
{
    if (m_handle == Body)
        return QRectF(m_x + a, m_y + b, m_width, m_height);
    // Resizes move whole page pixels; the dragged edge stops 1 mm short of
    // the opposite one (or where it is, for a field already narrower).
    const double ta = std::trunc(a);
    const double tb = std::trunc(b);
    const double least = units().isValid() ? units().mmToPx(1.0) : 1.0;
    const double leastW = qMin(least, m_width);
    const double leastH = qMin(least, m_height);
    double left = m_x;
    double top = m_y;
    double right = m_x + m_width;
    double bottom = m_y + m_height;
    const bool dragsLeft = m_handle == BottomLeft || m_handle == TopLeft || m_handle == MiddleLeft;
    const bool dragsRight = m_handle == TopRight || m_handle == BottomRight || m_handle == MiddleRight;
    const bool dragsTop = m_handle == TopRight || m_handle == TopLeft || m_handle == TopMiddle;
    const bool dragsBottom = m_handle == BottomRight || m_handle == BottomLeft || m_handle == BottomMiddle;
    // With x 10, width 100 and a least width of 1, dragging the left edge by 150 would put it at
    // 160; it stops at 109, since the right edge stays at 110.
    if (dragsLeft)
        left = qMin(m_x + ta, right - leastW);
    if (dragsRight)
        right = qMax(right + ta, m_x + leastW);
    if (dragsTop)
        top = qMin(m_y + tb, bottom - leastH);
    if (dragsBottom)
        bottom = qMax(bottom + tb, m_y + leastH);
    return QRectF(left, top, right - left, bottom - top);
}

bool FieldItem::mouseMoveEvent(QMouseEvent *event)
{
    if (!document() || !m_selected)
        return false;
    const QPoint pos = event->pos();
    // Without a pressed button the move is a hover: it picks the handle for the next press and
    // shows the matching cursor. Over the body it answers false, so the caller can go on looking.
    if (!m_pressed) {
        m_handle = handleAt(pos);
        switch (m_handle) {
        case TopLeft:
        case BottomRight: setCanvasCursor(Qt::SizeFDiagCursor); return true;
        case BottomLeft:
        case TopRight: setCanvasCursor(Qt::SizeBDiagCursor); return true;
        case MiddleLeft:
        case MiddleRight: setCanvasCursor(Qt::SizeHorCursor); return true;
        case TopMiddle:
        case BottomMiddle: setCanvasCursor(Qt::SizeVerCursor); return true;
        default: return false;
        }
    }
    // Measured from the press, not from the last position, and either axis is enough. The last
    // position stays at the press until then, so the first step covers the whole distance: 12 view
    // pixels at scale 2 move the field by 6 page pixels.
    if (std::abs(pos.x() - m_pressX) < dragThreshold && std::abs(pos.y() - m_pressY) < dragThreshold)
        return true;
    const double s = scale() > 0 ? scale() : 1.0;
    const double a = (pos.x() - m_lastX) / s;
    const double b = (pos.y() - m_lastY) / s;
    m_lastX = pos.x();
    m_lastY = pos.y();
    // A rectangle that breaks the group limits is dropped, and the field keeps the place it had.
    const QRectF r = draggedRect(a, b);
    if (boundaryFits(r))
        setProperty(QStringLiteral("Boundary"), r);
    return false;
}

bool FieldItem::mouseReleaseEvent(QMouseEvent *event)
{
    // A release without a press taken by this field is refused, which lets a group pass the event
    // along its members until the right one answers.
    if (!m_pressed)
        return false;
    m_pressed = false;
    m_lastX = event->pos().x();
    m_lastY = event->pos().y();
    setCanvasCursor(Qt::OpenHandCursor);
    return true;
}

bool FieldItem::mouseDoubleClickEvent(QMouseEvent *)
{
    return false;
}
