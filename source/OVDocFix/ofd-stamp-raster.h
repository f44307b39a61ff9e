/*
 * ofd-stamp-raster.h: seal pictures kept as pixels for drawing them again.
 *
 * An OFD seal picture is a small vector page (a ring of text, a star,
 * strokes) that costs more to draw than many a page under it.  When seals
 * are drawn straight into pixels (printing runs the page into a draw device
 * of its own), each picture is drawn once per placement into a transparent
 * picture of exactly the pixels the vectors would give, kept in MuPDF's
 * store under its byte limit, and filled into the page again from there.
 * When the device draws straight into a pixmap the caller names, a seal
 * drawn at the same place a second time is kept whole, with the pixels it
 * was drawn over: drawn again over the same pixels (the same page printed
 * or shown again), the seal's pixels are copied back instead of being
 * composed with the page anew.
 * Used by ofd-signature.cpp, zel-print.cpp and zel-render.cpp only.
 */
#ifndef OFD_STAMP_RASTER_H
#define OFD_STAMP_RASTER_H

#include <mupdf/fitz.h>

/* Says, for this thread, that the seals drawn from now on go into a draw
 * device with no transform of its own, writing pixels of colour space cs;
 * null: the device is of another kind (vectors are drawn).  top, when not
 * null, is the pixmap the device draws straight into (no clip or group is
 * open on it while seals are drawn): whole drawn seals are then kept with
 * the pixels they were drawn over, and put back over the same pixels. */
void ofd_set_stamp_raster_target(fz_colorspace *cs, fz_pixmap *top);

/* Runs an OFD page's seals into a draw device that draws straight into
 * top with no transform of its own, from kept pixels where it can.
 * Returns what the seals left out (a picture over the pixel limit, a seal
 * that could not be drawn), null for nothing; valid until the thread's
 * next drawing of seals. */
const char *ofd_run_seals_as_pixels(fz_context *ctx, fz_page *page, fz_device *dev, fz_matrix ctm,
                                    fz_pixmap *top, fz_cookie *cookie);

/* Notes what a seal left out of the seals being drawn on this thread (the
 * first reason stays). */
void ofd_note_seal_shortfall(const char *reason);

/* The kept pixels of the picture drawn with `ctm` (picture space to
 * device pixels), made on first use; a reference the caller drops, with
 * the pixel box it covers.  Null when no raster target is set, the picture
 * is too large, or it cannot be made (the caller then draws the vectors). */
fz_image *ofd_keep_stamp_raster(fz_context *ctx, fz_display_list *picture, fz_matrix ctm, fz_irect *box);

/* Forgets the kept pixels of a picture that is being dropped. */
void ofd_forget_stamp_rasters(fz_context *ctx, fz_display_list *picture);

/* The pixels of the top pixmap under one seal placement, copied before
 * the seal is drawn over them. */
struct ofd_stamp_backdrop;

/* With a top pixmap set: 1 when nothing needs drawing for the placement
 * `stamp` of the signature list `list` (its area `shown` in device pixels,
 * `ctm` the page's matrix): it misses the pixmap, or it was drawn before
 * over the very pixels now under it and its drawn pixels are back.  Else
 * 0, and *backdrop holds a copy of the pixels under it when the placement
 * was drawn before (else null: a placement drawn once is only noted),
 * handed after drawing to ofd_keep_drawn_stamp(), or on failure to
 * ofd_drop_stamp_backdrop(). */
int ofd_put_back_drawn_stamp(fz_context *ctx, const void *list, const void *stamp, fz_rect shown,
                             fz_matrix ctm, ofd_stamp_backdrop **backdrop);
/* Keeps the pixels drawn over the backdrop in the store; takes the backdrop.
 * Never throws: a drawing that cannot be kept is drawn again next time. */
void ofd_keep_drawn_stamp(fz_context *ctx, ofd_stamp_backdrop *backdrop);
void ofd_drop_stamp_backdrop(fz_context *ctx, ofd_stamp_backdrop *backdrop);
/* Forgets the drawn seals of a signature list that is being dropped. */
void ofd_forget_drawn_stamps(fz_context *ctx, const void *list);

#endif /* OFD_STAMP_RASTER_H */
