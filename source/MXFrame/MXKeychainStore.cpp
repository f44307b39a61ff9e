/*
 * Runs each keyring request as a QtKeychain job, built by a small helper for writing, reading or
 * deleting. The waiting calls hand the job to run(), which turns a local event loop until the job
 * finishes or the timer fires; the "Later" calls hand it to start(), which returns without waiting
 * and reports through the callback. Both translate the outcome with resultOf(), so the two paths
 * agree on what each result means. They differ in who deletes the job, and that must stay matched
 * to the path.
 */
#include "MXKeychainStore.h"

#include "MXFrameLog_p.h"

#include <qt5keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

namespace {

const QString kService = QStringLiteral("Mirvex");

// The result of an ended job; the secret of a read that was Done.
MXSecretStore::Result resultOf(QKeychain::Job *job, QString *secret)
{
    const QKeychain::Error error = job->error();
    if (error == QKeychain::NoError) {
        // The cast succeeds only for a read job, so a finished write or delete gives Done and
        // leaves `secret` alone.
        if (auto *reading = qobject_cast<QKeychain::ReadPasswordJob *>(job))
            if (secret)
                *secret = reading->textData();
        return MXSecretStore::Done;
    }
    if (error == QKeychain::EntryNotFound)
        return MXSecretStore::Missing;
    // The job's text names the back end's trouble, never the secret.
    MXFRAME_INFO("MXKeychainStore", QStringLiteral("MXKeychainStore: keyring error %1: %2")
                                        .arg(int(error))
                                        .arg(job->errorString()));
    return MXSecretStore::NoAnswer;
}

QKeychain::Job *storeJob(const QString &key, const QString &secret)
{
    auto *job = new QKeychain::WritePasswordJob(kService);
    job->setKey(key);
    job->setTextData(secret);
    return job;
}

QKeychain::Job *readJob(const QString &key)
{
    auto *job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(key);
    return job;
}

QKeychain::Job *removeJob(const QString &key)
{
    auto *job = new QKeychain::DeletePasswordJob(kService);
    job->setKey(key);
    return job;
}

} // namespace

MXKeychainStore::MXKeychainStore() = default;

MXSecretStore::Result MXKeychainStore::run(QKeychain::Job *job, QString *secret)
{
    // resultOf() reads the job after the loop has ended, so QtKeychain must not delete it on
    // finishing.
    job->setAutoDelete(false);
    bool answered = false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // Both connections go with the loop when this call returns.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&answered, &loop]() {
        answered = true;
        loop.quit();
    });
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(m_timeout);
    job->start();
    // If the job finished inside start(), its quit() came before the loop ran and had no effect;
    // exec() would then sit out the whole timeout.
    if (!answered)
        loop.exec();
    if (!answered) {
        // The request is still pending in the back end: the job must see
        // its answer, and then goes by itself.
        MXFRAME_INFO("MXKeychainStore", QStringLiteral("MXKeychainStore: no answer in %1 ms").arg(m_timeout));
        job->setAutoDelete(true);
        return NoAnswer;
    }
    const Result result = resultOf(job, secret);
    job->deleteLater();
    return result;
}

void MXKeychainStore::start(QKeychain::Job *job, QObject *context, const Answer &answer)
{
    // QtKeychain deletes the job right after its finished signal.
    job->setAutoDelete(true);
    // The receiver decides how long the answer is wanted: once `context` is destroyed the
    // connection is gone and `answer` is not called. Without a context the job itself is the
    // receiver.
    QObject::connect(job, &QKeychain::Job::finished, context ? context : job, [job, answer]() {
        QString secret;
        const Result result = resultOf(job, &secret);
        if (answer)
            answer(result, secret);
    });
    job->start();
}

MXSecretStore::Result MXKeychainStore::store(const QString &key, const QString &secret)
{
    return run(storeJob(key, secret), nullptr);
}

MXSecretStore::Result MXKeychainStore::read(const QString &key, QString *secret)
{
    return run(readJob(key), secret);
}

MXSecretStore::Result MXKeychainStore::remove(const QString &key)
{
    return run(removeJob(key), nullptr);
}

void MXKeychainStore::storeLater(const QString &key, const QString &secret, QObject *context, const Answer &answer)
{
    start(storeJob(key, secret), context, answer);
}

void MXKeychainStore::readLater(const QString &key, QObject *context, const Answer &answer)
{
    start(readJob(key), context, answer);
}

void MXKeychainStore::removeLater(const QString &key, QObject *context, const Answer &answer)
{
    start(removeJob(key), context, answer);
}
