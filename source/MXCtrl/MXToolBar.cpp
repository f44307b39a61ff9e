/*
 * Passes the parent and title straight on to QToolBar.
 */
#include "MXToolBar.h"

MXToolBar::MXToolBar(QWidget *parent)
    : QToolBar(parent)
{
}

MXToolBar::MXToolBar(const QString &title, QWidget *parent)
    : QToolBar(title, parent)
{
}
