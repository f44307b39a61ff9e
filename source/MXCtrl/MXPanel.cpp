/*
 * Passes title, parent and window flags on to QDockWidget unchanged.
 */
#include "MXPanel.h"

MXPanel::MXPanel(const QString &title, QWidget *parent, Qt::WindowFlags flags)
    : QDockWidget(title, parent, flags)
{
}
