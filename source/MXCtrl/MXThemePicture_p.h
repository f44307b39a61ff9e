#ifndef MXTHEMEPICTURE_P_H
#define MXTHEMEPICTURE_P_H

// Pictures of the current theme for widgets that paint themselves: they are
// drawn on every paint, so each file is read once and then kept in the
// process-wide pixmap cache under its path.

#include "MXScale.h"
#include "MXTheme.h"
#include "MXThemeManager.h"

#include <QPixmap>
#include <QPixmapCache>
#include <QString>

// The picture at a file path; null when the path is empty or unreadable.
inline QPixmap mxCachedPixmap(const QString &path)
{
    QPixmap picture;
    if (path.isEmpty())
        return picture;
    if (!QPixmapCache::find(path, &picture)) {
        picture = MXUtil_loadPixmap(path);
        if (!picture.isNull())
            QPixmapCache::insert(path, picture);
    }
    return picture;
}

// The named picture of the current theme; null without a theme or file.
inline QPixmap mxThemePixmap(const QString &name)
{
    MXTheme *theme = MXThemeManager::instance()->theme();
    return theme ? mxCachedPixmap(theme->resource(name)) : QPixmap();
}

#endif // MXTHEMEPICTURE_P_H
