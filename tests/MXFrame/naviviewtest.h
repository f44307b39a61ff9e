// Helpers of the navigation view tests: the rows of a tree, whether the
// thumbnail rows in view have their pictures, and a pointer moved over the
// thumbnail list.
#ifndef NAVIVIEWTEST_H
#define NAVIVIEWTEST_H

#include "MXListWidget.h"

#include <QApplication>
#include <QListWidgetItem>
#include <QMouseEvent>
#include <QStringList>
#include <QTreeWidget>

namespace NaviViewTest {

inline QStringList rowTexts(QTreeWidget *tree)
{
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(0);
    return texts;
}

inline bool visibleIconsFilled(MXListWidget *list)
{
    for (QListWidgetItem *item : list->getVItems())
        if (item->icon().isNull())
            return false;
    return !list->getVItems().isEmpty();
}

inline void moveOver(MXListWidget *list, QPoint pos)
{
    QMouseEvent move(QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
}

} // namespace NaviViewTest

#endif // NAVIVIEWTEST_H
