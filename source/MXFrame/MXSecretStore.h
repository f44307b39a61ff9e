#ifndef MXSECRETSTORE_H
#define MXSECRETSTORE_H

#include "MXFrame_global.h"

#include <QMap>
#include <QString>

// Where the suite keeps a secret it must remember between runs (the
// auto-login password): never a file, but a store that answers store,
// read and remove by key.  Each call waits for the store's answer; a store
// that does not answer in time counts as absent.
class MXFRAME_EXPORT MXSecretStore
{
public:
    enum Result {
        Done, // stored, read or removed
        Missing, // read or remove of a key the store does not hold
        NoAnswer // no store, a locked one, an error or no answer in time
    };

    virtual ~MXSecretStore();
    virtual Result store(const QString &key, const QString &secret) = 0;
    virtual Result read(const QString &key, QString *secret) = 0;
    virtual Result remove(const QString &key) = 0;

    // The store the program uses: the desktop's Secret Service unless a
    // test set another (not owned; null gives the Secret Service back).
    static MXSecretStore *defaultStore();
    static void setDefaultStore(MXSecretStore *store);
};

// A store in memory, for the tests and for runs without a desktop keyring
// that should still remember within the process.  A silent one answers
// nothing, as a missing keyring daemon does.
class MXFRAME_EXPORT MXMemorySecretStore : public MXSecretStore
{
public:
    Result store(const QString &key, const QString &secret) override;
    Result read(const QString &key, QString *secret) override;
    Result remove(const QString &key) override;

    void setSilent(bool silent) { m_silent = silent; }
    QMap<QString, QString> secrets() const { return m_secrets; }

private:
    QMap<QString, QString> m_secrets;
    bool m_silent = false;
};

#endif // MXSECRETSTORE_H
