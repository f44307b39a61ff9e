#ifndef MXLOGINSTORE_H
#define MXLOGINSTORE_H

#include "MXFrame_global.h"

#include <QString>

class MXSecretStore;

// What the automatic login remembers between runs.  The flag
// "Mirvex/autoLogin" and the user name "Mirvex/autoLogin/userName" live in
// the per-user "Config.ini"; the password never touches a file (neither
// clear nor hexadecimal): it goes to the secret store.  When the store does
// not answer, nothing is remembered, the flag is switched off and the log
// says so once per run.  The login dialog writes through this class and
// the application bar's automatic login reads through it.
class MXFRAME_EXPORT MXLoginStore
{
public:
    // secrets null: MXSecretStore::defaultStore().
    explicit MXLoginStore(MXSecretStore *secrets = nullptr);

    bool autoLogin() const;
    QString userName() const;
    // Writes the flag; switching it off also forgets the password (the user
    // name stays, to fill the dialog next time).
    void setAutoLogin(bool on);
    // After a password login with the flag on: keeps user name and
    // password.  False (and the flag off) when the store did not answer.
    bool remember(const QString &userName, const QString &password);
    // What the automatic login needs: true only with the flag on, a user
    // name and a password in the store.
    bool readAutoLogin(QString *userName, QString *password);

    // The per-user file the keys live in.
    static QString configFile();

private:
    // Drops a password key an older version wrote into the file.
    void dropStoredPassword() const;
    void reportNoStore();

    MXSecretStore *m_secrets;
};

#endif // MXLOGINSTORE_H
