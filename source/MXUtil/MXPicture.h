#ifndef MXPICTURE_H
#define MXPICTURE_H

#include "MXUtil_global.h"

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

// A picture file read as the kind its name ends in (or `format`, for a
// name without one), when that kind is one Qt reads itself (PNG, BMP, the
// PNM kinds, XBM, XPM); anything else, or a file whose content is not of
// that kind, through the usual reader.  The usual reader first asks every
// image plugin of the system whether it knows the file, which loads all of
// them and their libraries on the first picture of the program: a cost the
// start-up of the window does not need.  Null when unreadable.
MXUTIL_EXPORT QImage MXUtil_readImage(const QString &path, const QByteArray &format = QByteArray());

// QIcon(path), read as MXUtil_readImage reads.  On a display that draws at a
// device pixel ratio above 1 it is QIcon(path) itself, which also picks a
// "name@2x.ext" beside the file.
MXUTIL_EXPORT QIcon MXUtil_loadIcon(const QString &path, const QByteArray &format = QByteArray());

// Reads pictures ahead on a thread of its own while the program builds the
// window that shows them: first those that `more` (called there) names,
// then `paths`.  MXUtil_readImage then takes such a picture, once, instead
// of reading the file (one it asks for before its turn it reads itself,
// and the thread leaves it).  Unless the system's image plugins are held
// back (below), the thread begins by asking the usual reader about the
// first of `paths`, which loads them there rather than at the toolkit's
// first icon of its own (a tool bar's extension button).  Only the first
// call starts anything.
MXUTIL_EXPORT void MXUtil_readImagesAhead(
    const QStringList &paths, std::function<QStringList()> more = std::function<QStringList()>());
// Whether that thread is still reading.
MXUTIL_EXPORT bool MXUtil_readingImagesAhead();

// The toolkit itself reads pictures through the usual reader (the standard
// icons of its styles, the pictures of style sheets), so a window's first
// paint would load every image plugin of the system and a dozen libraries
// behind them, for pictures that are all PNG.  While the plugins are held
// back, the toolkit does not find the system's plugin folder: the kinds it
// reads itself read as before, and nothing else is loaded.  Holding back
// is for a program's start, once the application object exists (its
// platform plugin is loaded by then) and before its windows are built;
// other plugins the toolkit would look for in that folder meanwhile (an
// OpenGL integration) are not found either.
MXUTIL_EXPORT void MXUtil_holdBackImagePlugins();
// Lets the plugins in again: the folder goes back where it was and the
// toolkit finds its plugins there, and a thread loads the image plugins
// (so the next picture of another kind does not wait for them).  Called
// once the window has painted, and first by every reader of pictures that
// may be of any kind (a document, a seal, a watermark, a user's picture);
// from any thread; nothing when nothing is held back.
MXUTIL_EXPORT void MXUtil_releaseImagePlugins();
MXUTIL_EXPORT bool MXUtil_imagePluginsHeldBack();

#endif // MXPICTURE_H
