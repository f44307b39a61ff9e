/*
 * Sets a window's translucency from the compositing state at the moment of the call, without
 * following later changes.
 */
#include "MXTranslucency.h"

#include <QWidget>
#include <QX11Info>

bool MXTranslucency::available()
{
    if (!QX11Info::isPlatformX11())
        return true;
    return QX11Info::isCompositingManagerRunning();
}

void MXTranslucency::apply(QWidget *window)
{
    if (window)
        window->setAttribute(Qt::WA_TranslucentBackground, available());
}
