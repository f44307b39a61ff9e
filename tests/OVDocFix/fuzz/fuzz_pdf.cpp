// libFuzzer target: a PDF file from memory drawn the way the engine draws
// PDF pages.  Open it with MuPDF, count its pages, and for page 1 (and the
// last page when there are more): inside a drawing of the thread's clock,
// weigh the JPEG 2000 pictures MuPDF would decode on loading them, record
// the page's contents, then its annotations and widgets, through the
// weighing device in front of a display list, as the engine records a
// page's lists; replay the lists into a small picture (the page in 96 x 96
// pixels) and again at four times that scale, unwinding what a replay the
// clock cut left open.  The glyph outlines the weighing device keeps are
// the document's, shared by its pages and dropped with it.  Page 1's text
// is read as text extraction reads it.  Any failure must come back as a
// MuPDF error or a drawing cut short, never as a crash or a hang.
#include "ofd-imp.h"
#include "zel-drawing-clock.h"
#include "zel-memory.h"
#include "zel-pdf-pictures.h"
#include "fuzz-context.h"

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

/* A hostile page ends fast; ordinary pages draw well inside this. */
static const int64_t fuzz_drawing_ms = 200;

/* Records one list of the page through a weighing device at `scale`:
 * contents (which = 0) or annotations and widgets (which = 1). */
static fz_display_list *fuzz_record(fz_context *ctx, fz_page *page, fz_rect bounds, double scale,
                                    int which, ofd_glyph_shapes **glyphs)
{
    fz_display_list *list = nullptr;
    fz_device *dev = nullptr, *weigh = nullptr;
    engine_pdf_stand_ins *stand_ins = nullptr;
    fz_var(list);
    fz_var(dev);
    fz_var(weigh);
    fz_var(stand_ins);
    fz_try(ctx)
    {
        stand_ins = engine_pdf_weigh_pictures(ctx, page);
        list = fz_new_display_list(ctx, bounds);
        dev = fz_new_list_device(ctx, list);
        weigh = engine_new_weighing_device(ctx, dev, scale, bounds, glyphs);
        fz_cookie *cookie = engine_drawing_cookie();
        if (which == 0) {
            fz_run_page_contents(ctx, page, weigh, fz_identity, cookie);
        } else {
            fz_run_page_annots(ctx, page, weigh, fz_identity, cookie);
            fz_run_page_widgets(ctx, page, weigh, fz_identity, cookie);
        }
        (void)engine_weighing_shortfall(weigh);
        fz_close_device(ctx, weigh);
        fz_drop_device(ctx, weigh);
        weigh = nullptr;
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, weigh);
        fz_drop_device(ctx, dev);
        engine_pdf_take_back_pictures(ctx, stand_ins);
    }
    fz_catch(ctx)
    {
        fz_drop_display_list(ctx, list);
        list = nullptr;
    }
    return list;
}

/* One drawing of the page with `zoom` times the pixels of the page in
 * 96 x 96: its lists recorded at that scale, then replayed. */
static void fuzz_draw(fz_context *ctx, fz_page *page, fz_rect bounds, double zoom,
                      ofd_glyph_shapes **glyphs)
{
    const double w = bounds.x1 - bounds.x0, h = bounds.y1 - bounds.y0;
    if (!(w > 0 && h > 0) || !isfinite(w) || !isfinite(h))
        return;
    const double scale = zoom * 96.0 / (w > h ? w : h);
    const fz_matrix ctm = fz_concat(fz_translate(-bounds.x0, -bounds.y0), fz_scale(scale, scale));
    const fz_irect box = fz_round_rect(fz_transform_rect(bounds, ctm));
    const double pixels = (double)(box.x1 - box.x0) * (double)(box.y1 - box.y0);
    if (!(pixels > 0) || pixels > 1e7)
        return;

    engine_drawing_scope drawing(scale, pixels, true);
    fz_display_list *lists[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; i++)
        lists[i] = fuzz_record(ctx, page, bounds, scale, i, glyphs);
    /* Lists the clock cut are drawn as far as they go. */
    if (drawing.expired())
        drawing.restart();
    else
        drawing.extend();

    fz_pixmap *pix = nullptr;
    fz_device *dev = nullptr;
    fz_var(pix);
    fz_var(dev);
    fz_try(ctx)
    {
        pix = fz_new_pixmap_with_bbox(ctx, fz_device_bgr(ctx), box, nullptr, 1);
        fz_clear_pixmap_with_value(ctx, pix, 255);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        fz_cookie *cookie = drawing.cookie();
        const fz_rect scissor = fz_rect_from_irect(box);
        for (fz_display_list *list : lists)
            if (list)
                fz_run_display_list(ctx, list, dev, ctm, scissor, cookie);
        if (cookie->abort)
            engine_drawing_unwind(ctx, dev);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
        fz_drop_display_list(ctx, lists[0]);
        fz_drop_display_list(ctx, lists[1]);
    }
    fz_catch(ctx) {}
}

/* The page's text through the structured-text device, with the options
 * text extraction gives a PDF page. */
static void fuzz_text(fz_context *ctx, fz_page *page, fz_rect bounds)
{
    fz_stext_page *st = nullptr;
    fz_device *dev = nullptr;
    fz_var(st);
    fz_var(dev);
    fz_try(ctx)
    {
        fz_stext_options opts;
        memset(&opts, 0, sizeof opts);
        opts.flags = FZ_STEXT_MEDIABOX_CLIP;
        st = fz_new_stext_page(ctx, bounds);
        dev = fz_new_stext_device(ctx, st, &opts);
        fz_run_page_contents(ctx, page, dev, fz_identity, nullptr);
        fz_close_device(ctx, dev);
        int chars = 0;
        for (fz_stext_block *b = st->first_block; b; b = b->next)
            if (b->type == FZ_STEXT_BLOCK_TEXT)
                for (fz_stext_line *l = b->u.t.first_line; l; l = l->next)
                    for (fz_stext_char *c = l->first_char; c; c = c->next)
                        chars += c->c != 0;
        (void)chars;
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_stext_page(ctx, st);
    }
    fz_catch(ctx) {}
}

static void fuzz_page(fz_context *ctx, fz_document *doc, int number, bool text,
                      ofd_glyph_shapes **glyphs)
{
    fz_page *page = nullptr;
    fz_var(page);
    fz_try(ctx)
    {
        page = fz_load_page(ctx, doc, number);
        const fz_rect bounds = fz_bound_page(ctx, page);
        fuzz_draw(ctx, page, bounds, 1, glyphs);
        fuzz_draw(ctx, page, bounds, 4, glyphs);
        if (text)
            fuzz_text(ctx, page, bounds);
    }
    fz_always(ctx) fz_drop_page(ctx, page);
    fz_catch(ctx) {}
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fz_register_document_handlers(fuzz_context());
    ofd_set_drawing_time_limit(fuzz_drawing_ms);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fz_context *ctx = fuzz_context();
    fz_stream *stm = nullptr;
    fz_document *doc = nullptr;
    ofd_glyph_shapes *glyphs = nullptr;
    fz_var(stm);
    fz_var(doc);
    fz_try(ctx)
    {
        stm = fz_open_memory(ctx, data, size);
        doc = fz_open_document_with_stream(ctx, "application/pdf", stm);
        const int count = fz_count_pages(ctx, doc);
        if (count > 0)
            fuzz_page(ctx, doc, 0, true, &glyphs);
        if (count > 1)
            fuzz_page(ctx, doc, count - 1, false, &glyphs);
    }
    fz_always(ctx)
    {
        ofd_drop_glyph_store(ctx, &glyphs);
        fz_drop_document(ctx, doc);
        fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx) {}
    /* MuPDF's store keeps what pages decoded for the next input: empty it,
     * so that one input's pictures and fonts are not another's. */
    fz_empty_store(ctx);
    return 0;
}
