/*
 * Sets up and tears down the process-wide managers, and looks objects up by name: two fixed names
 * first, then the factory's registry.
 */
#include "MXUtil.h"

#include "MXCacheManager.h"
#include "MXGlobalManager.h"
#include "MXObjectFactory.h"
#include "MXThemeManager.h"

MXUtil::MXUtil(QObject *parent)
    : QObject(parent)
{
}

QMap<QString, MXObjectFactory::Constructor> &MXObjectFactory::constructors()
{
    // Built on the first call, so registrations made during static initialisation find a live map.
    static QMap<QString, Constructor> registry;
    return registry;
}

bool MXUtil_Initialize()
{
    MXGlobalManager::instance();
    if (!MXCacheManager::s_instance)
        MXCacheManager::s_instance = new MXCacheManager(nullptr);
    return true;
}

void MXUtil_Uninitialize()
{
    // Clearing the pointer lets a later MXUtil_Initialize() build a new cache manager.
    delete MXCacheManager::s_instance;
    MXCacheManager::s_instance = nullptr;
    MXThemeManager::destroyInstance();
    MXGlobalManager::destroyInstance();
}

bool MXCreateObject(const QString &name, void **object)
{
    if (!object)
        return false;
    if (name == QLatin1String("GlobalManager")) {
        *object = MXGlobalManager::instance();
        return true;
    }
    if (name == QLatin1String("ThemeManager")) {
        *object = MXThemeManager::instance();
        return true;
    }
    const auto &registry = MXObjectFactory::constructors();
    auto it = registry.constFind(name);
    if (it == registry.constEnd() || !it.value())
        return false;
    // The caller gets a QObject address as void, so it must cast back to QObject first; on failure
    // *object stays untouched.
    QObject *created = it.value()(nullptr);
    if (!created)
        return false;
    *object = created;
    return true;
}
