/*
 * Overrides only the height of the limits the grid computes; the width stays the grid's own. The
 * setters invalidate the layout so that the new limits are asked for again.
 */
#include "MXGridLayout.h"

MXGridLayout::MXGridLayout(QWidget *parent)
    : QGridLayout(parent)
{
}

void MXGridLayout::setMinHeight(int height)
{
    // 0 is a real pinned height; only negative values mean unpinned.
    m_minHeight = height < 0 ? -1 : height;
    invalidate();
}

void MXGridLayout::setMaxHeight(int height)
{
    m_maxHeight = height < 0 ? -1 : height;
    invalidate();
}

QSize MXGridLayout::minimumSize() const
{
    QSize size = QGridLayout::minimumSize();
    if (m_minHeight >= 0)
        size.setHeight(m_minHeight);
    return size;
}

QSize MXGridLayout::maximumSize() const
{
    QSize size = QGridLayout::maximumSize();
    if (m_maxHeight >= 0)
        size.setHeight(m_maxHeight);
    return size;
}
