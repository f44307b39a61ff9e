/*
 * Answers each request from the theme that is current at that moment, so no theme pointer is kept
 * here that could go stale.
 */
#include "MXCtrlTheme_p.h"

#include "MXScale.h"
#include "MXTheme.h"
#include "MXThemeManager.h"

#include <QFont>
#include <QGuiApplication>
#include <QPixmapCache>

namespace MXCtrlTheme {

static MXTheme *currentTheme()
{
    return MXThemeManager::instance()->theme();
}

QString path(const QString &name)
{
    MXTheme *theme = currentTheme();
    return theme ? theme->resource(name) : QString();
}

QPixmap pixmap(const QString &name)
{
    const QString file = path(name);
    if (file.isEmpty())
        return QPixmap();
    // The cache is shared by the whole process: the prefix keeps these entries apart from others,
    // and the full path separates themes.
    const QString key = QStringLiteral("MXCtrl:") + file;
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    picture = MXUtil_loadPixmap(file);
    // A failed load is not cached, so the next call tries the file again.
    if (!picture.isNull())
        QPixmapCache::insert(key, picture);
    return picture;
}

QString fontName()
{
    MXTheme *theme = currentTheme();
    return theme ? theme->fontName() : QGuiApplication::font().family();
}

} // namespace MXCtrlTheme
