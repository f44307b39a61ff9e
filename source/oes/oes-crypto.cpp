/*
 * Wraps OpenSSL for the work the seal component needs: SM2 signatures over SM3, digests chosen by
 * name, reading certificates and checking their chains. Signing and verifying both set up their
 * context in initSm2Context, so both use the same fixed user ID. A chain check starts in
 * verifyChain, which decides which roots to offer together and calls verifyAgainst for each
 * attempt; there OpenSSL walks the chain and calls back into acceptEitherUserId on errors. No
 * state is kept between calls, and failures come back as null, empty, false or a result value.
 */
#include "oes-crypto.h"

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#include <openssl/x509v3.h>

#include <cstring>

namespace oes {

namespace {

const unsigned char kUserId[] = "1234567812345678";
// The array has 17 bytes with its terminating zero; the ID is the 16 before it. A length taken
// with sizeof would change every SM2 digest.
const size_t kUserIdLength = 16;

struct MdCtxFree
{
    void operator()(EVP_MD_CTX *p) const { EVP_MD_CTX_free(p); }
};
struct PkeyCtxFree
{
    void operator()(EVP_PKEY_CTX *p) const { EVP_PKEY_CTX_free(p); }
};
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// A digest context whose SM2 key context carries the standard user ID.  The
// key context stays the caller's (EVP_MD_CTX_set_pkey_ctx does not take
// it), and goes after the digest context.
struct Sm2Context
{
    PkeyCtxPtr pctx;
    MdCtxPtr md;
};

// The ID is set and the key context attached before the init call, because the ID is part of what
// SM2 hashes ahead of the message. Signer and verifier must use the same ID or no signature
// matches.
bool initSm2Context(Sm2Context &c, EVP_PKEY *key, bool sign)
{
    c.pctx.reset(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    c.md.reset(EVP_MD_CTX_new());
    if (!c.md || !c.pctx || EVP_PKEY_CTX_set1_id(c.pctx.get(), kUserId, kUserIdLength) <= 0)
        return false;
    EVP_MD_CTX_set_pkey_ctx(c.md.get(), c.pctx.get());
    const int ok = sign ? EVP_DigestSignInit(c.md.get(), nullptr, EVP_sm3(), nullptr, key)
                        : EVP_DigestVerifyInit(c.md.get(), nullptr, EVP_sm3(), nullptr, key);
    return ok > 0;
}

// A bare r||s of 64 bytes as the DER SEQUENCE { INTEGER r, INTEGER s }.
Buffer rawToDer(Bytes raw)
{
    Buffer out;
    // The caller must pass exactly 64 bytes, since the halves are read at fixed offsets. A failure
    // at any step leaves the result empty.
    ECDSA_SIG *sig = ECDSA_SIG_new();
    BIGNUM *r = BN_bin2bn(raw.data, 32, nullptr);
    BIGNUM *s = BN_bin2bn(raw.data + 32, 32, nullptr);
    if (sig && r && s && ECDSA_SIG_set0(sig, r, s)) {
        // ECDSA_SIG_set0 has taken ownership of both numbers, so they are set to null here; the
        // BN_free calls below then only act when it failed.
        r = s = nullptr;
        unsigned char *der = nullptr;
        const int n = i2d_ECDSA_SIG(sig, &der);
        if (n > 0)
            out.assign(der, der + n);
        OPENSSL_free(der);
    }
    BN_free(r);
    BN_free(s);
    ECDSA_SIG_free(sig);
    return out;
}

// The certificate's signature checked with the standard SM2 user ID, for a
// chain whose default check (OpenSSL's empty ID) failed.
bool verifiesWithStandardId(X509 *cert, X509 *issuer)
{
    EVP_PKEY *key = X509_get0_pubkey(issuer);
    if (!key || !isSm2Key(key))
        return false;
    // The ID is stored in the certificate object, so it is set on a copy and the caller's
    // certificate keeps its state.
    X509Ptr copy(X509_dup(cert));
    ASN1_OCTET_STRING *id = ASN1_OCTET_STRING_new();
    if (!copy || !id || !ASN1_OCTET_STRING_set(id, kUserId, int(kUserIdLength))) {
        ASN1_OCTET_STRING_free(id);
        return false;
    }
    // Takes ownership of id, which is why only the failure path above frees it.
    X509_set0_distinguishing_id(copy.get(), id);
    return X509_verify(copy.get(), key) == 1;
}

// OpenSSL calls this during the chain walk, with ok 0 for an error. Only a failed certificate
// signature gets a second try; other errors, such as an expired certificate, keep their outcome.
int acceptEitherUserId(int ok, X509_STORE_CTX *ctx)
{
    if (ok || X509_STORE_CTX_get_error(ctx) != X509_V_ERR_CERT_SIGNATURE_FAILURE)
        return ok;
    STACK_OF(X509) *chain = X509_STORE_CTX_get0_chain(ctx);
    const int depth = X509_STORE_CTX_get_error_depth(ctx);
    if (!chain || depth < 0 || depth >= sk_X509_num(chain))
        return ok;
    X509 *cert = sk_X509_value(chain, depth);
    // The chain starts with the leaf, and each certificate's issuer follows it. With leaf,
    // intermediate and root, depth 1 checks the intermediate against the root, and depth 2 checks
    // the root against itself.
    X509 *issuer = depth + 1 < sk_X509_num(chain) ? sk_X509_value(chain, depth + 1) : cert;
    if (!verifiesWithStandardId(cert, issuer))
        return ok;
    // Returning 1 continues the walk but leaves the recorded error in place, so it is reset here.
    X509_STORE_CTX_set_error(ctx, X509_V_OK);
    return 1;
}

// These errors mean that no path to a known root was found, as opposed to a chain that is broken.
// verifyAgainst reports them as Untrusted and others, such as an expired certificate, as Invalid.
bool isUntrustedError(int error)
{
    switch (error) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return true;
    default:
        return false;
    }
}

} // namespace

X509Ptr readCertificate(Bytes der)
{
    if (der.empty() || der.size > (1u << 24))
        return nullptr;
    const unsigned char *p = der.data;
    X509Ptr cert(d2i_X509(nullptr, &p, long(der.size)));
    // d2i_X509 moves p past what it read. If p is not at the end, extra bytes follow the
    // certificate and the input is refused.
    if (!cert || p != der.data + der.size)
        return nullptr;
    return cert;
}

Buffer certificateDer(X509 *cert)
{
    Buffer out;
    unsigned char *der = nullptr;
    const int n = cert ? i2d_X509(cert, &der) : -1;
    if (n > 0)
        out.assign(der, der + n);
    OPENSSL_free(der);
    return out;
}

std::string certificateCommonName(X509 *cert)
{
    X509_NAME *name = cert ? X509_get_subject_name(cert) : nullptr;
    // Searching from -1 starts at the first entry, so a subject with several common names yields
    // the first.
    const int index = name ? X509_NAME_get_index_by_NID(name, NID_commonName, -1) : -1;
    if (index < 0)
        return std::string();
    ASN1_STRING *value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    unsigned char *utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, value);
    std::string out = n > 0 ? std::string(reinterpret_cast<char *>(utf8), size_t(n)) : std::string();
    OPENSSL_free(utf8);
    return out;
}

bool certificateValidAt(X509 *cert, int64_t seconds)
{
    const time_t t = time_t(seconds);
    const ASN1_TIME *from = X509_get0_notBefore(cert);
    const ASN1_TIME *to = X509_get0_notAfter(cert);
    const int afterStart = from ? ASN1_TIME_cmp_time_t(from, t) : -2;
    const int beforeEnd = to ? ASN1_TIME_cmp_time_t(to, t) : -2;
    // The comparison gives -1, 0 or 1, and -2 for a time it cannot read. The values are tested one
    // by one because a plain "<= 0" would let -2 pass as a valid start. Both end points count as
    // valid.
    return (afterStart == -1 || afterStart == 0) && (beforeEnd == 1 || beforeEnd == 0);
}

bool isSm2Key(EVP_PKEY *key)
{
    return key && EVP_PKEY_is_a(key, "SM2");
}

PkeyPtr sm2PublicKey(X509 *cert)
{
    EVP_PKEY *key = cert ? X509_get0_pubkey(cert) : nullptr;
    if (!isSm2Key(key))
        return nullptr;
    // X509_get0_pubkey only lends the key. The extra reference is the one PkeyPtr releases;
    // without it the certificate's key would be freed twice.
    EVP_PKEY_up_ref(key);
    return PkeyPtr(key);
}

bool sm2Sign(EVP_PKEY *key, Bytes data, Buffer &signature)
{
    Sm2Context c;
    size_t n = 0;
    // The call with a null buffer gives the largest possible size. The DER form varies with the
    // numbers in it, so the second resize cuts the buffer to what was written, for example from 72
    // to 70 bytes.
    if (!isSm2Key(key) || !initSm2Context(c, key, true)
        || EVP_DigestSign(c.md.get(), nullptr, &n, data.data, data.size) <= 0)
        return false;
    signature.resize(n);
    if (EVP_DigestSign(c.md.get(), signature.data(), &n, data.data, data.size) <= 0)
        return false;
    signature.resize(n);
    return true;
}

Check sm2Verify(EVP_PKEY *key, Bytes data, Bytes signature)
{
    Buffer der;
    // A signature of 64 bytes is taken as bare r||s and converted, since OpenSSL expects DER. If
    // the conversion fails, the signature is empty and ends up as Bad.
    if (signature.size == 64) {
        der = rawToDer(signature);
        signature = Bytes(der);
    }
    Sm2Context c;
    if (!isSm2Key(key) || !initSm2Context(c, key, false))
        return Check::Error;
    const int rc = EVP_DigestVerify(c.md.get(), signature.data, signature.size, data.data, data.size);
    // Error is kept for a key or context that could not be used. Once verification runs, anything
    // but 1 is Bad, including a signature that does not parse.
    return rc == 1 ? Check::Good : Check::Bad;
}

bool isSm2WithSm3(const std::string &method)
{
    return method == "1.2.156.10197.1.501";
}

bool digestByMethod(const std::string &method, Bytes data, Buffer &digest)
{
    std::string name;
    // Only ASCII letters are raised, so "sm3" and "Sha-256" match while the digits and dots of an
    // OID stay as they are.
    for (char c : method)
        name += char(c >= 'a' && c <= 'z' ? c - 32 : c);
    const EVP_MD *md = nullptr;
    if (name == "1.2.156.10197.1.401" || name == "SM3")
        md = EVP_sm3();
    else if (name == "2.16.840.1.101.3.4.2.1" || name == "SHA256" || name == "SHA-256")
        md = EVP_sha256();
    if (!md)
        return false;
    unsigned int n = 0;
    // Sized for the largest digest first, then cut to the real length, 32 bytes for either method
    // here.
    digest.resize(EVP_MAX_MD_SIZE);
    if (EVP_Digest(data.data, data.size, digest.data(), &n, md, nullptr) != 1)
        return false;
    digest.resize(n);
    return true;
}

namespace {

// One attempt at a chain to one of the given roots.  A signature that fails
// against a root sharing its subject with another root says only that this
// was not the issuer, which counts as untrusted.
ChainResult verifyAgainst(X509 *cert, const std::vector<X509 *> &extra, const TrustSet &trust,
                          const std::vector<X509 *> &roots, X509 *sharedRoot, int64_t atSeconds)
{
    X509_STORE *store = X509_STORE_new();
    STACK_OF(X509) *untrusted = sk_X509_new_null();
    X509_STORE_CTX *ctx = X509_STORE_CTX_new();
    // Invalid is the starting value, so a failed allocation or setup step can never come out as
    // Trusted or Untrusted.
    ChainResult result = ChainResult::Invalid;
    bool ready = store && untrusted && ctx;
    for (X509 *root : roots)
        ready = ready && X509_STORE_add_cert(store, root) == 1;
    for (const X509Ptr &mid : trust.intermediates)
        ready = ready && sk_X509_push(untrusted, mid.get()) > 0;
    for (X509 *mid : extra)
        ready = ready && sk_X509_push(untrusted, mid) > 0;
    if (ready && X509_STORE_CTX_init(ctx, store, cert, untrusted) == 1) {
        // Validity dates are judged at the given time, not at the present one, so a chain that has
        // expired since then can still pass.
        X509_STORE_CTX_set_time(ctx, 0, time_t(atSeconds));
        X509_STORE_CTX_set_verify_cb(ctx, acceptEitherUserId);
        if (X509_verify_cert(ctx) == 1) {
            result = ChainResult::Trusted;
        } else {
            const int error = X509_STORE_CTX_get_error(ctx);
            STACK_OF(X509) *chain = X509_STORE_CTX_get0_chain(ctx);
            const int n = chain ? sk_X509_num(chain) : 0;
            // True when a signature failed and the chain ends in the very root being tried, which
            // only shows that this candidate did not fit.
            const bool wrongRoot = sharedRoot && error == X509_V_ERR_CERT_SIGNATURE_FAILURE
                && n > 0 && X509_cmp(sk_X509_value(chain, n - 1), sharedRoot) == 0;
            if (wrongRoot || isUntrustedError(error))
                result = ChainResult::Untrusted;
        }
    }
    X509_STORE_CTX_free(ctx);
    // Frees the stack but not its certificates, which were pushed without a new reference and
    // still belong to the trust set and the caller.
    sk_X509_free(untrusted);
    X509_STORE_free(store);
    return result;
}

// Entries are told apart by pointer, so the same certificate listed twice also counts as sharing
// its subject.
bool sharesSubject(X509 *root, const TrustSet &trust)
{
    for (const X509Ptr &other : trust.roots)
        if (other.get() != root
            && X509_NAME_cmp(X509_get_subject_name(other.get()), X509_get_subject_name(root)) == 0)
            return true;
    return false;
}

} // namespace

ChainResult verifyChain(X509 *cert, const std::vector<X509 *> &extra, const TrustSet &trust,
                        int64_t atSeconds)
{
    // Without roots nothing can be trusted, so no attempt is made and a damaged chain is not
    // reported as Invalid either.
    if (trust.roots.empty())
        return ChainResult::Untrusted;
    // Roots of one subject (every software maker is named alike) are each
    // tried alone beside the roots of other subjects: the store would
    // otherwise offer only one of them as the issuer.
    std::vector<X509 *> distinct, shared;
    for (const X509Ptr &root : trust.roots)
        (sharesSubject(root.get(), trust) ? shared : distinct).push_back(root.get());
    if (shared.empty())
        return verifyAgainst(cert, extra, trust, distinct, nullptr, atSeconds);
    // Trusted from one candidate settles it; otherwise a single Invalid outweighs any number of
    // Untrusted. With A1 and A2 of one subject and B of another, the attempts use {B, A1} and then
    // {B, A2}; Untrusted followed by Trusted gives Trusted.
    ChainResult result = ChainResult::Untrusted;
    for (X509 *candidate : shared) {
        std::vector<X509 *> roots = distinct;
        roots.push_back(candidate);
        const ChainResult r = verifyAgainst(cert, extra, trust, roots, candidate, atSeconds);
        if (r == ChainResult::Trusted)
            return r;
        if (r == ChainResult::Invalid)
            result = r;
    }
    return result;
}

} // namespace oes
