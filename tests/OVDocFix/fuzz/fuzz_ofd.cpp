// libFuzzer target: an OFD package from memory through the reader, as the
// engine uses it: open, count pages, bound and draw page 1 at a small size.
// Any failure must come back as a MuPDF error, never as a crash or a hang.
#include "ofd-imp.h"
#include "zel-memory.h"

#include <stddef.h>
#include <stdint.h>

/* Memory the reader may hold for one input, through the engine's own
 * counting allocator: a small file that asks for gigabytes fails with a
 * MuPDF memory error, as it does in the engine, instead of ending the run
 * at the fuzzer's RSS limit. */
static const size_t fuzz_memory_budget = 512u << 20;

static fz_context *fuzz_context()
{
    static fz_context *ctx = [] {
        fz_context *c = fz_new_context(&engine_budget_allocator, nullptr, 32 << 20);
        engine_budget_context(c, engine_new_budget(fuzz_memory_budget));
        fz_set_warning_callback(c, [](void *, const char *) {}, nullptr);
        fz_set_error_callback(c, [](void *, const char *) {}, nullptr);
        return c;
    }();
    return ctx;
}

static void fuzz_draw_first_page(fz_context *ctx, fz_document *doc)
{
    fz_page *page = nullptr;
    fz_pixmap *pix = nullptr;
    fz_device *dev = nullptr;
    fz_var(page);
    fz_var(pix);
    fz_var(dev);
    fz_try(ctx)
    {
        page = fz_load_page(ctx, doc, 0);
        fz_rect r = fz_bound_page(ctx, page);
        float w = r.x1 - r.x0, h = r.y1 - r.y0;
        float k = 96.0f / (w > h ? w : h); /* the page in 96 x 96 pixels */
        fz_matrix ctm = fz_concat(fz_translate(-r.x0, -r.y0), fz_scale(k, k));
        fz_irect box = fz_round_rect(fz_transform_rect(r, ctm));
        pix = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, nullptr, 0);
        fz_clear_pixmap_with_value(ctx, pix, 255);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        fz_run_page(ctx, page, dev, ctm, nullptr);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fz_context *ctx = fuzz_context();
    fz_stream *stm = nullptr;
    fz_document *doc = nullptr;
    fz_var(stm);
    fz_var(doc);
    fz_try(ctx)
    {
        stm = fz_open_memory(ctx, data, size);
        doc = ofd_open_document(ctx, stm, 0, -1);
        if (fz_count_pages(ctx, doc) > 0)
            fuzz_draw_first_page(ctx, doc);
    }
    fz_always(ctx)
    {
        fz_drop_document(ctx, doc);
        fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx) {}
    return 0;
}
