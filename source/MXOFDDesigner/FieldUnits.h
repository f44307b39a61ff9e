// Page pixels and millimetres of one document.  The conversion is linear,
// but each call of the document's own conversion takes its engine lock
// (and writes a log line), so a drag step would wait behind a rendering
// block: the factors are read once per loaded document and kept until the
// document closes or goes.
#ifndef FIELDUNITS_H
#define FIELDUNITS_H

#include <QRectF>

class MXDocument;

class FieldUnits
{
public:
    // The factors of `doc`; invalid (every conversion 0) for null or a
    // document that is not open.
    static FieldUnits of(MXDocument *doc);

    bool isValid() const { return m_mmPerPx > 0 && m_pxPerMm > 0; }
    double pxToMM(double px) const { return px * m_mmPerPx; }
    double mmToPx(double mm) const { return mm * m_pxPerMm; }
    // Rectangles by their edges: left and top converted, width and height
    // as the converted right and bottom less them.  Invalid factors give
    // the zero rectangle.
    QRectF rectPxToMM(const QRectF &r) const;
    QRectF rectMMToPx(const QRectF &r) const;

private:
    double m_mmPerPx = 0;
    double m_pxPerMm = 0;
};

#endif // FIELDUNITS_H
