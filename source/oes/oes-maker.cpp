/*
 * Creates software seals and the signature values made with them. makeSeal() generates two key
 * pairs, issues a self-signed maker certificate and uses it to issue the signer's, then signs the
 * encoded seal information with the maker's key. makeSignatureValue() later signs a document
 * digest together with such a seal, using the signer's key. In both cases the bytes that were
 * signed go unchanged into the result, since encoding them differently would break the signature.
 */
#include "oes-maker.h"

#include "oes-seal.h"
#include "oes-time.h"
#include "oes_api.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace oes {

namespace {

// Without an issuer the certificate acts as its own. X509_add_ext stores a copy, so ext is freed
// on success and failure alike.
bool addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    const bool ok = ext && X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

bool setRandomSerial(X509 *cert)
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return false;
    // With the first byte forced into 40 to 7F, the serial is nonzero and encodes to 16 bytes
    // without a sign byte: 9A becomes 1A, then 5A.
    bytes[0] &= 0x7F; // positive
    bytes[0] |= 0x40; // and of full length
    BIGNUM *bn = BN_bin2bn(bytes, sizeof bytes, nullptr);
    const bool ok = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    return ok;
}

// Adds the entries directly to the certificate's own subject name. The length -1 makes OpenSSL
// read up to the terminating zero, and OpenSSL refuses a common name that is empty or longer than
// 64 characters.
bool setName(X509 *cert, const std::string &commonName)
{
    X509_NAME *name = X509_get_subject_name(cert);
    const unsigned char *cn = reinterpret_cast<const unsigned char *>(commonName.c_str());
    return X509_NAME_add_entry_by_txt(name, "C", MBSTRING_UTF8,
                                      reinterpret_cast<const unsigned char *>("CN"), -1, -1, 0)
        && X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                                      reinterpret_cast<const unsigned char *>("Mirvex"), -1, -1, 0)
        && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, cn, -1, -1, 0);
}

} // namespace

PkeyPtr newSm2Key()
{
    return PkeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2"));
}

X509Ptr makeCertificate(const std::string &commonName, EVP_PKEY *key, X509 *issuer,
                        EVP_PKEY *issuerKey, int64_t notBefore, int64_t notAfter,
                        bool authority)
{
    X509Ptr cert(X509_new());
    EVP_PKEY *signingKey = issuer ? issuerKey : key;
    // The chain stops at the first failure, so a null cert is not dereferenced. The subject must
    // be set before the issuer name, because a self-signed certificate copies it from itself.
    bool ok = cert && key && signingKey && X509_set_version(cert.get(), X509_VERSION_3)
        && setRandomSerial(cert.get()) && setName(cert.get(), commonName)
        && X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer)
                                                   : X509_get_subject_name(cert.get()))
        && ASN1_TIME_set(X509_getm_notBefore(cert.get()), time_t(notBefore))
        && ASN1_TIME_set(X509_getm_notAfter(cert.get()), time_t(notAfter))
        && X509_set_pubkey(cert.get(), key);
    if (authority) {
        ok = ok && addExtension(cert.get(), issuer, NID_basic_constraints, "critical,CA:TRUE")
            && addExtension(cert.get(), issuer, NID_key_usage,
                            "critical,keyCertSign,cRLSign,digitalSignature");
    } else {
        ok = ok && addExtension(cert.get(), issuer, NID_basic_constraints, "critical,CA:FALSE")
            && addExtension(cert.get(), issuer, NID_key_usage,
                            "critical,digitalSignature,nonRepudiation");
    }
    // The subject key identifier hashes the public key, so the key must be set by now. The
    // authority identifier is taken from the issuer's certificate, which therefore needs its own
    // subject identifier. Signing comes last because it covers everything set before; X509_sign
    // returns the signature's size, hence the comparison with 0.
    ok = ok && addExtension(cert.get(), issuer, NID_subject_key_identifier, "hash")
        && (!issuer || addExtension(cert.get(), issuer, NID_authority_key_identifier, "keyid"))
        && X509_sign(cert.get(), signingKey, EVP_sm3()) > 0;
    // Empties OpenSSL's error queue on success too; a caller learns of failure through the null
    // result alone.
    ERR_clear_error();
    return ok ? std::move(cert) : nullptr;
}

// Returns an empty string when the random generator fails, which makeSeal() checks for.
std::string newSealId()
{
    unsigned char bytes[8];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return std::string();
    static const char hex[] = "0123456789ABCDEF";
    std::string id = "MX";
    for (unsigned char b : bytes) {
        id += hex[b >> 4];
        id += hex[b & 0x0F];
    }
    return id;
}

// out is cleared first and filled step by step, so after an error it may hold keys or a
// certificate but no seal. Use it only after OES_OK.
int makeSeal(const SealRequest &request, MadeSeal &out)
{
    out = MadeSeal();
    if (request.name.empty() || request.validEnd < request.validStart)
        return OES_ERR_ARGUMENT;
    out.esId = request.esId.empty() ? newSealId() : request.esId;
    out.makerKey = newSm2Key();
    out.signerKey = newSm2Key();
    if (out.esId.empty() || !out.makerKey || !out.signerKey)
        return OES_ERR_INTERNAL;
    // Zero means "not given", so the moment 0 itself cannot be requested for these four limits.
    const int64_t certStart = request.certStart ? request.certStart : request.validStart;
    const int64_t certEnd = request.certEnd ? request.certEnd : request.validEnd;
    const int64_t makerStart = request.makerStart ? request.makerStart : request.validStart;
    const int64_t makerEnd = request.makerEnd ? request.makerEnd : request.validEnd;
    // The maker's certificate has to exist first: it is the issuer of the signer's, which takes
    // its issuer name and authority key identifier from it.
    out.makerCert = makeCertificate(request.makerName, out.makerKey.get(), nullptr, nullptr,
                                    makerStart, makerEnd, true);
    if (!out.makerCert)
        return OES_ERR_INTERNAL;
    out.signerCert = makeCertificate(request.name, out.signerKey.get(), out.makerCert.get(),
                                     out.makerKey.get(), certStart, certEnd, false);
    if (!out.signerCert)
        return OES_ERR_INTERNAL;

    SealContent content;
    content.vendorId = request.vendorId;
    content.esId = out.esId;
    content.type = request.type;
    content.name = request.name;
    content.certs.push_back(certificateDer(out.signerCert.get()));
    content.createDate = currentTime();
    content.validStart = request.validStart;
    content.validEnd = request.validEnd;
    content.pictureType = request.pictureType;
    content.picture = request.picture;
    content.widthMm = request.widthMm;
    content.heightMm = request.heightMm;
    const Buffer info = encodeSealInfo(content);
    Buffer signature;
    if (!sm2Sign(out.makerKey.get(), Bytes(info), signature))
        return OES_ERR_INTERNAL;
    // info is the exact buffer signed above. The temporary holding the certificate's DER lives
    // until the end of this statement, long enough for the view passed to encodeSeal().
    out.seal = encodeSeal(Bytes(info), Bytes(certificateDer(out.makerCert.get())), Bytes(signature));
    return OES_OK;
}

bool makeSignatureValue(Bytes seal, X509 *signerCert, EVP_PKEY *signerKey,
                        const std::string &property, Bytes digest, int64_t signTime,
                        Buffer &value)
{
    const Buffer toSign = encodeToSign(seal, signTime, digest, property);
    const Buffer cert = certificateDer(signerCert);
    Buffer signature;
    // value is assigned only after signing succeeds, so a failure leaves the caller's buffer as it
    // was.
    if (cert.empty() || !sm2Sign(signerKey, Bytes(toSign), signature))
        return false;
    value = encodeSignatureValue(Bytes(toSign), Bytes(cert), Bytes(signature));
    return true;
}

} // namespace oes
