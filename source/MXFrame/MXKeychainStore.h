#ifndef MXKEYCHAINSTORE_H
#define MXKEYCHAINSTORE_H

#include "MXFrame_global.h"
#include "MXSecretStore.h"

namespace QKeychain {
class Job;
}

// The desktop's Secret Service (gnome-keyring, KWallet) through QtKeychain,
// under the service name "Mirvex".  Each call runs its job and waits for the
// job's answer in a local event loop of at most timeout() ms; without a
// session bus or an unlocked keyring every call answers NoAnswer.
class MXFRAME_EXPORT MXKeychainStore : public MXSecretStore
{
public:
    MXKeychainStore();

    Result store(const QString &key, const QString &secret) override;
    Result read(const QString &key, QString *secret) override;
    Result remove(const QString &key) override;

    int timeout() const { return m_timeout; }
    void setTimeout(int msecs) { m_timeout = msecs; }

private:
    // Starts job and waits for it; the job is deleted afterwards.
    Result run(QKeychain::Job *job, QString *secret);

    int m_timeout = 4000;
};

#endif // MXKEYCHAINSTORE_H
