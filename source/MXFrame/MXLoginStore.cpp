/*
 * Splits a remembered login between two places: the flag and the user name go to an INI file
 * through short-lived QSettings objects, the password to a secret store under a single key. The
 * store's answers come back in callbacks that capture only values, so an MXLoginStore may be a
 * temporary. Writing the flag, remembering a login and reading it back each also remove a password
 * key from the INI file.
 */
#include "MXLoginStore.h"

#include "MXFrameLog_p.h"
#include "MXGlobalManager.h"
#include "MXSecretStore.h"

#include <QSettings>

namespace {

// Also the prefix of the two keys below. QSettings::remove() takes sub-keys along, so removing
// this key would lose the user name too; switching off writes false instead.
const QString kFlag = QStringLiteral("Mirvex/autoLogin");
const QString kUser = QStringLiteral("Mirvex/autoLogin/userName");
const QString kFilePassword = QStringLiteral("Mirvex/autoLogin/password");
const QString kSecretKey = QStringLiteral("autoLogin/password");

// Kept outside the class because callers make a new MXLoginStore for each use; a member would
// forget that the note was already logged.
bool g_noStoreReported = false;

void reportNoStore()
{
    if (g_noStoreReported)
        return;
    g_noStoreReported = true;
    MXFRAME_INFO("MXLoginStore", QStringLiteral("MXLoginStore: no keyring answered; the password "
                                                "is not remembered and automatic login cannot run"));
}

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

void MXLoginStore::setAutoLogin(bool on)
{
    {
        // The block ends this object, which writes the flag out, before dropStoredPassword() opens
        // the same file.
        QSettings file(configFile(), QSettings::IniFormat);
        file.setValue(kFlag, on);
    }
    dropStoredPassword();
    if (!on)
        m_secrets->removeLater(kSecretKey, nullptr, [](MXSecretStore::Result result, const QString &) {
            if (result == MXSecretStore::NoAnswer)
                reportNoStore();
        });
}

void MXLoginStore::remember(
    const QString &userName, const QString &password, const std::function<void(bool)> &stored)
{
    dropStoredPassword();
    {
        QSettings file(configFile(), QSettings::IniFormat);
        file.setValue(kUser, userName);
    }
    m_secrets->storeLater(kSecretKey, password, nullptr, [stored](MXSecretStore::Result result, const QString &) {
        // Here any result but Done counts as not kept, while removing and reading log only
        // NoAnswer.
        if (result != MXSecretStore::Done)
            reportNoStore();
        if (stored)
            stored(result == MXSecretStore::Done);
    });
}

void MXLoginStore::readAutoLogin(QObject *context, const Found &found)
{
    dropStoredPassword();
    const QString user = userName();
    // In this case the store is not asked at all, and found runs before readAutoLogin() returns.
    if (!autoLogin() || user.isEmpty()) {
        if (found)
            found(false, QString(), QString());
        return;
    }
    m_secrets->readLater(kSecretKey, context, [found, user](MXSecretStore::Result result, const QString &secret) {
        if (result == MXSecretStore::NoAnswer)
            reportNoStore();
        // An empty secret counts as nothing remembered, and the user name is then blanked as well.
        const bool ok = result == MXSecretStore::Done && !secret.isEmpty();
        if (found)
            found(ok, ok ? user : QString(), ok ? secret : QString());
    });
}
