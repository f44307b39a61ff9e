#ifndef MXSCALE_H
#define MXSCALE_H

#include "MXUtil_global.h"

#include <QString>

// The suite is drawn for a 96 dots-per-inch display; every pixel size in
// code, theme values and style sheets goes through MXUtil_scalePixel to fit
// the real display.

// px scaled by (logical horizontal DPI of the desktop / 96), truncated toward
// zero.  The DPI is cached and refreshed when screens come, go or change.
MXUTIL_EXPORT int MXUtil_scalePixel(int px);

// Pins the DPI that MXUtil_scalePixel uses (for rendering to a device of a
// known density, and for tests); 0 or less returns to the display's DPI.
MXUTIL_EXPORT void MXUtil_setScaleDpi(int dpi);

// The DPI that MXUtil_scalePixel currently uses.
MXUTIL_EXPORT int MXUtil_scaleDpi();

// Replaces each size marker "MX_POINT[n]" of a style text by the scaled n.
MXUTIL_EXPORT QString stringScalePixel(QString text);

#endif // MXSCALE_H
