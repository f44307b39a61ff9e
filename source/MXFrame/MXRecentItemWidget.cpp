/*
 * Turns the base row's plain click into one naming its tree item.
 */
#include "MXRecentItemWidget.h"

MXRecentItemWidget::MXRecentItemWidget(QTreeWidgetItem *item, QWidget *parent)
    : MXDocRowWidget(parent)
    , m_item(item)
{
    connect(this, &MXDocRowWidget::rowClicked, this, [this]() { emit clicked(m_item); });
}
