/*
 * Keeps the original picture apart from the scaled copy in the label. A new picture, a zoom step
 * and a resize all end in resizeImgWidget(), which limits the zoom, scales from the original and
 * sizes the label. Since scaling restarts from m_picture, repeated zooming loses no detail.
 */
#include "ImageViewScene.h"

#include "MXTool.h"

#include <QLabel>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

ImageViewScene::ImageViewScene(QWidget *parent)
    : QScrollArea(parent)
{
    setViewportMargins(0, 0, 0, 0);
    setFrameShape(QFrame::NoFrame);
    setFrameShadow(QFrame::Sunken);
    setLineWidth(0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_label = new QLabel(this);
    m_label->setStyleSheet(QStringLiteral("QLabel{background:transparent;}"));
    m_label->setAlignment(Qt::AlignCenter);
    // A scroll area leaves its widget's size alone by default, so resizeImgWidget() has to size
    // the label.
    setWidget(m_label);
    MXTool::setModelSkin(this, QStringLiteral("qss/qscrollbar_common.qss"));
}

float ImageViewScene::zoomFactor() const
{
    return m_zoom;
}

float ImageViewScene::maxZoomFor(const QSize &picture)
{
    if (picture.isEmpty())
        return kMaxZoom;
    const double w = picture.width();
    const double h = picture.height();
    // For 8000 by 6000 pixels the limits are 64, about 4.1, about 5.5 and about 1.18; the
    // smallest, from the pixel count, wins.
    const double limit = std::min({double(kMaxZoom), kMaxSide / w, kMaxSide / h,
        std::sqrt(double(kMaxPixels) / (w * h))});
    return float(limit);
}

QSize ImageViewScene::shownSize() const
{
    if (m_picture.isNull())
        return QSize();
    // A 5-pixel side at zoom 0.1 truncates to 0 and is raised to 1, so the size is never empty.
    return QSize(std::max(1, int(m_picture.width() * m_zoom)),
        std::max(1, int(m_picture.height() * m_zoom)));
}

void ImageViewScene::setPixmap(const QPixmap &picture)
{
    m_picture = picture;
    resizeImgWidget();
}

void ImageViewScene::resizeImgWidget()
{
    if (m_picture.isNull())
        return;
    // The lowered zoom is kept, so a smaller picture set later starts from it.
    m_zoom = std::min(m_zoom, maxZoomFor(m_picture.size()));
    const QSize size = shownSize();
    m_label->setPixmap(
        m_picture.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    m_label->resize(std::max(viewport()->width(), size.width()),
        std::max(viewport()->height(), size.height()));
}

void ImageViewScene::wheelEvent(QWheelEvent *event)
{
    // Accepted even without Ctrl, so the event does not travel on to the parent.
    event->accept();
    if (event->modifiers() != Qt::ControlModifier)
        return;
    float zoom = m_zoom + (event->angleDelta().y() > 0 ? kZoomStep : -kZoomStep);
    // Tenths added one by one drift (five steps down from 1 give
    // 0.49999994, a 40-pixel picture 19 pixels high): keep four places.
    zoom = std::round(zoom * 10000.0f) / 10000.0f;
    if (zoom <= kMinZoom)
        zoom = kMinZoom;
    if (zoom > kMaxZoom)
        zoom = kMaxZoom;
    m_zoom = zoom;
    // The limit for this picture's own size is applied in there, after the general range above.
    resizeImgWidget();
}

void ImageViewScene::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    resizeImgWidget();
}
