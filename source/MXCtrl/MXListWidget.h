#ifndef MXLISTWIDGET_H
#define MXLISTWIDGET_H

#include "MXCtrl_global.h"

#include <QElapsedTimer>
#include <QList>
#include <QListWidget>
#include <QSize>
#include <QTimer>
#include <QVector>

// The list of page thumbnails.  Its owner fills the rows (caption: the page
// number; decoration: the thumbnail; Qt::UserRole + 1: the display area, a
// QRect in the thumbnail's pixels) and keeps one m_itemSizes entry per row.
//
// The list keeps the items that meet its viewport and announces them with
// viewItemsUpdated() (at most once per 50 ms while it scrolls, and once more
// 300 ms later), dropping the icons of all other items, so that the owner
// renders thumbnails only for what is visible.  While the owner has a move
// source row set, the list tracks the gap before which that row would land
// under the pointer and marks it with a red bar.
class MXCTRL_EXPORT MXListWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit MXListWidget(QWidget *parent = nullptr);

    // Width and height of each row's thumbnail, in row order.
    QList<QSize> m_itemSizes;

    // The items meeting the viewport, in row order.
    QVector<QListWidgetItem *> &getVItems();
    // -1 ends a row move.
    void setMoveRowSrc(int row);
    int moveRowSrc();
    // The gap the source row would go before (the row count: after the
    // last row), or -1 when the pointer marks no change of order.
    int moveRowDest();
    // Recomputes the visible items at once.
    void onViewPortActive();

signals:
    void viewItemsUpdated();

public slots:
    void onUpdateViewItems(int value);
    void onFinishedMove();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void updateGeometries() override;

private:
    void loadQSS();
    void adjustPosition();

    QVector<QListWidgetItem *> m_visibleItems;
    QElapsedTimer m_throttle;
    QTimer m_settleTimer;
    int m_moveRowSrc = -1;
    int m_moveRowDest = -1;
};

#endif // MXLISTWIDGET_H
