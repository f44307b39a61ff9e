#ifndef MXMENUSTYLE_P_H
#define MXMENUSTYLE_P_H

// The one look of the frame's context menus (page view, annotation and tab
// menus): light grey with a thin border, items of 30 scaled pixels, the
// selected item on blue, disabled items grey.  Only the right padding of
// the items differs between the menus.

#include "MXScale.h"

#include <QString>

inline QString mxContextMenuStyle(int rightPadding)
{
    return QStringLiteral(
        "QMenu { background-color: rgb(245, 245, 245); border: 1px solid rgb(125, 125, 125);"
        " border-radius: 3px; padding: 3px 3px; }"
        "QMenu::item { height: %1px; color: #000000; padding-left: %2px; padding-right: %3px; }"
        "QMenu::item:selected:enabled { color: #000000; background-color: #568FFF; }"
        "QMenu::item:disabled { color: grey; background-color: #E6E6E6; }")
        .arg(MXUtil_scalePixel(30))
        .arg(MXUtil_scalePixel(20))
        .arg(MXUtil_scalePixel(rightPadding));
}

#endif // MXMENUSTYLE_P_H
