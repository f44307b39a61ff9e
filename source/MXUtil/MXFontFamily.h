#ifndef MXFONTFAMILY_H
#define MXFONTFAMILY_H

#include "MXUtil_global.h"

#include <QString>

// Themes and style sheets name the Chinese fonts of other desktops (黑体,
// 微软雅黑, 宋体, ...), which a Linux machine rarely has.  These helpers find
// an installed font that covers Chinese text for such a name, so that the
// name can be kept as the theme gives it.

// The family that fontconfig picks for `family` when it is to show Chinese
// text: `family` itself when it is installed, otherwise an installed CJK
// family of the same kind (sans-serif or serif), otherwise `family` as given.
MXUTIL_EXPORT QString MXUtil_resolveFontFamily(const QString &family);

// Makes the toolkit draw `family` with the resolved family when `family` is
// not installed itself.  Returns the family the toolkit will use.
MXUTIL_EXPORT QString MXUtil_installFontSubstitute(const QString &family);

// Installs the substitutes for the Chinese family names of other desktops
// that themes and style sheets use.
MXUTIL_EXPORT void MXUtil_installCommonFontSubstitutes();

// Starts reading fontconfig's configuration and font list on a thread of
// its own, so that a program can set up its toolkit meanwhile.  The
// functions above wait for it when they need fontconfig; calling this more
// than once, or never, is fine.
MXUTIL_EXPORT void MXUtil_prepareFontFamilies();

#endif // MXFONTFAMILY_H
