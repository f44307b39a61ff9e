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

#include <string.h>

/* Largest picture kept for one placement: beyond it the vectors are drawn. */
#define OFD_MAX_STAMP_RASTER_BYTES ((size_t)16 << 20)

static thread_local fz_colorspace *ofd_raster_target;

void ofd_set_stamp_raster_target(fz_colorspace *cs)
{
    ofd_raster_target = cs;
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

static int ofd_raster_key_hash(fz_context *ctx, fz_store_hash *hash, void *key)
{
    ofd_stamp_raster_key *k = static_cast<ofd_stamp_raster_key *>(key);
    uint32_t bits[6];
    memcpy(bits, &k->ctm, sizeof bits);
    uint32_t h = 2166136261u;
    for (uint32_t b : bits)
        h = (h ^ b) * 16777619u;
    hash->u.pi.ptr = k->picture;
    hash->u.pi.i = (int)h;
    return 1;
}

/* Counted atomically: the store is shared by every thread's context. */
static void *ofd_raster_key_keep(fz_context *ctx, void *key)
{
    __atomic_add_fetch(&static_cast<ofd_stamp_raster_key *>(key)->refs, 1, __ATOMIC_RELAXED);
    return key;
}

static void ofd_raster_key_drop(fz_context *ctx, void *key)
{
    ofd_stamp_raster_key *k = static_cast<ofd_stamp_raster_key *>(key);
    if (__atomic_sub_fetch(&k->refs, 1, __ATOMIC_ACQ_REL) == 0)
        fz_free(ctx, k);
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
    "ofd_stamp_raster", ofd_raster_key_hash, ofd_raster_key_keep, ofd_raster_key_drop,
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
        fz_run_display_list(ctx, picture, dev, ctm, fz_infinite_rect, nullptr);
        fz_close_device(ctx, dev);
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
    fz_image *image = ofd_draw_stamp_raster(ctx, picture, cs, ctm, b);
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
        void *existing = fz_store_item(ctx, key, raster, (size_t)(w * h) * n + sizeof *raster + sizeof *key,
                                       &ofd_stamp_raster_type);
        if (existing)
            fz_drop_storable(ctx, static_cast<fz_storable *>(existing));
    }
    fz_always(ctx)
    {
        if (raster)
            fz_drop_storable(ctx, &raster->storable);
        if (key)
            ofd_raster_key_drop(ctx, key);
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
