/*
 * Paints a horizontal or vertical ruler for the canvas, with ticks in page millimetres, a marker
 * at the mouse and a guide line across the pages. Positions go from the ruler to the viewport,
 * from there to page 1 through the canvas, and from pixels to millimetres through FieldUnits.
 * Setters and mouse handlers only store state and ask for a repaint; paintEvent does the measuring
 * and drawing, and it is also where guideLineChanged originates. Without valid units the ruler
 * falls back to unlabelled ticks placed by origin, unit and zoom.
 */
#include "QDRuler.h"

#include "FieldUnits.h"

#include "MXDocViewScene.h"
#include "MXScale.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

const QColor background(236, 233, 216);
// A ruler zoomed far out would ask for a tick at every pixel and more.
const int maxTicks = 10000;

} // namespace

// A kind other than Vertical is stored as Horizontal, so the rest of the code can treat whatever
// is not Horizontal as vertical.
QDRuler::QDRuler(int kind, MXDocViewScene *canvas)
    : QWidget(canvas), m_canvas(canvas), m_kind(kind == Vertical ? Vertical : Horizontal)
{
    setFont(QFont(QStringLiteral("宋体")));
    setMouseTracking(true);
    // paintEvent fills the whole widget, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (m_kind == Horizontal)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    else
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

QSize QDRuler::minimumSizeHint() const
{
    const int side = MXUtil_scalePixel(20);
    return QSize(side, side);
}

QSize QDRuler::sizeHint() const
{
    return minimumSizeHint();
}

void QDRuler::setOrigin(qreal origin)
{
    if (qFuzzyCompare(m_origin, origin))
        return;
    m_origin = origin;
    update();
}

void QDRuler::setRulerUnit(qreal rulerUnit)
{
    if (qFuzzyCompare(m_unit, rulerUnit))
        return;
    m_unit = rulerUnit;
    update();
}

void QDRuler::setRulerZoom(qreal rulerZoom)
{
    if (qFuzzyCompare(m_zoom, rulerZoom))
        return;
    m_zoom = rulerZoom;
    update();
}

void QDRuler::setCursorPos(QPoint cursorPos)
{
    // The position arrives in screen coordinates, unlike the one in mouseMoveEvent, which is
    // already relative to the ruler.
    m_marker = mapFromGlobal(cursorPos) + QPoint(20, 20);
    update();
}

void QDRuler::setMouseTrack(bool track)
{
    if (m_track == track)
        return;
    m_track = track;
    update();
}

void QDRuler::mousePressEvent(QMouseEvent *)
{
    m_pressed = true;
    // Not cleared on release: from the first press on, each marker painted also updates the guide
    // line.
    m_guide = true;
    update();
}

void QDRuler::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    m_release = event->pos();
    m_pressed = false;
    update();
}

void QDRuler::mouseMoveEvent(QMouseEvent *event)
{
    m_marker = event->pos();
    update();
    // A move over the ruler is not one over the pages: passed on, the
    // canvas would take the ruler's position for a viewport position and
    // draw a placement tool's cursor beside the mouse.
    event->accept();
}

QRectF QDRuler::rulerRect() const
{
    const QRect r = rect();
    // QRect::right() is left + width - 1, so the 1 is added back: a ruler 20 pixels wide spans 0
    // to 19 and gets the width 20.
    return QRectF(r.left(), r.top(), r.right() - r.left() + 1, r.bottom() - r.top() + 1);
}

QPoint QDRuler::toViewport(const QPoint &rulerPos) const
{
    if (!m_canvas)
        return rulerPos;
    // The canvas is the common ancestor: mapTo climbs from the ruler to it, and mapFrom descends
    // from it to the viewport.
    return m_canvas->viewport()->mapFrom(m_canvas, mapTo(m_canvas, rulerPos));
}

bool QDRuler::measures() const
{
    return m_canvas && FieldUnits::of(m_canvas->getDoc()).isValid();
}

int QDRuler::millimetresAt(const QPoint &rulerPos) const
{
    if (!measures())
        return 0;
    const QPointF page = m_canvas->clientViewPosTophysicalPagePos(1, QPointF(toViewport(rulerPos)));
    // Cut to whole pixels here and to whole millimetres below, both towards zero.
    const double px = std::trunc(m_kind == Horizontal ? page.x() : page.y());
    return int(FieldUnits::of(m_canvas->getDoc()).pxToMM(px));
}

QList<qreal> QDRuler::tickPositions(qreal step) const
{
    QList<qreal> ticks;
    const qreal s = step * m_unit * m_zoom;
    // Catches NaN as well as zero and negative steps; a zero step would repeat one position until
    // maxTicks.
    if (!(s > 0))
        return ticks;
    const QRectF r = rulerRect();
    const qreal first = m_kind == Horizontal ? r.left() : r.top();
    const qreal last = m_kind == Horizontal ? r.left() + r.width() : r.top() + r.height();
    // Ticks go out from the origin both ways. With a spacing of 50, an origin of 120 and a ruler
    // from 0 to 300, they are 120, 170, 220, 270, then 70 and 20.
    if (m_origin >= first && m_origin <= last) {
        for (qreal c = m_origin; c <= last && ticks.size() < maxTicks; c += s)
            ticks.append(c);
        for (qreal c = m_origin - s; c >= first && ticks.size() < maxTicks; c -= s)
            ticks.append(c);
    } else if (m_origin < first) {
        // Jumps over the stretch before the ruler. With an origin of -130, a spacing of 50 and a
        // ruler starting at 0, trunc(130 / 50) is 2, so the loop starts at -30. That tick lies
        // outside and is clipped; 20 and 70 follow.
        for (qreal c = m_origin + s * std::trunc((first - m_origin) / s); c <= last && ticks.size() < maxTicks; c += s)
            ticks.append(c);
    } else {
        for (qreal c = m_origin - s * std::trunc((m_origin - last) / s); c >= first && ticks.size() < maxTicks; c -= s)
            ticks.append(c);
    }
    return ticks;
}

void QDRuler::drawScale(QPainter &painter, qreal step, qreal start)
{
    const QRectF r = rulerRect();
    const QList<qreal> ticks = tickPositions(step);
    for (qreal c : ticks) {
        if (m_kind == Horizontal)
            painter.drawLine(QPointF(c, r.top() + start), QPointF(c, r.top() + r.height()));
        else
            painter.drawLine(QPointF(r.left() + start, c), QPointF(r.left() + r.width(), c));
    }
}

double QDRuler::pageMillimetres(qreal along) const
{
    if (!measures())
        return 0;
    const QRectF r = rulerRect();
    const qreal middle = (m_kind == Horizontal ? r.height() : r.width()) / 2;
    const QPointF onRuler = m_kind == Horizontal ? QPointF(along, middle) : QPointF(middle, along);
    // toViewport takes whole points only, so the ruler's corner is mapped and the fractional
    // position added to it. The position may lie beyond the ruler's end, which callers use to
    // measure the scale.
    const QPointF inView = onRuler + QPointF(toViewport(QPoint(0, 0)));
    const QPointF page = m_canvas->clientViewPosTophysicalPagePos(1, inView);
    return FieldUnits::of(m_canvas->getDoc()).pxToMM(m_kind == Horizontal ? page.x() : page.y());
}

int QDRuler::labelStep() const
{
    if (!measures())
        return 0;
    // Measured across 1000 pixels, so that a small rounding in the mapping hardly matters.
    const double perPixel = qAbs(pageMillimetres(1000) - pageMillimetres(0)) / 1000;
    if (!(perPixel > 0))
        return 0;
    // Room for the widest label ("-1000") and a gap after it.
    const int room = fontMetrics().horizontalAdvance(QStringLiteral("-0000")) + MXUtil_scalePixel(6);
    const int spacing = m_kind == Horizontal ? room : fontMetrics().height() + MXUtil_scalePixel(4);
    // Tries 1, 2, 5, 10, 20, 50 and so on until the labels fit. At 0.25 mm per pixel and a spacing
    // of 40 pixels, 5 mm gives 20 pixels and is too tight, while 10 mm gives 40 and is returned.
    // If even 500000 is too tight the result is 0, and paintEvent uses the plain scale.
    for (int decade = 1; decade <= 100000; decade *= 10)
        for (int leading : {1, 2, 5})
            if (leading * decade / perPixel >= spacing)
                return leading * decade;
    return 0;
}

QList<QPair<qreal, int>> QDRuler::ticksEvery(double stepMM) const
{
    QList<QPair<qreal, int>> ticks;
    if (!measures() || !(stepMM > 0))
        return ticks;
    const QRectF r = rulerRect();
    const qreal first = m_kind == Horizontal ? r.left() : r.top();
    const qreal length = m_kind == Horizontal ? r.width() : r.height();
    const double at0 = pageMillimetres(first);
    const double perPixel = (pageMillimetres(first + 1000) - at0) / 1000;
    if (!(perPixel > 0))
        return ticks;
    // Finds the multiples of the step that lie on the ruler. If it starts at -12 mm and is 100
    // pixels long at 0.5 mm per pixel, a step of 10 gives k from -1 to 3, and the tick for -10 mm
    // falls at pixel 4.
    const double from = std::ceil(at0 / stepMM);
    const double to = std::floor((at0 + length * perPixel) / stepMM);
    for (double k = from; k <= to && ticks.size() < maxTicks; ++k) {
        const double mm = k * stepMM;
        // Placed from k itself, not by adding steps up, so rounding errors do not grow along the
        // ruler. The rounded number matters only for whole steps, as the finer ticks are drawn
        // without labels.
        ticks.append({first + (mm - at0) / perPixel, int(std::lround(mm))});
    }
    return ticks;
}

void QDRuler::drawTicks(QPainter &painter, const QList<QPair<qreal, int>> &ticks, qreal start, bool labels)
{
    const QRectF r = rulerRect();
    for (const auto &tick : ticks) {
        const qreal c = tick.first;
        if (m_kind == Horizontal) {
            painter.drawLine(QPointF(c, r.top() + start), QPointF(c, r.top() + r.height()));
            if (labels)
                painter.drawText(QPointF(c + 2, r.top() + start + 7), QString::number(tick.second));
        } else {
            painter.drawLine(QPointF(r.left() + start, c), QPointF(r.left() + r.width(), c));
            if (labels)
                painter.drawText(QPointF(r.left() + 1, c - 2), QString::number(tick.second));
        }
    }
}

void QDRuler::updateGuide(const QPoint &at)
{
    if (!m_canvas)
        return;
    const QWidget *view = m_canvas->viewport();
    const QPoint start = toViewport(m_kind == Horizontal ? QPoint(at.x(), 0) : QPoint(0, at.y()));
    const QLine line = m_kind == Horizontal ? QLine(start, QPoint(start.x(), view->height()))
                                            : QLine(start, QPoint(view->width(), start.y()));
    // This runs during painting, so an unchanged line is not announced again; otherwise a listener
    // that causes a repaint of the ruler could keep the cycle going.
    if (line == m_guideLine)
        return;
    m_guideLine = line;
    emit guideLineChanged(line);
}

QString QDRuler::markerText(const QPoint &at) const
{
    if (!measures())
        return QString();
    const QRectF r = rulerRect();
    if (m_kind == Horizontal)
        return QStringLiteral("%1mm").arg(millimetresAt(QPoint(at.x(), int(r.top()))));
    return QString::number(millimetresAt(QPoint(int(r.left()), at.y())));
}

void QDRuler::drawMarker(QPainter &painter, const QPoint &at)
{
    const QRectF r = rulerRect();
    const QString text = markerText(at);
    if (m_kind == Horizontal) {
        painter.drawText(QPoint(at.x() + 1, int(r.top()) + 9), text);
        painter.drawLine(QPointF(at.x(), r.top()), QPointF(at.x(), r.top() + r.height()));
    } else {
        painter.drawText(QPoint(int(r.left()) + 1, at.y() - 9), text);
        painter.drawLine(QPointF(r.left(), at.y()), QPointF(r.left() + r.width(), at.y()));
    }
    if (m_guide)
        updateGuide(at);
}

void QDRuler::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(QPen(Qt::black, 0));
    const QRectF r = rulerRect();
    painter.fillRect(r, background);
    const qreal thickness = m_kind == Horizontal ? r.height() : r.width();
    if (const int step = labelStep()) {
        // Labels at round millimetres; a mid tick between them, and one
        // per tenth where a step of 1, 10, 100 ... leaves them room.
        const double perPixel = qAbs(pageMillimetres(1000) - pageMillimetres(0)) / 1000;
        const QString digits = QString::number(step);
        // With a step of 10 at 0.25 mm per pixel the tenths are 4 pixels apart and are drawn, as 3
        // is the least allowed. Steps beginning with 2 or 5 get no tenths.
        if (digits.startsWith(QLatin1Char('1')) && step / 10.0 / perPixel >= 3)
            drawTicks(painter, ticksEvery(step / 10.0), thickness * 7 / 8, false);
        // Coarser ticks start nearer the outer edge and so are longer: on a ruler 20 pixels thick,
        // tenths start at 17.5, halves at 15 and labelled ticks at 10.
        drawTicks(painter, ticksEvery(step / 2.0), thickness * 3 / 4, false);
        drawTicks(painter, ticksEvery(step), thickness / 2, true);
    } else {
        // Each coarser pass draws over the finer ticks it coincides with, so every fourth tick
        // ends up spanning the full thickness.
        drawScale(painter, 25, thickness / 2);
        drawScale(painter, 50, thickness / 4);
        drawScale(painter, 100, 0);
    }
    if (m_track) {
        // The marker is drawn faintly over the scale; full opacity has to return before the edge
        // line below.
        painter.setOpacity(0.4);
        drawMarker(painter, markerPosition());
        painter.setOpacity(1);
    }
    painter.setPen(QPen(Qt::black, 2));
    const qreal right = r.left() + r.width();
    const qreal bottom = r.top() + r.height();
    if (m_kind == Horizontal)
        painter.drawLine(QPointF(r.left(), bottom), QPointF(right, bottom));
    else
        painter.drawLine(QPointF(right, r.top()), QPointF(right, bottom));
}
