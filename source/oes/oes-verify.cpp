#include "oes-verify.h"

#include "oes-crypto.h"
#include "oes-seal.h"
#include "oes-store.h"
#include "oes-time.h"
#include "oes_api.h"

#include <openssl/err.h>

namespace oes {

namespace {

std::string upper(const std::string &text)
{
    std::string out;
    for (char c : text)
        out += char(c >= 'a' && c <= 'z' ? c - 32 : c);
    return out;
}

// The names Signature.xml files give SM2 with SM3 besides its OID.
bool namesSm2WithSm3(const std::string &method)
{
    const std::string m = upper(method);
    return isSm2WithSm3(method) || m == "SM2" || m == "SM3WITHSM2" || m == "SM2-WITH-SM3"
        || m == "SM2WITHSM3";
}

// The comparisons with what the caller holds: the document's digest, the
// property, the seal, the method and the time.
int compareWithCaller(const VerifyRequest &r, const SignatureValue &v, int64_t signTime)
{
    if (r.digest != v.dataHash)
        return OES_ERR_DIGEST_MISMATCH;
    if (r.property.text() != v.property)
        return OES_ERR_PROPERTY_MISMATCH;
    if (!r.seal.empty() && r.seal != v.seal)
        return OES_ERR_SEAL_MISMATCH;
    if (!r.method.empty() && !namesSm2WithSm3(r.method))
        return OES_ERR_METHOD_MISMATCH;
    int64_t given = 0;
    if (!r.signTime.empty()) {
        if (!parseSignTime(r.signTime, given))
            return OES_ERR_ARGUMENT;
        if (given != signTime)
            return OES_ERR_TIME_MISMATCH;
    }
    return OES_OK;
}

// The seal must name the signer: its certificate listed, or its digest.
int checkSignerListed(const Seal &seal, Bytes signerCert)
{
    for (const Bytes &cert : seal.certs)
        if (cert == signerCert)
            return OES_OK;
    bool known = seal.certDigests.empty();
    for (const CertDigest &entry : seal.certDigests) {
        Buffer digest;
        if (!digestByMethod(entry.type, signerCert, digest))
            continue;
        known = true;
        if (Bytes(digest) == entry.value)
            return OES_OK;
    }
    return known ? OES_ERR_SIGNER_NOT_IN_SEAL : OES_ERR_UNSUPPORTED_ALGORITHM;
}

int checkSignatures(const SignatureValue &v, const Seal &seal, X509 *signer, X509 *maker)
{
    PkeyPtr signerKey = sm2PublicKey(signer);
    PkeyPtr makerKey = sm2PublicKey(maker);
    if (!signerKey || !makerKey)
        return OES_ERR_UNSUPPORTED_ALGORITHM;
    switch (sm2Verify(signerKey.get(), v.toSign, v.signature)) {
    case Check::Good:
        break;
    case Check::Bad:
        return OES_ERR_SIGNATURE_INVALID;
    case Check::Error:
        return OES_ERR_INTERNAL;
    }
    switch (sm2Verify(makerKey.get(), seal.sealInfo, seal.makerSignature)) {
    case Check::Good:
        return OES_OK;
    case Check::Bad:
        return OES_ERR_SEAL_SIGNATURE_INVALID;
    case Check::Error:
        break;
    }
    return OES_ERR_INTERNAL;
}

int checkPeriods(const Seal &seal, X509 *signer, int64_t signTime)
{
    int64_t start = 0, end = 0;
    if (!parseAsn1Time(seal.validStart, start) || !parseAsn1Time(seal.validEnd, end))
        return OES_ERR_MALFORMED_SEAL;
    if (!certificateValidAt(signer, signTime))
        return OES_ERR_CERT_NOT_VALID_AT_SIGN_TIME;
    if (signTime < start || signTime > end)
        return OES_ERR_SEAL_NOT_VALID_AT_SIGN_TIME;
    return OES_OK;
}

// Both certificates must chain to a root of the trust folder at the
// signing time; the seal's own certificates may serve as intermediates.
int checkTrust(const Seal &seal, X509 *signer, X509 *maker, int64_t signTime)
{
    const std::string folder = trustFolder();
    if (folder.empty())
        return OES_ERR_SIGNER_UNTRUSTED;
    TrustSet trust;
    loadTrust(folder, trust);
    std::vector<X509Ptr> listed;
    std::vector<X509 *> extra { maker };
    for (const Bytes &der : seal.certs)
        if (X509Ptr cert = readCertificate(der)) {
            extra.push_back(cert.get());
            listed.push_back(std::move(cert));
        }
    const ChainResult a = verifyChain(signer, extra, trust, signTime);
    const ChainResult b = verifyChain(maker, extra, trust, signTime);
    if (a == ChainResult::Invalid || b == ChainResult::Invalid)
        return OES_ERR_CHAIN_INVALID;
    if (a == ChainResult::Untrusted || b == ChainResult::Untrusted)
        return OES_ERR_SIGNER_UNTRUSTED;
    return OES_OK;
}

int verifyParsed(const VerifyRequest &request, const SignatureValue &v)
{
    Seal seal;
    int64_t signTime = 0;
    if (v.version != 4)
        return OES_ERR_UNSUPPORTED_VERSION;
    if (!parseAsn1Time(v.timeInfo, signTime))
        return OES_ERR_MALFORMED_VALUE;
    if (!parseSeal(v.seal, seal))
        return OES_ERR_MALFORMED_SEAL;
    int rc = compareWithCaller(request, v, signTime);
    if (rc != OES_OK)
        return rc;
    if (!isSm2WithSm3(v.signAlgorithm) || !isSm2WithSm3(seal.signAlgorithm))
        return OES_ERR_UNSUPPORTED_ALGORITHM;
    X509Ptr signer = readCertificate(v.signerCert);
    X509Ptr maker = readCertificate(seal.makerCert);
    if (!signer || !maker)
        return OES_ERR_BAD_CERTIFICATE;
    rc = checkSignatures(v, seal, signer.get(), maker.get());
    if (rc == OES_OK)
        rc = checkSignerListed(seal, v.signerCert);
    if (rc == OES_OK)
        rc = checkPeriods(seal, signer.get(), signTime);
    if (rc == OES_OK)
        rc = checkTrust(seal, signer.get(), maker.get(), signTime);
    return rc;
}

} // namespace

int verifySignatureValue(const VerifyRequest &request)
{
    SignatureValue v;
    if (request.value.empty() || request.digest.empty() || request.property.empty())
        return OES_ERR_ARGUMENT;
    const int rc = parseSignatureValue(request.value, v) ? verifyParsed(request, v)
                                                          : OES_ERR_MALFORMED_VALUE;
    ERR_clear_error();
    return rc;
}

} // namespace oes
