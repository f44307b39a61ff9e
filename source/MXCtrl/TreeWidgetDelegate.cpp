/*
 * Paints a row in two passes, the band first and the item on top of it, because a band drawn
 * second would tint the text.
 */
#include "TreeWidgetDelegate.h"

#include <QPainter>
#include <QPainterPath>
#include <QTreeWidget>

TreeWidgetDelegate::TreeWidgetDelegate(QTreeWidget *tree, QObject *parent)
    : MXValueLine::ItemDelegate(parent)
    , m_tree(tree)
{
}

void TreeWidgetDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);

    const bool selected = opt.state & QStyle::State_Selected;
    const bool hovered = opt.state & QStyle::State_MouseOver;
    // The guarded pointer turns null once the tree is destroyed; the row is then painted without a
    // band.
    if ((selected || hovered) && m_tree) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath band;
        band.addRoundedRect(QRectF(1.0, opt.rect.top(), m_tree->width() - 4, opt.rect.height()), 2.0, 2.0);
        // A row that is both selected and hovered gets the selection colour.
        painter->fillPath(band, selected ? QColor(86, 143, 255, 71) : QColor(225, 225, 225, 150));
        painter->restore();
    }

    opt.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver | QStyle::State_HasFocus);
    QStyledItemDelegate::paint(painter, opt, index);
}
