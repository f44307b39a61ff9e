#ifndef MXPRINTLAYOUT_H
#define MXPRINTLAYOUT_H

#include "MXFrame_global.h"

#include <QPoint>
#include <QRectF>
#include <QSize>
#include <QVector>

// The settings of one print run, copied from the job when it starts so
// that the worker never reads the job.
struct MXPrintRequest
{
    QVector<int> pages;
    int options = 0x27;
    int printMode = 0;
    int pageSizeType = 0;  // mode 0: 0 fit, 1 zoomPercent
    int zoomPercent = 100;
    int nToOneRows = 2;
    int nToOneColumns = 1;
    int oneToNRows = 2;
    int oneToNColumns = 2;
    int borderSize = 0;    // device pixels off each side of a mode-2 cell
};

// One page, or one piece of it, on a sheet: the part `area` (page pixels)
// of `page` drawn at `zoom`, the page's zoomed picture having its top-left
// corner at `origin` on the sheet.
struct MXPrintPlacement
{
    int page = 0;
    float zoom = 0;
    QPoint origin;
    QRectF area;
    int sheet = 0;    // sheets count from 0 in the order of the list
    int progress = 0; // progress value of this step, from 1
};

// Where the pages of a print run go on the sheets, and the requests that
// print them.  Pure arithmetic: the worker and the tests share it.
class MXFRAME_EXPORT MXPrintLayout
{
public:
    // Most page pixels, and most device pixels, one request covers per
    // edge: 4000 page pixels at 300 dpi would be 12500 device pixels.
    static constexpr int kTilePagePixels = 4000;
    static constexpr int kTileDevicePixels = 4096;

    MXPrintLayout(const MXPrintRequest &request, QSize viewport, int dpiX);

    // Steps of the progress window for the whole list.
    int progressRange() const;
    // Where entry `index` of the list (page size `pageSize`) goes; empty
    // when it gets no place (a page without size, a cell without room).
    QVector<MXPrintPlacement> place(int index, QSize pageSize) const;
    // The part of the placement's area that lands on the sheet; empty when
    // none does.
    QRectF visibleArea(const MXPrintPlacement &placement) const;

    // An area cut into requests of at most kTilePagePixels page pixels and
    // kTileDevicePixels device pixels per edge, row by row.
    static QVector<QRectF> tiles(const QRectF &area, float zoom);
    // The engine's rounding of a zoomed edge.
    static int deviceEdge(double pagePixels, double zoom);

private:
    QVector<MXPrintPlacement> placeWhole(int index, QSize pageSize) const;
    QVector<MXPrintPlacement> placePieces(int index, QSize pageSize) const;
    QVector<MXPrintPlacement> placeInCell(int index, QSize pageSize) const;

    MXPrintRequest m_request;
    QSize m_viewport;
    int m_dpiX = 96;
};

#endif // MXPRINTLAYOUT_H
