#ifndef MXDOCLAYERUNIT_H
#define MXDOCLAYERUNIT_H

#include <QByteArray>
#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVector>

// One object of a layer written into a page: a line of text, a PNG picture
// drawn at one or more places, or a path.  Lengths are millimetres on the
// page; `box` clips what the unit draws.
struct MXDocLayerUnit
{
    enum Kind { Text, Picture, Path };
    Kind kind = Path;
    QRectF box;

    // Text: the baseline origin of the first character (from the box's
    // corner), the font's family (or "@NAME", the embedded font whose file
    // is NAME), its em size, and the distances between characters.
    QPointF origin;
    QString font;
    double size = 0;
    bool bold = false;
    bool italic = false;
    QColor colour = Qt::black;
    QString text;
    QVector<double> deltas;

    // Picture: PNG bytes, and each place it is drawn at.
    QByteArray png;
    QVector<QRectF> places;

    // Path: AbbreviatedData from the box's corner.
    QByteArray data;
    bool fill = false;
    QColor fillColour = Qt::black;
    bool stroke = false;
    QColor strokeColour = Qt::black;
    double lineWidth = 0;
};

#endif // MXDOCLAYERUNIT_H
