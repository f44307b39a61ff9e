#ifndef MXCTRL_H
#define MXCTRL_H

#include "MXCtrl_global.h"

// Library-wide entry points of the controls.  The main window base calls
// MXCtrl_Initialize right after MXUtil_Initialize, and the main frame calls
// MXCtrl_Uninitialize just before MXUtil_Uninitialize.  The controls keep no
// process-wide state of their own, so both are kept for the symmetry of the
// libraries' start and stop and may be called any number of times.
MXCTRL_EXPORT bool MXCtrl_Initialize();
MXCTRL_EXPORT void MXCtrl_Uninitialize();

#endif // MXCTRL_H
