#ifndef MXLISTDELEGATE_H
#define MXLISTDELEGATE_H

#include "MXCtrl_global.h"
#include "MXListModel.h"

#include <QStyledItemDelegate>

class MXListView;

// Paints the rows of MXListView (its parent): a flat background by state, a
// plus/minus or triangle before groups that have items, separator lines and
// a rounded badge with the row's info at the right end.  It reads the view's
// colours and flags at every paint.
class MXCTRL_EXPORT MXListDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit MXListDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    void drawBranchImage(QPainter *painter, const QStyleOptionViewItem &option, MXListModel::TreeNode *node) const;
    void drawTip(QPainter *painter, const QStyleOptionViewItem &option, MXListModel::TreeNode *node) const;

    // The badge text for an info: counts above 999 read "999+", texts
    // longer than 4 characters keep 4 and end in "..".  Empty: no badge.
    static QString tipText(const QString &info);

private:
    MXListView *m_view = nullptr;
};

#endif // MXLISTDELEGATE_H
