#ifndef MXKEYCHAINSTORE_H
#define MXKEYCHAINSTORE_H

#include "MXFrame_global.h"
#include "MXSecretStore.h"

namespace QKeychain {
class Job;
}

// The desktop's Secret Service (gnome-keyring, KWallet) through QtKeychain,
// under the service name "Mirvex".  A request is a QtKeychain job, and a
// job lives until its answer has come, however late: the back end answers
// into the job, so a job deleted while its request is pending would take
// that answer into freed memory.  The waiting calls give up after
// timeout() ms (NoAnswer) and leave the job to end by itself, dropping
// its answer; the "Later" calls never wait.  Without a session bus or an
// unlocked keyring every request answers NoAnswer.
class MXFRAME_EXPORT MXKeychainStore : public MXSecretStore
{
public:
    MXKeychainStore();

    Result store(const QString &key, const QString &secret) override;
    Result read(const QString &key, QString *secret) override;
    Result remove(const QString &key) override;

    void storeLater(const QString &key, const QString &secret, QObject *context, const Answer &answer) override;
    void readLater(const QString &key, QObject *context, const Answer &answer) override;
    void removeLater(const QString &key, QObject *context, const Answer &answer) override;

    int timeout() const { return m_timeout; }
    void setTimeout(int msecs) { m_timeout = msecs; }

private:
    // Starts job and waits for it at most timeout() ms.
    Result run(QKeychain::Job *job, QString *secret);
    // Starts job; `answer` follows when it ends.
    static void start(QKeychain::Job *job, QObject *context, const Answer &answer);

    int m_timeout = 4000;
};

#endif // MXKEYCHAINSTORE_H
