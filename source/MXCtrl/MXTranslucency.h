#ifndef MXTRANSLUCENCY_H
#define MXTRANSLUCENCY_H

#include "MXCtrl_global.h"

class QWidget;

// Frameless top-level windows draw their own soft shadow into see-through
// margins.  Those pixels show what lies beneath only where the windows are
// composited: on X11 without a compositing manager they come out black, so
// there the window stays opaque and its shadow is drawn over its own
// background.
namespace MXTranslucency {

// True when a top-level window's see-through pixels show what lies under
// it: on X11 while a compositing manager runs, on other platforms always.
MXCTRL_EXPORT bool available();

// Makes `window` see-through where that is available; call it before the
// window is first shown.
MXCTRL_EXPORT void apply(QWidget *window);

} // namespace MXTranslucency

#endif // MXTRANSLUCENCY_H
