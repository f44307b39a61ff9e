/*
 * ofd-picture-charge.cpp: what decoding a picture costs the drawing that
 * draws it (see ofd-charge.cpp for the unit and how calls are weighed).
 *
 * A picture is decoded once per drawing (MuPDF keeps its pixels in its
 * store) and its box covered each time it is placed; this file weighs
 * the decoding, by the codec and the size it is decoded at.
 */
#include "ofd-imp.h"

#include <math.h>

/* A pixel of a picture decoded (once per drawing of the page): read,
 * converted and kept, with the memory it takes. */
static const double OFD_IMAGE_PIXEL_WORK = 0.1;
/* A JPEG is decoded at the size it is drawn, down to an eighth, but every
 * 8 x 8 block of every component is read from the file whatever the size:
 * a block 40 ns, and a byte of what is decoded 2.4 ns.  A scan of A3 at
 * 600 dpi (70 million pixels) is then about 0.4 million units at zoom 1,
 * where it is decoded at a quarter, and 3.2 million drawn larger. */
static const double OFD_JPEG_BLOCK_WORK = 0.2;
static const double OFD_JPEG_BYTE_WORK = 0.012;
/* A picture of a PDF stream (inflated, or raw) is read whole however
 * small it is drawn, about 3 ns a decoded byte: a picture thirty
 * thousand pixels square is ten seconds from a file of 3 MB. */
static const double OFD_STREAM_BYTE_WORK = 0.015;

double ofd_picture_work(fz_context *ctx, fz_image *image, fz_matrix ctm, double scale)
{
    const double w = image->w, h = image->h;
    const double n = image->n > 0 ? image->n : 1;
    const fz_compressed_buffer *cb = fz_compressed_image_buffer(ctx, image);
    const int type = cb ? cb->params.type : FZ_IMAGE_UNKNOWN;
    switch (type) {
    case FZ_IMAGE_JPEG: {
        /* The eighth, quarter or half MuPDF decodes at, as it chooses it:
         * the largest that still covers the picture's size on the
         * device. */
        const double drawn_w = hypot(ctm.a, ctm.b) * scale, drawn_h = hypot(ctm.c, ctm.d) * scale;
        int l2 = 0;
        while (l2 < 3 && w / (2 << l2) >= drawn_w && h / (2 << l2) >= drawn_h)
            l2++;
        const double decoded = ceil(w / (1 << l2)) * ceil(h / (1 << l2)) * n;
        return ceil(w / 8) * ceil(h / 8) * n * OFD_JPEG_BLOCK_WORK + decoded * OFD_JPEG_BYTE_WORK;
    }
    case FZ_IMAGE_RAW:
    case FZ_IMAGE_FAX:
    case FZ_IMAGE_FLATE:
    case FZ_IMAGE_LZW:
    case FZ_IMAGE_RLD: {
        /* A PDF stream: inflated whole and thinned row by row. */
        const double bpc = image->bpc > 0 ? image->bpc : 8;
        return w * h * n * bpc / 8 * OFD_STREAM_BYTE_WORK;
    }
    default:
        /* Decoded whole by MuPDF's own readers (PNG, BMP, TIFF, JPEG 2000
         * ...), or already decoded. */
        return w * h * OFD_IMAGE_PIXEL_WORK;
    }
}
