#ifndef MXSCALE_H
#define MXSCALE_H

#include "MXUtil_global.h"

#include <QPixmap>
#include <QSize>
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

// The picture file for the display: where the application draws at a device
// pixel ratio above 1 (QT_SCALE_FACTOR=2, a high-density screen) and
// "name@2x.ext" lies beside "name.ext", that one, marked with ratio 2, so
// that it paints at the same logical size but sharp.  Null when unreadable.
MXUTIL_EXPORT QPixmap MXUtil_loadPixmap(const QString &path);

// The picture scaled to a logical size at the application's device pixel
// ratio (at least 1): a 2x picture stays sharp where a plain scaled() would
// halve it.
MXUTIL_EXPORT QPixmap MXUtil_scalePixmap(const QPixmap &picture, const QSize &logical,
                                         Qt::TransformationMode mode = Qt::SmoothTransformation);

#endif // MXSCALE_H
