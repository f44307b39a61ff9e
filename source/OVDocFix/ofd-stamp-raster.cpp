/*
 * ofd-stamp-raster.cpp: seal pictures kept as pixels (see
 * ofd-stamp-raster.h).
 *
 * The seal is drawn inside an isolated group that multiplies with the page,
 * so what its vectors give is a transparent picture of its own before it
 * meets the page.  Drawing the picture's display list into a cleared
 * picture of the same colour space, with the same matrix and a draw device
 * of its own, gives those very pixels (a draw device clipped to fewer
 * pixels gives the same values in them: banded drawing relies on that);
 * filling that picture one to one at whole pixels into the group paints
 * them unchanged.  The pixels are keyed by the picture, the colour space
 * and the exact matrix, so a seal drawn at another place or zoom is drawn
 * anew.
 */
#include "ofd-stamp-raster.h"
#include "zel-drawing-clock.h"

#include <string.h>

/* Largest picture kept for one placement: beyond it the vectors are drawn. */
#define OFD_MAX_STAMP_RASTER_BYTES ((size_t)16 << 20)

/* Pictures of placements one drawing keeps for the next: a seal placed
 * in a thousand places, each a picture of its own, would otherwise fill
 * the whole store with pictures used once. */
#define OFD_STAMP_RASTERS_KEPT_BYTES ((size_t)32 << 20)

static thread_local fz_colorspace *ofd_raster_target;
static thread_local fz_pixmap *ofd_raster_top;
static thread_local size_t ofd_rasters_kept;

void ofd_set_stamp_raster_target(fz_colorspace *cs, fz_pixmap *top)
{
    ofd_raster_target = cs;
    ofd_raster_top = cs ? top : nullptr;
    ofd_rasters_kept = 0;
}

/* What the seals drawn on this thread left out, "" for nothing: the
 * screen draws seals after the page's recorded lists, so what they leave
 * out is told apart from what the lists did. */
static thread_local char ofd_seal_shortfall[160];

void ofd_note_seal_shortfall(const char *reason)
{
    if (reason && !ofd_seal_shortfall[0])
        fz_strlcpy(ofd_seal_shortfall, reason, sizeof ofd_seal_shortfall);
}

const char *ofd_run_seals_as_pixels(fz_context *ctx, fz_page *page, fz_device *dev, fz_matrix ctm,
                                    fz_pixmap *top, fz_cookie *cookie)
{
    ofd_seal_shortfall[0] = 0;
    ofd_set_stamp_raster_target(fz_pixmap_colorspace(ctx, top), top);
    fz_try(ctx) fz_run_page_widgets(ctx, page, dev, ctm, cookie);
    fz_always(ctx) ofd_set_stamp_raster_target(nullptr, nullptr);
    fz_catch(ctx) fz_rethrow(ctx);
    return ofd_seal_shortfall[0] ? ofd_seal_shortfall : nullptr;
}

struct ofd_stamp_raster {
    fz_storable storable;
    fz_image *image;
    fz_irect box;
};

struct ofd_stamp_raster_key {
    int refs;
    const fz_display_list *picture; /* forgotten before the list is dropped */
    const fz_colorspace *cs;
    fz_matrix ctm;
};

/* FNV-1a over the 32-bit words of a key's numbers. */
static uint32_t ofd_hash_words(uint32_t h, const void *data, size_t words)
{
    uint32_t w[10];
    memcpy(w, data, words * sizeof w[0]);
    for (size_t i = 0; i < words; i++)
        h = (h ^ w[i]) * 16777619u;
    return h;
}

/* Keys of both kinds begin with their reference count, counted atomically:
 * the store is shared by every thread's context. */
static void *ofd_counted_key_keep(fz_context *ctx, void *key)
{
    __atomic_add_fetch(static_cast<int *>(key), 1, __ATOMIC_RELAXED);
    return key;
}

static void ofd_counted_key_drop(fz_context *ctx, void *key)
{
    if (__atomic_sub_fetch(static_cast<int *>(key), 1, __ATOMIC_ACQ_REL) == 0)
        fz_free(ctx, key);
}

static int ofd_raster_key_hash(fz_context *ctx, fz_store_hash *hash, void *key)
{
    ofd_stamp_raster_key *k = static_cast<ofd_stamp_raster_key *>(key);
    hash->u.pi.ptr = k->picture;
    hash->u.pi.i = (int)ofd_hash_words(2166136261u, &k->ctm, 6);
    return 1;
}

static int ofd_raster_key_cmp(fz_context *ctx, void *a, void *b)
{
    ofd_stamp_raster_key *ka = static_cast<ofd_stamp_raster_key *>(a);
    ofd_stamp_raster_key *kb = static_cast<ofd_stamp_raster_key *>(b);
    return !(ka->picture == kb->picture && ka->cs == kb->cs && !memcmp(&ka->ctm, &kb->ctm, sizeof ka->ctm));
}

static void ofd_raster_key_format(fz_context *ctx, char *buf, size_t size, void *key)
{
    fz_snprintf(buf, size, "(seal picture %p)", static_cast<ofd_stamp_raster_key *>(key)->picture);
}

static const fz_store_type ofd_stamp_raster_type = {
    "ofd_stamp_raster", ofd_raster_key_hash, ofd_counted_key_keep, ofd_counted_key_drop,
    ofd_raster_key_cmp, ofd_raster_key_format, nullptr};

static void ofd_drop_stamp_raster(fz_context *ctx, fz_storable *s)
{
    ofd_stamp_raster *r = reinterpret_cast<ofd_stamp_raster *>(s);
    fz_drop_image(ctx, r->image);
    fz_free(ctx, r);
}

/* Draws the picture into a new transparent picture of the box. */
static fz_image *ofd_draw_stamp_raster(fz_context *ctx, fz_display_list *picture, fz_colorspace *cs,
                                       fz_matrix ctm, fz_irect box)
{
    fz_pixmap *pix = fz_new_pixmap_with_bbox(ctx, cs, box, nullptr, 1);
    fz_device *dev = nullptr;
    fz_image *image = nullptr;
    fz_var(dev);
    fz_try(ctx)
    {
        fz_clear_pixmap(ctx, pix);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        fz_cookie *cookie = engine_drawing_cookie();
        fz_run_display_list(ctx, picture, dev, ctm, fz_infinite_rect, cookie);
        /* A picture the drawing's clock cut short is not kept. */
        if (cookie && cookie->abort)
            engine_drawing_unwind(ctx, dev);
        fz_close_device(ctx, dev);
        if (!cookie || !cookie->abort)
            image = fz_new_image_from_pixmap(ctx, pix, nullptr);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx) fz_rethrow(ctx);
    return image;
}

fz_image *ofd_keep_stamp_raster(fz_context *ctx, fz_display_list *picture, fz_matrix ctm, fz_irect *box)
{
    fz_colorspace *cs = ofd_raster_target;
    if (!cs || !picture)
        return nullptr;
    ofd_stamp_raster_key probe = {1, picture, cs, ctm};
    ofd_stamp_raster *kept = static_cast<ofd_stamp_raster *>(
        fz_find_item(ctx, ofd_drop_stamp_raster, &probe, &ofd_stamp_raster_type));
    if (kept) {
        fz_image *image = fz_keep_image(ctx, kept->image);
        *box = kept->box;
        fz_drop_storable(ctx, &kept->storable);
        return image;
    }
    fz_irect b = fz_irect_from_rect(fz_transform_rect(fz_bound_display_list(ctx, picture), ctm));
    int64_t w = (int64_t)b.x1 - b.x0, h = (int64_t)b.y1 - b.y0;
    size_t n = (size_t)fz_colorspace_n(ctx, cs) + 1;
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384 || (size_t)(w * h) * n > OFD_MAX_STAMP_RASTER_BYTES)
        return nullptr;
    /* Past what a drawing keeps, the placement is drawn from its vectors,
     * into the same isolated group: the same pixels, and no picture made
     * and freed for each one. */
    const size_t bytes = (size_t)(w * h) * n;
    if (ofd_rasters_kept + bytes > OFD_STAMP_RASTERS_KEPT_BYTES)
        return nullptr;
    fz_image *image = ofd_draw_stamp_raster(ctx, picture, cs, ctm, b);
    if (!image)
        return nullptr;
    ofd_rasters_kept += bytes;
    ofd_stamp_raster *raster = nullptr;
    ofd_stamp_raster_key *key = nullptr;
    fz_var(raster);
    fz_var(key);
    fz_try(ctx)
    {
        raster = fz_malloc_struct(ctx, ofd_stamp_raster);
        FZ_INIT_STORABLE(raster, 1, ofd_drop_stamp_raster);
        raster->image = fz_keep_image(ctx, image);
        raster->box = b;
        key = fz_malloc_struct(ctx, ofd_stamp_raster_key);
        *key = probe;
        void *existing = fz_store_item(ctx, key, raster, bytes + sizeof *raster + sizeof *key,
                                       &ofd_stamp_raster_type);
        if (existing)
            fz_drop_storable(ctx, static_cast<fz_storable *>(existing));
    }
    fz_always(ctx)
    {
        if (raster)
            fz_drop_storable(ctx, &raster->storable);
        if (key)
            ofd_counted_key_drop(ctx, key);
    }
    fz_catch(ctx)
    {
        /* Not kept: this drawing still uses the pixels made. */
        if (fz_caught(ctx) == FZ_ERROR_MEMORY) {
            fz_drop_image(ctx, image);
            fz_rethrow(ctx);
        }
    }
    *box = b;
    return image;
}

static int ofd_raster_of_picture(fz_context *ctx, void *picture, void *key)
{
    return static_cast<ofd_stamp_raster_key *>(key)->picture == picture;
}

void ofd_forget_stamp_rasters(fz_context *ctx, fz_display_list *picture)
{
    if (picture)
        fz_filter_store(ctx, ofd_raster_of_picture, picture, &ofd_stamp_raster_type);
}

/* ---- whole drawn seals ------------------------------------------------ */

struct ofd_drawn_stamp_key {
    int refs;
    const void *list;  /* forgotten before the list is dropped */
    const void *stamp;
    const fz_colorspace *cs;
    fz_matrix ctm;
    fz_irect under;
};

/* The pixels of one placement's box on the top pixmap before and after the
 * seal was drawn.  Drawing a seal changes no pixel outside its area's box
 * (the clip and the group it is drawn in are cut to that box), and each
 * pixel it changes comes from that pixel alone and the seal: over the same
 * pixels it gives the same pixels. */
struct ofd_stamp_backdrop {
    fz_storable storable;
    fz_pixmap *top;           /* while pending only: not kept */
    ofd_drawn_stamp_key key;  /* while pending only */
    fz_irect under;
    size_t row;               /* bytes of one row of the box */
    unsigned char *before, *after;
};

static int ofd_drawn_key_hash(fz_context *ctx, fz_store_hash *hash, void *key)
{
    ofd_drawn_stamp_key *k = static_cast<ofd_drawn_stamp_key *>(key);
    hash->u.pi.ptr = k->stamp;
    hash->u.pi.i = (int)ofd_hash_words(ofd_hash_words(2166136261u, &k->ctm, 6), &k->under, 4);
    return 1;
}

static int ofd_drawn_key_cmp(fz_context *ctx, void *a, void *b)
{
    ofd_drawn_stamp_key *ka = static_cast<ofd_drawn_stamp_key *>(a);
    ofd_drawn_stamp_key *kb = static_cast<ofd_drawn_stamp_key *>(b);
    return !(ka->list == kb->list && ka->stamp == kb->stamp && ka->cs == kb->cs &&
             !memcmp(&ka->ctm, &kb->ctm, sizeof ka->ctm) &&
             !memcmp(&ka->under, &kb->under, sizeof ka->under));
}

static void ofd_drawn_key_format(fz_context *ctx, char *buf, size_t size, void *key)
{
    fz_snprintf(buf, size, "(drawn seal %p)", static_cast<ofd_drawn_stamp_key *>(key)->stamp);
}

static const fz_store_type ofd_drawn_stamp_type = {
    "ofd_drawn_stamp", ofd_drawn_key_hash, ofd_counted_key_keep, ofd_counted_key_drop,
    ofd_drawn_key_cmp, ofd_drawn_key_format, nullptr};

static void ofd_drop_drawn_stamp(fz_context *ctx, fz_storable *s)
{
    ofd_stamp_backdrop *b = reinterpret_cast<ofd_stamp_backdrop *>(s);
    fz_free(ctx, b->before);
    fz_free(ctx, b);
}

/* The first byte of the box's row y (0 = its top row) on the pixmap. */
static unsigned char *ofd_top_row(fz_context *ctx, fz_pixmap *top, fz_irect under, int y)
{
    size_t down = (size_t)(under.y0 - fz_pixmap_y(ctx, top) + y) * fz_pixmap_stride(ctx, top);
    size_t across = (size_t)(under.x0 - fz_pixmap_x(ctx, top)) * fz_pixmap_components(ctx, top);
    return fz_pixmap_samples(ctx, top) + down + across;
}

static bool ofd_same_backdrop(fz_context *ctx, fz_pixmap *top, const ofd_stamp_backdrop *kept)
{
    for (int y = 0; y < kept->under.y1 - kept->under.y0; y++)
        if (memcmp(ofd_top_row(ctx, top, kept->under, y), kept->before + (size_t)y * kept->row,
                   kept->row))
            return false;
    return true;
}

/* Copies the box between the pixmap and rows of `row` bytes. */
static void ofd_copy_box(fz_context *ctx, fz_pixmap *top, fz_irect under, size_t row,
                         unsigned char *rows, bool to_top)
{
    for (int y = 0; y < under.y1 - under.y0; y++) {
        unsigned char *p = ofd_top_row(ctx, top, under, y);
        if (to_top)
            memcpy(p, rows + (size_t)y * row, row);
        else
            memcpy(rows + (size_t)y * row, p, row);
    }
}

static void ofd_store_drawn_stamp(fz_context *ctx, ofd_stamp_backdrop *b);

/* What is kept for this placement: 1 its pixels were put back, 0 it was
 * drawn before (its drawing is worth keeping), -1 it was never drawn. */
static int ofd_find_drawn_stamp(fz_context *ctx, const ofd_drawn_stamp_key *probe, fz_pixmap *top)
{
    ofd_stamp_backdrop *kept = static_cast<ofd_stamp_backdrop *>(
        fz_find_item(ctx, ofd_drop_drawn_stamp, (void *)probe, &ofd_drawn_stamp_type));
    if (!kept)
        return -1;
    bool same = kept->before && ofd_same_backdrop(ctx, top, kept);
    if (same)
        ofd_copy_box(ctx, top, kept->under, kept->row, kept->after, true);
    fz_drop_storable(ctx, &kept->storable);
    return same ? 1 : 0;
}

/* Notes that the placement was drawn, without its pixels: a page drawn only
 * once (a page picture written to a file) keeps no copies of its pixels,
 * which would hold memory the pictures of the next pages could reuse. */
static void ofd_mark_drawn_stamp(fz_context *ctx, const ofd_drawn_stamp_key *probe)
{
    ofd_stamp_backdrop *b = nullptr;
    fz_var(b);
    fz_try(ctx) b = fz_malloc_struct(ctx, ofd_stamp_backdrop);
    fz_catch(ctx) return;
    FZ_INIT_STORABLE(b, 1, ofd_drop_drawn_stamp);
    b->key = *probe;
    b->under = probe->under;
    ofd_store_drawn_stamp(ctx, b);
}

int ofd_put_back_drawn_stamp(fz_context *ctx, const void *list, const void *stamp, fz_rect shown,
                             fz_matrix ctm, ofd_stamp_backdrop **backdrop)
{
    *backdrop = nullptr;
    fz_pixmap *top = ofd_raster_top;
    if (!top)
        return 0;
    fz_irect under = fz_intersect_irect(fz_irect_from_rect(shown), fz_pixmap_bbox(ctx, top));
    if (fz_is_empty_irect(under))
        return 1;
    ofd_drawn_stamp_key probe = {1, list, stamp, fz_pixmap_colorspace(ctx, top), ctm, under};
    int found = ofd_find_drawn_stamp(ctx, &probe, top);
    if (found > 0)
        return 1;
    size_t row = (size_t)(under.x1 - under.x0) * fz_pixmap_components(ctx, top);
    size_t bytes = row * (size_t)(under.y1 - under.y0);
    if (bytes > OFD_MAX_STAMP_RASTER_BYTES / 2)
        return 0;
    if (found < 0) {
        ofd_mark_drawn_stamp(ctx, &probe);
        return 0;
    }
    ofd_stamp_backdrop *b = fz_malloc_struct(ctx, ofd_stamp_backdrop);
    fz_try(ctx) b->before = static_cast<unsigned char *>(fz_malloc(ctx, 2 * bytes));
    fz_catch(ctx)
    {
        fz_free(ctx, b);
        fz_rethrow(ctx);
    }
    FZ_INIT_STORABLE(b, 1, ofd_drop_drawn_stamp);
    b->top = top;
    b->key = probe;
    b->under = under;
    b->row = row;
    b->after = b->before + bytes;
    ofd_copy_box(ctx, top, under, row, b->before, false);
    *backdrop = b;
    return 0;
}

void ofd_drop_stamp_backdrop(fz_context *ctx, ofd_stamp_backdrop *backdrop)
{
    if (backdrop)
        fz_drop_storable(ctx, &backdrop->storable);
}

void ofd_keep_drawn_stamp(fz_context *ctx, ofd_stamp_backdrop *b)
{
    if (!b)
        return;
    ofd_copy_box(ctx, b->top, b->under, b->row, b->after, false);
    b->top = nullptr;
    ofd_store_drawn_stamp(ctx, b);
}

/* Stores b in place of what was kept for its placement (a mark, or pixels
 * drawn over other pixels); takes b.  Never throws. */
static void ofd_store_drawn_stamp(fz_context *ctx, ofd_stamp_backdrop *b)
{
    ofd_drawn_stamp_key *key = nullptr;
    fz_var(key);
    fz_try(ctx)
    {
        key = fz_malloc_struct(ctx, ofd_drawn_stamp_key);
        *key = b->key;
        fz_remove_item(ctx, ofd_drop_drawn_stamp, key, &ofd_drawn_stamp_type);
        size_t size = sizeof *b + sizeof *key + 2 * b->row * (size_t)(b->under.y1 - b->under.y0);
        void *existing = fz_store_item(ctx, key, b, size, &ofd_drawn_stamp_type);
        if (existing)
            fz_drop_storable(ctx, static_cast<fz_storable *>(existing));
    }
    fz_always(ctx)
    {
        if (key)
            ofd_counted_key_drop(ctx, key);
        fz_drop_storable(ctx, &b->storable);
    }
    fz_catch(ctx)
    {
        /* Not kept: drawn again next time. */
    }
}

static int ofd_drawn_stamp_of_list(fz_context *ctx, void *list, void *key)
{
    return static_cast<ofd_drawn_stamp_key *>(key)->list == list;
}

void ofd_forget_drawn_stamps(fz_context *ctx, const void *list)
{
    if (list)
        fz_filter_store(ctx, ofd_drawn_stamp_of_list, (void *)list, &ofd_drawn_stamp_type);
}
