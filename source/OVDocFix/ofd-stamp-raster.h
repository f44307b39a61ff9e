/*
 * ofd-stamp-raster.h: seal pictures kept as pixels for drawing them again.
 *
 * An OFD seal picture is a small vector page (a ring of text, a star,
 * strokes) that costs more to draw than many a page under it.  When seals
 * are drawn straight into pixels (printing runs the page into a draw device
 * of its own), each picture is drawn once per placement into a transparent
 * picture of exactly the pixels the vectors would give, kept in MuPDF's
 * store under its byte limit, and filled into the page again from there.
 * Used by ofd-signature.cpp and zel-print.cpp only.
 */
#ifndef OFD_STAMP_RASTER_H
#define OFD_STAMP_RASTER_H

#include <mupdf/fitz.h>

/* Says, for this thread, that the seals drawn from now on go into a draw
 * device with no transform of its own, writing pixels of colour space cs;
 * null: the device is of another kind (vectors are drawn). */
void ofd_set_stamp_raster_target(fz_colorspace *cs);

/* The kept pixels of the picture drawn with `ctm` (picture space to
 * device pixels), made on first use; a reference the caller drops, with
 * the pixel box it covers.  Null when no raster target is set, the picture
 * is too large, or it cannot be made (the caller then draws the vectors). */
fz_image *ofd_keep_stamp_raster(fz_context *ctx, fz_display_list *picture, fz_matrix ctm, fz_irect *box);

/* Forgets the kept pixels of a picture that is being dropped. */
void ofd_forget_stamp_rasters(fz_context *ctx, fz_display_list *picture);

#endif /* OFD_STAMP_RASTER_H */
