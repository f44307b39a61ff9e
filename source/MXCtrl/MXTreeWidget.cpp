/*
 * Skins a tree, leaves row drawing to its delegate and handles two inputs itself: right-button
 * releases become context-menu requests, and tool-tip events offer the full text of rows that do
 * not fit.
 */
#include "MXTreeWidget.h"

#include "MXTheme.h"
#include "MXThemeManager.h"
#include "MXTool.h"
#include "TreeWidgetDelegate.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>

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
        // The position is in viewport coordinates, so a receiver maps it to the screen through
        // viewport(). The base class does not see this release.
        emit customContextMenuRequested(event->pos());
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
}

bool MXTreeWidget::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QTreeWidget::viewportEvent(event);
    auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = indexAt(help->pos());
    // A tip of the row's own wins; otherwise only a cut row has one.
    if (!index.isValid() || index.data(Qt::ToolTipRole).isValid())
        return QTreeWidget::viewportEvent(event);
    // Only the part inside the viewport counts: a row 300 wide with 180 showing and a size hint of
    // 220 gets a tip.
    const QRect shown = visualRect(index).intersected(viewport()->rect());
    const int wanted = itemDelegate(index)->sizeHint(viewOptions(), index).width();
    const QString text = index.data(Qt::DisplayRole).toString();
    // Passing the visible rectangle makes Qt hide the tip once the pointer leaves it.
    if (wanted > shown.width() && !text.isEmpty())
        QToolTip::showText(help->globalPos(), text, viewport(), shown);
    else
        QToolTip::hideText();
    return true;
}
