/*
 * ofd-picture-charge.cpp: what decoding a picture costs the drawing that
 * draws it (see ofd-charge.cpp for the unit and how calls are weighed),
 * and the sizes a decoder will allocate, read from the stream's header.
 *
 * A picture is decoded once per drawing (MuPDF keeps its pixels in its
 * store) and its box covered each time it is placed; this file weighs
 * the decoding, by the codec and the size MuPDF decodes it at.  MuPDF
 * asks for the picture at the size drawn, halved while each side stays
 * two pixels above it (its l2factor, up to 1/64), and then:
 *   - a JPEG is decoded by libjpeg at up to an eighth of each side, every
 *     8 x 8 block entropy-decoded whatever the size;
 *   - a PDF stream (Flate, LZW, run length, CCITT fax, raw) is decoded
 *     row by row and thinned as it is read: every byte is inflated, only
 *     the thinned picture is kept;
 *   - PNG, TIFF, BMP, GIF and JPEG 2000 files are decoded whole and then
 *     thinned; JPEG 2000 costs several times the others a pixel;
 *   - JBIG2 (a PDF stream or a file) decodes every page and region its
 *     segments declare, whatever the picture's own size: a 16 x 16 mask
 *     may declare a page of 40,000 x 40,000;
 *   - a picture already decoded (a PDF's JPEG 2000, decoded when the page
 *     loads it) is only scaled.
 * Besides the codec's work, the picture kept at the size it is decoded
 * at is weighed: allocated, thinned and scaled into the drawing.  The
 * constants are measured by bench/picture-charge (Release, MuPDF 1.21,
 * this machine, loaded): the weights come within about 0.7 to 2 times
 * what the decodes took, JBIG2 above (see docs/engine.md).
 *
 * Decoding has a limit of its own, OFD_DECODE_LIMIT, two and a half times
 * one device call's, over the codec's work alone: a decode is made once
 * per drawing however often the picture is placed, its weight (with the
 * pixels kept) is counted in the drawing's forecast and its time on the
 * drawing's clock like any other work, and the pixels kept are bounded by
 * the size drawn, whose time limit grows with it.  Pictures the reader
 * decodes whole (PNG, TIFF, BMP, GIF) are not refused for their weight:
 * the reader's own limit of 64 Mi pixels bounds them, and a scan as large
 * as it takes (a PNG of 48 million pixels, 1 to 5 s as its content
 * inflates) is drawn.  What that limit does not bound, and can take far
 * longer in one call than the picture's pixels say, is refused before it
 * is decoded: a JPEG 2000 of tens of millions of samples, a JBIG2 page
 * declared far larger than its picture, a PDF stream of hundreds of
 * millions of pixels.
 */
#include "ofd-picture-charge.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

const double OFD_DECODE_LIMIT = 10000000.0;

/* Decoding a PDF stream, a byte of what it decodes to (inflated, unpacked
 * to a byte a sample, thinned row by row): raw 0.8 ns, run length 2.4 ns,
 * Flate 5 ns, LZW 10 ns, CCITT fax 0.6 ns a pixel. */
static const double OFD_RAW_BYTE_WORK = 0.004;
static const double OFD_RLD_BYTE_WORK = 0.012;
static const double OFD_FLATE_BYTE_WORK = 0.025;
static const double OFD_LZW_BYTE_WORK = 0.05;
static const double OFD_FAX_BYTE_WORK = 0.003;
/* A byte of the picture kept at the size it is decoded at: allocated (a
 * fresh page of memory is a fault of tens of microseconds on the virtual
 * machines we measure on), thinned and scaled into the drawing: 10 ns. */
static const double OFD_KEPT_BYTE_WORK = 0.05;
/* A JPEG: an 8 x 8 block of a component entropy-decoded (20 ns) whatever
 * the size, a byte of what libjpeg decodes it to (5 ns). */
static const double OFD_JPEG_BLOCK_WORK = 0.1;
static const double OFD_JPEG_BYTE_WORK = 0.025;
/* A picture file decoded whole (PNG, TIFF, BMP, GIF): a byte of its
 * pixels (10 ns), and for PNG, TIFF and GIF a byte of the file inflated
 * or expanded (20 ns: noisy scans inflate slowly). */
static const double OFD_FILE_BYTE_WORK = 0.05;
static const double OFD_FILE_PACKED_WORK = 0.1;
/* The reader's limit on the pixels of a picture decoded whole: what it
 * lets through needs no other bound (ofd_image_size_allowed). */
static const double OFD_WHOLE_DECODE_PIXELS = 64.0 * 1024 * 1024;
/* A sample of a JPEG 2000 component (80 ns), and a tile (its own set-up). */
static const double OFD_JPX_SAMPLE_WORK = 0.4;
static const double OFD_JPX_TILE_WORK = 5;
/* A code block and a precinct: OpenJPEG allocates and sets up each one
 * whether or not the data gives it anything (about 370 bytes of fresh
 * memory and 1 us a code block: a 4000 x 4000 picture of 4 x 4 code
 * blocks, a million of them, took 450 MiB from an 800-byte stream), and
 * visits every code block of a precinct in each layer's packet. */
static const double OFD_JPX_BLOCK_WORK = 25;
static const double OFD_JPX_PRECINCT_WORK = 25;
static const double OFD_JPX_BLOCK_LAYER_WORK = 0.1;
/* A pixel of a JBIG2 page allocated and cleared (2 ns); of a region,
 * coded with MMR (2 ns) or arithmetic coding (8 ns). */
static const double OFD_JBIG2_PAGE_PIXEL_WORK = 0.01;
static const double OFD_JBIG2_MMR_PIXEL_WORK = 0.01;
static const double OFD_JBIG2_REGION_PIXEL_WORK = 0.04;
/* A pixel of a picture already decoded, scaled into the drawing. */
static const double OFD_DECODED_PIXEL_WORK = 0.03;

static uint32_t ofd_be32(const unsigned char *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

static unsigned ofd_be16(const unsigned char *p)
{
    return (unsigned)p[0] << 8 | p[1];
}

/* ---- JPEG 2000: the SIZ and coding style markers -------------------- */

/* The SIZ marker segment that follows SOC at the start of a codestream
 * (ISO 15444-1 A.5.1). */
static bool ofd_read_siz(const unsigned char *p, size_t len, ofd_jpx_size *out)
{
    if (len < 4 + 38 || p[0] != 0xff || p[1] != 0x4f || p[2] != 0xff || p[3] != 0x51)
        return false;
    const unsigned char *siz = p + 2;
    const unsigned comps = ofd_be16(siz + 38);
    const size_t seg = ofd_be16(siz + 2);
    if (comps == 0 || seg < 38 + 3 * comps || len < 2 + 2 + seg)
        return false;
    const uint32_t xsiz = ofd_be32(siz + 6), ysiz = ofd_be32(siz + 10);
    const uint32_t xo = ofd_be32(siz + 14), yo = ofd_be32(siz + 18);
    const uint32_t xt = ofd_be32(siz + 22), yt = ofd_be32(siz + 26);
    const uint32_t xto = ofd_be32(siz + 30), yto = ofd_be32(siz + 34);
    if (xo >= xsiz || yo >= ysiz || xt == 0 || yt == 0 || xto > xo || yto > yo)
        return false;
    out->w = (int64_t)xsiz - xo;
    out->h = (int64_t)ysiz - yo;
    out->comps = (int)comps;
    out->tiles = ceil(((double)xsiz - xto) / xt) * ceil(((double)ysiz - yto) / yt);
    out->samples = 0;
    for (unsigned c = 0; c < comps; c++) {
        const unsigned dx = siz[40 + 3 * c + 1], dy = siz[40 + 3 * c + 2];
        if (dx == 0 || dy == 0)
            return false;
        /* A component subsampled by dx x dy holds ceil(x / dx) columns
         * from the image origin on (B.2). */
        const double cw = ceil((double)xsiz / dx) - ceil((double)xo / dx);
        const double ch = ceil((double)ysiz / dy) - ceil((double)yo / dy);
        out->samples += cw * ch;
    }
    return true;
}

namespace {

/* How a component's samples are coded: its wavelet levels, code-block
 * exponents and precinct exponents at each resolution (A.6.1). */
struct ofd_jpx_coding {
    int levels = 5;
    int cbw = 6, cbh = 6;
    unsigned char ppx[33], ppy[33];
    ofd_jpx_coding()
    {
        memset(ppx, 15, sizeof ppx);
        memset(ppy, 15, sizeof ppy);
    }
    bool same(const ofd_jpx_coding &o) const
    {
        return levels == o.levels && cbw == o.cbw && cbh == o.cbh && !memcmp(ppx, o.ppx, sizeof ppx) &&
               !memcmp(ppy, o.ppy, sizeof ppy);
    }
    /* The finer of the two: a tile-part's own style weighs as if every
     * tile had it. */
    void refine(const ofd_jpx_coding &o)
    {
        levels = levels > o.levels ? levels : o.levels;
        cbw = cbw < o.cbw ? cbw : o.cbw;
        cbh = cbh < o.cbh ? cbh : o.cbh;
        for (int r = 0; r < 33; r++) {
            ppx[r] = ppx[r] < o.ppx[r] ? ppx[r] : o.ppx[r];
            ppy[r] = ppy[r] < o.ppy[r] ? ppy[r] : o.ppy[r];
        }
    }
};

/* The coding styles a codestream's headers give. */
struct ofd_jpx_styles {
    ofd_jpx_coding all;              /* COD of the main header */
    std::vector<ofd_jpx_coding> own; /* each component's (COC, or COD's) */
    std::vector<bool> has_own;
    double layers = 1;
};

/* The part of COD and COC past the component and flags: levels, code-block
 * exponents, style, filter, and with `precincts` one byte a resolution.
 * Values OpenJPEG refuses are held to what it accepts. */
bool ofd_read_spcod(const unsigned char *p, size_t len, bool precincts, ofd_jpx_coding *c)
{
    if (len < 5)
        return false;
    c->levels = p[0] > 32 ? 32 : p[0];
    c->cbw = (p[1] & 15) + 2 > 10 ? 10 : (p[1] & 15) + 2;
    c->cbh = (p[2] & 15) + 2 > 10 ? 10 : (p[2] & 15) + 2;
    if (precincts) {
        for (int r = 0; r <= c->levels && (size_t)(5 + r) < len; r++) {
            c->ppx[r] = p[5 + r] & 15;
            c->ppy[r] = p[5 + r] >> 4;
        }
    }
    return true;
}

/* A COD (0xff52) or COC (0xff53) segment of `len` bytes after its length.
 * main: of the main header (else a tile-part's, which refines). */
void ofd_read_coding(unsigned marker, const unsigned char *p, size_t len, int comps, bool main,
                     ofd_jpx_styles *st)
{
    ofd_jpx_coding c;
    if (marker == 0xff52) {
        if (len < 5 || !ofd_read_spcod(p + 5, len - 5, p[0] & 1, &c))
            return;
        const double layers = ofd_be16(p + 2);
        st->layers = st->layers > layers ? st->layers : layers;
        if (main) {
            st->all = c;
        } else {
            st->all.refine(c);
            for (int k = 0; k < comps; k++)
                st->own[k].refine(c);
        }
        return;
    }
    const size_t at = comps < 257 ? 1 : 2;
    if (len < at + 1)
        return;
    const unsigned k = at == 1 ? p[0] : ofd_be16(p);
    if ((int)k >= comps || !ofd_read_spcod(p + at + 1, len - at - 1, p[at] & 1, &c))
        return;
    if (main) {
        st->own[k] = c;
        st->has_own[k] = true;
    } else {
        st->own[k].refine(c);
    }
}

/* Reads the markers of a header from `at` up to SOT or SOD: their coding
 * styles into *st.  Returns where it stopped (at the marker that ended
 * it), or `len` when the data ends first. */
size_t ofd_read_header_markers(const unsigned char *p, size_t len, size_t at, int comps, bool main,
                               ofd_jpx_styles *st)
{
    while (at + 4 <= len) {
        const unsigned marker = ofd_be16(p + at);
        if (marker == 0xff90 || marker == 0xff93 || marker == 0xffd9)
            return at;
        const size_t seg = ofd_be16(p + at + 2);
        if (marker < 0xff00 || seg < 2 || seg > len - at - 2)
            return len;
        if (marker == 0xff52 || marker == 0xff53)
            ofd_read_coding(marker, p + at + 4, seg - 2, comps, main, st);
        at += 2 + seg;
    }
    return len;
}

/* Cells of 2^e along n samples. */
double ofd_cells(double n, int e)
{
    return n <= 0 ? 0 : ceil(n / ldexp(1, e));
}

/* Code blocks and precincts of one tile-component of cw x ch samples
 * (B.5 to B.7): each resolution's precincts, each band's code blocks, no
 * larger than its precinct's share of the band. */
void ofd_count_blocks(double cw, double ch, const ofd_jpx_coding &c, double *blocks, double *precincts)
{
    for (int r = 0; r <= c.levels; r++) {
        const int shift = c.levels - r;
        const double rw = ceil(cw / ldexp(1, shift)), rh = ceil(ch / ldexp(1, shift));
        if (rw <= 0 || rh <= 0)
            continue;
        *precincts += ofd_cells(rw, c.ppx[r]) * ofd_cells(rh, c.ppy[r]);
        if (r == 0) {
            const int ew = c.cbw < c.ppx[0] ? c.cbw : c.ppx[0], eh = c.cbh < c.ppy[0] ? c.cbh : c.ppy[0];
            *blocks += ofd_cells(rw, ew) * ofd_cells(rh, eh);
            continue;
        }
        const int px = c.ppx[r] > 0 ? c.ppx[r] - 1 : 0, py = c.ppy[r] > 0 ? c.ppy[r] - 1 : 0;
        const int ew = c.cbw < px ? c.cbw : px, eh = c.cbh < py ? c.cbh : py;
        const double lw = ceil(cw / ldexp(1, shift + 1)), lh = ceil(ch / ldexp(1, shift + 1));
        *blocks += ofd_cells(rw - lw, ew) * ofd_cells(lh, eh) + ofd_cells(lw, ew) * ofd_cells(rh - lh, eh) +
                   ofd_cells(rw - lw, ew) * ofd_cells(rh - lh, eh);
    }
}

/* The widths of a tile grid's columns along one side: the first, those
 * between (each `t`) and the last, with how many of each. */
struct ofd_tile_spans {
    double size[3], count[3];
};

ofd_tile_spans ofd_spans(double origin, double end, double to, double t)
{
    ofd_tile_spans s = {{0, 0, 0}, {0, 0, 0}};
    const double n = ceil((end - to) / t);
    const double first_end = fmin(to + t, end);
    s.size[0] = first_end - origin;
    s.count[0] = 1;
    if (n >= 2) {
        s.size[2] = end - (to + (n - 1) * t);
        s.count[2] = 1;
        s.size[1] = t;
        s.count[1] = n - 2;
    }
    return s;
}

} // namespace

/* The code blocks and precincts of every tile and component, from the
 * SIZ segment at `siz` and the coding styles. */
static void ofd_count_jpx_blocks(const unsigned char *siz, const ofd_jpx_styles &st, ofd_jpx_size *out)
{
    const double xsiz = ofd_be32(siz + 6), ysiz = ofd_be32(siz + 10);
    const double xo = ofd_be32(siz + 14), yo = ofd_be32(siz + 18);
    const double xt = ofd_be32(siz + 22), yt = ofd_be32(siz + 26);
    const double xto = ofd_be32(siz + 30), yto = ofd_be32(siz + 34);
    const ofd_tile_spans cols = ofd_spans(xo, xsiz, xto, xt), rows = ofd_spans(yo, ysiz, yto, yt);
    out->blocks = out->precincts = 0;
    /* Components alike (the same subsampling and style) count once. */
    double last_blocks = 0, last_precincts = 0;
    int last = -1;
    for (int k = 0; k < out->comps; k++) {
        const unsigned dx = siz[40 + 3 * k + 1], dy = siz[40 + 3 * k + 2];
        const ofd_jpx_coding &c = st.own[k];
        if (last >= 0 && dx == siz[40 + 3 * last + 1] && dy == siz[40 + 3 * last + 2] && c.same(st.own[last])) {
            out->blocks += last_blocks;
            out->precincts += last_precincts;
            continue;
        }
        double blocks = 0, precincts = 0;
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) {
                const double tiles = cols.count[i] * rows.count[j];
                if (tiles <= 0)
                    continue;
                double b = 0, p = 0;
                ofd_count_blocks(ceil(cols.size[i] / dx), ceil(rows.size[j] / dy), c, &b, &p);
                blocks += tiles * b;
                precincts += tiles * p;
            }
        out->blocks += blocks;
        out->precincts += precincts;
        last_blocks = blocks;
        last_precincts = precincts;
        last = k;
    }
}

/* The codestream at p: its SIZ, then the coding styles of its main header
 * and of the tile-part headers the data holds. */
static bool ofd_read_codestream(const unsigned char *p, size_t len, ofd_jpx_size *out)
{
    if (!ofd_read_siz(p, len, out))
        return false;
    const unsigned char *siz = p + 2;
    ofd_jpx_styles st;
    bool made = false;
    try {
        st.own.resize(out->comps);
        st.has_own.resize(out->comps);
        made = true;
    } catch (...) {
    }
    if (!made)
        return false;
    size_t at = ofd_read_header_markers(p, len, 2 + 2 + ofd_be16(siz + 2), out->comps, true, &st);
    for (int k = 0; k < out->comps; k++)
        if (!st.has_own[k])
            st.own[k] = st.all;
    /* Each tile-part: SOT, its header up to SOD, its data; Psot bytes from
     * SOT on, 0 for the last running to the end. */
    out->whole = false;
    while (at + 12 <= len && ofd_be16(p + at) == 0xff90) {
        const uint32_t psot = ofd_be32(p + at + 6);
        ofd_read_header_markers(p, len, at + 12, out->comps, false, &st);
        if (psot == 0) {
            out->whole = true;
            break;
        }
        if (psot < 14 || psot > len - at)
            break;
        at += psot;
    }
    if (at + 2 <= len && ofd_be16(p + at) == 0xffd9)
        out->whole = true;
    out->layers = st.layers;
    ofd_count_jpx_blocks(siz, st, out);
    return true;
}

/* The boxes of a JP2 file that decoding needs: its codestream box and its
 * header box, each where it starts and how long it is (a box running past
 * the data, as far as the data goes), header_at 0 when the file has no
 * header box.  However many boxes there are: each is at least its 8 bytes
 * of head, so the walk is bounded by the data. */
struct ofd_jp2_boxes {
    size_t codestream_at = 0, codestream_len = 0; /* the box, its head included */
    size_t codestream_head = 8;
    size_t header_at = 0, header_len = 0;
    size_t header_head = 8;
};

static bool ofd_find_jp2_boxes(const unsigned char *data, size_t len, ofd_jp2_boxes *out)
{
    size_t at = 0;
    bool codestream = false;
    while (at + 8 <= len) {
        uint64_t size = ofd_be32(data + at);
        size_t head = 8;
        if (size == 1) {
            if (at + 16 > len)
                break;
            size = (uint64_t)ofd_be32(data + at + 8) << 32 | ofd_be32(data + at + 12);
            head = 16;
        } else if (size == 0) {
            size = len - at;
        }
        if (size < head)
            break;
        const uint32_t type = ofd_be32(data + at + 4);
        const size_t held = (size_t)std::min<uint64_t>(size, len - at);
        if (type == 0x6a703263 && !codestream) { /* "jp2c" */
            codestream = true;
            out->codestream_at = at;
            out->codestream_len = held;
            out->codestream_head = head;
        } else if (type == 0x6a703268 && !out->header_len) { /* "jp2h" */
            out->header_at = at;
            out->header_len = held;
            out->header_head = head;
        }
        /* Past the codestream only a header box is looked for. */
        if (size > len - at || (codestream && out->header_len))
            break;
        at += (size_t)size;
    }
    return codestream;
}

bool ofd_read_jpx_size(const unsigned char *data, size_t len, ofd_jpx_size *out)
{
    if (ofd_read_codestream(data, len, out))
        return true;
    /* A JP2 file: the codestream in its codestream box, a picture whose
     * header is not found is not decoded. */
    ofd_jp2_boxes boxes;
    return ofd_find_jp2_boxes(data, len, &boxes) &&
           ofd_read_codestream(data + boxes.codestream_at + boxes.codestream_head,
                               boxes.codestream_len - boxes.codestream_head, out);
}

bool ofd_jp2_header_follows(const unsigned char *data, size_t len, ofd_jp2_order *out)
{
    static const unsigned char jp2[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', '\r', '\n', 0x87, '\n'};
    ofd_jp2_boxes boxes;
    if (!(len >= sizeof jp2 && !memcmp(data, jp2, sizeof jp2) && ofd_find_jp2_boxes(data, len, &boxes) &&
          !(boxes.header_len && boxes.header_at < boxes.codestream_at)))
        return false;
    out->codestream_at = boxes.codestream_at;
    out->codestream_len = boxes.codestream_len;
    out->codestream_head = boxes.codestream_head;
    out->header_at = boxes.header_at;
    out->header_len = boxes.header_len;
    out->header_head = boxes.header_head;
    return true;
}

/* ---- JBIG2: page information and region segments -------------------- */

/* One segment header (ITU-T T.88 7.2), read as jbig2dec reads it. */
struct ofd_jbig2_segment {
    unsigned type;
    uint32_t length; /* of its data; 0xffffffff: unknown */
    size_t header;   /* bytes of the header */
};

static bool ofd_jbig2_header(const unsigned char *p, size_t len, ofd_jbig2_segment *s)
{
    if (len < 11)
        return false;
    const uint32_t number = ofd_be32(p);
    const unsigned flags = p[4];
    size_t n;
    uint32_t refs = p[5] >> 5;
    if (refs == 7) {
        refs = ofd_be32(p + 5) & 0x1fffffff;
        n = 5 + 4 + ((size_t)refs + 1) / 8;
    } else {
        n = 5 + 1;
    }
    n += (size_t)refs * (number <= 256 ? 1 : number <= 65536 ? 2 : 4);
    n += (flags & 0x40) ? 4 : 1;
    if (n + 4 > len)
        return false;
    s->type = flags & 63;
    s->length = ofd_be32(p + n);
    s->header = n + 4;
    return true;
}

/* What the segments read so far have declared. */
struct ofd_jbig2_pages {
    double pixels = 0;         /* allocated and filled, in all */
    double work = 0;           /* what decoding them costs */
    double w = 0, h = 0;       /* the current page (a striped one grows) */
    double big_w = 0, big_h = 0; /* the largest page */
};

static void ofd_jbig2_note_page(ofd_jbig2_pages *p)
{
    if (p->w * p->h > p->big_w * p->big_h) {
        p->big_w = p->w;
        p->big_h = p->h;
    }
}

/* Adds the pixels a segment's data makes the decoder allocate. */
static void ofd_jbig2_segment_pixels(const ofd_jbig2_segment &s, const unsigned char *d, size_t len,
                                     ofd_jbig2_pages *p)
{
    switch (s.type) {
    case 48: /* page information: the page's bitmap */
        if (len < 19)
            return;
        p->w = ofd_be32(d);
        p->h = ofd_be32(d + 4);
        /* Of unknown height, striped: as high as a stripe at first. */
        if (ofd_be32(d + 4) == 0xffffffff)
            p->h = (ofd_be16(d + 17) & 0x8000) ? (ofd_be16(d + 17) & 0x7fff) : 0;
        p->pixels += p->w * p->h;
        p->work += p->w * p->h * OFD_JBIG2_PAGE_PIXEL_WORK;
        ofd_jbig2_note_page(p);
        return;
    case 50: { /* end of stripe: a striped page grows to its end row */
        if (len < 4)
            return;
        const double rows = (double)ofd_be32(d) + 1;
        if (rows > p->h) {
            p->pixels += (rows - p->h) * p->w;
            p->work += (rows - p->h) * p->w * OFD_JBIG2_PAGE_PIXEL_WORK;
            p->h = rows;
            ofd_jbig2_note_page(p);
        }
        return;
    }
    case 4: case 6: case 7:     /* text regions */
    case 20: case 22: case 23:  /* halftone regions */
    case 36: case 38: case 39:  /* generic regions */
    case 40: case 42: case 43:  /* generic refinement regions */
        /* A region's own bitmap, of the size its information field gives
         * (7.4.1), decoded pixel by pixel; a generic region's flags follow
         * the field, MMR coding in their low bit. */
        if (len >= 8) {
            const double area = (double)ofd_be32(d) * ofd_be32(d + 4);
            const bool mmr = s.type >= 36 && s.type <= 39 && len > 17 && (d[17] & 1);
            p->pixels += area;
            p->work += area * (mmr ? OFD_JBIG2_MMR_PIXEL_WORK : OFD_JBIG2_REGION_PIXEL_WORK);
        }
        return;
    default:
        return;
    }
}

/* Reads the segments of a JBIG2 stream into *pages. */
static void ofd_jbig2_read(const unsigned char *data, size_t len, bool file, ofd_jbig2_pages *pages)
{
    size_t at = 0;
    bool random_access = false;
    if (file) {
        /* The file header (D.4): its id, flags, and the page count unless
         * unknown. */
        if (len < 9)
            return;
        random_access = !(data[8] & 1);
        at = (data[8] & 2) ? 9 : 13;
    }
    ofd_jbig2_segment s;
    if (random_access) {
        /* All headers first (up to the end-of-file segment), then the
         * segments' data in the same order. */
        size_t heads = at, data_at = at;
        for (int i = 0; i < 1000000 && ofd_jbig2_header(data + data_at, len - data_at, &s); i++) {
            data_at += s.header;
            if (s.type == 51)
                break;
        }
        for (int i = 0; i < 1000000 && heads < data_at && ofd_jbig2_header(data + heads, len - heads, &s); i++) {
            heads += s.header;
            if (s.length == 0xffffffff || s.length > len - data_at)
                break;
            ofd_jbig2_segment_pixels(s, data + data_at, s.length, pages);
            data_at += s.length;
        }
    } else {
        for (int i = 0; i < 1000000 && at < len && ofd_jbig2_header(data + at, len - at, &s); i++) {
            at += s.header;
            const size_t avail = len - at;
            ofd_jbig2_segment_pixels(s, data + at, s.length < avail ? s.length : avail, pages);
            /* A generic region of unknown length ends at a marker only its
             * decoder looks for: what follows it is not read. */
            if (s.length == 0xffffffff || s.length > avail)
                break;
            at += s.length;
        }
    }
}

double ofd_jbig2_declared_pixels(const unsigned char *data, size_t len, bool file, double *page_w, double *page_h)
{
    ofd_jbig2_pages pages;
    ofd_jbig2_read(data, len, file, &pages);
    if (page_w)
        *page_w = pages.big_w;
    if (page_h)
        *page_h = pages.big_h;
    return pages.pixels;
}

/* ---- the weight --------------------------------------------------------- */

/* How many times MuPDF halves each side of the picture before decoding
 * it (fz_get_pixmap_from_image): while both halves stay two pixels above
 * the size drawn, up to six times. */
static int ofd_picture_l2factor(const fz_image *image, fz_matrix ctm, double scale)
{
    double dw = hypot(ctm.a, ctm.b) * scale, dh = hypot(ctm.c, ctm.d) * scale;
    dw = fmin(floor(fmin(dw, 1e9)), image->w);
    dh = fmin(floor(fmin(dh, 1e9)), image->h);
    int l2 = 0;
    if (dw > 0 && dh > 0)
        while (l2 < 6 && (image->w >> (l2 + 1)) >= dw + 2 && (image->h >> (l2 + 1)) >= dh + 2)
            l2++;
    return l2;
}

double ofd_jpx_decode_work(const ofd_jpx_size &size)
{
    return size.samples * OFD_JPX_SAMPLE_WORK + size.tiles * OFD_JPX_TILE_WORK +
           size.blocks * OFD_JPX_BLOCK_WORK + size.precincts * OFD_JPX_PRECINCT_WORK +
           size.blocks * size.layers * OFD_JPX_BLOCK_LAYER_WORK +
           (double)size.w * size.h * size.comps * OFD_KEPT_BYTE_WORK;
}

fz_image *ofd_new_undecoded_jpx(fz_context *ctx, fz_buffer *data, const ofd_jpx_size &size)
{
    const auto side = [](int64_t v) { return (int)(v < 1 ? 1 : v > (1 << 30) ? (1 << 30) : v); };
    fz_colorspace *cs = size.comps >= 3 ? fz_device_rgb(ctx) : fz_device_gray(ctx);
    fz_compressed_buffer *cb = fz_malloc_struct(ctx, fz_compressed_buffer);
    cb->params.type = FZ_IMAGE_JPX;
    cb->buffer = fz_keep_buffer(ctx, data);
    return fz_new_image_from_compressed_buffer(ctx, side(size.w), side(size.h), 8, cs, 96, 96, 0, 0, nullptr,
                                               nullptr, cb, nullptr);
}

/* A JPEG 2000 picture: its samples, tiles and code blocks, as its header
 * declares them.  One whose header cannot be read weighs past the decode
 * limit: only decoding it whole would tell what it costs. */
static double ofd_jpx_work(const fz_compressed_buffer *cb)
{
    ofd_jpx_size size;
    if (!cb->buffer || !ofd_read_jpx_size(cb->buffer->data, cb->buffer->len, &size))
        return 2 * OFD_DECODE_LIMIT;
    return ofd_jpx_decode_work(size);
}

bool ofd_picture_unreadable(fz_context *ctx, fz_image *image)
{
    const fz_compressed_buffer *cb = fz_compressed_image_buffer(ctx, image);
    ofd_jpx_size size;
    return cb && cb->params.type == FZ_IMAGE_JPX &&
           (!cb->buffer || !ofd_read_jpx_size(cb->buffer->data, cb->buffer->len, &size));
}

/* A JBIG2 picture: the pages and regions its stream and its globals
 * declare, whatever the picture's own size. */
static double ofd_jbig2_work(fz_context *ctx, const fz_compressed_buffer *cb, double w, double h)
{
    ofd_jbig2_pages pages;
    if (cb->buffer)
        ofd_jbig2_read(cb->buffer->data, cb->buffer->len, !cb->params.u.jbig2.embedded, &pages);
    if (cb->params.u.jbig2.globals) {
        fz_buffer *globals = fz_jbig2_globals_data(ctx, cb->params.u.jbig2.globals);
        if (globals)
            ofd_jbig2_read(globals->data, globals->len, false, &pages);
    }
    return fmax(pages.work, w * h * OFD_JBIG2_PAGE_PIXEL_WORK);
}

/* What a PDF stream's codec costs a byte decoded. */
static double ofd_stream_byte_work(int type)
{
    switch (type) {
    case FZ_IMAGE_RLD: return OFD_RLD_BYTE_WORK;
    case FZ_IMAGE_FLATE: return OFD_FLATE_BYTE_WORK;
    case FZ_IMAGE_LZW: return OFD_LZW_BYTE_WORK;
    case FZ_IMAGE_FAX: return OFD_FAX_BYTE_WORK;
    default: return OFD_RAW_BYTE_WORK;
    }
}

/* Whether the decoded picture carries alpha beside its colours (the image
 * counts only the colours): a PNG says so in its header (grey or RGB with
 * alpha, or a transparency chunk), a TIFF or GIF may. */
static bool ofd_picture_has_alpha(const fz_compressed_buffer *cb)
{
    if (!cb || !cb->buffer)
        return false;
    const unsigned char *d = cb->buffer->data;
    const size_t len = cb->buffer->len;
    switch (cb->params.type) {
    case FZ_IMAGE_PNG: {
        if (len < 33 || memcmp(d, "\x89PNG\r\n\x1a\n", 8) != 0)
            return true;
        if (d[25] == 4 || d[25] == 6)
            return true;
        /* A transparency chunk comes before the first data chunk. */
        for (size_t at = 8; at + 8 <= len;) {
            const size_t chunk = (size_t)d[at] << 24 | (size_t)d[at + 1] << 16 | (size_t)d[at + 2] << 8 | d[at + 3];
            if (!memcmp(d + at + 4, "tRNS", 4))
                return true;
            if (!memcmp(d + at + 4, "IDAT", 4) || chunk > len - at - 8)
                return false;
            at += chunk + 12;
        }
        return false;
    }
    case FZ_IMAGE_TIFF:
    case FZ_IMAGE_GIF:
        return true;
    default:
        return false;
    }
}

/* The halvings a codec of `type` decodes at when `l2` are asked for:
 * libjpeg scales by up to an eighth, the stream codecs thin row by row,
 * the others decode whole and are thinned after. */
static int ofd_codec_l2(int type, int l2)
{
    switch (type) {
    case FZ_IMAGE_JPEG:
        return l2 < 3 ? l2 : 3;
    case FZ_IMAGE_RAW:
    case FZ_IMAGE_FAX:
    case FZ_IMAGE_FLATE:
    case FZ_IMAGE_LZW:
    case FZ_IMAGE_RLD:
        return l2;
    default:
        return 0;
    }
}

double ofd_picture_decoded_bytes(fz_context *ctx, fz_image *image, fz_matrix ctm, double scale)
{
    const double w = image->w, h = image->h;
    const double n = image->n > 0 ? image->n : 1;
    const fz_compressed_buffer *cb = fz_compressed_image_buffer(ctx, image);
    const int type = cb ? cb->params.type : FZ_IMAGE_UNKNOWN;
    if (type == FZ_IMAGE_UNKNOWN)
        return 0; /* decoded already */
    const int l2 = ofd_codec_l2(type, ofd_picture_l2factor(image, ctm, scale));
    const double pixels = ceil(w / (1 << l2)) * ceil(h / (1 << l2)) * (n + (ofd_picture_has_alpha(cb) ? 1 : 0));
    /* A PNG is inflated whole before its rows are unfiltered into the
     * picture: both are held at once. */
    return type == FZ_IMAGE_PNG ? 2 * pixels : pixels;
}

double ofd_picture_work(fz_context *ctx, fz_image *image, fz_matrix ctm, double scale, bool *fits)
{
    const double w = image->w, h = image->h;
    const double n = image->n > 0 ? image->n : 1;
    const fz_compressed_buffer *cb = fz_compressed_image_buffer(ctx, image);
    const int type = cb ? cb->params.type : FZ_IMAGE_UNKNOWN;
    const int l2 = ofd_picture_l2factor(image, ctm, scale);
    /* The picture kept at the size decoded, and what the decoder spends
     * besides: only the latter has the decode limit (the former is
     * bounded by the drawing's own size, and the drawing's clock grows
     * with it). */
    const double kept = ceil(w / (1 << l2)) * ceil(h / (1 << l2)) * n * OFD_KEPT_BYTE_WORK;
    double decode = 0;
    bool bounded = false; /* by the reader's own limit on pixels */
    switch (type) {
    case FZ_IMAGE_JPEG: {
        /* libjpeg scales by up to an eighth; MuPDF thins the rest. */
        const int native = ofd_codec_l2(type, l2);
        const double decoded = ceil(w / (1 << native)) * ceil(h / (1 << native)) * n;
        decode = ceil(w / 8) * ceil(h / 8) * n * OFD_JPEG_BLOCK_WORK + decoded * OFD_JPEG_BYTE_WORK;
        break;
    }
    case FZ_IMAGE_RAW:
    case FZ_IMAGE_FAX:
    case FZ_IMAGE_FLATE:
    case FZ_IMAGE_LZW:
    case FZ_IMAGE_RLD:
        /* Every sample of the stream decoded (unpacked to a byte when it
         * has fewer bits) and thinned row by row. */
        decode = w * h * n * fmax(1, (image->bpc > 0 ? image->bpc : 8) / 8.0) * ofd_stream_byte_work(type);
        break;
    case FZ_IMAGE_JPX:
        decode = ofd_jpx_work(cb);
        break;
    case FZ_IMAGE_JBIG2:
        decode = ofd_jbig2_work(ctx, cb, w, h);
        break;
    case FZ_IMAGE_UNKNOWN:
        /* Already decoded (or of MuPDF's own making): scaled only. */
        if (fits)
            *fits = true;
        return w * h * OFD_DECODED_PIXEL_WORK;
    default: {
        /* PNG, TIFF, BMP, GIF, PNM, JPEG XR: decoded whole, within the
         * reader's limit. */
        const bool packed = type == FZ_IMAGE_PNG || type == FZ_IMAGE_TIFF || type == FZ_IMAGE_GIF;
        decode = w * h * n * OFD_FILE_BYTE_WORK +
                 (packed && cb->buffer ? (double)cb->buffer->len * OFD_FILE_PACKED_WORK : 0);
        bounded = w * h <= OFD_WHOLE_DECODE_PIXELS;
        break;
    }
    }
    if (fits)
        *fits = bounded || !(decode > OFD_DECODE_LIMIT);
    return decode + kept;
}
