/*
 * Tracks which rows meet the viewport and draws the drop bar of a row move. Scrolling, resizing
 * and onViewPortActive() lead to adjustPosition(), which rebuilds m_visibleItems before it emits
 * viewItemsUpdated(), so a receiver can read getVItems() straight away. Mouse moves only store a
 * gap in m_moveRowDest, and paintEvent() turns it into the bar while setMoveRowSrc() has a source
 * set.
 */
#include "MXListWidget.h"

#include "ListWidgetDelegate.h"
#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXTool.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

namespace {
const int kThrottleMs = 50;
const int kSettleMs = 300;
} // namespace

MXListWidget::MXListWidget(QWidget *parent)
    : QListWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    // Hover events let the delegate grey the frame under the pointer.
    viewport()->setAttribute(Qt::WA_Hover);
    auto *delegate = new ListWidgetDelegate(this);
    delegate->setView(this);
    setItemDelegate(delegate);
    loadQSS();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &MXListWidget::onUpdateViewItems);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &MXListWidget::onUpdateViewItems);
    // onUpdateViewItems() reads elapsed(), which has no defined value on a timer that was never
    // started.
    m_throttle.start();
    m_settleTimer.setSingleShot(true);
    connect(&m_settleTimer, &QTimer::timeout, this, &MXListWidget::onFinishedMove);
}

void MXListWidget::loadQSS()
{
    if (MXTheme *theme = MXThemeManager::instance()->theme()) {
        MXTool::setModelSkin(this, theme->resource(QStringLiteral("qss/qlistwidget.qss")));
        MXTool::setModelSkin(verticalScrollBar(), theme->resource(QStringLiteral("qss/qscrollbar.qss")));
    }
    style()->unpolish(verticalScrollBar());
    style()->polish(verticalScrollBar());
    update();
}

QVector<QListWidgetItem *> &MXListWidget::getVItems()
{
    return m_visibleItems;
}

void MXListWidget::setMoveRowSrc(int row)
{
    m_moveRowSrc = row;
    if (row == -1)
        m_moveRowDest = -1;
    viewport()->update();
}

int MXListWidget::moveRowSrc()
{
    return m_moveRowSrc;
}

int MXListWidget::moveRowDest()
{
    return m_moveRowDest;
}

void MXListWidget::onViewPortActive()
{
    adjustPosition();
}

void MXListWidget::adjustPosition()
{
    if (!viewport())
        return;
    // The pointers are borrowed from the list widget, so they hold only while their rows exist;
    // the vector is rebuilt nowhere else.
    m_visibleItems.clear();
    const QRect area(0, 0, viewport()->width(), viewport()->height());
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem *it = item(row);
        if (!it)
            continue;
        if (visualItemRect(it).intersects(area))
            m_visibleItems.append(it);
        else if (!it->icon().isNull())
            it->setIcon(QIcon()); // only what is on screen keeps its picture
    }
    emit viewItemsUpdated();
}

void MXListWidget::onUpdateViewItems(int)
{
    // A step dropped soon after an accepted one is still covered by the settle timer that one
    // armed. With steps at 0, 20 and 60 ms, the first and third recompute and the final pass comes
    // at 360 ms.
    if (m_throttle.elapsed() <= kThrottleMs)
        return;
    m_throttle.restart();
    adjustPosition();
    m_settleTimer.stop();
    m_settleTimer.start(kSettleMs);
}

void MXListWidget::onFinishedMove()
{
    adjustPosition();
}

void MXListWidget::updateGeometries()
{
    QListWidget::updateGeometries();
    const int thumbHeight = m_itemSizes.isEmpty() ? -1 : m_itemSizes.first().height();
    // A wheel setting of 0 lines still scrolls: one notch, one row.
    const int lines = qMax(1, QApplication::wheelScrollLines());
    // Runs after the base call so that this step is the one that stays. A 200-pixel thumbnail, a
    // 15-pixel font and 3 wheel lines give (200 + 4 + 30) / 3 = 78, so one notch of 3 steps moves
    // 234 pixels.
    verticalScrollBar()->setSingleStep((thumbHeight + 4 + 2 * fontMetrics().height()) / lines);
}

void MXListWidget::resizeEvent(QResizeEvent *event)
{
    QListWidget::resizeEvent(event);
    adjustPosition();
}

void MXListWidget::mouseMoveEvent(QMouseEvent *event)
{
    QListWidget::mouseMoveEvent(event);
    const int before = m_moveRowDest;
    m_moveRowDest = -1;
    if (before != -1)
        viewport()->update(); // the bar leaves with the pointer
    if (m_moveRowSrc == -1)
        return;
    const QPoint pos = event->pos();
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return;
    const QRect rect = visualRect(index);
    if (!rect.contains(pos))
        return;
    // The lower half of a row means the gap after it. With source row 2, the lower half of row 1
    // and the upper half of row 2 both give 2, the lower half of row 2 and the upper half of row 3
    // give 3, and all four count as no move.
    int dest = index.row();
    if (pos.y() > rect.top() + rect.height() / 2.0)
        ++dest;
    // The source's own gaps, above and below it, change nothing.
    m_moveRowDest = (dest == m_moveRowSrc || dest == m_moveRowSrc + 1) ? -1 : dest;
    viewport()->update();
}

void MXListWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        emit customContextMenuRequested(event->pos());
        return;
    }
    QListWidget::mouseReleaseEvent(event);
}

void MXListWidget::paintEvent(QPaintEvent *event)
{
    // The base class paints the rows first, otherwise they would cover the bar.
    QListWidget::paintEvent(event);
    if (m_moveRowSrc == -1 || m_moveRowDest == -1)
        return;
    QRect bar;
    if (m_moveRowDest < count()) {
        const QRect rect = visualItemRect(item(m_moveRowDest));
        bar = QRect(rect.left(), rect.top(), rect.width(), 2);
    } else if (count() > 0) {
        // A gap equal to count() has no row below it, so the bar sits on the bottom edge of the
        // last row. An empty list leaves the bar null and nothing is drawn.
        const QRect rect = visualItemRect(item(count() - 1));
        bar = QRect(rect.left(), rect.bottom() - 1, rect.width(), 2);
    }
    if (bar.isNull())
        return;
    QPainter painter(viewport());
    painter.fillRect(bar, QColor(255, 0, 0));
}
