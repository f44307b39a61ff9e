/*
 * Keeps the tab widget's working parts out of its public header: the bar, the page stack, the line
 * between them, and the one layout whose arrangement follows the stored position, which is North
 * until it is changed.
 */
#ifndef MXTINYTABWIDGET_P_H
#define MXTINYTABWIDGET_P_H

#include "MXTinyTabWidget.h"

#include <QObject>

class QBoxLayout;
class QFrame;
class QSpacerItem;
class QStackedWidget;

class MXTinyTabWidgetPrivate : public QObject
{
    Q_OBJECT
    Q_DECLARE_PUBLIC(MXTinyTabWidget)
public:
    explicit MXTinyTabWidgetPrivate(MXTinyTabWidget *widget);

    void init(bool framedPages);
    // Places the bar on the side of the stored position.
    void updateTabBarPosition();

    TinyTabBar *tabBar = nullptr;
    QStackedWidget *pages = nullptr;
    QFrame *line = nullptr;
    QSpacerItem *spacer = nullptr;
    MXTinyTabWidget *q_ptr = nullptr;
    QBoxLayout *layout = nullptr;
    MXTinyTabWidget::TabPosition position = MXTinyTabWidget::North;
};

#endif // MXTINYTABWIDGET_P_H
