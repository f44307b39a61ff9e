#include "MXKeychainStore.h"

#include "MXFrameLog_p.h"

#include <qt5keychain/keychain.h>

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace {

const QString kService = QStringLiteral("Mirvex");

} // namespace

MXKeychainStore::MXKeychainStore() = default;

MXSecretStore::Result MXKeychainStore::run(QKeychain::Job *job, QString *secret)
{
    job->setAutoDelete(false);
    QPointer<QKeychain::Job> guard(job);
    bool answered = false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&answered, &loop]() {
        answered = true;
        loop.quit();
    });
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(m_timeout);
    job->start();
    if (!answered)
        loop.exec();
    if (!guard)
        return NoAnswer;
    Result result = NoAnswer;
    if (answered) {
        const QKeychain::Error error = job->error();
        if (error == QKeychain::NoError) {
            result = Done;
            if (auto *reading = qobject_cast<QKeychain::ReadPasswordJob *>(job))
                if (secret)
                    *secret = reading->textData();
        } else if (error == QKeychain::EntryNotFound) {
            result = Missing;
        } else {
            // The job's text names the back end's trouble, never the secret.
            MXFRAME_INFO("MXKeychainStore::run",
                QStringLiteral("MXKeychainStore: keyring error %1: %2")
                    .arg(int(error))
                    .arg(job->errorString()));
        }
    }
    job->deleteLater();
    return result;
}

MXSecretStore::Result MXKeychainStore::store(const QString &key, const QString &secret)
{
    auto *job = new QKeychain::WritePasswordJob(kService);
    job->setKey(key);
    job->setTextData(secret);
    return run(job, nullptr);
}

MXSecretStore::Result MXKeychainStore::read(const QString &key, QString *secret)
{
    auto *job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(key);
    return run(job, secret);
}

MXSecretStore::Result MXKeychainStore::remove(const QString &key)
{
    auto *job = new QKeychain::DeletePasswordJob(kService);
    job->setKey(key);
    return run(job, nullptr);
}
