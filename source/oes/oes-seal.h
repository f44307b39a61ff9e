// Electronic seals and seal signatures: reading the seal (SESeal) of
// GB/T 38540 (version 4) and of GM/T 0031 (version 1), reading a version 4
// or 1 signature value (SES_Signature), and writing version 4 ones.
//
// Version 4:
//   SESeal ::= SEQUENCE { esealInfo SES_SealInfo, cert OCTET STRING (the
//     maker's certificate), signAlgID OID, signedValue BIT STRING }
//   SES_SealInfo ::= SEQUENCE { header SEQUENCE { "ES", version 4, vid },
//     esID IA5String, property SES_ESPropertyInfo, picture
//     SES_ESPictrueInfo, extDatas SEQUENCE OPTIONAL }
//   SES_ESPropertyInfo ::= SEQUENCE { type INTEGER, name UTF8String,
//     certListType INTEGER (1 certificates, 2 certificate digests),
//     certList SEQUENCE OF ..., createDate, validStart, validEnd
//     GeneralizedTime }
//   SES_ESPictrueInfo ::= SEQUENCE { type IA5String ("png", "ofd", ...),
//     data OCTET STRING, width INTEGER, height INTEGER (millimetres) }
//   SES_Signature ::= SEQUENCE { toSign TBS_Sign, cert OCTET STRING (the
//     signer's certificate), signatureAlgID OID, signature BIT STRING,
//     timeStamp [0] OPTIONAL }
//   TBS_Sign ::= SEQUENCE { version 4, eseal SESeal, timeInfo
//     GeneralizedTime, dataHash BIT STRING, propertyInfo IA5String,
//     extDatas [0] OPTIONAL }
// Version 1 keeps the maker's certificate, algorithm and signature in a
// SES_SignInfo after the seal information, has no certListType and UTCTime
// dates; its TBS_Sign holds the time as a BIT STRING and the signer's
// certificate and algorithm, and SES_Signature is { toSign, signature }.
#ifndef OES_SEAL_H
#define OES_SEAL_H

#include "oes-der.h"

#include <string>
#include <vector>

namespace oes {

struct CertDigest
{
    std::string type;
    Bytes value;
};

// A seal read from its DER; the views point into the caller's bytes.
struct Seal
{
    Bytes whole;
    Bytes sealInfo; // the DER of SES_SealInfo, which the maker signed
    int64_t version = 0;
    std::string vendorId;
    std::string esId;
    int64_t type = 0;
    std::string name;
    int64_t certListType = 0;
    std::vector<Bytes> certs;
    std::vector<CertDigest> certDigests;
    std::string createDate, validStart, validEnd; // as stored
    std::string pictureType;
    Bytes picture;
    int64_t widthMm = 0, heightMm = 0;
    Bytes makerCert;
    std::string signAlgorithm;
    Bytes makerSignature;
};

bool parseSeal(Bytes der, Seal &out);

// A signature value read from its DER.
struct SignatureValue
{
    int64_t version = 0;
    Bytes toSign; // the DER of TBS_Sign, which the signer signed
    Bytes seal;
    std::string timeInfo; // version 4: the GeneralizedTime as stored
    Bytes dataHash;
    std::string property;
    Bytes signerCert;
    std::string signAlgorithm;
    Bytes signature;
};

bool parseSignatureValue(Bytes der, SignatureValue &out);

// What a new version 4 seal holds; the maker's signature is added by
// encodeSeal.
struct SealContent
{
    std::string vendorId;
    std::string esId;
    int64_t type = 1;
    std::string name;
    std::vector<Buffer> certs; // DER certificates of the signers
    int64_t createDate = 0, validStart = 0, validEnd = 0;
    std::string pictureType = "png";
    Buffer picture;
    int64_t widthMm = 40, heightMm = 40;
};

Buffer encodeSealInfo(const SealContent &content);
Buffer encodeSeal(Bytes sealInfo, Bytes makerCert, Bytes makerSignature);
Buffer encodeToSign(Bytes seal, int64_t signTime, Bytes dataHash, const std::string &property);
Buffer encodeSignatureValue(Bytes toSign, Bytes signerCert, Bytes signature);

} // namespace oes

#endif
