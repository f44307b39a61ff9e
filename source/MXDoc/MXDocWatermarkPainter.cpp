#include "MXDocWatermarkPainter_p.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <cmath>
#include <cstring>

namespace {
// Rounds as the engine rounds picture edges, so that shared edges of
// neighbouring areas stay shared.
int roundEdge(double value)
{
    return int(std::floor(value + 0.5));
}

// Larger watermark sizes are refused rather than handed to integer
// geometry.
const double kMaxExtent = 1e8;
} // namespace

MXDocWatermarkPainter::MXDocWatermarkPainter(const QTransform &pageToWhole, QPointF origin, QSizeF zoomedPage,
                                             float zoom)
    : m_pageToWhole(pageToWhole), m_origin(origin), m_page(zoomedPage), m_zoom(zoom)
{
}

QTransform MXDocWatermarkPainter::pageToArea(QSizeF zoomedPage, int rotate, QPointF areaOrigin)
{
    QTransform turn;
    turn.rotate(rotate);
    const QRectF turned = turn.mapRect(QRectF(QPointF(0, 0), zoomedPage));
    return turn * QTransform::fromTranslate(-turned.x() - areaOrigin.x(), -turned.y() - areaOrigin.y());
}

QRect MXDocWatermarkPainter::deviceRect(QSizeF pageSize, const QRectF &area, float zoom, int rotate)
{
    // What the engine refuses is refused here too, before anything becomes
    // an integer: a NaN or negative zoom, an empty or unbounded area.
    const double z = zoom;
    const auto finite = [](double v) { return std::isfinite(v); };
    if (!finite(z) || !(z > 0) || !finite(area.x()) || !finite(area.y()) || !finite(area.width())
        || !finite(area.height()) || !(area.width() > 0) || !(area.height() > 0))
        return QRect();
    const QSizeF zoomed(pageSize.width() * z, pageSize.height() * z);
    const QRectF zoomedArea(area.x() * z, area.y() * z, area.width() * z, area.height() * z);
    const QRectF device = pageToArea(zoomed, rotate, QPointF()).mapRect(zoomedArea);
    if (!(std::fabs(device.left()) < kMaxExtent && std::fabs(device.right()) < kMaxExtent
            && std::fabs(device.top()) < kMaxExtent && std::fabs(device.bottom()) < kMaxExtent))
        return QRect();
    const int x0 = roundEdge(device.left());
    const int y0 = roundEdge(device.top());
    const int x1 = std::max(roundEdge(device.right()), x0 + 1);
    const int y1 = std::max(roundEdge(device.bottom()), y0 + 1);
    return QRect(QPoint(x0, y0), QSize(x1 - x0, y1 - y0));
}

QTransform MXDocWatermarkPainter::placement(int anchor, float hw, float hh, float dx, float dy,
                                            float rotation) const
{
    const double W = m_page.width();
    const double H = m_page.height();
    double cx = 0;
    double cy = 0;
    switch (anchor) {
    case 0: cx = W / 2 + dx; cy = H / 2 + dy; break;
    case 1: cx = hw + dx; cy = H / 2 + dy; break;
    case 2: cx = W / 2 + dx; cy = hh + dy; break;
    case 3: cx = W - hw + dx; cy = H / 2 + dy; break;
    case 4: cx = W / 2 + dx; cy = H - hh + dy; break;
    case 5: cx = hw + dx; cy = hh + dy; break;
    case 6: cx = hw + dx; cy = H - hh + dy; break;
    case 7: cx = W - hw + dx; cy = hh + dy; break;
    case 8: cx = W - hw + dx; cy = H - hh + dy; break;
    default: break; // an unknown anchor centres on the page's corner, offsets ignored
    }
    QTransform local = QTransform::fromTranslate(float(cx), float(cy));
    local.rotate(rotation);
    return local * m_pageToWhole;
}

void MXDocWatermarkPainter::drawTextInside(QImage &image, const QTransform &transform, const QPen &pen,
                                           const QFont &font, const QRectF &box, const QString &text)
{
    // Outlines are filled with coverage computed up to the drawing
    // surface's edge; a few pixels of margin keep the image's own border
    // pixels away from it.
    const int margin = 4;
    QImage work = image.copy(QRect(-margin, -margin, image.width() + 2 * margin, image.height() + 2 * margin));
    if (work.isNull())
        return;
    {
        QPainter painter(&work);
        painter.setPen(pen);
        painter.setFont(font);
        painter.setTransform(transform * QTransform::fromTranslate(margin, margin));
        painter.drawText(box, text, QTextOption());
    }
    const size_t rowBytes = size_t(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y)
        memcpy(image.scanLine(y), work.constScanLine(y + margin) + size_t(margin) * 4, rowBytes);
}

void MXDocWatermarkPainter::paint(QPainter &painter, const stWatermarkParam &record) const
{
    if (record.kind == 0)
        paintText(painter, record);
    else if (record.kind == 1)
        paintPicture(painter, record);
}

void MXDocWatermarkPainter::paintText(QPainter &painter, const stWatermarkParam &record) const
{
    if (record.text.isEmpty())
        return;
    QColor color = record.color;
    // An opacity outside 0..1 (or NaN) would give QColor an alpha it cannot
    // hold.
    const float opacity = std::isnan(record.opacity) ? 0.0f : std::min(std::max(record.opacity, 0.0f), 1.0f);
    color.setAlpha(int(255 * opacity));
    painter.setPen(QPen(color));
    QFont font;
    font.setFamily(record.fontFamily);
    // A size that truncates to 0 is refused by QFont, which keeps its
    // default size.
    const float points = record.fontSize * m_zoom;
    if (points < float(kMaxExtent))
        font.setPointSize(int(points));
    painter.setFont(font);
    const QFontMetricsF metrics(painter.font(), painter.device());
    const float tw = float(metrics.horizontalAdvance(record.text) + 2);
    const float th = float(metrics.height() - 2);
    const QTransform transform = placement(record.anchor, tw / 2, th / 2, record.xOffset * m_zoom,
                                           record.yOffset * m_zoom, record.rotation)
                                 * QTransform::fromTranslate(-m_origin.x(), -m_origin.y());
    const QRectF box(-tw / 2, -th / 2, tw, th);
    QImage *image = dynamic_cast<QImage *>(painter.device());
    if (image && (image->format() == QImage::Format_RGB32 || image->format() == QImage::Format_ARGB32_Premultiplied)) {
        drawTextInside(*image, transform, painter.pen(), painter.font(), box, record.text);
        return;
    }
    painter.setTransform(transform);
    painter.drawText(box, record.text, QTextOption());
}

void MXDocWatermarkPainter::paintPicture(QPainter &painter, const stWatermarkParam &record) const
{
    if (record.picture.isNull())
        return;
    const float A = record.picture.width() * m_zoom * record.scale;
    const float C = record.picture.height() * m_zoom * record.scale;
    if (!(A >= 1.0f && C >= 1.0f && A < kMaxExtent && C < kMaxExtent))
        return;
    const QTransform local = placement(record.anchor, A / 2, C / 2, record.xOffset * m_zoom,
                                       record.yOffset * m_zoom, record.rotation);
    const QRectF target(qRound(-A / 2), qRound(-C / 2), qRound(A), qRound(C));
    QImage *image = dynamic_cast<QImage *>(painter.device());
    if (image && (image->format() == QImage::Format_RGB32 || image->format() == QImage::Format_ARGB32_Premultiplied)) {
        samplePicture(*image, local, target, record.picture);
        return;
    }
    painter.setTransform(local * QTransform::fromTranslate(-m_origin.x(), -m_origin.y()));
    painter.drawPixmap(target, record.picture, QRectF(record.picture.rect()));
}

void MXDocWatermarkPainter::samplePicture(QImage &image, const QTransform &local, const QRectF &target,
                                          const QPixmap &picture) const
{
    // Each pixel takes the picture pixel under its centre, found from its
    // position on the whole page: a block gives exactly the pixels that the
    // whole page's picture has there, and only the block's own pixels are
    // ever computed, however far the zoom enlarges the picture.
    bool invertible = false;
    const QTransform back = local.inverted(&invertible);
    if (!invertible)
        return;
    QRectF covered = local.mapRect(target).translated(-m_origin);
    covered &= QRectF(image.rect());
    if (covered.isEmpty())
        return;
    const QImage source = picture.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (source.isNull())
        return;
    const int x0 = int(std::floor(covered.left()));
    const int y0 = int(std::floor(covered.top()));
    const int x1 = std::min(int(std::ceil(covered.right())), image.width());
    const int y1 = std::min(int(std::ceil(covered.bottom())), image.height());
    const double sx = source.width() / target.width();
    const double sy = source.height() / target.height();
    const bool opaqueTarget = image.format() == QImage::Format_RGB32;
    const uchar *sourceBits = source.constBits();
    const qsizetype sourceStride = source.bytesPerLine();
    uchar *bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    // Every term below depends only on the pixel's place on the whole page,
    // never on where this picture starts.
    const double left = target.left();
    const double top = target.top();
    for (int y = y0; y < y1; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(bits + y * stride);
        const double py = y + m_origin.y() + 0.5;
        const double rowU = back.m21() * py + back.dx() - left;
        const double rowV = back.m22() * py + back.dy() - top;
        for (int x = x0; x < x1; ++x) {
            const double px = x + m_origin.x() + 0.5;
            const double u = back.m11() * px + rowU;
            const double v = back.m12() * px + rowV;
            if (!(u >= 0 && v >= 0 && u < target.width() && v < target.height()))
                continue;
            const int su = std::min(int(u * sx), source.width() - 1);
            const int sv = std::min(int(v * sy), source.height() - 1);
            const QRgb s = reinterpret_cast<const QRgb *>(sourceBits + sv * sourceStride)[su];
            const int alpha = qAlpha(s);
            if (alpha == 255) {
                row[x] = s;
            } else if (alpha > 0) {
                // Premultiplied source over the picture's pixel.
                const QRgb d = row[x];
                const int rest = 255 - alpha;
                const int r = qRed(s) + (qRed(d) * rest + 127) / 255;
                const int g = qGreen(s) + (qGreen(d) * rest + 127) / 255;
                const int b = qBlue(s) + (qBlue(d) * rest + 127) / 255;
                const int a = opaqueTarget ? 255 : alpha + (qAlpha(d) * rest + 127) / 255;
                row[x] = qRgba(r, g, b, a);
            }
        }
    }
}
