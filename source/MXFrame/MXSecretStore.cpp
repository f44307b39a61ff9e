#include "MXSecretStore.h"

#include "MXKeychainStore.h"

namespace {

MXSecretStore *g_store = nullptr;

} // namespace

MXSecretStore::~MXSecretStore() = default;

MXSecretStore *MXSecretStore::defaultStore()
{
    if (g_store)
        return g_store;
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
