/*
 * zel-pdf-out-image.cpp: pictures written once into a converted PDF.
 *
 * MuPDF 1.21's PDF-writing device adds a new image object (and encodes the
 * picture again) each time a picture is drawn, so a seal stamped on every
 * page, or a logo a template draws, would be written as often as it is
 * shown.  Here each distinct picture becomes one image object of the PDF,
 * painted with "Do" beside the device the way shadings are
 * (zel-pdf-out-shade.cpp).  A picture is known again by its image, or by a
 * digest of its encoded bytes and of what says how to read them: a
 * document may load one picture several times (each signature its own copy
 * of one seal).  Pictures held only as pixels are known by their image.
 */
#include "zel-convert.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <new>

/* The digest of what a picture shows: false for a picture without encoded
 * bytes (or a mask of one). */
static bool engine_image_digest(fz_context *ctx, fz_image *image, fz_md5 *md5, int depth)
{
    fz_compressed_buffer *cb = fz_compressed_image_buffer(ctx, image);
    if (!cb || !cb->buffer || depth > 2)
        return false;
    const int look[] = {image->w,
                        image->h,
                        image->n,
                        image->bpc,
                        (int)image->imagemask,
                        (int)image->interpolate,
                        (int)image->use_colorkey,
                        (int)image->use_decode,
                        (int)image->invert_cmyk_jpeg,
                        (int)image->orientation,
                        image->xres,
                        image->yres,
                        (int)cb->params.type,
                        image->mask != nullptr};
    fz_md5_update(md5, (const unsigned char *)look, sizeof look);
    /* Device colour spaces are shared; any other is the image's own, kept
     * with it for as long as the PDF is written. */
    uintptr_t cs = (uintptr_t)image->colorspace;
    fz_md5_update(md5, (const unsigned char *)&cs, sizeof cs);
    fz_md5_update(md5, (const unsigned char *)image->colorkey, sizeof image->colorkey);
    fz_md5_update(md5, (const unsigned char *)image->decode, sizeof image->decode);
    fz_md5_update(md5, (const unsigned char *)&cb->params.u, sizeof cb->params.u);
    unsigned char *data = nullptr;
    size_t len = fz_buffer_storage(ctx, cb->buffer, &data);
    fz_md5_update_int64(md5, (int64_t)len);
    fz_md5_update(md5, data, len);
    return !image->mask || engine_image_digest(ctx, image->mask, md5, depth + 1);
}

/* The image object written for the picture, or null; *key gets the
 * picture's digest ("" when it has none). */
static pdf_obj *engine_lookup_image(fz_context *ctx, engine_pdf_images *images, fz_image *image,
                                    std::string *key)
{
    auto seen = images->by_image.find(image);
    if (seen != images->by_image.end())
        return seen->second;
    fz_md5 md5;
    fz_md5_init(&md5);
    unsigned char digest[16];
    key->clear();
    if (engine_image_digest(ctx, image, &md5, 0)) {
        fz_md5_final(&md5, digest);
        key->assign((const char *)digest, sizeof digest);
        auto same = images->by_digest.find(*key);
        if (same != images->by_digest.end())
            return same->second;
    }
    return nullptr;
}

/* Keeps the colour spaces a digest of the image names by address. */
static void engine_keep_image_spaces(fz_context *ctx, engine_pdf_images *images, fz_image *image)
{
    for (int depth = 0; image && depth <= 2; depth++, image = image->mask) {
        fz_colorspace *cs = image->colorspace;
        if (cs && !fz_colorspace_is_device(ctx, cs) && images->spaces.insert(cs).second)
            fz_keep_colorspace(ctx, cs);
    }
}

/* What the kept images may hold: an eighth of the document's memory, else
 * 64 MiB.  A document with a picture on every page would otherwise keep
 * them all to the end. */
static size_t engine_image_keep_limit(fz_context *ctx)
{
    const size_t limit = engine_context_memory_limit(ctx);
    return limit ? limit / 8 : (size_t)64 << 20;
}

/* Lets go of the images written first, but the newest, past the limit. */
static void engine_trim_images(fz_context *ctx, engine_pdf_images *images)
{
    const size_t limit = engine_image_keep_limit(ctx);
    while (images->bytes > limit && images->order.size() > 1) {
        fz_image *old = images->order.front().first;
        try {
            engine_keep_image_spaces(ctx, images, old);
        } catch (...) {
            return; /* kept whole rather than known wrongly */
        }
        auto it = images->by_image.find(old);
        pdf_drop_obj(ctx, it->second);
        images->by_image.erase(it);
        images->bytes -= images->order.front().second;
        images->order.pop_front();
        fz_drop_image(ctx, old);
    }
}

/* Notes the image object of the picture under the image (kept) and its
 * digest; the table takes a reference of each. */
static void engine_remember_image(fz_context *ctx, engine_pdf_images *images, fz_image *image,
                                  const std::string &key, pdf_obj *ref)
{
    bool failed = false;
    try {
        auto by_image = images->by_image.emplace(image, nullptr);
        if (by_image.second) {
            const size_t bytes = fz_image_size(ctx, image);
            try {
                images->order.emplace_back(image, bytes);
            } catch (...) {
                images->by_image.erase(by_image.first);
                throw;
            }
            by_image.first->second = pdf_keep_obj(ctx, ref);
            fz_keep_image(ctx, image);
            images->bytes += bytes;
        }
        if (!key.empty()) {
            auto by_digest = images->by_digest.emplace(key, nullptr);
            if (by_digest.second)
                by_digest.first->second = pdf_keep_obj(ctx, ref);
        }
    } catch (...) {
        failed = true;
    }
    if (failed)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory converting a page");
    engine_trim_images(ctx, images);
}

void engine_drop_pdf_images(fz_context *ctx, engine_pdf_images *images)
{
    for (auto &kv : images->by_image) {
        pdf_drop_obj(ctx, kv.second);
        fz_drop_image(ctx, kv.first);
    }
    for (auto &kv : images->by_digest)
        pdf_drop_obj(ctx, kv.second);
    for (fz_colorspace *cs : images->spaces)
        fz_drop_colorspace(ctx, cs);
    images->by_image.clear();
    images->by_digest.clear();
    images->order.clear();
    images->spaces.clear();
    images->bytes = 0;
}

/* Whether JPEG bytes carry Adobe's APP14 marker, looked for among the
 * segments before the scan. */
static bool engine_jpeg_has_adobe_marker(const unsigned char *p, size_t n)
{
    if (n < 4 || p[0] != 0xff || p[1] != 0xd8)
        return false;
    size_t at = 2;
    while (at + 4 <= n) {
        if (p[at] != 0xff)
            return false;
        const unsigned char marker = p[at + 1];
        if (marker == 0xff) { /* fill byte */
            at++;
            continue;
        }
        if (marker == 0xda || marker == 0xd9)
            return false;
        const size_t len = (size_t)p[at + 2] << 8 | p[at + 3];
        if (len < 2 || len > n - at - 2)
            return false;
        if (marker == 0xee && len >= 7 && !memcmp(p + at + 4, "Adobe", 5))
            return true;
        at += 2 + len;
    }
    return false;
}

/* A CMYK JPEG with Adobe's marker stores its samples inverted (Photoshop
 * and PIL write them so).  MuPDF inverts them when it decodes such a
 * picture for the screen, but writes the JPEG into a PDF as it is, where
 * readers take the samples as they stand: the picture showed as its
 * negative in every PDF reader.  The image object says so with a Decode
 * array that turns each component over. */
static void engine_mark_inverted_cmyk(fz_context *ctx, pdf_obj *ref, fz_image *image)
{
    fz_compressed_buffer *cb = fz_compressed_image_buffer(ctx, image);
    if (!cb || !cb->buffer || cb->params.type != FZ_IMAGE_JPEG || !image->invert_cmyk_jpeg ||
        image->imagemask || !image->colorspace || fz_colorspace_n(ctx, image->colorspace) != 4)
        return;
    unsigned char *data = nullptr;
    const size_t len = fz_buffer_storage(ctx, cb->buffer, &data);
    if (!engine_jpeg_has_adobe_marker(data, len))
        return;
    pdf_obj *decode = pdf_dict_put_array(ctx, ref, PDF_NAME(Decode), 8);
    for (int i = 0; i < 4; i++) {
        const float d0 = image->use_decode ? image->decode[2 * i] : 0;
        const float d1 = image->use_decode ? image->decode[2 * i + 1] : 1;
        pdf_array_push_real(ctx, decode, d1);
        pdf_array_push_real(ctx, decode, d0);
    }
}

/* The image object of the picture, added on its first use; borrowed from
 * the table. */
static pdf_obj *engine_image_object(fz_context *ctx, engine_pdf_images *images, pdf_document *pdf,
                                    fz_image *image)
{
    std::string *key = nullptr;
    try {
        key = new std::string;
    } catch (...) {
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory converting a page");
    }
    pdf_obj *found = nullptr, *added = nullptr;
    fz_var(added);
    fz_var(found);
    fz_try(ctx)
    {
        found = engine_lookup_image(ctx, images, image, key);
        if (!found) {
            added = engine_add_streamed_png(ctx, pdf, image);
            if (!added)
                added = pdf_add_image(ctx, pdf, image);
            engine_mark_inverted_cmyk(ctx, added, image);
            engine_remember_image(ctx, images, image, *key, added);
            found = added;
        } else {
            engine_remember_image(ctx, images, image, *key, found);
        }
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, added);
        delete key;
    }
    fz_catch(ctx) fz_rethrow(ctx);
    return found;
}

bool engine_write_pdf_image(fz_context *ctx, engine_pdf_page_out *page, fz_device *target, fz_image *image,
                            fz_matrix ctm, float alpha)
{
    if (!page || !page->pdf || !page->images || !target || !image)
        return false;
    if (!isfinite(ctm.a) || !isfinite(ctm.b) || !isfinite(ctm.c) || !isfinite(ctm.d) || !isfinite(ctm.e) ||
        !isfinite(ctm.f) || fabsf(ctm.a * ctm.d - ctm.b * ctm.c) < 1e-12f)
        return false;
    pdf_obj *ref = engine_image_object(ctx, page->images, page->pdf, image);
    char name[32];
    engine_put_page_resource(ctx, page, PDF_NAME(XObject), "MxIm", pdf_to_num(ctx, ref), ref, name);
    /* A PDF image fills its unit square bottom up. */
    fz_matrix m = fz_pre_translate(fz_pre_scale(ctm, 1, -1), 0, -1);
    /* The clip only ends any text and resets the matrix: a point wider
     * than the picture, it cuts nothing of it. */
    fz_rect area = fz_expand_rect(fz_transform_rect(fz_unit_rect, ctm), 1);
    engine_paint_beside(ctx, page, target, area, alpha, m, name, "Do");
    return true;
}
