#ifndef MXRECENTITEMWIDGET_H
#define MXRECENTITEMWIDGET_H

#include "MXDocRowWidget.h"

class QTreeWidgetItem;

// A document row of the recent-documents list; it names its tree item when
// clicked.
class MXFRAME_EXPORT MXRecentItemWidget : public MXDocRowWidget
{
    Q_OBJECT
public:
    explicit MXRecentItemWidget(QTreeWidgetItem *item, QWidget *parent = nullptr);

    QTreeWidgetItem *item() const { return m_item; }

signals:
    void clicked(QTreeWidgetItem *item);

private:
    QTreeWidgetItem *m_item = nullptr;
};

#endif // MXRECENTITEMWIDGET_H
