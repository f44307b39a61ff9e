/*
 * ofd-image.cpp: MultiMedia images, image masks and the image cache.
 *
 * An ImageObject's CTM maps the unit square onto the image's place, with
 * the first pixel row at the top, which is MuPDF's own image space.  Images
 * are kept compressed per document (one fz_image per package entry, made on
 * first use and shared by every resource naming that entry); MuPDF decodes
 * them at the size a render needs and keeps the decoded pixels in its
 * store, whose size bounds them.
 */
#include "ofd-imp.h"
#include "ofd-picture-charge.h"

#include <limits.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

/* The file of a MultiMedia resource, or "" without one. */
static std::string ofd_media_path(const ofd_resource *r)
{
    std::string file = ofd_child_text(r->node, "MediaFile");
    return file.empty() ? file : ofd_resolve(r->base, file.c_str());
}

/* Whether MuPDF decodes the picture at the size a render needs rather than
 * whole: JPEG, at a half, a quarter or an eighth of each side. */
static bool ofd_decodes_reduced(fz_context *ctx, fz_image *img)
{
    fz_compressed_buffer *cb = fz_compressed_image_buffer(ctx, img);
    return cb && cb->params.type == FZ_IMAGE_JPEG;
}

/* Whether a picture's pixels stay within the limit once decoded: nothing
 * of a picture is decoded before this is known (a 16000 x 16000 PNG of a
 * few kilobytes would take gigabytes). */
bool ofd_image_size_allowed(fz_context *ctx, fz_image *img)
{
    int64_t pixels = (int64_t)img->w * img->h;
    int64_t limit = ofd_default_limits().max_image_pixels;
    return pixels <= limit || (ofd_decodes_reduced(ctx, img) && pixels / 64 <= limit);
}

/* A JBIG2 file is decoded whole as soon as MuPDF measures it: every page
 * and region its segments declare, whatever its pages hold (a file of a
 * few hundred bytes may declare a page of 40,000 x 40,000).  What it
 * declares is read from the segments first; true when that passes the
 * limit, with the largest page's size in *w x *h. */
static bool ofd_jbig2_declares_too_much(fz_buffer *buf, int *w, int *h)
{
    static const unsigned char id[8] = {0x97, 'J', 'B', '2', '\r', '\n', 0x1a, '\n'};
    if (buf->len < sizeof id || memcmp(buf->data, id, sizeof id) != 0)
        return false;
    double page_w = 0, page_h = 0;
    const double pixels = ofd_jbig2_declared_pixels(buf->data, buf->len, true, &page_w, &page_h);
    if (!(pixels > (double)ofd_default_limits().max_image_pixels))
        return false;
    *w = (int)fmax(1, fmin(page_w, INT_MAX));
    *h = (int)fmax(1, fmin(page_h, INT_MAX));
    return true;
}

/* MuPDF decodes a JPEG 2000 file whole to learn its size, which can take
 * seconds and hundreds of megabytes before the picture is weighed (a 6000
 * x 6000 picture, 1.5 s; one of 4 x 4 code blocks, 450 MiB).  Its header
 * is read first: one declaring more pixels than the limit is left out as
 * oversized (*w x *h its size, true returned and no picture), one whose
 * decoding is past the decode limit is made from its header alone, for
 * the drawing's weighing to refuse, as is one whose header cannot be
 * read.  False with no picture: not JPEG 2000, or light enough for
 * MuPDF's reader.  *cut_short: the codestream ends before its last tile
 * does (OpenJPEG then refuses it). */
static bool ofd_jpx_from_header(fz_context *ctx, fz_buffer *buf, fz_image **img, int *w, int *h, bool *cut_short)
{
    static const unsigned char codestream[4] = {0xff, 0x4f, 0xff, 0x51};
    static const unsigned char jp2[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', '\r', '\n', 0x87, '\n'};
    *img = nullptr;
    if (!(buf->len >= sizeof jp2 && !memcmp(buf->data, jp2, sizeof jp2)) &&
        !(buf->len >= sizeof codestream && !memcmp(buf->data, codestream, sizeof codestream)))
        return false;
    ofd_jpx_size size;
    if (!ofd_read_jpx_size(buf->data, buf->len, &size)) {
        /* Its header not found: MuPDF would decode it whole to learn its
         * size.  A picture of it undecoded, which the weighing leaves out
         * as damaged. */
        size = ofd_jpx_size();
        size.w = size.h = 1;
        size.comps = 1;
        *img = ofd_new_undecoded_jpx(ctx, buf, size);
        return true;
    }
    *cut_short = !size.whole;
    if ((double)size.w * (double)size.h > (double)ofd_default_limits().max_image_pixels) {
        *w = (int)fmin((double)size.w, INT_MAX);
        *h = (int)fmin((double)size.h, INT_MAX);
        return true;
    }
    if (!(ofd_jpx_decode_work(size) > OFD_DECODE_LIMIT))
        return false;
    *img = ofd_new_undecoded_jpx(ctx, buf, size);
    return true;
}

/* Some writers put a JP2 file's header box after its codestream, where
 * OpenJPEG does not look.  The header says how the samples become colours
 * (a palette, which component is opacity, the colour space): the boxes
 * ahead of the codestream, the header and the codestream are copied in
 * that order, what follows the codestream left behind.  A file without a
 * header box is decoded from its codestream alone.  The header box, last
 * in the file, may say it runs to the file's end (a length of 0) or say
 * more than the file holds: moved in front of the codestream it is given
 * the length of what it holds, or it would take the codestream in. */
static void ofd_jp2_in_order(fz_context *ctx, fz_buffer **buf)
{
    ofd_jp2_order at;
    if (!ofd_jp2_header_follows((*buf)->data, (*buf)->len, &at))
        return;
    fz_buffer *ordered;
    if (!at.header_len) {
        ordered = fz_new_buffer_from_copied_data(ctx, (*buf)->data + at.codestream_at + at.codestream_head,
                                                 at.codestream_len - at.codestream_head);
    } else {
        const size_t body = at.header_len - at.header_head;
        const bool long_length = body > 0xffffffffu - 8;
        ordered = fz_new_buffer(ctx, at.codestream_at + (long_length ? 16 : 8) + body + at.codestream_len);
        fz_append_data(ctx, ordered, (*buf)->data, at.codestream_at);
        fz_append_int32_be(ctx, ordered, long_length ? 1 : (int)(uint32_t)(8 + body));
        fz_append_data(ctx, ordered, (*buf)->data + at.header_at + 4, 4);
        if (long_length) {
            fz_append_int32_be(ctx, ordered, (int)(uint32_t)((uint64_t)(16 + body) >> 32));
            fz_append_int32_be(ctx, ordered, (int)(uint32_t)(16 + body));
        }
        fz_append_data(ctx, ordered, (*buf)->data + at.header_at + at.header_head, body);
        fz_append_data(ctx, ordered, (*buf)->data + at.codestream_at, at.codestream_len);
    }
    fz_drop_buffer(ctx, *buf);
    *buf = ordered;
}

/* Reads and measures the picture of an entry (read once per document:
 * ofd_keep_entry_image). */
static ofd_entry_image ofd_decode_media(fz_context *ctx, ofd_run *run, const std::string &path, uint32_t id)
{
    ofd_entry_image out;
    ofd_package *pkg = run->doc->pkg;
    const unsigned refusals = pkg->content_refusals;
    fz_buffer *buf = nullptr;
    fz_image *img = nullptr;
    bool cut_short = false;
    fz_var(out);
    fz_var(buf);
    fz_var(img);
    fz_var(cut_short);
    fz_try(ctx)
    {
        buf = ofd_read_content_entry(ctx, pkg, path);
        ofd_jp2_in_order(ctx, &buf);
        if (!ofd_jbig2_declares_too_much(buf, &out.w, &out.h) &&
            !ofd_jpx_from_header(ctx, buf, &img, &out.w, &out.h, &cut_short))
            img = fz_new_image_from_buffer(ctx, buf);
        if (img && !ofd_image_size_allowed(ctx, img)) {
            out.w = img->w;
            out.h = img->h;
            fz_drop_image(ctx, img);
            img = nullptr;
        }
    }
    fz_always(ctx) fz_drop_buffer(ctx, buf);
    fz_catch(ctx)
    {
        if (fz_caught(ctx) == FZ_ERROR_MEMORY || fz_caught(ctx) == FZ_ERROR_ABORT)
            fz_rethrow(ctx);
        /* A missing or broken image file draws nothing; the page goes on.
         * One the document's content total refused leaves pages short. */
        ofd_warn(ctx, "image %u (%s): %s", id, path.c_str(), fz_caught_message(ctx));
        out.over_total = pkg->content_refusals != refusals;
        out.cut_short = cut_short;
    }
    out.image = img;
    return out;
}

/* The picture of a package entry, made once per document: every
 * MultiMedia naming that entry shares it (a kept reference), and its
 * decoded pixels with it.  Null when the entry is missing, not a picture
 * or too large (then *w x *h is its size), or when the document's content
 * total refused it (then both are -1), or when its JPEG 2000 codestream is
 * cut short (-2). */
static fz_image *ofd_keep_entry_image(fz_context *ctx, ofd_run *run, const std::string &path, uint32_t id,
                                      int *w, int *h)
{
    ofd_package *pkg = run->doc->pkg;
    std::string key = ofd_entry_identity(pkg, path);
    auto known = pkg->entry_images.find(key);
    if (known == pkg->entry_images.end()) {
        ofd_entry_image made = ofd_decode_media(ctx, run, path, id);
        made.bytes = made.image ? fz_image_size(ctx, made.image) : 0;
        try {
            known = pkg->entry_images.emplace(key, made).first;
        } catch (...) {
            fz_drop_image(ctx, made.image);
            throw;
        }
        pkg->entry_image_bytes += made.bytes;
    }
    known->second.used = ++pkg->image_clock;
    const int refused = known->second.over_total ? -1 : known->second.cut_short ? -2 : 0;
    *w = refused ? refused : known->second.w;
    *h = refused ? refused : known->second.h;
    return fz_keep_image(ctx, known->second.image);
}

static fz_image *ofd_load_media(fz_context *ctx, ofd_run *run, uint32_t id)
{
    const ofd_resource *r = ofd_lookup_resource(run, id);
    if (!r || strcmp(ofd_local_name(r->node), "MultiMedia") != 0) {
        ofd_warn(ctx, "no image resource %u", id);
        return nullptr;
    }
    int w = 0, h = 0;
    fz_image *img = ofd_keep_entry_image(ctx, run, ofd_media_path(r), id, &w, &h);
    if (!img && (w > 0 || w < 0))
        run->body->oversized_images[id] = std::make_pair(w, h);
    return img;
}

/* Borrowed image of resource id; null when it cannot be drawn.  Failures
 * are remembered too, so that a missing file is looked for once. */
static fz_image *ofd_lookup_image(fz_context *ctx, ofd_run *run, uint32_t id)
{
    auto &cache = run->body->images;
    auto it = cache.find(id);
    if (it != cache.end())
        return it->second;
    fz_image *img = ofd_load_media(ctx, run, id);
    try {
        cache.emplace(id, img);
    } catch (...) {
        fz_drop_image(ctx, img);
        throw;
    }
    return img;
}

/* Draws the image through its mask: the mask's grey levels, placed on the
 * same unit square, are the image's opacity. */
static void ofd_draw_masked_image(fz_context *ctx, ofd_run *run, fz_matrix ctm, fz_image *img,
                                  fz_image *mask, float alpha)
{
    static const float backdrop[1] = {0}; /* outside the mask: hidden */
    fz_rect area = fz_transform_rect(fz_unit_rect, ctm);
    int state = 0; /* 1: mask open, 2: mask closed, its clip to pop */
    fz_var(state);
    fz_try(ctx)
    {
        fz_begin_mask(ctx, run->dev, area, 1, fz_device_gray(ctx), backdrop,
                      fz_default_color_params);
        state = 1;
        ofd_fill_image(ctx, run, mask, ctm, 1);
        fz_end_mask(ctx, run->dev);
        state = 2;
        ofd_fill_image(ctx, run, img, ctm, alpha);
    }
    fz_always(ctx)
    {
        if (state == 1) {
            fz_end_mask(ctx, run->dev);
            state = 2;
        }
        if (state == 2)
            fz_pop_clip(ctx, run->dev);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

/* The image of resource id for drawing; null when there is none, and then
 * a picture refused for its size or cut short leaves the page short (a
 * missing or otherwise broken file only warns, once). */
static fz_image *ofd_image_to_draw(fz_context *ctx, ofd_run *run, uint32_t id)
{
    fz_image *img = ofd_lookup_image(ctx, run, id);
    if (img)
        return img;
    auto oversized = run->body->oversized_images.find(id);
    if (oversized != run->body->oversized_images.end() && oversized->second.first == -2)
        ofd_report_shortfall(ctx, run, "image %u not drawn: its JPEG 2000 codestream is cut short", id);
    else if (oversized != run->body->oversized_images.end() && oversized->second.first < 0)
        ofd_report_shortfall(ctx, run, "image %u not drawn: the package's content expands beyond %zu MiB", id,
                             run->doc->pkg->content_total >> 20);
    else if (oversized != run->body->oversized_images.end())
        ofd_report_shortfall(ctx, run, "image %u of %d x %d pixels not drawn: more than %lld pixels",
                             id, oversized->second.first, oversized->second.second,
                             (long long)ofd_default_limits().max_image_pixels);
    return nullptr;
}

void ofd_draw_image_object(fz_context *ctx, ofd_run *run, fz_matrix ctm, pugi::xml_node unit)
{
    fz_image *img = ofd_image_to_draw(ctx, run, ofd_attr_id(unit, "ResourceID"));
    if (!img)
        return;
    float alpha = fz_clamp(ofd_attr_float(unit, "Alpha", 255) / 255.0f, 0, 1);
    uint32_t mask_id = ofd_attr_id(unit, "ImageMask");
    fz_image *mask = mask_id ? ofd_image_to_draw(ctx, run, mask_id) : nullptr;
    if (mask)
        ofd_draw_masked_image(ctx, run, ctm, img, mask, alpha);
    else
        ofd_fill_image(ctx, run, img, ctm, alpha);
}

void ofd_drop_images(fz_context *ctx, ofd_body *body)
{
    for (auto &kv : body->images)
        fz_drop_image(ctx, kv.second);
    body->images.clear();
}

/* What the pictures kept for a document may hold: an eighth of the memory
 * the document may use, else of the default. */
static size_t ofd_image_keep_limit(fz_context *ctx)
{
    const size_t limit = engine_context_memory_limit(ctx);
    return limit ? limit / 8 : ofd_default_limits().max_content_size / 16;
}

void ofd_trim_images(fz_context *ctx, ofd_document *doc)
{
    ofd_package *pkg = doc ? doc->pkg : nullptr;
    if (!pkg || pkg->entry_image_bytes <= ofd_image_keep_limit(ctx))
        return;
    /* A document with a picture on each of thousands of pages would keep
     * them all.  The resource tables hold the kept pictures too, so they
     * go first (they are made again as pages look pictures up); then the
     * longest unused pictures, down to half the limit, so that trimming is
     * rare.  A picture a display list or a page still holds stays alive
     * there; dropped here, it is read again when next drawn (its entry is
     * not counted twice against the content total). */
    if (doc->bodies)
        for (ofd_body *b : *doc->bodies)
            ofd_drop_images(ctx, b);
    std::vector<std::pair<uint64_t, const std::string *>> order;
    try {
        order.reserve(pkg->entry_images.size());
        for (const auto &kv : pkg->entry_images)
            if (kv.second.image)
                order.emplace_back(kv.second.used, &kv.first);
    } catch (const std::bad_alloc &) {
        return;
    }
    std::sort(order.begin(), order.end());
    const size_t goal = ofd_image_keep_limit(ctx) / 2;
    for (const auto &old : order) {
        if (pkg->entry_image_bytes <= goal)
            break;
        auto it = pkg->entry_images.find(*old.second);
        pkg->entry_image_bytes -= std::min(pkg->entry_image_bytes, it->second.bytes);
        fz_drop_image(ctx, it->second.image);
        pkg->entry_images.erase(it);
    }
}
