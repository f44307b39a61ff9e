// The cryptography of seals over OpenSSL 3: SM2 signatures with SM3 and the
// standard user ID, digests, certificates and certificate chains.
#ifndef OES_CRYPTO_H
#define OES_CRYPTO_H

#include "oes-der.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace oes {

struct PkeyFree
{
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
};
struct X509Free
{
    void operator()(X509 *p) const { X509_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

// A certificate from exactly the DER given; null when it does not read.
X509Ptr readCertificate(Bytes der);
Buffer certificateDer(X509 *cert);
// The subject's common name in UTF-8, empty when it has none.
std::string certificateCommonName(X509 *cert);
// Whether the moment lies inside the certificate's validity period.
bool certificateValidAt(X509 *cert, int64_t seconds);

// An SM2 key of the certificate, ready for SM2 signatures; null for a key
// of another kind.
PkeyPtr sm2PublicKey(X509 *cert);
bool isSm2Key(EVP_PKEY *key);

// SM2 with SM3 over data and the standard user ID "1234567812345678"
// (OpenSSL 3 otherwise uses an empty ID).  The signature is DER; a bare
// 64-byte r||s is accepted when verifying.
bool sm2Sign(EVP_PKEY *key, Bytes data, Buffer &signature);
enum class Check { Good, Bad, Error };
Check sm2Verify(EVP_PKEY *key, Bytes data, Bytes signature);

// SM3 or SHA-256, named by OID or by name ("SM3", "SHA256", "SHA-256").
bool digestByMethod(const std::string &method, Bytes data, Buffer &digest);
bool isSm2WithSm3(const std::string &method);

// Trust anchors (self-signed certificates) and intermediates.
struct TrustSet
{
    std::vector<X509Ptr> roots;
    std::vector<X509Ptr> intermediates;
};

enum class ChainResult { Trusted, Untrusted, Invalid };
// Builds the certificate's chain to a root of the set at the moment given,
// with the extra certificates as intermediates.  A certificate's signature
// counts when it verifies with the standard SM2 user ID or with OpenSSL's
// empty default.
ChainResult verifyChain(X509 *cert, const std::vector<X509 *> &extra, const TrustSet &trust,
                        int64_t atSeconds);

} // namespace oes

#endif
