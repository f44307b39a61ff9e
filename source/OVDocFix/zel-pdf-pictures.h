/*
 * zel-pdf-pictures.h: a PDF page's JPEG 2000 pictures weighed before the
 * page runs (zel-pdf-pictures.cpp).
 */
#ifndef ZEL_PDF_PICTURES_H
#define ZEL_PDF_PICTURES_H

#include <mupdf/fitz.h>

struct engine_pdf_stand_ins;

/* Weighs the JPEG 2000 pictures the page's resources and annotations name
 * before it runs, inside the drawing that runs it: one too heavy to decode
 * gets a stand-in in MuPDF's store that the weighing device refuses, the
 * others are counted in the drawing's forecast.  What the interpreter will
 * read again (forms using forms) is foreseen too, and a Type 3 font whose
 * glyph procedure would read too much in one call gets a stand-in loaded
 * without that glyph.  Null when nothing was placed (nothing to take
 * back). */
engine_pdf_stand_ins *engine_pdf_weigh_pictures(fz_context *ctx, fz_page *page);
/* Takes the stand-ins out of the store once the page has run (null: none). */
void engine_pdf_take_back_pictures(fz_context *ctx, engine_pdf_stand_ins *stand_ins);

/* Whether a Type 3 glyph was left out of a font placed for the page (a
 * road with no weighing device in front, which would say so, tells it:
 * "(at a glyph)"). */
bool engine_pdf_left_out_glyphs(const engine_pdf_stand_ins *stand_ins);
/* Whether the Type 3 glyph was left out of its font, loaded for the page
 * under way without it as its procedure would read too much again. */
bool engine_pdf_glyph_left_out(fz_font *font, int gid);

#endif
