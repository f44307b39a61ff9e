#ifndef MXSHA1_H
#define MXSHA1_H

/* SHA-1 (FIPS 180-4) with C linkage, used for certificate fingerprints. */

#include "MXAsnTree.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sha1_state
{
    uint32_t h[5]; /* chaining words */
    uint32_t blocks; /* 64-byte blocks compressed so far */
    unsigned char buffer[64]; /* pending bytes; the digest after sha1_final */
    int fill; /* bytes in the buffer, 0..64 */
} sha1_state;

MXASN_EXPORT void sha1_init(sha1_state *state);
MXASN_EXPORT void sha1_write(sha1_state *state, const unsigned char *bytes, int length);
MXASN_EXPORT void sha1_final(sha1_state *state);
MXASN_EXPORT void sha1_transform(sha1_state *state, const unsigned char *block);

#ifdef __cplusplus
}
#endif

#endif /* MXSHA1_H */
