#ifndef MXDOCWATERMARKPAINTER_P_H
#define MXDOCWATERMARKPAINTER_P_H

#include "MXDocDefine.h"

#include <QPixmap>
#include <QSizeF>
#include <QTransform>

class QFont;
class QImage;
class QPen;
class QString;
class QPainter;

// Paints watermark records onto a picture of (a part of) a page.
//
// Positions are worked out on the zoomed, unrotated page (W x H pixels) and
// reach the picture through `pageToPicture`, which carries the page's
// rotation and where the picture lies on the page.  A picture holding one
// block of the page therefore receives exactly its part of each watermark,
// and blocks put side by side show one watermark without seams.
class MXDocWatermarkPainter
{
public:
    // pageToWhole: from the zoomed page to the picture of the whole page
    // (rotation); origin: where this picture's top-left pixel lies on it.
    MXDocWatermarkPainter(const QTransform &pageToWhole, QPointF origin, QSizeF zoomedPage, float zoom);

    // One record: kind 0 a line of text, kind 1 a picture, at its anchor
    // moved by its offsets and turned by its rotation; other kinds paint
    // nothing.
    void paint(QPainter &painter, const stWatermarkParam &record) const;

    // The transform from the zoomed page to a picture of the area `area`
    // (in device pixels, as the picture's edges were rounded) of the page
    // rotated by `rotate` degrees.
    static QTransform pageToArea(QSizeF zoomedPage, int rotate, QPointF areaOrigin);
    // The device rectangle, edges rounded to whole pixels, that an area of
    // the page (page pixels) covers at a zoom and rotation; an empty
    // rectangle for what the engine refuses (a zoom that is not a positive
    // number, an empty or non-finite area, one beyond 1e8 device pixels).
    static QRect deviceRect(QSizeF pageSize, const QRectF &area, float zoom, int rotate);
    // Draws text with `transform` onto an RGB32 or premultiplied ARGB32
    // image as though the image were part of a larger one: antialiased
    // edges along the image's borders come out exactly as they do inside a
    // larger picture, so neighbouring blocks fit without seams.
    static void drawTextInside(QImage &image, const QTransform &transform, const QPen &pen, const QFont &font,
                               const QRectF &box, const QString &text);

private:
    void samplePicture(QImage &image, const QTransform &local, const QRectF &target, const QPixmap &picture) const;
    QTransform placement(int anchor, float halfWidth, float halfHeight, float xOffset,
                         float yOffset, float rotation) const;
    void paintText(QPainter &painter, const stWatermarkParam &record) const;
    void paintPicture(QPainter &painter, const stWatermarkParam &record) const;

    QTransform m_pageToWhole;
    QPointF m_origin;
    QSizeF m_page;
    float m_zoom;
};

#endif // MXDOCWATERMARKPAINTER_P_H
