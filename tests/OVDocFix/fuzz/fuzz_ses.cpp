// libFuzzer target: a signature value (SignedValue.dat) or a seal
// (Seal.esl) through the value reader and every check verification makes
// of what it read: certificates, digests, the signer's and the maker's
// signatures, times.  Any input must come back as "not readable" or as a
// failed check, never as a crash, a hang or a leak.
#include "ofd-ses.h"
#include "zel-sign-crypto.h"

#include <stddef.h>
#include <stdint.h>

static void fuzz_checks(const ses_value &v)
{
    std::string reason, digest;
    sesc_cert cert;
    sesc_read_cert(v.signer_cert, &cert);
    sesc_digest md = sesc_signature_digest(v.signature_alg, v.digest_alg);
    if (md != SESC_DIGEST_NONE)
        sesc_digest_bytes(md, v.signed_bytes.data, v.signed_bytes.size, &digest);
    sesc_verify(v.signature_alg, v.digest_alg, v.signer_cert, v.signed_bytes.data,
                v.signed_bytes.size, v.signature, &reason);
    if (v.seal.present)
        sesc_verify(v.seal.maker_alg, std::string(), v.seal.maker_cert, v.seal.info.data,
                    v.seal.info.size, v.seal.maker_signature, &reason);
    char text[16];
    ses_format_time(v.time, text);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ses_value value;
    if (ses_parse_value(data, size, &value))
        fuzz_checks(value);
    ses_seal seal;
    std::string error;
    ses_parse_seal(data, size, &seal, &error);
    int64_t t = 0;
    ses_parse_time(reinterpret_cast<const char *>(data), size < 64 ? size : 64, &t);
    return 0;
}
