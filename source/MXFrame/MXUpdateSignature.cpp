/*
 * Checks a detached SM2/SM3 signature with OpenSSL functions looked up at run time. verify() first
 * gets the function table from crypto(), then reads the public key, binds the user ID to a key
 * context and runs a one-shot digest verification. The table is filled once per process and shared
 * by verify(), readPublicKey() and the deleters that free the OpenSSL objects. Whatever goes wrong
 * on the way, the answer is false.
 */
#include "MXUpdateSignature.h"

#include "MXUpdateSystem.h"

#include <QFile>
#include <QLibrary>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

// The standard SM2 user ID; OpenSSL 3 uses an empty one unless told.
const char kUserId[] = "1234567812345678";

// libcrypto is opened when a product list is first checked, not when the
// program starts: a reader that never updates does not carry it.
struct Crypto
{
    // The pointer types come from the OpenSSL headers through decltype, which is not evaluated and
    // so needs no linking against libcrypto.
    decltype(&EVP_PKEY_free) pkeyFree = nullptr;
    decltype(&EVP_PKEY_CTX_free) pkeyCtxFree = nullptr;
    decltype(&EVP_MD_CTX_free) mdCtxFree = nullptr;
    decltype(&BIO_free) bioFree = nullptr;
    decltype(&BIO_new_mem_buf) bioNewMemBuf = nullptr;
    decltype(&PEM_read_bio_PUBKEY) readPubkey = nullptr;
    decltype(&EVP_PKEY_is_a) pkeyIsA = nullptr;
    decltype(&EVP_PKEY_CTX_new_from_pkey) pkeyCtxNew = nullptr;
    decltype(&EVP_MD_CTX_new) mdCtxNew = nullptr;
    decltype(&EVP_PKEY_CTX_set1_id) setId = nullptr;
    decltype(&EVP_MD_CTX_set_pkey_ctx) setPkeyCtx = nullptr;
    decltype(&EVP_DigestVerifyInit) verifyInit = nullptr;
    decltype(&EVP_sm3) sm3 = nullptr;
    decltype(&EVP_DigestVerify) verify = nullptr;
    // Set when the whole table was resolved; the pointers may be called only then, as a failed
    // lookup leaves the later ones null.
    bool ok = false;
};

// F is deduced from the table entry, so the looked-up address gets the type declared in the
// header.
template <typename F>
bool resolve(QLibrary &library, const char *name, F *to)
{
    *to = reinterpret_cast<F>(library.resolve(name));
    return *to != nullptr;
}

const Crypto &crypto()
{
    // A static local is initialised once, even with several threads calling. A failed load is kept
    // too: later calls get the same table with ok false and do not try again.
    static const Crypto loaded = []() {
        Crypto c;
        QLibrary library(QStringLiteral("crypto"), 3);
        if (!library.load()) {
            LG(QStringLiteral("libcrypto not loaded: %1").arg(library.errorString()));
            return c;
        }
        // Kept loaded for the life of the process.
        c.ok = resolve(library, "EVP_PKEY_free", &c.pkeyFree)
            && resolve(library, "EVP_PKEY_CTX_free", &c.pkeyCtxFree)
            && resolve(library, "EVP_MD_CTX_free", &c.mdCtxFree) && resolve(library, "BIO_free", &c.bioFree)
            && resolve(library, "BIO_new_mem_buf", &c.bioNewMemBuf)
            && resolve(library, "PEM_read_bio_PUBKEY", &c.readPubkey)
            && resolve(library, "EVP_PKEY_is_a", &c.pkeyIsA)
            && resolve(library, "EVP_PKEY_CTX_new_from_pkey", &c.pkeyCtxNew)
            && resolve(library, "EVP_MD_CTX_new", &c.mdCtxNew)
            && resolve(library, "EVP_PKEY_CTX_set1_id", &c.setId)
            && resolve(library, "EVP_MD_CTX_set_pkey_ctx", &c.setPkeyCtx)
            && resolve(library, "EVP_DigestVerifyInit", &c.verifyInit) && resolve(library, "EVP_sm3", &c.sm3)
            && resolve(library, "EVP_DigestVerify", &c.verify);
        if (!c.ok)
            LG(QStringLiteral("libcrypto lacks a function the update check needs"));
        return c;
    }();
    return loaded;
}

struct PkeyFree
{
    // Reached only after verify() has seen ok, since no OpenSSL object exists before that;
    // unique_ptr skips the call for null.
    void operator()(EVP_PKEY *key) const { crypto().pkeyFree(key); }
};
struct PkeyCtxFree
{
    void operator()(EVP_PKEY_CTX *ctx) const { crypto().pkeyCtxFree(ctx); }
};
struct MdCtxFree
{
    void operator()(EVP_MD_CTX *ctx) const { crypto().mdCtxFree(ctx); }
};
struct BioFree
{
    void operator()(BIO *bio) const { crypto().bioFree(bio); }
};

std::unique_ptr<EVP_PKEY, PkeyFree> readPublicKey(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    // At most 64 KiB is read. The memory BIO points into pem without copying, so pem is declared
    // before bio and outlives it.
    const QByteArray pem = file.read(64 * 1024);
    std::unique_ptr<BIO, BioFree> bio(crypto().bioNewMemBuf(pem.constData(), pem.size()));
    if (!bio)
        return nullptr;
    return std::unique_ptr<EVP_PKEY, PkeyFree>(crypto().readPubkey(bio.get(), nullptr, nullptr, nullptr));
}

} // namespace

bool MXUpdateSignature::verify(const QByteArray &data, const QByteArray &signature, const QString &publicKeyPem)
{
    const Crypto &c = crypto();
    if (!c.ok)
        return false;
    auto key = readPublicKey(publicKeyPem);
    if (!key) {
        LG(QStringLiteral("update key unreadable: %1").arg(publicKeyPem));
        return false;
    }
    if (!c.pkeyIsA(key.get(), "SM2")) {
        LG(QStringLiteral("update key is no SM2 key"));
        return false;
    }
    if (signature.isEmpty())
        return false;
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> pctx(c.pkeyCtxNew(nullptr, key.get(), nullptr));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> md(c.mdCtxNew());
    // The terminating zero is left out of the ID: sizeof gives 17, 16 bytes are passed. The ID has
    // to be set before verifyInit, since SM2 mixes it into the digest.
    if (!pctx || !md || c.setId(pctx.get(), kUserId, sizeof(kUserId) - 1) <= 0)
        return false;
    // The digest context borrows the key context (which carries the ID);
    // md is declared last, so it goes first.
    c.setPkeyCtx(md.get(), pctx.get());
    if (c.verifyInit(md.get(), nullptr, c.sm3(), nullptr, key.get()) <= 0)
        return false;
    const int rc = c.verify(md.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
        size_t(signature.size()), reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()));
    // OpenSSL gives 1 for a match, 0 for a mismatch and may give a negative value on error, so a
    // plain truth test would accept errors.
    return rc == 1;
}
