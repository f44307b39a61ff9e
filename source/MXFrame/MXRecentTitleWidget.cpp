/*
 * Paints a group heading by hand and turns a click on its close mark into closeBtnClicked.
 * Entering and leaving set m_hovered and ask for a repaint, which shows or hides the mark. A press
 * inside closeRect() is remembered in m_closePressed until the release sends the signal.
 */
#include "MXRecentTitleWidget.h"

#include "MXScale.h"
#include "MXTheme.h"
#include "MXThemeManager.h"

#include <QMouseEvent>
#include <QPainter>

MXRecentTitleWidget::MXRecentTitleWidget(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
}

void MXRecentTitleWidget::setTitle(const QString &title)
{
    m_title = title;
    update();
}

QRect MXRecentTitleWidget::closeRect() const
{
    // With a height of 30 and no scaling, the middle is 15 and the mark covers 8 by 8 pixels from
    // (40, 12).
    const int middle = int(height() * 0.5);
    return QRect(MXUtil_scalePixel(40), middle - MXUtil_scalePixel(3), MXUtil_scalePixel(8),
        MXUtil_scalePixel(8));
}

void MXRecentTitleWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    MXTheme *theme = MXThemeManager::instance()->theme();
    QFont font = painter.font();
    if (theme && !theme->fontName().isEmpty())
        font.setFamily(theme->fontName());
    font.setPixelSize(10);
    painter.setFont(font);
    painter.setPen(QColor(151, 151, 151));

    const int middle = int(height() * 0.5);
    painter.drawText(0, middle + 5, m_title);
    if (m_hovered && theme) {
        const QPixmap mark = MXUtil_loadPixmap(theme->resource(QStringLiteral("tab_close.png")));
        if (!mark.isNull())
            painter.drawPixmap(closeRect(), mark);
    }
    // The line starts right of the mark; qMax keeps its width from going negative in a narrow
    // widget.
    const int lineX = MXUtil_scalePixel(50);
    painter.fillRect(QRect(lineX, middle, qMax(0, width() - lineX), 1), QColor(234, 234, 234));
}

void MXRecentTitleWidget::mousePressEvent(QMouseEvent *event)
{
    if (closeRect().contains(event->pos()))
        m_closePressed = true;
    QWidget::mousePressEvent(event);
}

void MXRecentTitleWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // The flag is cleared before the signal goes out, because a slot may open a dialog whose event
    // loop runs before emit returns.
    const bool pressed = m_closePressed;
    m_closePressed = false;
    if (pressed)
        emit closeBtnClicked();
    QWidget::mouseReleaseEvent(event);
}

void MXRecentTitleWidget::enterEvent(QEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void MXRecentTitleWidget::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}
