/*
 * ofd-picture-charge.h: what decoding a picture costs, and the sizes its
 * decoder will allocate, read from the stream's header before anything
 * of it is decoded (ofd-picture-charge.cpp).  MuPDF alone: the weighing
 * of the reader, of a PDF page's weighing device and the benchmark that
 * calibrates them share it.
 */
#ifndef OFD_PICTURE_CHARGE_H
#define OFD_PICTURE_CHARGE_H

#include <mupdf/fitz.h>

#include <stddef.h>
#include <stdint.h>

/* Units (about 200 ns each) decoding the picture costs when drawn with
 * ctm (scale: device pixels per unit of ctm's space): its codec, its size
 * and the size MuPDF decodes it at, which the size drawn decides, with
 * the pixels kept at that size.  *fits: whether it may be decoded in one
 * call (see OFD_DECODE_LIMIT). */
double ofd_picture_work(fz_context *ctx, fz_image *image, fz_matrix ctm, double scale, bool *fits = nullptr);
/* Whether the picture is JPEG 2000 whose header cannot be read (no
 * codestream, or one whose image size makes no sense): a damaged file,
 * which weighs past the decode limit only because its cost is unknown. */
bool ofd_picture_unreadable(fz_context *ctx, fz_image *image);

/* The bytes MuPDF's decoder holds at once for the picture drawn with ctm:
 * its pixels at the size it decodes them at (whole for PNG, TIFF, BMP,
 * GIF, JPEG 2000, and a PNG's inflated rows beside them; a JPEG at up
 * to an eighth; a PDF stream thinned as it is read); 0 for a picture
 * decoded already. */
double ofd_picture_decoded_bytes(fz_context *ctx, fz_image *image, fz_matrix ctm, double scale);

/* The most decoding one picture may weigh: 10,000,000 units, about 2 s,
 * besides the pixels kept at the size drawn.  Decoding is made once per
 * drawing of a page, however often the picture is placed, so it has a
 * limit of its own above one device call's (see ofd-picture-charge.cpp). */
extern const double OFD_DECODE_LIMIT;

/* What a JPEG 2000 decoder allocates, from the header of a codestream
 * (bare, or in the jp2c box of a JP2 file): the SIZ marker's sizes, and
 * from the coding style markers (COD, COC, in the main header and in
 * the tile-part headers within reach) the code blocks and precincts the
 * decoder sets up for every band of every resolution. */
struct ofd_jpx_size {
    int64_t w, h;      /* the image area */
    int comps;         /* components */
    double samples;    /* samples of all components (each at its own subsampling) */
    double tiles;      /* tiles of the grid over the image */
    double blocks;     /* code blocks of all tiles, components and bands */
    double precincts;  /* precincts of all tiles, components and resolutions */
    double layers;     /* quality layers, the most any tile-part asks for */
    bool whole;        /* the data held every tile-part header (or the last one runs to its end) */
};
bool ofd_read_jpx_size(const unsigned char *data, size_t len, ofd_jpx_size *out);
/* A JP2 file whose codestream box comes before its header box (or that
 * has none): where the boxes lie, each box's head included (header_len 0:
 * no header box), each as far as the data holds it; header_head is the
 * header box's own head, 8 bytes or 16 with a long length.  OpenJPEG reads a JP2 file's header only ahead of its
 * codestream and refuses such a file; the header says how the samples
 * become colours (a palette, which component is opacity, the colour
 * space), so the boxes are put in order for it. */
struct ofd_jp2_order {
    size_t codestream_at, codestream_len, codestream_head;
    size_t header_at, header_len, header_head;
};
bool ofd_jp2_header_follows(const unsigned char *data, size_t len, ofd_jp2_order *out);
/* Units decoding such a picture costs (MuPDF decodes it whole). */
double ofd_jpx_decode_work(const ofd_jpx_size &size);
/* A picture of the JPEG 2000 data (a codestream or JP2 file whose header
 * gave `size`), as large as that header says, made without decoding any
 * of it (MuPDF's own reader decodes the whole picture to learn its size):
 * the weighing refuses to draw one too heavy, a conversion writing
 * vectors copies its stream. */
fz_image *ofd_new_undecoded_jpx(fz_context *ctx, fz_buffer *data, const ofd_jpx_size &size);

/* Pixels a JBIG2 decoder allocates and fills for the pages and regions a
 * stream declares: page information (with the rows end-of-stripe segments
 * grow a striped page to) and every region's bitmap.  file: the stream
 * starts with a JBIG2 file header (a picture file); else it is the
 * embedded form of a PDF stream or of its globals.  What cannot be read
 * counts nothing. */
double ofd_jbig2_declared_pixels(const unsigned char *data, size_t len, bool file, double *page_w = nullptr,
                                 double *page_h = nullptr);
/* *page_w x *page_h: the largest page declared. */

#endif
