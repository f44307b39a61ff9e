// The construction points of arrows and note boxes, and the clipping of a
// segment to a page.  The constants are the ones stored documents were
// drawn with (6.28 and 3.14, not 2 pi and pi), so that heads keep their
// look; the head of a zero-length shaft has no direction and is left out.

#include "MXDocViewAnnot.h"

#include "MXScale.h"

#include <cmath>

namespace {

const double kFullTurn = 6.28;
const double kHalfTurn = 3.14;
const double kWingAngle = 1.0466666666666666;

qint64 squaredDistance(const QPoint &a, const QPoint &b)
{
    const qint64 dx = qint64(a.x()) - b.x();
    const qint64 dy = qint64(a.y()) - b.y();
    return dx * dx + dy * dy;
}

// The wings of a head at `tip` whose shaft runs to `tail`; false (wings at
// the tip) when the two coincide.
bool headWings(const QPoint &tip, const QPoint &tail, QPoint &wing1, QPoint &wing2, double factor)
{
    wing1 = tip;
    wing2 = tip;
    const double dx = double(tail.x()) - tip.x();
    const double dy = double(tail.y()) - tip.y();
    const double length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0))
        return false;
    double theta = std::acos(std::max(-1.0, std::min(1.0, dx / length)));
    if (tail.y() >= tip.y())
        theta = kFullTurn - theta;
    const double wing = MXUtil_scalePixel(12) * factor;
    const double a1 = theta + kWingAngle;
    const double a2 = theta + kHalfTurn - kWingAngle;
    wing1 = QPoint(tip.x() + int(wing * std::sin(a1)), tip.y() + int(wing * std::cos(a1)));
    wing2 = QPoint(tip.x() + int(wing * std::sin(a2)), tip.y() + int(wing * std::cos(a2)));
    return true;
}

double cross(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

} // namespace

void MXDocViewAnnot::calcArrowPoint(const QPoint &tip, const QPoint &tail, QPoint &wing1, QPoint &wing2, float factor)
{
    headWings(tip, tail, wing1, wing2, double(factor));
}

void MXDocViewAnnot::calcNoteBoxLinePoint(const QPoint &anchor, const QPoint &corner, QPoint &edge, QPoint &elbow,
                                          QPoint &wing1, QPoint &wing2, float scale)
{
    const float w = float(MXUtil_scalePixel(146)) * scale;
    const float h = float(MXUtil_scalePixel(50)) * scale;
    const int midX = int(float(corner.x()) + 0.5f * w);
    const int right = int(float(corner.x()) + w);
    const int midY = int(float(corner.y()) + 0.5f * h);
    const int bottom = int(float(corner.y()) + h);

    // The nearest edge midpoint; a later candidate wins a tie.
    const QPoint top(midX, corner.y());
    const QPoint left(corner.x(), midY);
    edge = squaredDistance(top, anchor) <= squaredDistance(left, anchor) ? top : left;
    for (const QPoint &candidate : {QPoint(right, midY), QPoint(midX, bottom)}) {
        if (squaredDistance(candidate, anchor) <= squaredDistance(edge, anchor))
            edge = candidate;
    }
    // A side edge is reached horizontally, the top or bottom vertically.
    if (edge.y() == midY && (edge.x() == corner.x() || edge.x() == right))
        elbow = QPoint((edge.x() + anchor.x()) / 2, edge.y());
    else
        elbow = QPoint(edge.x(), (edge.y() + anchor.y()) / 2);
    headWings(anchor, elbow, wing1, wing2, 1.0);
}

QPoint MXDocViewAnnot::getIntersectPos(const QPoint &a, const QPoint &b, const QPoint &c, const QPoint &d)
{
    const double rx = double(b.x()) - a.x();
    const double ry = double(b.y()) - a.y();
    const double sx = double(d.x()) - c.x();
    const double sy = double(d.y()) - c.y();
    const double denominator = cross(rx, ry, sx, sy);
    if (denominator == 0)
        return QPoint(0, 0);
    const double qx = double(c.x()) - a.x();
    const double qy = double(c.y()) - a.y();
    const double t = cross(qx, qy, sx, sy) / denominator;
    const double u = cross(qx, qy, rx, ry) / denominator;
    if (t < 0 || t > 1 || u < 0 || u > 1)
        return QPoint(0, 0);
    return QPoint(int(a.x() + t * rx), int(a.y() + t * ry));
}

int MXDocViewAnnot::getFirstIntersectPos(const QPoint &a, const QPoint &b, const QRect &rect, QPoint &out)
{
    // The four borders lie one pixel outside the rectangle: top, bottom,
    // left, right.
    const QPoint borders[4][2] = {
        {QPoint(rect.left(), rect.top() - 1), QPoint(rect.right(), rect.top() - 1)},
        {QPoint(rect.left(), rect.bottom() + 1), QPoint(rect.right(), rect.bottom() + 1)},
        {QPoint(rect.left() - 1, rect.top()), QPoint(rect.left() - 1, rect.bottom())},
        {QPoint(rect.right() + 1, rect.top()), QPoint(rect.right() + 1, rect.bottom())},
    };
    for (int i = 0; i < 4; ++i) {
        const QPoint hit = getIntersectPos(a, b, borders[i][0], borders[i][1]);
        if (hit != QPoint(0, 0)) {
            out = hit;
            return i + 1;
        }
    }
    out = QPoint(0, 0);
    return 0;
}

void MXDocViewAnnot::getLineRectIntersectPos(const QPoint &a, const QPoint &b, const QRect &rect, QPoint &out1,
                                             QPoint &out2)
{
    out1 = QPoint(0, 0);
    out2 = QPoint(0, 0);
    if (!rect.isValid())
        return;
    const bool aInside = rect.contains(a);
    const bool bInside = rect.contains(b);
    if (aInside && bInside) {
        out1 = a;
        out2 = b;
    } else if (aInside) {
        out1 = a;
        getFirstIntersectPos(a, b, rect, out2);
    } else if (bInside) {
        getFirstIntersectPos(a, b, rect, out1);
        out2 = b;
    } else {
        const int border = getFirstIntersectPos(a, b, rect, out1);
        if (border == 0)
            return;
        // Stepped back inside before the second crossing is looked for.
        QPoint inner = out1;
        switch (border) {
        case 1: inner.ry() += 1; break;
        case 2: inner.ry() -= 1; break;
        case 3: inner.rx() += 2; break;
        default: inner.rx() -= 1; break;
        }
        getFirstIntersectPos(inner, a.x() <= b.x() ? b : a, rect, out2);
    }
}
