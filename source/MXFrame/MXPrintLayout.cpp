/*
 * Works out where each listed page, or piece of a page, lands on the sheets, in device pixels and
 * without drawing anything. place() picks one of three modes and returns placements; visibleArea()
 * trims a placement to the sheet, and tiles() cuts an area into requests of limited size. A
 * placement's origin is the corner of the whole zoomed page, even when only a piece is shown, and
 * the clipping relies on that. The index passed in must be a valid position in the page list.
 */
#include "MXPrintLayout.h"

#include <algorithm>
#include <cmath>

MXPrintLayout::MXPrintLayout(const MXPrintRequest &request, QSize viewport, int dpiX)
    : m_request(request), m_viewport(viewport), m_dpiX(dpiX)
{
}

// Halves go upward, for negative values too: 2.5 gives 3 and -2.5 gives -2.
int MXPrintLayout::deviceEdge(double pagePixels, double zoom)
{
    return int(std::floor(pagePixels * zoom + 0.5));
}

int MXPrintLayout::progressRange() const
{
    // Has to match the progress values in the placements: 3 entries cut 2 by 2 give 12, and the
    // last piece is sheet (2 * 2 + 1) * 2 + 1 = 11, progress 12.
    const int entries = m_request.pages.size();
    if (m_request.printMode == 1)
        return entries * std::max(1, m_request.oneToNRows) * std::max(1, m_request.oneToNColumns);
    return entries;
}

QVector<MXPrintPlacement> MXPrintLayout::place(int index, QSize pageSize) const
{
    // The modes divide by the page's width and height, so a page without size must stop here.
    if (pageSize.width() <= 0 || pageSize.height() <= 0 || m_viewport.isEmpty())
        return {};
    switch (m_request.printMode) {
    case 0: return placeWhole(index, pageSize);
    case 1: return placePieces(index, pageSize);
    case 2: return placeInCell(index, pageSize);
    default: return {};
    }
}

QVector<MXPrintPlacement> MXPrintLayout::placeWhole(int index, QSize pageSize) const
{
    const double w = pageSize.width();
    const double h = pageSize.height();
    // A fixed percentage takes a page pixel as 1/96 inch: 100 percent at 300 dpi gives zoom 3.125.
    // Fitting takes the smaller ratio, so neither edge leaves the sheet.
    const double zoom = m_request.pageSizeType == 1 ? m_request.zoomPercent * 0.01 * m_dpiX / 96.0
                                                    : std::min(m_viewport.width() / w, m_viewport.height() / h);
    if (!(zoom > 0))
        return {};
    MXPrintPlacement placement;
    placement.page = m_request.pages.at(index);
    placement.zoom = float(zoom);
    // Centred; a picture larger than the sheet is cut at its edges.
    placement.origin = QPoint((m_viewport.width() - deviceEdge(w, placement.zoom)) / 2,
                              (m_viewport.height() - deviceEdge(h, placement.zoom)) / 2);
    placement.area = QRectF(0, 0, w, h);
    placement.sheet = index;
    placement.progress = index + 1;
    return {placement};
}

QVector<MXPrintPlacement> MXPrintLayout::placePieces(int index, QSize pageSize) const
{
    const int rows = std::max(1, m_request.oneToNRows);
    const int columns = std::max(1, m_request.oneToNColumns);
    // Pieces in page pixels, fractions kept: nothing of the page is lost
    // and a page narrower than the grid still gets its pieces.
    const double pieceW = double(pageSize.width()) / columns;
    const double pieceH = double(pageSize.height()) / rows;
    const float zoom = float(std::min(m_viewport.width() / pieceW, m_viewport.height() / pieceH));
    QVector<MXPrintPlacement> placements;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            MXPrintPlacement placement;
            placement.page = m_request.pages.at(index);
            placement.zoom = zoom;
            placement.area = QRectF(c * pieceW, r * pieceH, pieceW, pieceH);
            // Both edges are rounded from the page's corner and the size is their difference, so
            // neighbouring pieces meet at the same device pixel.
            const int left = deviceEdge(placement.area.left(), zoom);
            const int top = deviceEdge(placement.area.top(), zoom);
            const int width = deviceEdge(placement.area.right(), zoom) - left;
            const int height = deviceEdge(placement.area.bottom(), zoom) - top;
            // Taking off left and top centres the piece instead of the page. On a sheet 200 wide,
            // a piece from 200 to 400 gets origin -200 and so starts at 0.
            placement.origin = QPoint((m_viewport.width() - width) / 2 - left,
                                      (m_viewport.height() - height) / 2 - top);
            placement.sheet = (index * rows + r) * columns + c;
            placement.progress = placement.sheet + 1;
            placements.append(placement);
        }
    }
    return placements;
}

QVector<MXPrintPlacement> MXPrintLayout::placeInCell(int index, QSize pageSize) const
{
    const int rows = std::max(1, m_request.nToOneRows);
    const int columns = std::max(1, m_request.nToOneColumns);
    const int margin = m_request.borderSize;
    const int cellW = m_viewport.width() / columns - 2 * margin;
    const int cellH = m_viewport.height() / rows - 2 * margin;
    // A margin that leaves the cell no room leaves it empty.
    if (cellW <= 0 || cellH <= 0)
        return {};
    const double w = pageSize.width();
    const double h = pageSize.height();
    MXPrintPlacement placement;
    placement.page = m_request.pages.at(index);
    placement.zoom = float(std::min(cellW / w, cellH / h));
    // Cells fill row by row, then a new sheet begins: with 2 rows and 2 columns, index 5 goes to
    // column 1, row 0 of sheet 1.
    const int column = index % columns;
    const int row = (index / columns) % rows;
    // The cells touch; what the margins free is split between the outer
    // edges of the grid.
    placement.origin = QPoint((m_viewport.width() - columns * cellW) / 2 + column * cellW
                                  + (cellW - deviceEdge(w, placement.zoom)) / 2,
                              (m_viewport.height() - rows * cellH) / 2 + row * cellH
                                  + (cellH - deviceEdge(h, placement.zoom)) / 2);
    placement.area = QRectF(0, 0, w, h);
    placement.sheet = index / (rows * columns);
    placement.progress = index + 1;
    return {placement};
}

QRectF MXPrintLayout::visibleArea(const MXPrintPlacement &placement) const
{
    const double z = placement.zoom;
    if (!(z > 0))
        return QRectF();
    // Only an edge that lies off the sheet moves: one that lies on it stays
    // exactly where the layout put it.
    double left = placement.area.left();
    double right = placement.area.right();
    double top = placement.area.top();
    double bottom = placement.area.bottom();
    // A sheet edge maps back to page pixels as (edge - origin) / zoom. With origin -100, zoom 2
    // and a sheet 1000 wide, a page 600 wide keeps 50 to 550.
    const QPoint o = placement.origin;
    if (o.x() + deviceEdge(left, z) < 0)
        left = std::max(left, -o.x() / z);
    if (o.x() + deviceEdge(right, z) > m_viewport.width())
        right = std::min(right, (m_viewport.width() - o.x()) / z);
    if (o.y() + deviceEdge(top, z) < 0)
        top = std::max(top, -o.y() / z);
    if (o.y() + deviceEdge(bottom, z) > m_viewport.height())
        bottom = std::min(bottom, (m_viewport.height() - o.y()) / z);
    // Nothing that would round to no device pixel.
    if (deviceEdge(right, z) <= deviceEdge(left, z) || deviceEdge(bottom, z) <= deviceEdge(top, z))
        return QRectF();
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QVector<QRectF> MXPrintLayout::tiles(const QRectF &area, float zoom)
{
    QVector<QRectF> cut;
    if (area.isEmpty() || !(zoom > 0))
        return cut;
    // A tile edge of e page pixels covers at most e * zoom + 1 device pixels.
    const double edge = std::min<double>(kTilePagePixels, (kTileDevicePixels - 1) / double(zoom));
    // The last tile of a row or column takes what is left. At zoom 3.125 the edge is 4095 / 3.125
    // = 1310.4 page pixels, so a length of 3000 is cut into 1310.4, 1310.4 and 379.2.
    for (double y = area.top(); y < area.bottom(); y += edge) {
        const double height = std::min(edge, area.bottom() - y);
        for (double x = area.left(); x < area.right(); x += edge)
            cut.append(QRectF(x, y, std::min(edge, area.right() - x), height));
    }
    return cut;
}
