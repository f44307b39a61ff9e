/*
 * Paints a picture on a framed card whose fixed size follows the picture: setSinglePixmap()
 * derives the size hint from it, and paintEvent() centres it in whatever size the card then has.
 */
#include "MXPrintPageView.h"

#include "MXScale.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

MXPrintPageView::MXPrintPageView(QWidget *parent)
    : QWidget(parent), m_hint(MXUtil_scalePixel(194), MXUtil_scalePixel(272))
{
    setObjectName(QStringLiteral("printPageView"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

QSize MXPrintPageView::sizeHint() const
{
    return m_hint;
}

void MXPrintPageView::setSinglePixmap(const QPixmap &picture)
{
    m_picture = picture;
    const int frame = MXUtil_scalePixel(16);
    m_hint = QSize(picture.width() + frame, picture.height() + frame);
    // The size policy is Fixed, so a parent layout resizes the card only once it is told that the
    // hint has changed.
    updateGeometry();
    update();
}

void MXPrintPageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    const int h = height();
    const int radius = MXUtil_scalePixel(10);
    QPainterPath card;
    card.addRoundedRect(QRectF(0, 0, w, h), radius, radius);
    painter.fillPath(card, QColor(240, 240, 240));
    const int s = MXUtil_scalePixel(6);
    // QRect's corner points are inclusive, hence the extra 1: with s = 6 and w = 100 the field
    // covers columns 6 to 93, leaving 6 on both sides.
    painter.fillRect(QRect(QPoint(s, s), QPoint(w - 1 - s, h - 1 - s)), QColor(217, 217, 217));
    if (!m_picture.isNull())
        painter.drawPixmap((w - m_picture.width()) / 2, (h - m_picture.height()) / 2, m_picture);
}
