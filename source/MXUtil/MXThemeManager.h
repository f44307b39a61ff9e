#ifndef MXTHEMEMANAGER_H
#define MXTHEMEMANAGER_H

#include "MXUtil_global.h"

#include <QObject>
#include <QString>

class MXTheme;

// Process-wide holder of the current theme.  Themes live in
// <resource folder>/theme/<name>/ with their "theme.xml".
//
// A theme replaced by a later setTheme stays alive until the manager goes,
// so that pointers taken from theme() earlier stay valid.
class MXUTIL_EXPORT MXThemeManager : public QObject
{
    Q_OBJECT
public:
    static MXThemeManager *instance();
    // Deletes the singleton and every theme it loaded.
    static void destroyInstance();

    // Null before the first successful setTheme.
    MXTheme *theme();
    // Makes the named theme current; on failure the current theme stays.
    // True when the named theme is current afterwards.
    bool setTheme(QString name);

private:
    MXThemeManager();
    ~MXThemeManager() override;

    MXTheme *m_theme = nullptr;
    QString m_themeName;
};

#endif // MXTHEMEMANAGER_H
