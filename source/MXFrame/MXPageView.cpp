/*
 * Draws one picture centred in a grey frame and reports size changes to its owner. The picture is
 * scaled once, when it is handed over, and painting only copies the stored result. After a resize
 * it therefore keeps its old size until the owner answers pixResize() with a new
 * setSinglePixmap().
 */
#include "MXPageView.h"

#include "MXScale.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

MXPageView::MXPageView(QWidget *parent)
    : QWidget(parent), m_sizeHint(MXUtil_scalePixel(192), MXUtil_scalePixel(270))
{
    setAttribute(Qt::WA_StyledBackground);
    setContentsMargins(2, 2, 2, 2);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

QSize MXPageView::sizeHint() const
{
    return m_sizeHint;
}

void MXPageView::setSinglePixmap(const QPixmap &pixmap)
{
    if (pixmap.isNull()) {
        m_pixmap = QPixmap();
        update();
        return;
    }
    const int margin = MXUtil_scalePixel(16);
    // The smaller ratio wins, so the whole picture fits and keeps its proportions; small pictures
    // are enlarged. With a margin of 16, a 192 x 270 widget and a 352 x 400 picture give
    // min(0.635, 0.5), hence 176 x 200.
    const double f = std::min(double(height() - margin) / pixmap.height(), double(width() - margin) / pixmap.width());
    const int w = int(pixmap.width() * f);
    const int h = int(pixmap.height() * f);
    // A widget smaller than the margin gives a zero or negative size; an empty pixmap is kept then
    // and only the frame is drawn.
    m_pixmap = w > 0 && h > 0 ? pixmap.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation) : QPixmap();
    update();
}

void MXPageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int radius = MXUtil_scalePixel(10);
    painter.setBrush(QColor(240, 240, 240));
    painter.drawRoundedRect(rect(), radius, radius);
    const int inset = MXUtil_scalePixel(6);
    painter.setBrush(QColor(217, 217, 217));
    // QRect takes its second point as inside the rectangle, hence the -1: at width 100 and inset 6
    // it spans 6 to 93, leaving 6 pixels on both sides.
    painter.drawRect(QRect(QPoint(inset, inset), QPoint(width() - 1 - inset, height() - 1 - inset)));
    if (!m_pixmap.isNull())
        painter.drawPixmap((width() - m_pixmap.width()) / 2, (height() - m_pixmap.height()) / 2, m_pixmap);
}

void MXPageView::resizeEvent(QResizeEvent *event)
{
    emit pixResize();
    QWidget::resizeEvent(event);
}
