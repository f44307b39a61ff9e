#include "FieldUnits.h"

#include "MXDocument.h"

#include <QHash>
#include <QObject>

#include <cmath>

namespace {

struct Factors
{
    double mmPerPx;
    double pxPerMm;
};

QHash<MXDocument *, Factors> &cache()
{
    static QHash<MXDocument *, Factors> factors;
    return factors;
}

QRectF convert(const QRectF &r, double factor)
{
    const double left = r.x() * factor;
    const double top = r.y() * factor;
    return QRectF(left, top, (r.x() + r.width()) * factor - left, (r.y() + r.height()) * factor - top);
}

} // namespace

FieldUnits FieldUnits::of(MXDocument *doc)
{
    FieldUnits units;
    if (!doc)
        return units;
    auto it = cache().constFind(doc);
    if (it == cache().constEnd()) {
        // A large sample keeps the float conversion's rounding small; the
        // other way is its exact inverse, so values survive a round trip.
        const double mm = doc->pxConvertToMM(1000.0f) / 1000.0;
        if (!(mm > 0) || !std::isfinite(mm))
            return units;
        it = cache().insert(doc, {mm, 1.0 / mm});
        // A document that closes, opens another file or goes takes its
        // factors with it.
        auto forget = [doc]() { cache().remove(doc); };
        QObject::connect(doc, &MXDocument::aboutToClose, forget);
        QObject::connect(doc, &QObject::destroyed, forget);
    }
    units.m_mmPerPx = it->mmPerPx;
    units.m_pxPerMm = it->pxPerMm;
    return units;
}

QRectF FieldUnits::rectPxToMM(const QRectF &r) const
{
    return isValid() ? convert(r, m_mmPerPx) : QRectF(0, 0, 0, 0);
}

QRectF FieldUnits::rectMMToPx(const QRectF &r) const
{
    return isValid() ? convert(r, m_pxPerMm) : QRectF(0, 0, 0, 0);
}
