#ifndef LISTWIDGETDELEGATE_H
#define LISTWIDGETDELEGATE_H

#include "MXCtrl_global.h"

#include <QPoint>
#include <QPointer>
#include <QStyledItemDelegate>

class MXListWidget;

// Paints the rows of MXListWidget as a framed thumbnail with its caption
// below, shades the thumbnail outside its display area, and lets the user
// grab that area: each mouse move of the drag is reported as the movement
// since the last one, in thumbnail pixels.
class MXCTRL_EXPORT ListWidgetDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ListWidgetDelegate(QObject *parent = nullptr);

    // The list served; the delegate also watches it for focus loss and the
    // pointer leaving, which end a drag.
    void setView(MXListWidget *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool eventFilter(QObject *object, QEvent *event) override;

signals:
    void moveItem(QPoint delta);

private:
    // The thumbnail's size for the row; false when the owner gave none.
    bool thumbnailSize(int row, QSize *size) const;
    // The display area of the row moved into the row, or an invalid rect.
    QRect displayAreaInRow(const QStyleOptionViewItem &option, const QModelIndex &index) const;

    QPointer<MXListWidget> m_view;
    bool m_overArea = false;
    bool m_dragging = false;
    QPoint m_lastPos;
};

#endif // LISTWIDGETDELEGATE_H
