/*
 * Gives the waiting-free calls a default built on the plain ones, picks the store in use, and
 * keeps secrets in a map for the memory store.
 */
#include "MXSecretStore.h"

#include "MXKeychainStore.h"

namespace {

// Null means that defaultStore() falls back to the keychain store.
MXSecretStore *g_store = nullptr;

} // namespace

MXSecretStore::~MXSecretStore() = default;

// The answer runs before this returns, so the context is not needed here; an empty answer is
// allowed.
void MXSecretStore::storeLater(const QString &key, const QString &secret, QObject *, const Answer &answer)
{
    const Result result = store(key, secret);
    if (answer)
        answer(result, QString());
}

void MXSecretStore::readLater(const QString &key, QObject *, const Answer &answer)
{
    QString secret;
    const Result result = read(key, &secret);
    if (answer)
        answer(result, result == Done ? secret : QString());
}

void MXSecretStore::removeLater(const QString &key, QObject *, const Answer &answer)
{
    const Result result = remove(key);
    if (answer)
        answer(result, QString());
}

MXSecretStore *MXSecretStore::defaultStore()
{
    if (g_store)
        return g_store;
    // Made on the first call that finds no other store set, and kept until the program ends.
    static MXKeychainStore keychain;
    return &keychain;
}

void MXSecretStore::setDefaultStore(MXSecretStore *store)
{
    g_store = store;
}

MXSecretStore::Result MXMemorySecretStore::store(const QString &key, const QString &secret)
{
    if (m_silent)
        return NoAnswer;
    m_secrets.insert(key, secret);
    return Done;
}

MXSecretStore::Result MXMemorySecretStore::read(const QString &key, QString *secret)
{
    if (m_silent)
        return NoAnswer;
    // Asked separately from value(), so that an empty secret counts as Done and not as Missing.
    if (!m_secrets.contains(key))
        return Missing;
    if (secret)
        *secret = m_secrets.value(key);
    return Done;
}

MXSecretStore::Result MXMemorySecretStore::remove(const QString &key)
{
    if (m_silent)
        return NoAnswer;
    return m_secrets.remove(key) > 0 ? Done : Missing;
}
