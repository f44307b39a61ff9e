#include "MXUpdateSignature.h"

#include "MXUpdateSystem.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

// The standard SM2 user ID; OpenSSL 3 uses an empty one unless told.
const char kUserId[] = "1234567812345678";

struct PkeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree
{
    void operator()(EVP_PKEY_CTX *ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct MdCtxFree
{
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};
struct BioFree
{
    void operator()(BIO *bio) const { BIO_free(bio); }
};

std::unique_ptr<EVP_PKEY, PkeyFree> readPublicKey(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray pem = file.read(64 * 1024);
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), pem.size()));
    if (!bio)
        return nullptr;
    return std::unique_ptr<EVP_PKEY, PkeyFree>(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
}

} // namespace

bool MXUpdateSignature::verify(const QByteArray &data, const QByteArray &signature, const QString &publicKeyPem)
{
    auto key = readPublicKey(publicKeyPem);
    if (!key) {
        LG(QStringLiteral("update key unreadable: %1").arg(publicKeyPem));
        return false;
    }
    if (!EVP_PKEY_is_a(key.get(), "SM2")) {
        LG(QStringLiteral("update key is no SM2 key"));
        return false;
    }
    if (signature.isEmpty())
        return false;
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> pctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> md(EVP_MD_CTX_new());
    if (!pctx || !md || EVP_PKEY_CTX_set1_id(pctx.get(), kUserId, sizeof(kUserId) - 1) <= 0)
        return false;
    // The digest context borrows the key context (which carries the ID);
    // md is declared last, so it goes first.
    EVP_MD_CTX_set_pkey_ctx(md.get(), pctx.get());
    if (EVP_DigestVerifyInit(md.get(), nullptr, EVP_sm3(), nullptr, key.get()) <= 0)
        return false;
    const int rc = EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
        size_t(signature.size()), reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()));
    return rc == 1;
}
