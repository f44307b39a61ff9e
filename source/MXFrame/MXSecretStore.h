#ifndef MXSECRETSTORE_H
#define MXSECRETSTORE_H

#include "MXFrame_global.h"

#include <QMap>
#include <QString>

#include <functional>

class QObject;

// Where the suite keeps a secret it must remember between runs (the
// auto-login password): never a file, but a store that answers store,
// read and remove by key.  The plain calls wait for the store's answer (a
// store that does not answer in time counts as absent); the "Later" calls
// never wait, which is what a window must use: a desktop keyring may ask
// the user something first and answer minutes later.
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

    // The answer of a request that does not wait: its result and, for a
    // read that was Done, the secret.
    using Answer = std::function<void(Result result, const QString &secret)>;
    // Each starts a request and returns.  `answer` runs once, on the
    // calling thread, whenever the store answers, unless `context` (when
    // given) is gone by then: the answer is then dropped.  A store that
    // answers at once answers before returning (what these defaults do).
    virtual void storeLater(const QString &key, const QString &secret, QObject *context, const Answer &answer);
    virtual void readLater(const QString &key, QObject *context, const Answer &answer);
    virtual void removeLater(const QString &key, QObject *context, const Answer &answer);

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
