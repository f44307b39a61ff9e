/*
 * Creates the one theme manager on first use and switches it between themes. setTheme loads a
 * candidate first and makes it current only on success, then registers font substitutes for the
 * names it uses. Themes are children of the manager, so destroying it frees them too.
 */
#include "MXThemeManager.h"

#include "MXFontFamily.h"
#include "MXGlobalManager.h"
#include "MXTheme.h"

#include "Log.h"

namespace {
MXThemeManager *_themeManager = nullptr;
}

MXThemeManager *MXThemeManager::instance()
{
    if (!_themeManager)
        _themeManager = new MXThemeManager();
    return _themeManager;
}

void MXThemeManager::destroyInstance()
{
    delete _themeManager;
    _themeManager = nullptr;
}

MXThemeManager::MXThemeManager()
    : QObject(nullptr)
{
}

MXThemeManager::~MXThemeManager()
{
    if (_themeManager == this)
        _themeManager = nullptr;
}

MXTheme *MXThemeManager::theme()
{
    return m_theme;
}

bool MXThemeManager::setTheme(QString name)
{
    MXLOG_DEBUG(QStringLiteral("setTheme: %1").arg(name));
    if (name.isEmpty())
        return false;
    // The current theme is not read again from disk, even if its file has changed.
    if (name == m_themeName)
        return true;

    auto *theme = new MXTheme(this);
    MXGlobalManager *global = MXGlobalManager::instance();
    theme->setThemePath(global->resource("theme/" + name));
    if (!theme->load(global->resource("theme/" + name + "/theme.xml"))) {
        // Without this the failed candidate would live on as the manager's child.
        delete theme;
        return false;
    }
    m_theme = theme;
    m_themeName = name;

    // Themes name the Chinese fonts of other desktops; map them onto what
    // this machine has, keeping the names the theme uses.
    MXUtil_installCommonFontSubstitutes();
    MXUtil_installFontSubstitute(theme->fontName());
    MXUtil_installFontSubstitute(theme->find("Global.Font.Name"));
    return true;
}
