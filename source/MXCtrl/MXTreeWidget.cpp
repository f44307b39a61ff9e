#include "MXTreeWidget.h"

#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXTool.h"
#include "TreeWidgetDelegate.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>

MXTreeWidget::MXTreeWidget(QWidget *parent)
    : QTreeWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Hover events give the delegate the row under the pointer.
    viewport()->setAttribute(Qt::WA_Hover);
    setItemDelegate(new TreeWidgetDelegate(this, this));
    loadQSS();
}

void MXTreeWidget::loadQSS()
{
    if (MXTheme *theme = MXThemeManager::instance()->theme()) {
        MXTool::setModelSkin(this, theme->resource(QStringLiteral("qss/qtreewidget.qss")));
        MXTool::setModelSkin(verticalScrollBar(), theme->resource(QStringLiteral("qss/qscrollbar.qss")));
    }
    style()->unpolish(verticalScrollBar());
    style()->polish(verticalScrollBar());
    update();
}

void MXTreeWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        emit customContextMenuRequested(event->pos());
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
}
