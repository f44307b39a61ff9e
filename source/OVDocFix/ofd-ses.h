/*
 * ofd-ses.h: reading the signature values that OFD signatures carry.
 *
 * A SignedValue.dat holds one of four things:
 * - an SES_Signature of GB/T 38540 (version 4): TBS_Sign {version, SESeal,
 *   timeInfo, dataHash, propertyInfo}, then the signer's certificate, the
 *   algorithm and the signature over TBS_Sign;
 * - an SES_Signature of GM/T 0031 (version 1): the certificate and the
 *   algorithm sit inside TBS_Sign, the signature follows it;
 * - a GB/T 35275 (PKCS #7 shaped) SignedData, whose signed attributes carry
 *   the digest of Signature.xml;
 * - a bare SM2 signature value SEQUENCE {r, s}, with no certificate.
 * The SESeal inside a seal signature holds the seal's picture, its validity
 * and the maker's signature over SES_SealInfo.
 *
 * Values come from documents: every length is checked, every element must
 * have the tag and the number of children its structure demands, and an
 * element must be consumed to its last byte.  The parse keeps pointers into
 * the caller's bytes (what was signed is verified as stored, never as
 * re-encoded), so the bytes must outlive the result.
 *
 * This file needs neither MuPDF nor OpenSSL, so that the fuzz target can
 * build it on its own.
 */
#ifndef OFD_SES_H
#define OFD_SES_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

/* Bytes inside the parsed value (not owned). */
struct ses_bytes {
    const unsigned char *data = nullptr;
    size_t size = 0;
    bool empty() const { return size == 0; }
};

enum ses_format {
    SES_FORMAT_UNKNOWN,
    SES_FORMAT_V4,          /* GB/T 38540 SES_Signature */
    SES_FORMAT_V1,          /* GM/T 0031 SES_Signature */
    SES_FORMAT_SIGNED_DATA, /* GB/T 35275 SignedData */
    SES_FORMAT_SM2          /* bare SM2 signature value */
};

/* An SESeal (electronic seal), v4 or v1. */
struct ses_seal {
    bool present = false;
    int version = 0;          /* 4 or 1, from its shape */
    ses_bytes der;            /* the SESeal as stored */
    ses_bytes info;           /* its SES_SealInfo as stored */
    std::string id;           /* esID */
    std::string vendor;       /* header Vid */
    std::string name;         /* property name (UTF-8) */
    int type = 0;
    bool has_validity = false;
    int64_t valid_start = 0, valid_end = 0; /* seconds since 1970, UTC */
    std::string picture_type; /* "png", "ofd", ... as written */
    ses_bytes picture;
    int picture_width = 0, picture_height = 0; /* millimetres */
    std::vector<ses_bytes> certs; /* certificates listed for the signer */
    ses_bytes maker_cert;         /* DER certificate of the seal's maker */
    ses_bytes maker_cert_tlv;     /* its OCTET STRING element as stored */
    ses_bytes maker_alg_tlv;      /* the algorithm's OID element as stored */
    std::string maker_alg;        /* OID text */
    ses_bytes maker_signature;    /* without the BIT STRING's unused-bits octet */
    bool odd_unused_bits = false; /* see ses_value */
};

struct ses_value {
    ses_format format = SES_FORMAT_UNKNOWN;
    std::string error;         /* why the value could not be read */
    ses_seal seal;             /* v4 and v1 only */
    ses_bytes signed_bytes;    /* TBS_Sign, or the signed attributes, as stored */
    bool signed_attributes = false; /* signed_bytes begin with [0], read as SET */
    ses_bytes signature;       /* the signature value */
    std::string signature_alg; /* OID text */
    std::string digest_alg;    /* SignedData's digest algorithm OID, else "" */
    ses_bytes signer_cert;     /* DER; empty for a bare SM2 value */
    std::vector<ses_bytes> certs; /* every certificate the value carries */
    ses_bytes data_hash;       /* dataHash, or messageDigest */
    bool has_time = false;
    int64_t time = 0;          /* signing time, seconds since 1970, UTC */
    std::string property;      /* propertyInfo */
    /* A hash or signature BIT STRING (dataHash, the signature, the maker's
     * signature) says some bits of its last octet are unused.  Such values
     * are whole bytes; real signers write 1, 2, 3 or 7 there all the same,
     * and the bytes are read as they stand. */
    bool odd_unused_bits = false;
};

/* Reads a SignedValue.dat; false (with out->error) when it is none of the
 * four forms or breaks its structure. */
bool ses_parse_value(const unsigned char *data, size_t size, ses_value *out);
/* Reads an SESeal alone (a Seal.esl file); false with *error when it is
 * not one. */
bool ses_parse_seal(const unsigned char *data, size_t size, ses_seal *out, std::string *error);

/* The seal picture of a value or an SESeal that does not read as a whole
 * (a field of the wrong type, an extension of no known shape): the first
 * element shaped as SES_ESPictrueInfo {type, OCTET STRING, INTEGER,
 * INTEGER} anywhere in a well-formed DER value.  Fills picture_type,
 * picture and its size in millimetres; false when there is none. */
bool ses_find_picture(const unsigned char *data, size_t size, ses_seal *out);

/* Times.  Accepted: ASN.1 UTCTime and GeneralizedTime texts, and the forms
 * OFD writers put in SignatureDateTime ("2020-07-16 16:04:27",
 * "2020-01-25T07:31:56.377Z", "20221031141634", "20200723130907.763Z").
 * Fractions are dropped; a time without a zone is China's (+08:00), which
 * is what the writers that leave the zone out mean. */
bool ses_parse_time(const char *text, size_t size, int64_t *out);
/* "YYYYMMDDhhmmssZ" of a UTC time (16 bytes with the terminator). */
void ses_format_time(int64_t t, char out[16]);

/* Common object identifiers. */
#define SES_OID_SM3 "1.2.156.10197.1.401"
#define SES_OID_SHA256 "2.16.840.1.101.3.4.2.1"
#define SES_OID_SHA1 "1.3.14.3.2.26"
#define SES_OID_SM2_SM3 "1.2.156.10197.1.501"

#endif /* OFD_SES_H */
