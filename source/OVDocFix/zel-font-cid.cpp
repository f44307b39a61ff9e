/*
 * zel-font-cid.cpp: the CIDs of a cut CID-keyed CFF font made equal to its
 * glyph IDs.
 *
 * A PDF shows the glyphs of a CID font by CID, and a reader finds the
 * glyph of a CID in a CID-keyed CFF font through the font's charset (the
 * CID of each glyph).  The PDF writer writes glyph IDs as CIDs, which is
 * right for a whole CJK face (its CIDs are its glyph IDs) but not for a cut
 * whose glyphs were numbered anew: HarfBuzz keeps each glyph's old CID in
 * the cut's charset.  Rewriting the charset so that glyph n has CID n makes
 * the codes written find their glyphs again.  The new charset never needs
 * more bytes than the old one, so it is written in place.
 */
#include "zel-convert.h"

#include <string.h>

namespace {

/* A bounded view of the bytes of one table. */
struct engine_span {
    unsigned char *data;
    size_t len;
};

unsigned engine_be16(const unsigned char *p)
{
    return (unsigned)p[0] << 8 | p[1];
}

uint32_t engine_be32(const unsigned char *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

void engine_put16(unsigned char *p, unsigned v)
{
    p[0] = (unsigned char)(v >> 8);
    p[1] = (unsigned char)v;
}

/* The offset just past the INDEX at pos, and its count and the start and
 * end of its first item; false when it runs out of the table. */
bool engine_cff_index(const engine_span &t, size_t pos, size_t *end, unsigned *count, size_t *first,
                      size_t *first_end)
{
    if (pos + 2 > t.len)
        return false;
    *count = engine_be16(t.data + pos);
    if (*count == 0) {
        *end = pos + 2;
        *first = *first_end = pos + 2;
        return true;
    }
    if (pos + 3 > t.len)
        return false;
    unsigned size = t.data[pos + 2];
    if (size < 1 || size > 4 || pos + 3 + (size_t)(*count + 1) * size > t.len)
        return false;
    auto offset = [&](unsigned i) {
        size_t v = 0;
        for (unsigned k = 0; k < size; k++)
            v = v << 8 | t.data[pos + 3 + (size_t)i * size + k];
        return v;
    };
    size_t base = pos + 2 + (size_t)(*count + 1) * size; /* offsets count from the byte before data */
    *first = base + offset(0);
    *first_end = base + offset(1);
    *end = base + offset(*count);
    return *first <= *first_end && *first_end <= *end && *end <= t.len;
}

/* What the top DICT says of the charset. */
struct engine_top_dict {
    bool cid_keyed = false;
    long charset = 0;
    long charstrings = -1;
};

/* Reads the DICT operators that matter; false on a malformed DICT. */
bool engine_cff_top_dict(const unsigned char *p, const unsigned char *end, engine_top_dict *out)
{
    long last = 0; /* the operand before the operator */
    while (p < end) {
        unsigned b = *p++;
        if (b == 12) {
            if (p >= end)
                return false;
            if (*p++ == 30)
                out->cid_keyed = true; /* ROS */
        } else if (b <= 21) {
            if (b == 15)
                out->charset = last;
            else if (b == 17)
                out->charstrings = last;
        } else if (b == 28 || b == 29) {
            size_t n = b == 28 ? 2 : 4;
            if ((size_t)(end - p) < n)
                return false;
            last = b == 28 ? (long)(int16_t)engine_be16(p) : (long)(int32_t)engine_be32(p);
            p += n;
        } else if (b == 30) {
            while (p < end && (*p & 0x0f) != 0x0f && (*p & 0xf0) != 0xf0)
                p++;
            if (p++ >= end)
                return false;
            last = 0;
        } else if (b >= 32 && b <= 246) {
            last = (long)b - 139;
        } else if (b >= 247 && b <= 254) {
            if (p >= end)
                return false;
            long v = ((long)(b < 251 ? b - 247 : b - 251) << 8) + *p++ + 108;
            last = b < 251 ? v : -v;
        } else {
            return false;
        }
    }
    return true;
}

/* Bytes of the charset at pos for glyphs 1..n-1, or 0 when malformed. */
size_t engine_charset_size(const engine_span &t, size_t pos, unsigned n)
{
    if (pos >= t.len)
        return 0;
    unsigned format = t.data[pos];
    if (format == 0)
        return pos + 1 + (size_t)(n - 1) * 2 <= t.len ? 1 + (size_t)(n - 1) * 2 : 0;
    if (format != 1 && format != 2)
        return 0;
    size_t at = pos + 1, range = format == 1 ? 3 : 4;
    for (unsigned covered = 1; covered < n; at += range) {
        if (at + range > t.len)
            return 0;
        covered += 1 + (format == 1 ? t.data[at + 2] : engine_be16(t.data + at + 2));
    }
    return at - pos;
}

/* Writes the charset "glyph g has CID g" over one of `room` bytes. */
bool engine_write_identity_charset(unsigned char *p, size_t room, unsigned n)
{
    if (n < 2)
        return true;
    if (p[0] == 0) {
        for (unsigned g = 1; g < n; g++)
            engine_put16(p + 1 + (size_t)(g - 1) * 2, g);
        return true;
    }
    if (p[0] == 2) {
        if (room < 5)
            return false;
        engine_put16(p + 1, 1);
        engine_put16(p + 3, n - 2);
        return true;
    }
    size_t at = 1;
    for (unsigned g = 1; g < n; g += 256, at += 3) {
        if (at + 3 > room)
            return false;
        unsigned left = n - g - 1 < 255 ? n - g - 1 : 255;
        engine_put16(p + at, g);
        p[at + 2] = (unsigned char)left;
    }
    return true;
}

/* The checksum of a table, as the table directory holds it. */
uint32_t engine_table_checksum(const unsigned char *p, size_t len)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < len; i += 4) {
        unsigned char word[4] = {0, 0, 0, 0};
        memcpy(word, p + i, len - i < 4 ? len - i : 4);
        sum += engine_be32(word);
    }
    return sum;
}

} // namespace

bool engine_cff_identity_cids(unsigned char *font, size_t len)
{
    if (len < 12)
        return false;
    unsigned tables = engine_be16(font + 4);
    if (12 + (size_t)tables * 16 > len)
        return false;
    for (unsigned i = 0; i < tables; i++) {
        unsigned char *rec = font + 12 + (size_t)i * 16;
        if (memcmp(rec, "CFF ", 4) != 0)
            continue;
        size_t off = engine_be32(rec + 8), size = engine_be32(rec + 12);
        if (off > len || size > len - off || size < 4)
            return false;
        engine_span t = {font + off, size};
        size_t names_end, top_end, top, top_stop;
        unsigned count;
        if (!engine_cff_index(t, t.data[2], &names_end, &count, &top, &top_stop) ||
            !engine_cff_index(t, names_end, &top_end, &count, &top, &top_stop) || count < 1)
            return false;
        engine_top_dict dict;
        if (!engine_cff_top_dict(t.data + top, t.data + top_stop, &dict))
            return false;
        if (!dict.cid_keyed)
            return true; /* glyphs are found by ID */
        size_t strings_end, a, b;
        unsigned glyphs;
        if (dict.charset <= 2 || dict.charstrings <= 0 ||
            !engine_cff_index(t, (size_t)dict.charstrings, &strings_end, &glyphs, &a, &b))
            return false;
        size_t room = engine_charset_size(t, (size_t)dict.charset, glyphs);
        if (!room || !engine_write_identity_charset(t.data + dict.charset, room, glyphs))
            return false;
        uint32_t sum = engine_table_checksum(t.data, t.len);
        rec[4] = (unsigned char)(sum >> 24);
        rec[5] = (unsigned char)(sum >> 16);
        rec[6] = (unsigned char)(sum >> 8);
        rec[7] = (unsigned char)sum;
        return true;
    }
    return true; /* no CFF outlines */
}
