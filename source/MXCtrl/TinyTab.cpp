#include "TinyTab.h"

#include "MXScale.h"

#include <QMouseEvent>
#include <QPainter>

TinyTab::TinyTab(QWidget *parent)
    : QToolButton(parent)
{
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize(QSize(MXUtil_scalePixel(22), MXUtil_scalePixel(22)));
    setAutoRaise(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // No border of its own: otherwise the raised panel of a hovered tool
    // button is drawn, shaded from the transparent fill, as a black box.
    setStyleSheet(
        QStringLiteral("background-color: transparent;color: #333; min-width:90;min-height:24;border:none"));
}

void TinyTab::select(bool selected)
{
    m_selected = selected;
    repaint();
}

void TinyTab::setHoverColor(const QColor &color)
{
    m_hoverColor = color;
}

void TinyTab::setPressColor(const QColor &color)
{
    m_pressColor = color;
}

void TinyTab::setNormalColor(const QColor &color)
{
    m_normalColor = color;
}

void TinyTab::mousePressEvent(QMouseEvent *event)
{
    // The tab switches on the press and never shows a pressed button.
    if (event->button() == Qt::LeftButton && isEnabled())
        emit clicked(false);
}

void TinyTab::mouseReleaseEvent(QMouseEvent *)
{
}

void TinyTab::enterEvent(QEvent *)
{
    if (isEnabled())
        m_hovered = true;
}

void TinyTab::leaveEvent(QEvent *)
{
    m_hovered = false;
}

void TinyTab::paintEvent(QPaintEvent *event)
{
    {
        QPainter painter(this);
        const QColor fill = m_selected ? m_pressColor : m_hovered ? m_hoverColor : m_normalColor;
        painter.fillRect(rect(), fill);
    }
    QToolButton::paintEvent(event);
}
