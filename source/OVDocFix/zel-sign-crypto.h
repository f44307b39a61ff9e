/*
 * zel-sign-crypto.h: what signature verification asks of libcrypto:
 * digests, certificates, signature checks and certificate chains.
 *
 * No MuPDF here, so that the fuzz target can build it with the value
 * parser alone.
 */
#ifndef ZEL_SIGN_CRYPTO_H
#define ZEL_SIGN_CRYPTO_H

#include "ofd-ses.h"

#include <stdint.h>

#include <string>
#include <vector>

enum sesc_digest { SESC_DIGEST_NONE, SESC_DIGEST_SM3, SESC_DIGEST_SHA256, SESC_DIGEST_SHA1 };

enum sesc_outcome {
    SESC_VALID,   /* the check passed */
    SESC_INVALID, /* the check failed: the data or the signature is not what was signed */
    SESC_CANNOT   /* the check could not be made (unknown algorithm, unreadable key) */
};

/* A check method as Signature.xml's References name it: "SM3" or its OID,
 * "SHA256"/"SHA-256" or its OID, "SHA1"/"SHA-1" or its OID;
 * SESC_DIGEST_NONE for any other (a keyed SM3 such as ".401.2" included). */
sesc_digest sesc_digest_by_name(const std::string &name);
/* The digest of data; false only when memory runs out. */
bool sesc_digest_bytes(sesc_digest method, const unsigned char *data, size_t size,
                       std::string *out);
/* The digest that a signature algorithm covers its data with (for a
 * SignedData, its digest algorithm says); SESC_DIGEST_NONE for an
 * algorithm that cannot be checked. */
sesc_digest sesc_signature_digest(const std::string &signature_alg, const std::string &digest_alg);

/* What a certificate says of its holder. */
struct sesc_cert {
    std::string subject_cn; /* the last CN of the subject, UTF-8 */
    int64_t not_before = 0, not_after = 0;
};
/* Reads a DER certificate; false when it is none. */
bool sesc_read_cert(ses_bytes der, sesc_cert *out);

/* Verifies a signature made with the key of the certificate over data.
 * SM2 uses the default user ID "1234567812345678"; RSA (PKCS #1 v1.5) and
 * ECDSA use SHA-256.  *reason says why it is not valid. */
sesc_outcome sesc_verify(const std::string &signature_alg, const std::string &digest_alg,
                         ses_bytes cert, const unsigned char *data, size_t size,
                         ses_bytes signature, std::string *reason);

/* The folder of trusted root certificates: $MIRVEX_SEAL_TRUST, else the
 * seal store's "trust" ($MIRVEX_SEAL_STORE, else ~/.config/Mirvex/seals);
 * the same folder the suite's own seal provider trusts. */
std::string sesc_trust_folder(void);
/* Whether the certificate chains, at the given time, to a root found in
 * the folder, with `others` as intermediates.  *reason says why not. */
bool sesc_chain_trusted(ses_bytes leaf, const std::vector<ses_bytes> &others, int64_t when,
                        const std::string &folder, std::string *reason);

/* Every certificate of the trust folder, DER. */
std::vector<std::string> sesc_trust_certs(const std::string &folder);

/* The seal maker's signature over the seal (zel-sign-verify.cpp). */
sesc_outcome engine_sign_check_maker(const ses_seal &seal, std::string *reason);

#endif /* ZEL_SIGN_CRYPTO_H */
