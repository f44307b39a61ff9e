/*
 * Reads the update settings of the installation from an INI file through one QSettings object that
 * lives as long as the config. The edition decides both the prefix of the product list and which
 * address key baseUrl() reads.
 */
#include "MXUpdateConfig.h"

#include "MXGlobalManager.h"

#include <QSettings>

namespace {
const char kGroup[] = "URL";
}

MXUpdateConfig::MXUpdateConfig(const QString &path)
    : m_path(path.isEmpty() ? defaultPath() : path)
    , m_settings(new QSettings(m_path, QSettings::IniFormat))
{
}

MXUpdateConfig::~MXUpdateConfig()
{
    delete m_settings;
}

QString MXUpdateConfig::defaultPath()
{
    return MXGlobalManager::instance()->programPath() + QStringLiteral("/Config.ini");
}

QVariant MXUpdateConfig::Get(const QString &group, const QString &key) const
{
    // QSettings drops the leading slash, so "/URL/enable" is the key "enable" in the section
    // [URL].
    return m_settings->value(QStringLiteral("/%1/%2").arg(group, key));
}

void MXUpdateConfig::Set(const QString &group, const QString &key, const QVariant &value)
{
    m_settings->setValue(QStringLiteral("/%1/%2").arg(group, key), value);
}

bool MXUpdateConfig::isProfessional() const
{
    // Surrounding blanks and letter case do not count, so " Professional " matches.
    return Get(QLatin1String(kGroup), QStringLiteral("edition")).toString().trimmed().toLower()
        == QLatin1String("professional");
}

QString MXUpdateConfig::editionPrefix() const
{
    return isProfessional() ? QStringLiteral("ZY_") : QStringLiteral("GR_");
}

QString MXUpdateConfig::baseUrl(const QString &current) const
{
    // toInt() reads a missing or non-numeric value as 0.
    if (Get(QLatin1String(kGroup), QStringLiteral("enable")).toInt() != 0)
        return current;
    const QString key = isProfessional() ? QStringLiteral("professional_url") : QStringLiteral("personal_url");
    // A missing key gives an empty address, which MXUpdateManager::onCreate() treats as no server
    // configured.
    return Get(QLatin1String(kGroup), key).toString().trimmed();
}
