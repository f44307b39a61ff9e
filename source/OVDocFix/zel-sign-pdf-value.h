/*
 * zel-sign-pdf-value.h: the values that PDF signatures keep in /Contents.
 *
 * Standard signatures (/SubFilter adbe.pkcs7.detached, ETSI.CAdES.detached,
 * adbe.pkcs7.sha1) hold a CMS SignedData, read and checked with OpenSSL's
 * CMS; an SM2 signer, which OpenSSL 3.0's CMS cannot check, is checked over
 * its signed attributes by the engine's own SM2 verification.  Our seals
 * (/SubFilter ENGINE_PDF_SEAL_SUBFILTER) hold a DER SES_Signature, as an
 * OFD seal's SignedValue.dat does.
 *
 * No MuPDF here.
 */
#ifndef ZEL_SIGN_PDF_VALUE_H
#define ZEL_SIGN_PDF_VALUE_H

#include <stdint.h>

#include <string>
#include <vector>

/* The /SubFilter of a seal made through a seal component: the value is a
 * GB/T 38540 SES_Signature whose dataHash is the SM3 of the byte ranges
 * and whose propertyInfo is ENGINE_PDF_SEAL_PROPERTY. */
#define ENGINE_PDF_SEAL_SUBFILTER "GBT38540.SES"
#define ENGINE_PDF_SEAL_PROPERTY "/ByteRange"

/* What a value says of its signer. */
struct engine_pdf_value_info {
    bool read = false;
    std::string error;
    std::string signer_cn, seal_name;
    std::string signer_der;         /* the signer's certificate, when the value has it */
    std::vector<std::string> certs; /* every certificate the value carries */
    std::string seal_der;           /* our seals: the SESeal */
    bool has_time = false;
    int64_t time = 0; /* the signing time the value holds */
    int64_t cert_from = 0, cert_to = 0;
};

enum engine_pdf_outcome {
    ENGINE_PDF_VALID,   /* the signature holds over the content */
    ENGINE_PDF_CHANGED, /* the content differs from what was signed */
    ENGINE_PDF_BAD,     /* the signature does not hold, or names no signer */
    ENGINE_PDF_CANNOT   /* the value cannot be checked */
};

bool engine_pdf_value_is_seal(const std::string &subfilter);
/* The DER element at the start of bytes (the zero padding of /Contents
 * cut off); the bytes themselves when they start with no DER element. */
std::string engine_pdf_der_prefix(const std::string &bytes);
void engine_pdf_read_value(const std::string &subfilter, const std::string &der,
                           engine_pdf_value_info *out);
/* Checks a CMS value of a standard /SubFilter over the signed bytes. */
engine_pdf_outcome engine_pdf_check_cms(const std::string &subfilter, const std::string &der,
                                        const std::string &content, std::string *reason);

/* Checks a seal's SES_Signature over the signed bytes: the signer's and
 * the maker's signatures, the signer listed in the seal, the seal valid at
 * the signing time, the property and the SM3 digest. */
engine_pdf_outcome engine_pdf_check_seal(const std::string &der, const std::string &content,
                                         std::string *reason);

#endif /* ZEL_SIGN_PDF_VALUE_H */
