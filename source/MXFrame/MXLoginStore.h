#ifndef MXLOGINSTORE_H
#define MXLOGINSTORE_H

#include "MXFrame_global.h"

#include <QString>

#include <functional>

class MXSecretStore;
class QObject;

// What the automatic login remembers between runs.  The flag
// "Mirvex/autoLogin" and the user name "Mirvex/autoLogin/userName" live in
// the per-user "Config.ini"; the password never touches a file (neither
// clear nor hexadecimal): it goes to the secret store.  Nothing here waits
// for the store: a desktop keyring may first ask the user to create or
// unlock it, and answer whenever the user does.  The flag is what the user
// ticked, whatever the store answers; a store that keeps nothing is noted
// in the log once per run.  The login dialog writes through this class and
// the application bar's automatic login reads through it.
class MXFRAME_EXPORT MXLoginStore
{
public:
    // The answer of readAutoLogin: `found` only with the flag on, a user
    // name and a password in the store.
    using Found = std::function<void(bool found, const QString &userName, const QString &password)>;

    // secrets null: MXSecretStore::defaultStore().
    explicit MXLoginStore(MXSecretStore *secrets = nullptr);

    bool autoLogin() const;
    QString userName() const;
    // Writes the flag; switching it off also forgets the password (the user
    // name stays, to fill the dialog next time).
    void setAutoLogin(bool on);
    // After a password login with the flag on: keeps the user name at once
    // and hands the password to the store; `stored` (optional) tells
    // whether the store kept it, when it answers.
    void remember(const QString &userName, const QString &password,
        const std::function<void(bool stored)> &stored = {});
    // What the automatic login needs, asked of the store without waiting;
    // `found` runs once with the answer unless `context` is gone by then.
    void readAutoLogin(QObject *context, const Found &found);

    // The per-user file the keys live in.
    static QString configFile();

private:
    // Drops a password key an older version wrote into the file.
    void dropStoredPassword() const;

    MXSecretStore *m_secrets;
};

#endif // MXLOGINSTORE_H
