/*
 * zel-text.cpp: the text of a page, glyph by glyph.
 *
 * MuPDF's structured text of the page content (annotations and seals are
 * not page text) is flattened into one array of glyphs in MuPDF's order:
 * blocks, lines, characters, which is the order the page draws its text
 * and, for real documents, their reading order.  Each glyph has its
 * character, its box in page pixels and the number of its line on the
 * page, which neighbouring glyphs share.
 */
#include "zel-imp.h"

#include <stdlib.h>
#include <string.h>

struct zel_glyph_s {
    int character;
    int line;
    fz_rect box; /* page pixels */
};

struct zel_text_s {
    int count;
    zel_glyph_s *glyphs; /* malloc'd */
};

static zel_result engine_check_page(fz_page_s *p)
{
    if (!p)
        return engine_set_error(nullptr, ZEL_ERROR_ARGUMENT, "null page");
    if (p->doc->closed)
        return engine_set_error(p->doc, ZEL_ERROR_CLOSED, nullptr);
    engine_note_incomplete(p->doc, 0, nullptr);
    return ZEL_OK;
}

static int engine_count_chars(fz_stext_page *st)
{
    int n = 0;
    for (fz_stext_block *b = st->first_block; b; b = b->next)
        if (b->type == FZ_STEXT_BLOCK_TEXT)
            for (fz_stext_line *l = b->u.t.first_line; l; l = l->next)
                for (fz_stext_char *c = l->first_char; c; c = c->next)
                    n++;
    return n;
}

/* Copies the characters of st into out (count glyphs), boxes through m. */
static void engine_flatten_text(fz_stext_page *st, fz_matrix m, zel_text_s *out)
{
    int i = 0, line = 0;
    for (fz_stext_block *b = st->first_block; b; b = b->next) {
        if (b->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (fz_stext_line *l = b->u.t.first_line; l; l = l->next, line++) {
            for (fz_stext_char *c = l->first_char; c && i < out->count; c = c->next, i++) {
                zel_glyph_s &g = out->glyphs[i];
                g.character = c->c;
                g.line = line;
                g.box = fz_transform_rect(fz_rect_from_quad(c->quad), m);
            }
        }
    }
}

extern "C" {

ZEL_API zel_result zel_page_load_text(fz_page_s *p, zel_text_s **out)
{
    if (out)
        *out = nullptr;
    zel_result rc = engine_check_page(p);
    if (rc != ZEL_OK)
        return rc;
    if (!out)
        return engine_set_error(p->doc, ZEL_ERROR_ARGUMENT, "no place for the text");
    zel_text_s *text = static_cast<zel_text_s *>(calloc(1, sizeof *text));
    if (!text)
        return engine_set_error(p->doc, ZEL_ERROR_MEMORY, nullptr);
    fz_context *ctx = p->doc->ctx;
    fz_stext_page *st = nullptr;
    fz_var(st);
    fz_try(ctx)
    {
        fz_stext_options opts;
        memset(&opts, 0, sizeof opts);
        /* OFD places every character the writer meant, spaces included:
         * guessing spaces from gaps would split spaced-out titles ("测 试")
         * and break searches.  PDF writers often leave spaces out. */
        opts.flags = FZ_STEXT_MEDIABOX_CLIP |
                     (p->doc->format == ZEL_FORMAT_OFD ? FZ_STEXT_INHIBIT_SPACES : 0);
        engine_clear_shortfall(p->page);
        st = fz_new_stext_page_from_page(ctx, p->page, &opts);
        engine_note_incomplete(p->doc, p->number, engine_page_shortfall(p->page));
        text->count = engine_count_chars(st);
        if (text->count > 0) {
            text->glyphs = static_cast<zel_glyph_s *>(
                malloc(sizeof(zel_glyph_s) * (size_t)text->count));
            if (!text->glyphs)
                fz_throw(ctx, FZ_ERROR_MEMORY, "no memory for %d glyphs", text->count);
            engine_flatten_text(st, engine_page_px_matrix(p->doc, p->bounds), text);
        }
    }
    fz_always(ctx) fz_drop_stext_page(ctx, st);
    fz_catch(ctx) rc = engine_fail_caught(p->doc, ctx, ZEL_ERROR_RENDER);
    if (rc != ZEL_OK) {
        free(text->glyphs);
        free(text);
        return rc;
    }
    *out = text;
    return ZEL_OK;
}

ZEL_API int zel_page_glyph_count(fz_page_s *p, zel_text_s *text)
{
    return p && text ? text->count : 0;
}

ZEL_API zel_glyph_s *zel_page_get_glyph(fz_page_s *p, zel_text_s *text, int index)
{
    if (!p || !text || index < 0 || index >= text->count)
        return nullptr;
    return &text->glyphs[index];
}

ZEL_API zel_result zel_page_get_glyph_info(fz_page_s *p, zel_glyph_s *g, int *character,
                                           float *left, float *top, float *width, float *height,
                                           int *text_ref)
{
    if (!p || !g)
        return engine_set_error(p ? p->doc : nullptr, ZEL_ERROR_ARGUMENT, "null page or glyph");
    if (character)
        *character = g->character;
    if (left)
        *left = g->box.x0;
    if (top)
        *top = g->box.y0;
    if (width)
        *width = g->box.x1 - g->box.x0;
    if (height)
        *height = g->box.y1 - g->box.y0;
    if (text_ref)
        *text_ref = g->line;
    return ZEL_OK;
}

ZEL_API void zel_page_free_text(fz_page_s *p, zel_text_s *text)
{
    (void)p;
    if (!text)
        return;
    free(text->glyphs);
    free(text);
}

} /* extern "C" */
