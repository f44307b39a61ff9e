/*
 * Computes a SHA-1 digest over a byte stream that may arrive in pieces of any length. The caller
 * runs sha1_init, then sha1_write as often as needed, then sha1_final, which leaves the 20-byte
 * digest at the start of the state's buffer. A full block waits in the buffer until more input or
 * the end arrives.
 */
#include "MXSha1.h"

#include <string.h>

/* bits must lie in 1..31, since a shift by 32 is undefined in C. */
static uint32_t rotate_left(uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

void sha1_init(sha1_state *state)
{
    state->h[0] = 0x67452301u;
    state->h[1] = 0xEFCDAB89u;
    state->h[2] = 0x98BADCFEu;
    state->h[3] = 0x10325476u;
    state->h[4] = 0xC3D2E1F0u;
    state->blocks = 0;
    memset(state->buffer, 0, sizeof(state->buffer));
    state->fill = 0;
}

void sha1_transform(sha1_state *state, const unsigned char *block)
{
    uint32_t w[80];
    uint32_t a, b, c, d, e;
    int t;
    /* Words are read big-endian on any machine: the bytes 61 62 63 80 give 0x61626380. The casts
       come first so that a high byte is not shifted into an int's sign bit. */
    for (t = 0; t < 16; ++t)
        w[t] = ((uint32_t)block[4 * t] << 24) | ((uint32_t)block[4 * t + 1] << 16)
            | ((uint32_t)block[4 * t + 2] << 8) | (uint32_t)block[4 * t + 3];
    for (t = 16; t < 80; ++t)
        w[t] = rotate_left(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    a = state->h[0];
    b = state->h[1];
    c = state->h[2];
    d = state->h[3];
    e = state->h[4];
    for (t = 0; t < 80; ++t) {
        uint32_t f, k, temp;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        temp = rotate_left(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = rotate_left(b, 30);
        b = a;
        a = temp;
    }
    state->h[0] += a;
    state->h[1] += b;
    state->h[2] += c;
    state->h[3] += d;
    state->h[4] += e;
}

static void compress_buffer(sha1_state *state)
{
    sha1_transform(state, state->buffer);
    state->blocks++;
    state->fill = 0;
}

void sha1_write(sha1_state *state, const unsigned char *bytes, int length)
{
    if (state->fill == 64)
        compress_buffer(state);
    if (!bytes || length <= 0)
        return;
    while (length > 0) {
        int take = 64 - state->fill;
        if (take > length)
            take = length;
        memcpy(state->buffer + state->fill, bytes, (size_t)take);
        state->fill += take;
        bytes += take;
        length -= take;
        if (state->fill == 64 && length > 0)
            compress_buffer(state);
    }
}

void sha1_final(sha1_state *state)
{
    uint64_t bits;
    int i;
    if (state->fill == 64)
        compress_buffer(state);
    /* Taken before the padding, which must not count towards the length: 3 bytes give 24 bits. */
    bits = ((uint64_t)state->blocks * 64 + (uint64_t)state->fill) * 8;
    state->buffer[state->fill++] = 0x80;
    /* The length needs the last 8 bytes of a block. After 55 pending bytes the marker makes fill
       56 and all fits; after 56 it is 57, so an extra block is needed. */
    if (state->fill > 56) {
        memset(state->buffer + state->fill, 0, (size_t)(64 - state->fill));
        compress_buffer(state);
    }
    memset(state->buffer + state->fill, 0, (size_t)(56 - state->fill));
    for (i = 0; i < 8; ++i)
        state->buffer[56 + i] = (unsigned char)(bits >> (8 * (7 - i)));
    sha1_transform(state, state->buffer);
    for (i = 0; i < 5; ++i) {
        state->buffer[4 * i] = (unsigned char)(state->h[i] >> 24);
        state->buffer[4 * i + 1] = (unsigned char)(state->h[i] >> 16);
        state->buffer[4 * i + 2] = (unsigned char)(state->h[i] >> 8);
        state->buffer[4 * i + 3] = (unsigned char)state->h[i];
    }
    state->fill = 0;
}
