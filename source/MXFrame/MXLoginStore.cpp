#include "MXLoginStore.h"

#include "MXFrameLog_p.h"
#include "MXGlobalManager.h"
#include "MXSecretStore.h"

#include <QSettings>

namespace {

const QString kFlag = QStringLiteral("Mirvex/autoLogin");
const QString kUser = QStringLiteral("Mirvex/autoLogin/userName");
const QString kFilePassword = QStringLiteral("Mirvex/autoLogin/password");
const QString kSecretKey = QStringLiteral("autoLogin/password");

bool g_noStoreReported = false;

} // namespace

MXLoginStore::MXLoginStore(MXSecretStore *secrets)
    : m_secrets(secrets ? secrets : MXSecretStore::defaultStore())
{
}

QString MXLoginStore::configFile()
{
    return MXGlobalManager::instance()->configData(QStringLiteral("Config.ini"));
}

bool MXLoginStore::autoLogin() const
{
    const QSettings file(configFile(), QSettings::IniFormat);
    return file.value(kFlag, false).toBool();
}

QString MXLoginStore::userName() const
{
    const QSettings file(configFile(), QSettings::IniFormat);
    return file.value(kUser).toString();
}

void MXLoginStore::dropStoredPassword() const
{
    QSettings file(configFile(), QSettings::IniFormat);
    if (file.contains(kFilePassword))
        file.remove(kFilePassword);
}

void MXLoginStore::reportNoStore()
{
    if (g_noStoreReported)
        return;
    g_noStoreReported = true;
    MXFRAME_INFO("MXLoginStore", QStringLiteral("MXLoginStore: no keyring answered; the password "
                                                "is not remembered and automatic login is off"));
}

void MXLoginStore::setAutoLogin(bool on)
{
    {
        QSettings file(configFile(), QSettings::IniFormat);
        file.setValue(kFlag, on);
    }
    dropStoredPassword();
    if (!on && m_secrets->remove(kSecretKey) == MXSecretStore::NoAnswer)
        reportNoStore();
}

bool MXLoginStore::remember(const QString &userName, const QString &password)
{
    dropStoredPassword();
    if (m_secrets->store(kSecretKey, password) != MXSecretStore::Done) {
        reportNoStore();
        QSettings file(configFile(), QSettings::IniFormat);
        file.setValue(kFlag, false);
        return false;
    }
    QSettings file(configFile(), QSettings::IniFormat);
    file.setValue(kUser, userName);
    return true;
}

bool MXLoginStore::readAutoLogin(QString *userName, QString *password)
{
    dropStoredPassword();
    const QString user = this->userName();
    if (!autoLogin() || user.isEmpty())
        return false;
    QString secret;
    const MXSecretStore::Result result = m_secrets->read(kSecretKey, &secret);
    if (result == MXSecretStore::NoAnswer)
        reportNoStore();
    if (result != MXSecretStore::Done || secret.isEmpty())
        return false;
    if (userName)
        *userName = user;
    if (password)
        *password = secret;
    return true;
}
