/*
 * Reads a group element into plain values and, separately, divides a page rectangle among the
 * group's members. read() reports no error: missing or out-of-range parts fall back to defaults,
 * and a record without children is returned before its layout is looked at. memberRects() uses
 * only the stored direction, margins and spacing, so its caller supplies the boundary already
 * converted to page pixels rather than the millimetre one kept in the record.
 */
#include "FieldGroupRecord.h"

#include "FieldRecord.h"

#include <QDomElement>
#include <QSet>
#include <QStringList>

namespace {

// Margins and spacing are page pixels; the record's length bound serves as
// a sanity bound here too.
float readLength(const QDomElement &element, const QString &name, const QString &fallback)
{
    return float(FieldRecord::clampLength(FieldRecord::readFloat(element.attribute(name, fallback))));
}

} // namespace

FieldGroupRecord FieldGroupRecord::read(const QDomElement &element, int pageCount)
{
    FieldGroupRecord record;
    record.id = FieldRecord::readInt(element, QStringLiteral("ID"), QString());
    double b[4] = {0, 0, 0, 0};
    record.boundary = FieldRecord::readFour(element.attribute(QStringLiteral("Boundary")), b)
                          ? QRectF(b[0], b[1], b[2], b[3])
                          : QRectF(0, 0, 0, 0);
    const int page = FieldRecord::readInt(element, QStringLiteral("Page"), QStringLiteral("1"));
    // The upper bound cannot replace the fallback: with a pageCount of 0 the result is still page
    // 1.
    record.page = page >= 1 && page <= pageCount ? page : 1;
    const QString children = element.attribute(QStringLiteral("ChildNode"));
    if (children.isEmpty())
        return record;
    record.hasChildNode = true;
    const QStringList parts = children.split(QLatin1Char(';'));
    QSet<int> seen;
    for (const QString &part : parts) {
        // toInt gives 0 for a part that is no number, so "3;5;3" yields 3, 5 while "3;5;" yields
        // 3, 5, 0.
        const int child = part.toInt(nullptr, 10);
        if (!seen.contains(child)) {
            seen.insert(child);
            record.childIds.append(child);
        }
    }
    record.direction = FieldRecord::readInt(element, QStringLiteral("LayoutDirection"), QStringLiteral("0"));
    record.topMargin = readLength(element, QStringLiteral("LayoutTopMargin"), QStringLiteral("5.0"));
    record.leftMargin = readLength(element, QStringLiteral("LayoutLeftMargin"), QStringLiteral("5.0"));
    record.rightMargin = readLength(element, QStringLiteral("LayoutRightMargin"), QStringLiteral("5.0"));
    record.bottomMargin = readLength(element, QStringLiteral("LayoutBottomMargin"), QStringLiteral("5.0"));
    record.spacing = readLength(element, QStringLiteral("LayoutSpacing"), QStringLiteral("10.0"));
    return record;
}

// The rectangles come in member order, so index i belongs to the i-th member. With the default
// margins and spacing, a boundary 240 wide at x 0 and three members side by side leave 230 inside
// the margins, less 20 for two gaps: each is 70 wide, at x 5, 85 and 165, ending at 235.
QList<QRectF> FieldGroupRecord::memberRects(const QRectF &boundary, int count) const
{
    QList<QRectF> rects;
    if (count <= 0 || (direction != Horizontal && direction != Vertical))
        return rects;
    const double x = boundary.x() + leftMargin;
    const double y = boundary.y() + topMargin;
    const double width = boundary.width() - leftMargin - rightMargin;
    const double height = boundary.height() - topMargin - bottomMargin;
    const double gaps = double(count - 1) * spacing;
    if (direction == Horizontal) {
        // Rounding comes before the multiplication, so positions and sizes build on the same
        // rounded width and the gaps stay equal.
        const double each = float((width - gaps) / count);
        for (int i = 0; i < count; ++i)
            rects.append(QRectF(x + i * each + i * double(spacing), y, each, height));
    } else {
        const double each = float((height - gaps) / count);
        for (int i = 0; i < count; ++i)
            rects.append(QRectF(x, y + i * each + i * double(spacing), width, each));
    }
    return rects;
}
