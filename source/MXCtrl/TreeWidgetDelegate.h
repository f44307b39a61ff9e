#ifndef TREEWIDGETDELEGATE_H
#define TREEWIDGETDELEGATE_H

#include "MXCtrl_global.h"
#include "MXValueLine.h"

#include <QPointer>

class QTreeWidget;

// Paints MXTreeWidget's rows: the selected row gets a blue rounded band and
// the hovered one a light grey band, both measured from the tree's own left
// edge and width so they span the row at every level; the style itself then
// draws the row without any selection, hover or focus marks.  A row's text
// opened in the row (F2, a double click on an editable row) is edited in a
// value line, whole at any length.
class MXCTRL_EXPORT TreeWidgetDelegate : public MXValueLine::ItemDelegate
{
    Q_OBJECT
public:
    explicit TreeWidgetDelegate(QTreeWidget *tree, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QPointer<QTreeWidget> m_tree;
};

#endif // TREEWIDGETDELEGATE_H
