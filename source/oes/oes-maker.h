// Making software seals and signature values: SM2 keys, the maker's and
// the signer's certificates, version 4 seals and SES_Signature values.
#ifndef OES_MAKER_H
#define OES_MAKER_H

#include "oes-crypto.h"
#include "oes-der.h"

#include <string>

namespace oes {

PkeyPtr newSm2Key();
// A certificate for the key, issued by issuer with issuerKey, or
// self-signed when issuer is null.  Certificates are signed the way
// OpenSSL 3 signs SM2 certificates, so that its "verify" command accepts
// them.
X509Ptr makeCertificate(const std::string &commonName, EVP_PKEY *key, X509 *issuer,
                        EVP_PKEY *issuerKey, int64_t notBefore, int64_t notAfter,
                        bool authority);
// "MX" and 16 hexadecimal digits from the random generator.
std::string newSealId();

struct SealRequest
{
    std::string name;
    std::string esId; // a new one when empty
    std::string vendorId = "mirvex";
    std::string makerName = "Mirvex 电子印章制作";
    int64_t type = 1;
    int64_t validStart = 0, validEnd = 0; // the seal's period
    int64_t certStart = 0, certEnd = 0; // the signer certificate's; the seal's when 0
    int64_t makerStart = 0, makerEnd = 0; // the maker certificate's; the seal's when 0
    std::string pictureType = "png";
    Buffer picture;
    int64_t widthMm = 40, heightMm = 40;
};

struct MadeSeal
{
    std::string esId;
    Buffer seal;
    X509Ptr signerCert, makerCert;
    PkeyPtr signerKey, makerKey;
};

// OES_OK or an OES_ERR_* code.
int makeSeal(const SealRequest &request, MadeSeal &out);

// A version 4 SES_Signature: TBS_Sign over the seal, the time, the digest
// and the property, signed by the signer's key.  Nothing is checked here.
bool makeSignatureValue(Bytes seal, X509 *signerCert, EVP_PKEY *signerKey,
                        const std::string &property, Bytes digest, int64_t signTime,
                        Buffer &value);

} // namespace oes

#endif
