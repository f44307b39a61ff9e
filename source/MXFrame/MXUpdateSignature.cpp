#include "MXUpdateSignature.h"

#include "MXSystemLibrary.h"
#include "MXUpdateSystem.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

// The standard SM2 user ID; OpenSSL 3 uses an empty one unless told.
const char kUserId[] = "1234567812345678";

// libcrypto is opened for the first update check, not at every start.
struct Crypto
{
    decltype(&BIO_new_mem_buf) newMemBuf = nullptr;
    decltype(&BIO_free) bioFree = nullptr;
    decltype(&PEM_read_bio_PUBKEY) readPubkey = nullptr;
    decltype(&EVP_PKEY_free) pkeyFree = nullptr;
    decltype(&EVP_PKEY_is_a) pkeyIsA = nullptr;
    decltype(&EVP_PKEY_CTX_new_from_pkey) pkeyCtxNew = nullptr;
    decltype(&EVP_PKEY_CTX_set1_id) pkeyCtxSetId = nullptr;
    decltype(&EVP_PKEY_CTX_free) pkeyCtxFree = nullptr;
    decltype(&EVP_MD_CTX_new) mdCtxNew = nullptr;
    decltype(&EVP_MD_CTX_set_pkey_ctx) mdCtxSetPkeyCtx = nullptr;
    decltype(&EVP_MD_CTX_free) mdCtxFree = nullptr;
    decltype(&EVP_DigestVerifyInit) verifyInit = nullptr;
    decltype(&EVP_DigestVerify) verify = nullptr;
    decltype(&EVP_sm3) sm3 = nullptr;

    bool complete() const
    {
        return newMemBuf && bioFree && readPubkey && pkeyFree && pkeyIsA && pkeyCtxNew && pkeyCtxSetId
            && pkeyCtxFree && mdCtxNew && mdCtxSetPkeyCtx && mdCtxFree && verifyInit && verify && sm3;
    }
};

// Null when libcrypto or one of its calls is missing (logged).
const Crypto *crypto()
{
    static const Crypto calls = [] {
        static MXSystemLibrary library(QStringLiteral("crypto"), 3);
        Crypto c;
        c.newMemBuf = MX_SYSTEM_CALL(library, BIO_new_mem_buf);
        c.bioFree = MX_SYSTEM_CALL(library, BIO_free);
        c.readPubkey = MX_SYSTEM_CALL(library, PEM_read_bio_PUBKEY);
        c.pkeyFree = MX_SYSTEM_CALL(library, EVP_PKEY_free);
        c.pkeyIsA = MX_SYSTEM_CALL(library, EVP_PKEY_is_a);
        c.pkeyCtxNew = MX_SYSTEM_CALL(library, EVP_PKEY_CTX_new_from_pkey);
        c.pkeyCtxSetId = MX_SYSTEM_CALL(library, EVP_PKEY_CTX_set1_id);
        c.pkeyCtxFree = MX_SYSTEM_CALL(library, EVP_PKEY_CTX_free);
        c.mdCtxNew = MX_SYSTEM_CALL(library, EVP_MD_CTX_new);
        c.mdCtxSetPkeyCtx = MX_SYSTEM_CALL(library, EVP_MD_CTX_set_pkey_ctx);
        c.mdCtxFree = MX_SYSTEM_CALL(library, EVP_MD_CTX_free);
        c.verifyInit = MX_SYSTEM_CALL(library, EVP_DigestVerifyInit);
        c.verify = MX_SYSTEM_CALL(library, EVP_DigestVerify);
        c.sm3 = MX_SYSTEM_CALL(library, EVP_sm3);
        return c;
    }();
    return calls.complete() ? &calls : nullptr;
}

struct PkeyFree
{
    void operator()(EVP_PKEY *key) const { crypto()->pkeyFree(key); }
};
struct PkeyCtxFree
{
    void operator()(EVP_PKEY_CTX *ctx) const { crypto()->pkeyCtxFree(ctx); }
};
struct MdCtxFree
{
    void operator()(EVP_MD_CTX *ctx) const { crypto()->mdCtxFree(ctx); }
};
struct BioFree
{
    void operator()(BIO *bio) const { crypto()->bioFree(bio); }
};

std::unique_ptr<EVP_PKEY, PkeyFree> readPublicKey(const Crypto &c, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray pem = file.read(64 * 1024);
    std::unique_ptr<BIO, BioFree> bio(c.newMemBuf(pem.constData(), pem.size()));
    if (!bio)
        return nullptr;
    return std::unique_ptr<EVP_PKEY, PkeyFree>(c.readPubkey(bio.get(), nullptr, nullptr, nullptr));
}

} // namespace

bool MXUpdateSignature::verify(const QByteArray &data, const QByteArray &signature, const QString &publicKeyPem)
{
    const Crypto *c = crypto();
    if (!c) {
        LG(QStringLiteral("update check: libcrypto is not usable"));
        return false;
    }
    auto key = readPublicKey(*c, publicKeyPem);
    if (!key) {
        LG(QStringLiteral("update key unreadable: %1").arg(publicKeyPem));
        return false;
    }
    if (!c->pkeyIsA(key.get(), "SM2")) {
        LG(QStringLiteral("update key is no SM2 key"));
        return false;
    }
    if (signature.isEmpty())
        return false;
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> pctx(c->pkeyCtxNew(nullptr, key.get(), nullptr));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> md(c->mdCtxNew());
    if (!pctx || !md || c->pkeyCtxSetId(pctx.get(), kUserId, sizeof(kUserId) - 1) <= 0)
        return false;
    // The digest context borrows the key context (which carries the ID);
    // md is declared last, so it goes first.
    c->mdCtxSetPkeyCtx(md.get(), pctx.get());
    if (c->verifyInit(md.get(), nullptr, c->sm3(), nullptr, key.get()) <= 0)
        return false;
    const int rc = c->verify(md.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
        size_t(signature.size()), reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()));
    return rc == 1;
}
