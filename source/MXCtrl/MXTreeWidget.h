#ifndef MXTREEWIDGET_H
#define MXTREEWIDGET_H

#include "MXCtrl_global.h"

#include <QTreeWidget>

// The tree of the navigation views: themed by "qss/qtreewidget.qss" and
// "qss/qscrollbar.qss", the selected and the hovered row drawn as a rounded
// band across the whole width at every level, no focus rectangle, and a
// right-button release turned into a context-menu request. A row cut by the
// tree's width shows its whole text as a tool tip.
class MXCTRL_EXPORT MXTreeWidget : public QTreeWidget
{
    Q_OBJECT
public:
    explicit MXTreeWidget(QWidget *parent = nullptr);

    void loadQSS();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
};

#endif // MXTREEWIDGET_H
