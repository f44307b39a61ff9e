/*
 * zel-text-imp.h: the page-text model shared by zel-text.cpp (the cache and
 * the glyph calls), zel-text-extract.cpp (reading a page into glyphs in
 * reading order) and zel-search.cpp (keyword search).
 *
 * One page's text is an array of glyphs in reading order.  Each glyph knows
 * its character, its quad in page pixels, the reading line it belongs to,
 * what separates it from the glyph before it (nothing, a gap that reads as
 * a space, or a line end) and its source in the file (the OFD TextObject
 * that drew it; for PDF the block and line of MuPDF's structured text).
 *
 * Texts are kept per document, keyed by the page's identity (OFD: the
 * page's serial in its DocBody; PDF: the page object's number), so that a
 * page read once is never read again while it stays in the cache, whatever
 * handle or position it is asked for by.  A text handed out is a counted
 * reference: the cache holds one, every zel_page_load_text() and every
 * search cursor one more.  Texts are plain malloc'd memory and hold nothing
 * of MuPDF, so a reference may outlive the document.
 */
#ifndef ZEL_TEXT_IMP_H
#define ZEL_TEXT_IMP_H

#include "zel-imp.h"

#include <stdint.h>

struct zel_glyph_s {
    int character;  /* Unicode code point */
    int source;     /* OFD: TextObject ID; PDF: block << 16 | line in block */
    int line_break; /* reading line << 2 | ZEL_GLYPH_JOINED, _SPACE or _LINE */
    fz_quad quad;   /* page pixels */
};

/* Identity of a page's text: the scope (an OFD DocBody, or null for PDF)
 * and the page's number in it that no edit changes. */
struct engine_text_key {
    const void *scope;
    uint32_t id;
};

struct zel_text_s {
    int refs;
    int count;
    zel_glyph_s *glyphs; /* count, malloc'd */
    /* The document's cache: its key and the neighbours in the LRU list,
     * while the cache holds the text. */
    int cached;
    engine_text_key key;
    zel_text_s *newer, *older;
};

static inline int engine_glyph_line(const zel_glyph_s *g)
{
    return g->line_break >> 2;
}

static inline int engine_glyph_break(const zel_glyph_s *g)
{
    return g->line_break & 3;
}

/* The bounding box of a glyph's quad. */
fz_rect engine_glyph_box(const zel_glyph_s *g);

/* ---- zel-text-extract.cpp --------------------------------------------- */

/* Reads the page's content text into *out, a new text (one reference, not
 * cached); 0 or a recorded failure code.  OFD glyphs are ordered by
 * baseline into lines, lines top to bottom, glyphs left to right; PDF keeps
 * MuPDF's order.  *complete: nothing of the page was left out (a page over
 * a drawing budget is read as far as it is drawn). */
zel_result engine_extract_text(fz_page_s *p, zel_text_s **out, bool *complete);

/* ---- zel-text.cpp: references and the cache --------------------------- */

zel_text_s *engine_keep_text(zel_text_s *text);
void engine_drop_text(zel_text_s *text);
/* The identity of a loaded page, false when it has none the cache can use. */
bool engine_text_key_of_page(fz_page_s *p, engine_text_key *key);
/* The identity of the page at 0-based index of the document, read before a
 * page edit. */
bool engine_text_key_at(zel_document_s *d, int index, engine_text_key *key);
/* Drops one page's text from the document's cache (after an edit removed
 * or changed the page).  Editors of page content call it. */
void engine_text_forget(zel_document_s *d, const engine_text_key &key);
/* Drops every text of the document's cache (at its close, or after a
 * change that touches every page). */
void engine_text_forget_all(zel_document_s *d);
/* Drops the cache itself, at the document's release. */
void engine_text_release_cache(zel_document_s *d);

/* Whether a character is white space (what a space in a keyword matches),
 * and whether it belongs to CJK writing, whose lines wrap inside words. */
bool engine_is_space(int c);
bool engine_is_cjk(int c);

#endif /* ZEL_TEXT_IMP_H */
