/*
 * zel-render.cpp: rendering page areas into pixmaps.
 *
 * A page records its content once into a display list (and its annotations
 * into a second one, so that the body layer can be hidden); every area the
 * page view asks for replays the lists into a pixmap that covers just that
 * area of the whole page's device space.  Areas that tile a page therefore
 * give exactly the pixels of the whole page.
 *
 * An OFD page's seals are not recorded: each area draws them straight into
 * its pixels, from the seal's pixels kept for its place and zoom
 * (ofd-stamp-raster.h) instead of drawing its vectors again.
 *
 * Each picture is one drawing (zel-drawing-clock.h): recording the lists,
 * replaying them and the seals share its processor time.
 */
#include "zel-imp.h"
#include "ofd-imp.h"

#include "ofd-stamp-raster.h"
#include "zel-drawing-clock.h"
#include "zel-pdf-pictures.h"

bool ofd_path_is_device_rect(fz_context *ctx, const fz_path *path, fz_matrix ctm);
void ofd_copy_glyph(fz_context *ctx, fz_text *into, const fz_text_span *span, int i);

#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <pthread.h>
#include <sys/mman.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <map>
#include <new>
#include <utility>
#include <vector>

/* The pixels of an area, which are all cleared before anything is drawn.
 * Every page of a fresh block would cost a fault when it is first cleared,
 * and the faults, not the clearing, are most of the time a page takes to
 * draw on a machine where faults are dear (872 of them for an A4 page at
 * 96 dpi): the block gets its memory in one call, and from half a huge
 * page on it is backed by huge pages.  Such a block starts on a huge page,
 * and its end is rounded up to the next one when that wastes at most half
 * of one; otherwise its tail keeps small pages.
 *
 * Getting and giving back that memory costs as much as the faults did
 * (a mapping, two hints and an unmapping per page, a quarter of a
 * document's time in the kernel), so a large block that is dropped is
 * kept for the next picture of about its size: pages of one document are
 * mostly of one size.  Few and bounded, and a block that fits no request
 * is freed before a new one is taken, so that keeping them never raises
 * the peak.  Freed with free(). */
namespace {

const size_t kHugePage = (size_t)2 << 20;
const int kKeptBlocks = 2;
const size_t kKeptBytes = (size_t)48 << 20;

struct kept_block {
    unsigned char *data;
    size_t size;
};

pthread_mutex_t g_kept_lock = PTHREAD_MUTEX_INITIALIZER;
kept_block g_kept[kKeptBlocks];
/* Documents open: blocks are kept for their next pictures, and once the
 * last one goes no picture is to come.  The reader without a document
 * held the last two blocks (huge pages, up to 48 MB, which no trim gives
 * back) until it opened another. */
int g_live_documents = 0;

/* A kept block of at least size bytes that wastes at most a quarter of
 * them, or null; blocks that fit no longer are freed (outside the lock). */
unsigned char *engine_take_kept_block(size_t size)
{
    unsigned char *found = nullptr, *unfit[kKeptBlocks] = {};
    pthread_mutex_lock(&g_kept_lock);
    for (int i = 0; i < kKeptBlocks; i++) {
        if (!g_kept[i].data)
            continue;
        if (!found && g_kept[i].size >= size && g_kept[i].size - size <= size / 4)
            found = g_kept[i].data;
        else
            unfit[i] = g_kept[i].data;
        g_kept[i] = kept_block{};
    }
    pthread_mutex_unlock(&g_kept_lock);
    for (unsigned char *p : unfit)
        free(p);
    return found;
}

/* Keeps a dropped block for a later picture when there is room and a
 * document is open. */
bool engine_keep_block(unsigned char *data, size_t size)
{
    if (!data || size < kHugePage / 2 || size > kKeptBytes / kKeptBlocks)
        return false;
    bool kept = false;
    pthread_mutex_lock(&g_kept_lock);
    for (int i = 0; i < kKeptBlocks && !kept && g_live_documents > 0; i++) {
        if (!g_kept[i].data) {
            g_kept[i] = kept_block{data, size};
            kept = true;
        }
    }
    pthread_mutex_unlock(&g_kept_lock);
    return kept;
}

} // namespace

void engine_pixel_blocks_document_opened(void)
{
    pthread_mutex_lock(&g_kept_lock);
    g_live_documents++;
    pthread_mutex_unlock(&g_kept_lock);
}

void engine_pixel_blocks_document_gone(void)
{
    unsigned char *kept[kKeptBlocks] = {};
    pthread_mutex_lock(&g_kept_lock);
    if (--g_live_documents <= 0) {
        g_live_documents = 0;
        for (int i = 0; i < kKeptBlocks; i++) {
            kept[i] = g_kept[i].data;
            g_kept[i] = kept_block{};
        }
    }
    pthread_mutex_unlock(&g_kept_lock);
    for (unsigned char *p : kept)
        free(p);
}

bool engine_pixel_blocks_any_document(void)
{
    pthread_mutex_lock(&g_kept_lock);
    const bool any = g_live_documents > 0;
    pthread_mutex_unlock(&g_kept_lock);
    return any;
}

unsigned char *engine_new_pixel_block(size_t size, size_t *reusable)
{
    *reusable = 0;
    engine_anchor_thread_heap();
    void *p = nullptr;
    if (size < kHugePage / 2 || size > SIZE_MAX - kHugePage)
        p = malloc(size);
    else {
        size_t length = size;
        if (size % kHugePage >= kHugePage / 2)
            length += kHugePage - size % kHugePage;
        if ((p = engine_take_kept_block(length)) != nullptr) {
            *reusable = length;
            return static_cast<unsigned char *>(p); /* its pages are there already */
        }
        if (posix_memalign(&p, kHugePage, length) != 0)
            return nullptr;
        *reusable = length;
#ifdef MADV_HUGEPAGE
        madvise(p, length - length % kHugePage, MADV_HUGEPAGE); /* a hint: failure changes nothing */
#endif
    }
    if (p)
        engine_populate(p, size);
    return static_cast<unsigned char *>(p);
}

static void engine_unlink_recorded(fz_page_s *p)
{
    zel_document_s *d = p->doc;
    if (p->prev_recorded)
        p->prev_recorded->next_recorded = p->next_recorded;
    else if (d->recorded == p)
        d->recorded = p->next_recorded;
    else
        return; /* not in the list */
    if (p->next_recorded)
        p->next_recorded->prev_recorded = p->prev_recorded;
    p->prev_recorded = p->next_recorded = nullptr;
    d->recorded_count--;
}

static void engine_push_recorded(fz_page_s *p)
{
    zel_document_s *d = p->doc;
    p->next_recorded = d->recorded;
    if (d->recorded)
        d->recorded->prev_recorded = p;
    d->recorded = p;
    d->recorded_count++;
}

void engine_forget_lists(fz_page_s *p)
{
    fz_context *ctx = p->doc->ctx;
    engine_unlink_recorded(p);
    fz_drop_display_list(ctx, p->contents);
    fz_drop_display_list(ctx, p->annots);
    fz_drop_display_list(ctx, p->underlay);
    p->contents = p->annots = p->underlay = nullptr;
    p->lists_ready = 0;
}

/* Keeps at most ZEL_MAX_RECORDED_PAGES pages recorded, p the most recent. */
static void engine_touch_recorded(fz_page_s *p)
{
    zel_document_s *d = p->doc;
    if (d->recorded == p)
        return;
    engine_unlink_recorded(p);
    engine_push_recorded(p);
    while (d->recorded_count > ZEL_MAX_RECORDED_PAGES) {
        fz_page_s *oldest = d->recorded;
        while (oldest->next_recorded)
            oldest = oldest->next_recorded;
        engine_forget_lists(oldest);
    }
}

/* Whether lists recorded for one device scale must be recorded again for
 * another: a call that was weighed light enough there may be too heavy
 * here, or one left out there may be drawn here. */
static bool engine_lists_rescale(const fz_page_s *p, double scale)
{
    if (!(p->lists_scale > 0) || !(scale > 0))
        return false;
    const double ratio = scale / p->lists_scale;
    if (ratio > 1.001)
        return p->lists_peak * ratio * ratio > ENGINE_CALL_LIMIT;
    return ratio < 0.999 && p->lists_refused;
}

/* Whether lists whose calls were weighed for pictures no larger than
 * their window must be recorded again for a picture of `window`: a call
 * that fitted a block of the page view may be too heavy for a larger
 * picture, and one left out of a larger picture may fit a block. */
static bool engine_lists_rewindow(const fz_page_s *p, fz_point window)
{
    const fz_point had = p->lists_window;
    const bool whole = !(window.x > 0), had_whole = !(had.x > 0);
    if (had_whole)
        return !whole && p->lists_refused;
    if (whole)
        return true;
    const bool larger = window.x > had.x * 1.001f || window.y > had.y * 1.001f;
    const bool smaller = window.x < had.x * 0.999f || window.y < had.y * 0.999f;
    return larger || (smaller && p->lists_refused);
}

/* Page view blocks are 1000 pixels square, and those at the page's edges
 * smaller: lists are weighed for pictures of at least this many pixels each
 * way (or the whole page), so that the blocks of a page share them. */
static const float kLeastWindowPx = 1024;

/* The largest picture a drawing's lists are replayed into, for a picture
 * of width x height pixels through ctm (the page's units to the device), in
 * device pixels along the page's axes; (0, 0) when that is the whole page. */
static fz_point engine_picture_window(fz_rect page, fz_matrix ctm, double scale, int64_t width, int64_t height)
{
    const fz_rect picture = fz_transform_rect(fz_make_rect(0, 0, (float)width, (float)height), fz_invert_matrix(ctm));
    const double page_x = (double)(page.x1 - page.x0) * scale, page_y = (double)(page.y1 - page.y0) * scale;
    const double x = fmax((double)(picture.x1 - picture.x0) * scale, fmin(page_x, kLeastWindowPx));
    const double y = fmax((double)(picture.y1 - picture.y0) * scale, fmin(page_y, kLeastWindowPx));
    /* A picture of the whole page is rounded to whole pixels at its edges. */
    if (!isfinite(x) || !isfinite(y) || (x + 2 >= page_x && y + 2 >= page_y))
        return fz_make_point(0, 0);
    return fz_make_point((float)x, (float)y);
}

/* The rows of the page view's blocks that share the lists recorded for a
 * picture of `area` of the whole page's picture `page` (device pixels):
 * the view cuts the page into blocks of one size from its top left
 * corner, so that a block above the last row tells their rows.  Any other
 * part (the last row's, or a part of another size) tells only that the
 * blocks are no higher than the window the lists are weighed for, lying
 * anywhere: *unaligned. */
static void engine_view_block_rows(fz_irect area, fz_irect page, int *rows, bool *unaligned)
{
    const int h = area.y1 - area.y0, page_rows = page.y1 - page.y0;
    *unaligned = false;
    if (h >= page_rows) {
        *rows = page_rows;
    } else if (h > 0 && area.y0 >= page.y0 && (area.y0 - page.y0) % h == 0 && area.y1 < page.y1) {
        *rows = h;
    } else {
        *rows = (int)fmax((double)h, fmin((double)page_rows, kLeastWindowPx));
        *unaligned = true;
    }
}

/* Records the page's content and annotations once, for the drawing under
 * way at `scale` device pixels per unit, into pictures no larger than
 * `window` (see engine_picture_window). */
static zel_result engine_prepare_lists(fz_page_s *p, double scale, fz_point window)
{
    /* An OFD page draws its templates and body layer as their visibility
     * says; when that has changed, its lists are recorded again. */
    if (engine_ofd_lists_stale(p) && p->lists_ready)
        engine_forget_lists(p);
    /* An annotation changed through any handle of the page (or a page
     * object of its own, as printing has) is drawn anew. */
    unsigned stamp = engine_annot_stamp(p);
    if (p->lists_ready && p->annot_stamp != stamp)
        engine_forget_lists(p);
    if (p->lists_ready && (engine_lists_rescale(p, scale) || engine_lists_rewindow(p, window)))
        engine_forget_lists(p);
    if (p->lists_ready) {
        /* Their replay is this drawing's work, as their recording was: at
         * another scale, no more than their weight at the scale recorded
         * (a page drawn larger than its lists were weighed for is not
         * reckoned larger, as what a call weighs grows less than its
         * pixels), and by the square of the scale smaller. */
        if (p->lists_scale > 0 && scale > 0) {
            const double ratio = fmin(1.0, scale / p->lists_scale);
            engine_drawing_foresee(p->lists_work * ratio * ratio);
            /* Lists whose recording was foreseen past its time and ended
             * early hold the page in part: drawn as large again, it will
             * be cut short again, and each block of it gets its share of
             * the early time rather than the whole of its own. */
            if (p->lists_ended_early && scale >= p->lists_scale * 0.999)
                engine_drawing_end_early();
        }
        engine_touch_recorded(p);
        return ZEL_OK;
    }
    fz_context *ctx = p->doc->ctx;
    fz_device *dev = nullptr, *weigh = nullptr;
    engine_pdf_stand_ins *stand_ins = nullptr;
    zel_result rc = ZEL_OK;
    /* A PDF page's calls come from MuPDF's interpreter: a device in front
     * of the list weighs them as the OFD reader weighs its own, and the
     * pictures it decodes on loading them are weighed before it runs. */
    const bool pdf = p->doc->format != ZEL_FORMAT_OFD;
    char weighed[160] = "";
    const double work_before = engine_drawing_total();
    fz_var(dev);
    fz_var(weigh);
    fz_var(stand_ins);
    engine_clear_shortfall(p->page);
    engine_drawing_set_window(window);
    fz_try(ctx)
    {
        if (pdf)
            stand_ins = engine_pdf_weigh_pictures(ctx, p->page);
        fz_display_list **lists[3] = {&p->contents, &p->underlay, &p->annots};
        for (int i = 0; i < 3; i++) {
            *lists[i] = fz_new_display_list(ctx, p->bounds);
            dev = fz_new_list_device(ctx, *lists[i]);
            if (pdf)
                weigh = engine_new_weighing_device(ctx, dev, scale, p->bounds, &p->doc->pdf_glyph_shapes);
            fz_device *to = weigh ? weigh : dev;
            if (i == 0) {
                engine_run_handle_contents(ctx, p, to);
            } else if (i == 1) {
                engine_run_handle_underlay(ctx, p, to);
            } else {
                engine_run_handle_annots(ctx, p, to);
                if (pdf)
                    fz_run_page_widgets(ctx, p->page, to, fz_identity, engine_drawing_cookie());
            }
            if (weigh) {
                if (!weighed[0])
                    snprintf(weighed, sizeof weighed, "%s", engine_weighing_shortfall(weigh));
                fz_drop_device(ctx, weigh);
                weigh = nullptr;
            }
            fz_close_device(ctx, dev);
            fz_drop_device(ctx, dev);
            dev = nullptr;
            if (i > 0 && fz_display_list_is_empty(ctx, *lists[i])) {
                fz_drop_display_list(ctx, *lists[i]);
                *lists[i] = nullptr;
            }
        }
        p->lists_ready = 1;
        p->annot_stamp = stamp;
    }
    fz_always(ctx)
    {
        engine_drawing_set_window(fz_make_point(0, 0));
        fz_drop_device(ctx, weigh);
        fz_drop_device(ctx, dev);
        engine_pdf_take_back_pictures(ctx, stand_ins);
    }
    fz_catch(ctx)
    {
        fz_drop_display_list(ctx, p->contents);
        fz_drop_display_list(ctx, p->annots);
        fz_drop_display_list(ctx, p->underlay);
        p->contents = p->annots = p->underlay = nullptr;
        rc = engine_fail_caught(p->doc, ctx, ZEL_ERROR_RENDER);
    }
    if (rc == ZEL_OK) {
        /* The lists are replayed for every area: what they left out is
         * remembered with them. */
        const char *shortfall = engine_page_shortfall(p->page);
        if (!shortfall || !shortfall[0])
            shortfall = weighed;
        if (!shortfall[0] && engine_drawing_expired()) {
            engine_drawing_cut_message(weighed, sizeof weighed);
            shortfall = weighed;
        }
        snprintf(p->shortfall, sizeof p->shortfall, "%s", shortfall);
        p->lists_scale = scale;
        p->lists_peak = engine_drawing_peak();
        p->lists_work = engine_drawing_total() - work_before;
        p->lists_refused = engine_drawing_refused();
        p->lists_ended_early = engine_drawing_ended_early();
        p->lists_window = window;
        p->lists_banded = engine_drawing_band_needed();
        p->lists_fit_row_bytes = engine_drawing_fitted_row_bytes();
        engine_touch_recorded(p);
    }
    return rc;
}

void engine_note_draw_problems(zel_document_s *d, const fz_cookie *cookie, char *out, size_t size)
{
    if (engine_budget_refused(d->budget)) {
        engine_budget_clear_refusal(d->budget);
        snprintf(out, size, "parts not drawn: more than the document's memory budget of %zu MiB",
                 engine_budget_limit(d->budget) >> 20);
    } else if (cookie->errors > 0) {
        snprintf(out, size, "%d parts could not be drawn", cookie->errors);
    }
}

/* Runs the page straight into a device: the same calls reach it as from
 * the page's lists. */
static void engine_run_straight(fz_context *ctx, fz_page_s *p, fz_device *dev)
{
    engine_run_handle_underlay(ctx, p, dev);
    engine_run_handle_contents(ctx, p, dev);
    engine_run_handle_annots(ctx, p, dev);
    fz_run_page_widgets(ctx, p->page, dev, fz_identity, engine_drawing_cookie());
}

/* A white pixmap over the drawing's pixels. */
fz_pixmap *engine_drawing_pixmap(fz_context *ctx, zel_drawing *dr)
{
    return fz_new_pixmap_with_bbox_and_data(ctx, dr->grey ? fz_device_gray(ctx) : fz_device_bgr(ctx), dr->area,
                                            nullptr, 1, dr->data);
}

/* Turns pixels made in RGB order into the BGR order every caller reads:
 * red and blue change places, green and alpha stay. */
static void engine_rgb_to_bgr(unsigned char *data, size_t pixels)
{
    for (size_t i = 0; i < pixels; i++) {
        uint32_t v;
        memcpy(&v, data + 4 * i, 4);
        v = (v & 0xff00ff00u) | ((v >> 16) & 0xffu) | ((v & 0xffu) << 16);
        memcpy(data + 4 * i, &v, 4);
    }
}

/* The cookie of the drawing under way, or a neutral one. */
static fz_cookie *engine_cookie_or(fz_cookie *none)
{
    fz_cookie *cookie = engine_drawing_cookie();
    memset(none, 0, sizeof *none);
    return cookie ? cookie : none;
}

/* Notes what the pixels left out (memory refused, parts that failed, the
 * clock) in dr->problem, the first reason kept. */
static void engine_drawing_note_problems(zel_drawing *dr, const fz_cookie *cookie)
{
    if (dr->problem[0])
        return;
    fz_cookie counted = *cookie;
    counted.errors -= dr->errors_before;
    engine_note_draw_problems(dr->doc, &counted, dr->problem, sizeof dr->problem);
    if (engine_drawing_expired())
        engine_drawing_cut_message(dr->problem, sizeof dr->problem);
}

/* Draws a page too large for lists straight into the pixels: it reads the
 * document as it draws, so the first step does it. */
static zel_result engine_draw_straight(fz_page_s *p, zel_drawing *dr)
{
    fz_context *ctx = p->doc->ctx;
    fz_pixmap *pix = nullptr;
    fz_device *dev = nullptr;
    zel_result rc = ZEL_OK;
    fz_cookie none;
    fz_cookie *cookie = engine_cookie_or(&none);
    engine_clear_shortfall(p->page);
    fz_var(pix);
    fz_var(dev);
    fz_try(ctx)
    {
        pix = engine_drawing_pixmap(ctx, dr);
        fz_clear_pixmap_with_value(ctx, pix, 255);
        dev = fz_new_draw_device(ctx, dr->ctm, pix);
        engine_run_straight(ctx, p, dev);
        if (cookie->abort)
            engine_drawing_unwind(ctx, dev);
        fz_close_device(ctx, dev);
        engine_drawing_note_problems(dr, cookie);
        const char *shortfall = engine_page_shortfall(p->page);
        snprintf(p->shortfall, sizeof p->shortfall, "%s", shortfall ? shortfall : "");
        p->drawn_straight = 1;
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx) rc = engine_fail_caught(p->doc, ctx, ZEL_ERROR_RENDER);
    return rc;
}

/* A picture larger than this is made in bands of its whole width (a
 * page view's block is a quarter of it): what the groups, masks and clips
 * in force hold on the draw device is then a band's, and a large page
 * drawn whole keeps the containers the page view's blocks keep.  A
 * picture no larger is made at once, as before. */
static const int64_t kBandPixels = (int64_t)4 << 20;
/* Fewest rows of a band: a picture far wider than high is not replayed
 * row by row. */
static const int64_t kLeastBandRows = 64;

int engine_band_rows(fz_irect area)
{
    const int64_t w = (int64_t)area.x1 - area.x0, h = (int64_t)area.y1 - area.y0;
    if (w <= 0 || h <= 0 || w * h <= kBandPixels)
        return 0;
    const int64_t rows = std::max(kBandPixels / w, kLeastBandRows);
    return rows >= h ? 0 : (int)rows;
}

namespace {

/* Containers holding pixels a band below one the clock cut may have in
 * force (the page's own group, a group of what it draws first); deeper
 * ones are opened only as far as the band's memory and time allow (see
 * band_below_levels). */
const int kBandBelowDepth = 2;
/* Containers whose pixels are told apart from free ones, at most. */
const int kBandBelowLevels = 256;

/* A band drawn after the drawing's clock ran out in a band above it: every
 * call goes on to the band's draw device but the containers that would
 * hold pixels with kBandBelowDepth such in force, which are not passed on
 * with all they hold; what lies outside them is drawn.  Opening groups
 * costs little and ending them the band's pixels each: a band below nested
 * page-size groups, given 80 ms, opened ten and took 500 ms more to end
 * them.  A clip by a rectangle along the device's axes holds no pixels
 * (it narrows what is drawn) and is passed on at any depth.  The band
 * draws what the page draws first, as the picture made at once does,
 * within its time; a band that ended at the first container too deep left
 * out what the page drew after it, its own shadings outside any group. */
struct band_below_device {
    fz_device super;
    fz_device *target;
    int most_held;  /* containers holding pixels it may have in force */
    /* A container holding pixels was ended: what the page draws first is
     * drawn, and deeper ones are passed over from then on (the time they
     * would take is what lies after them). */
    bool first_ended;
    int depth;      /* containers open on this device */
    int held;       /* of them, passed on and holding pixels */
    int refused_at; /* the depth of the container not passed on, -1: none */
    unsigned char holds[kBandBelowLevels]; /* by depth: a passed container holds pixels */
};

band_below_device *below(fz_device *dev)
{
    return reinterpret_cast<band_below_device *>(dev);
}

fz_device *target_of(fz_device *dev)
{
    return below(dev)->refused_at < 0 ? below(dev)->target : nullptr;
}

/* Whether a container (holding pixels or not) may be opened on the
 * target; one that may not is passed over with what it holds. */
bool bb_open(fz_device *dev, bool holds_pixels = true)
{
    band_below_device *d = below(dev);
    if (d->refused_at < 0 && holds_pixels && d->held >= (d->first_ended ? kBandBelowDepth : d->most_held))
        d->refused_at = d->depth;
    const bool passed = d->refused_at < 0;
    if (passed && d->depth < kBandBelowLevels)
        d->holds[d->depth] = holds_pixels;
    if (passed)
        d->held += holds_pixels || d->depth >= kBandBelowLevels;
    d->depth++;
    return passed;
}

/* Whether the container closed was passed on. */
bool bb_close(fz_device *dev)
{
    band_below_device *d = below(dev);
    d->depth = std::max(d->depth - 1, 0);
    if (d->refused_at >= 0) {
        if (d->depth <= d->refused_at)
            d->refused_at = -1;
        return false;
    }
    const bool held = d->depth >= kBandBelowLevels || d->holds[d->depth];
    d->held = std::max(d->held - (held ? 1 : 0), 0);
    d->first_ended = d->first_ended || held;
    return true;
}

void bb_fill_path(fz_context *ctx, fz_device *dev, const fz_path *path, int even_odd, fz_matrix ctm,
                  fz_colorspace *cs, const float *color, float alpha, fz_color_params cp)
{
    if (fz_device *t = target_of(dev))
        fz_fill_path(ctx, t, path, even_odd, ctm, cs, color, alpha, cp);
}

void bb_stroke_path(fz_context *ctx, fz_device *dev, const fz_path *path, const fz_stroke_state *stroke,
                    fz_matrix ctm, fz_colorspace *cs, const float *color, float alpha, fz_color_params cp)
{
    if (fz_device *t = target_of(dev))
        fz_stroke_path(ctx, t, path, stroke, ctm, cs, color, alpha, cp);
}

void bb_clip_path(fz_context *ctx, fz_device *dev, const fz_path *path, int even_odd, fz_matrix ctm, fz_rect scissor)
{
    if (bb_open(dev, below(dev)->refused_at >= 0 || !ofd_path_is_device_rect(ctx, path, ctm)))
        fz_clip_path(ctx, below(dev)->target, path, even_odd, ctm, scissor);
}

void bb_clip_stroke_path(fz_context *ctx, fz_device *dev, const fz_path *path, const fz_stroke_state *stroke,
                         fz_matrix ctm, fz_rect scissor)
{
    if (bb_open(dev))
        fz_clip_stroke_path(ctx, below(dev)->target, path, stroke, ctm, scissor);
}

void bb_fill_text(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, fz_colorspace *cs,
                  const float *color, float alpha, fz_color_params cp)
{
    if (fz_device *t = target_of(dev))
        fz_fill_text(ctx, t, text, ctm, cs, color, alpha, cp);
}

void bb_stroke_text(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *stroke,
                    fz_matrix ctm, fz_colorspace *cs, const float *color, float alpha, fz_color_params cp)
{
    if (fz_device *t = target_of(dev))
        fz_stroke_text(ctx, t, text, stroke, ctm, cs, color, alpha, cp);
}

void bb_clip_text(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, fz_rect scissor)
{
    if (bb_open(dev))
        fz_clip_text(ctx, below(dev)->target, text, ctm, scissor);
}

void bb_clip_stroke_text(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *stroke,
                         fz_matrix ctm, fz_rect scissor)
{
    if (bb_open(dev))
        fz_clip_stroke_text(ctx, below(dev)->target, text, stroke, ctm, scissor);
}

void bb_ignore_text(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm)
{
    if (fz_device *t = target_of(dev))
        fz_ignore_text(ctx, t, text, ctm);
}

void bb_fill_shade(fz_context *ctx, fz_device *dev, fz_shade *shade, fz_matrix ctm, float alpha, fz_color_params cp)
{
    if (fz_device *t = target_of(dev))
        fz_fill_shade(ctx, t, shade, ctm, alpha, cp);
}

void bb_fill_image(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, float alpha, fz_color_params cp)
{
    if (fz_device *t = target_of(dev))
        fz_fill_image(ctx, t, image, ctm, alpha, cp);
}

void bb_fill_image_mask(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, fz_colorspace *cs,
                        const float *color, float alpha, fz_color_params cp)
{
    if (fz_device *t = target_of(dev))
        fz_fill_image_mask(ctx, t, image, ctm, cs, color, alpha, cp);
}

void bb_clip_image_mask(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, fz_rect scissor)
{
    if (bb_open(dev))
        fz_clip_image_mask(ctx, below(dev)->target, image, ctm, scissor);
}

void bb_pop_clip(fz_context *ctx, fz_device *dev)
{
    if (bb_close(dev))
        fz_pop_clip(ctx, below(dev)->target);
}

void bb_begin_mask(fz_context *ctx, fz_device *dev, fz_rect area, int luminosity, fz_colorspace *cs, const float *bc,
                   fz_color_params cp)
{
    if (bb_open(dev))
        fz_begin_mask(ctx, below(dev)->target, area, luminosity, cs, bc, cp);
}

void bb_end_mask(fz_context *ctx, fz_device *dev)
{
    /* The mask becomes a clip, popped later: the depth stays. */
    if (fz_device *t = target_of(dev))
        fz_end_mask(ctx, t);
}

void bb_begin_group(fz_context *ctx, fz_device *dev, fz_rect area, fz_colorspace *cs, int isolated, int knockout,
                    int blendmode, float alpha)
{
    if (bb_open(dev))
        fz_begin_group(ctx, below(dev)->target, area, cs, isolated, knockout, blendmode, alpha);
}

void bb_end_group(fz_context *ctx, fz_device *dev)
{
    if (bb_close(dev))
        fz_end_group(ctx, below(dev)->target);
}

int bb_begin_tile(fz_context *ctx, fz_device *dev, fz_rect area, fz_rect view, float xstep, float ystep, fz_matrix ctm,
                  int id)
{
    if (bb_open(dev))
        return fz_begin_tile_id(ctx, below(dev)->target, area, view, xstep, ystep, ctm, id);
    return 1; /* nothing of the tile is drawn */
}

void bb_end_tile(fz_context *ctx, fz_device *dev)
{
    if (bb_close(dev))
        fz_end_tile(ctx, below(dev)->target);
}

void bb_render_flags(fz_context *ctx, fz_device *dev, int set, int clear)
{
    fz_render_flags(ctx, below(dev)->target, set, clear);
}

void bb_set_default_colorspaces(fz_context *ctx, fz_device *dev, fz_default_colorspaces *dcs)
{
    fz_set_default_colorspaces(ctx, below(dev)->target, dcs);
}

void bb_begin_layer(fz_context *ctx, fz_device *dev, const char *name)
{
    fz_begin_layer(ctx, below(dev)->target, name);
}

void bb_end_layer(fz_context *ctx, fz_device *dev)
{
    fz_end_layer(ctx, below(dev)->target);
}

/* Containers holding pixels a band of `pixels` below a cut may have in
 * force until it ends the first of them: two, and deeper ones (a form
 * painted through an alpha inside a form so painted, holding the squares
 * a page draws first) while what they hold keeps within the bound on
 * what containers may hold, and ending them (each blended back over the
 * band, through its alpha) takes no more than the band's own time: a band
 * that opened ten page-size groups took 500 ms more than the 80 ms it was
 * given to end them.  Past that first end, two: a chain of nested groups
 * further on would take the band's time from what lies after it. */
int band_below_levels(double pixels, int64_t share_ns)
{
    if (!(pixels > 0) || share_ns <= 0)
        return kBandBelowDepth;
    const double level_bytes = pixels * ofd_group_pixel_bytes();
    double bytes = 0;
    const double ending = ofd_weigh_group(fz_make_rect(0, 0, 1, (float)pixels), 1, 0, &bytes) +
                          ofd_weigh_group_alpha(fz_make_rect(0, 0, 1, (float)pixels), 1, 0);
    const double by_memory = floor(ofd_held_bytes_limit(0) / level_bytes);
    const double by_time = ending > 0 ? floor((double)share_ns / 1e6 * ENGINE_WORK_PER_MS / ending) : 0;
    const double extra = fmin(by_time, by_memory - kBandBelowDepth);
    return kBandBelowDepth + (int)fmax(0.0, fmin(extra, (double)kBandBelowLevels));
}

/* The device a band below the one the clock cut is drawn through, in front
 * of the band's draw device (kept by the caller); `most_held`: the
 * containers holding pixels it may have in force. */
fz_device *engine_new_band_below_device(fz_context *ctx, fz_device *target, int most_held)
{
    band_below_device *d = fz_new_derived_device(ctx, band_below_device);
    d->target = target;
    d->most_held = std::max(most_held, kBandBelowDepth);
    d->first_ended = false;
    d->depth = 0;
    d->held = 0;
    d->refused_at = -1;
    d->super.fill_path = bb_fill_path;
    d->super.stroke_path = bb_stroke_path;
    d->super.clip_path = bb_clip_path;
    d->super.clip_stroke_path = bb_clip_stroke_path;
    d->super.fill_text = bb_fill_text;
    d->super.stroke_text = bb_stroke_text;
    d->super.clip_text = bb_clip_text;
    d->super.clip_stroke_text = bb_clip_stroke_text;
    d->super.ignore_text = bb_ignore_text;
    d->super.fill_shade = bb_fill_shade;
    d->super.fill_image = bb_fill_image;
    d->super.fill_image_mask = bb_fill_image_mask;
    d->super.clip_image_mask = bb_clip_image_mask;
    d->super.pop_clip = bb_pop_clip;
    d->super.begin_mask = bb_begin_mask;
    d->super.end_mask = bb_end_mask;
    d->super.begin_group = bb_begin_group;
    d->super.end_group = bb_end_group;
    d->super.begin_tile = bb_begin_tile;
    d->super.end_tile = bb_end_tile;
    d->super.render_flags = bb_render_flags;
    d->super.set_default_colorspaces = bb_set_default_colorspaces;
    d->super.begin_layer = bb_begin_layer;
    d->super.end_layer = bb_end_layer;
    return &d->super;
}

/* Stroked text in a band.  MuPDF has FreeType stroke each glyph of a
 * stroked text into a picture of the glyph's whole box, kept nowhere, for
 * every glyph of a text the band's list hands it, wherever the glyph lies:
 * a line of stroked headings across a band's edge was stroked in both
 * bands, each glyph of it (the CUPS forms stamped one onto the other at
 * zoom 8: 630 M instructions more than the picture made at once).  So a
 * band's draw device is handed only the glyphs whose outline, stroked,
 * can reach its rows; the others would draw no pixel of it.  Glyphs whose
 * outline MuPDF changes as it draws them (emboldened, slanted, stretched
 * to the document's widths), of fonts without outlines of FreeType's, or
 * written vertically are handed on as they are. */
struct band_text {
    void (*stroke_text)(fz_context *, fz_device *, const fz_text *, const fz_stroke_state *, fz_matrix,
                        fz_colorspace *, const float *, float, fz_color_params);
    fz_rect band;
    /* Each glyph's outline box in its em, read once for the bands. */
    std::map<std::pair<fz_font *, int>, fz_rect> boxes;
};

thread_local band_text *t_band_text = nullptr;

/* Stroked glyphs handed to bands' draw devices, in the whole process (for
 * the tests). */
long long g_band_stroked_glyphs = 0;

/* The glyph's outline box in its em (empty: no outline; infinite: not
 * known), under MuPDF's FreeType lock. */
fz_rect glyph_outline_box(fz_context *ctx, fz_font *font, int gid)
{
    FT_Face face = static_cast<FT_Face>(fz_font_ft_face(ctx, font));
    fz_rect box = fz_infinite_rect;
    if (!face || gid < 0)
        return box;
    ctx->locks.lock(ctx->locks.user, FZ_LOCK_FREETYPE);
    const FT_Error err = FT_Load_Glyph(face, (FT_UInt)gid, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING |
                                                               FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM);
    if (!err && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        if (face->glyph->outline.n_points <= 0) {
            box = fz_empty_rect;
        } else {
            FT_BBox b;
            FT_Outline_Get_CBox(&face->glyph->outline, &b);
            const float em = face->units_per_EM > 0 ? (float)face->units_per_EM : 1000.0f;
            box = fz_make_rect(b.xMin / em, b.yMin / em, b.xMax / em, b.yMax / em);
        }
    }
    ctx->locks.unlock(ctx->locks.user, FZ_LOCK_FREETYPE);
    return box;
}

/* Whether the glyph, stroked, may reach the band. */
bool stroked_glyph_may_reach(fz_context *ctx, band_text *bt, const fz_text_span *span, const fz_text_item &it,
                             const fz_stroke_state *stroke, fz_matrix ctm)
{
    const fz_font_flags_t *flags = fz_font_flags(span->font);
    if (span->wmode || !flags || flags->fake_bold || flags->fake_italic || flags->ft_substitute ||
        flags->ft_stretch || !fz_font_ft_face(ctx, span->font))
        return true;
    fz_rect box = fz_infinite_rect;
    const auto key = std::make_pair(span->font, it.gid);
    auto known = bt->boxes.find(key);
    if (known != bt->boxes.end()) {
        box = known->second;
    } else {
        box = glyph_outline_box(ctx, span->font, it.gid);
        try {
            bt->boxes.emplace(key, box);
        } catch (const std::bad_alloc &) {
            /* Read again at its next use. */
        }
    }
    if (fz_is_infinite_rect(box))
        return true;
    if (fz_is_empty_rect(box))
        return false;
    fz_matrix trm = span->trm;
    trm.e = it.x;
    trm.f = it.y;
    fz_rect reach = fz_transform_rect(box, fz_concat(trm, ctm));
    /* The stroke's half width, a miter's length past a corner, and the
     * pixels FreeType rounds to and MuPDF moves a glyph by. */
    const float half = stroke ? stroke->linewidth * fz_matrix_expansion(ctm) / 2 : 0;
    const float out = half * std::max(1.0f, stroke ? stroke->miterlimit : 1.0f) + 4;
    reach = fz_expand_rect(reach, out);
    return !fz_is_empty_rect(fz_intersect_rect(reach, bt->band));
}

void band_stroke_text(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *stroke,
                      fz_matrix ctm, fz_colorspace *cs, const float *color, float alpha, fz_color_params cp)
{
    band_text *bt = t_band_text;
    int glyphs = 0, reaching = 0;
    std::vector<unsigned char> reaches;
    try {
        for (const fz_text_span *span = text->head; span; span = span->next)
            glyphs += span->len;
        reaches.reserve((size_t)glyphs);
        for (const fz_text_span *span = text->head; span; span = span->next)
            for (int i = 0; i < span->len; i++) {
                reaches.push_back(stroked_glyph_may_reach(ctx, bt, span, span->items[i], stroke, ctm));
                reaching += reaches.back();
            }
    } catch (const std::bad_alloc &) {
        reaching = glyphs;
    }
    __atomic_add_fetch(&g_band_stroked_glyphs, (long long)reaching, __ATOMIC_RELAXED);
    if (reaching == glyphs) {
        bt->stroke_text(ctx, dev, text, stroke, ctm, cs, color, alpha, cp);
        return;
    }
    /* Handed on even with no glyph: the device's knockout around it is
     * made as before. */
    fz_text *part = nullptr;
    fz_var(part);
    fz_try(ctx)
    {
        part = fz_new_text(ctx);
        size_t k = 0;
        for (const fz_text_span *span = text->head; span; span = span->next)
            for (int i = 0; i < span->len; i++, k++) {
                if (reaches[k])
                    ofd_copy_glyph(ctx, part, span, i);
            }
        bt->stroke_text(ctx, dev, part, stroke, ctm, cs, color, alpha, cp);
    }
    fz_always(ctx) fz_drop_text(ctx, part);
    fz_catch(ctx) fz_rethrow(ctx);
}

} // namespace

extern "C" ZEL_API long long zel_get_band_stroked_glyphs_for_test(void)
{
    return __atomic_load_n(&g_band_stroked_glyphs, __ATOMIC_RELAXED);
}

void engine_draw_bands(fz_context *ctx, fz_pixmap *pix, int rows, const fz_cookie *cookie, engine_band_run run,
                       void *arg, bool below_cut)
{
    fz_pixmap *band = nullptr;
    fz_device *dev = nullptr, *front = nullptr;
    band_text *texts = new (std::nothrow) band_text;
    band_text *const was = t_band_text;
    t_band_text = texts;
    fz_var(band);
    fz_var(dev);
    fz_var(front);
    fz_try(ctx)
    {
        const fz_irect whole = fz_pixmap_bbox(ctx, pix);
        const int step = rows > 0 ? rows : whole.y1 - whole.y0;
        int bands_left = step > 0 ? (whole.y1 - whole.y0 + step - 1) / step : 0;
        bool resumed = below_cut;
        for (int y = whole.y0; y < whole.y1 && !(cookie && cookie->abort); y += step) {
            const fz_irect b = {whole.x0, y, whole.x1, std::min(whole.y1, y + step)};
            band = fz_new_pixmap_with_bbox_and_data(ctx, pix->colorspace, b, nullptr, pix->alpha,
                                                    pix->samples + (ptrdiff_t)(y - whole.y0) * pix->stride);
            band->xres = pix->xres;
            band->yres = pix->yres;
            dev = fz_new_draw_device(ctx, fz_identity, band);
            if (step < whole.y1 - whole.y0 && texts) {
                texts->stroke_text = dev->stroke_text;
                texts->band = fz_rect_from_irect(b);
                dev->stroke_text = band_stroke_text;
            }
            if (resumed)
                front = engine_new_band_below_device(
                    ctx, dev, band_below_levels((double)(b.x1 - b.x0) * (b.y1 - b.y0), engine_drawing_band_share_ns()));
            run(ctx, front ? front : dev, fz_rect_from_irect(b), arg);
            fz_close_device(ctx, front);
            fz_drop_device(ctx, front);
            front = nullptr;
            fz_close_device(ctx, dev);
            fz_drop_device(ctx, dev);
            dev = nullptr;
            fz_drop_pixmap(ctx, band);
            band = nullptr;
            /* The clock ran out in this band: the bands below still get
             * what the lists draw first, as a picture made at once does,
             * each its own part of the time however soon the one above
             * it ended. */
            if (--bands_left > 0 && cookie && (cookie->abort || resumed) && engine_drawing_resume_bands(bands_left))
                resumed = true;
        }
        if (resumed)
            engine_drawing_end_bands();
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, front);
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, band);
        t_band_text = was;
        delete texts;
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

namespace {

struct replay_job {
    zel_drawing *dr;
    fz_cookie *cookie;
};

/* One band of the drawing's lists: the further areas of a printed page
 * clip it; what the clock cut short is closed, the areas' clip stays. */
void engine_replay_band(fz_context *ctx, fz_device *dev, fz_rect scissor, void *arg)
{
    const replay_job *job = static_cast<const replay_job *>(arg);
    const zel_drawing *dr = job->dr;
    const bool clipped = engine_push_print_areas(ctx, dr, dev);
    if (dr->underlay)
        fz_run_display_list(ctx, dr->underlay, dev, dr->ctm, scissor, job->cookie);
    if (dr->contents)
        fz_run_display_list(ctx, dr->contents, dev, dr->ctm, scissor, job->cookie);
    if (dr->annots)
        fz_run_display_list(ctx, dr->annots, dev, dr->ctm, scissor, job->cookie);
    if (job->cookie->abort)
        engine_drawing_unwind(ctx, dev, clipped ? 1 : 0);
    if (clipped)
        fz_pop_clip(ctx, dev);
}

} // namespace

/* Replays the recorded lists into the pixels, in the drawing's own
 * context: nothing of the document is read.  A large picture is made
 * band by band, as its lists were weighed.  MuPDF goes on past a command
 * that fails (a picture that would pass the memory budget, say): what was
 * left out is noted in dr->problem. */
static zel_result engine_replay_lists(zel_drawing *dr)
{
    /* A drawing with no context of its own (a page printed within one call,
     * under the caller's lock) replays in the document's, its warnings
     * kept from the document as a clone's are. */
    fz_context *ctx = dr->ctx ? dr->ctx : dr->doc->ctx;
    if (!dr->ctx) {
        fz_flush_warnings(ctx);
        engine_attach_warnings(ctx, nullptr);
    }
    fz_pixmap *pix = nullptr;
    zel_result rc = ZEL_OK;
    fz_cookie none;
    fz_cookie *cookie = engine_cookie_or(&none);
    replay_job job = {dr, cookie};
    fz_var(pix);
    fz_try(ctx)
    {
        if (dr->rgb_order)
            pix = fz_new_pixmap_with_bbox_and_data(ctx, fz_device_rgb(ctx), dr->area, nullptr, 1, dr->data);
        else
            pix = engine_drawing_pixmap(ctx, dr);
        fz_clear_pixmap_with_value(ctx, pix, 255);
        engine_draw_bands(ctx, pix, dr->band_rows, cookie, engine_replay_band, &job, dr->below_cut);
        if (dr->rgb_order)
            engine_rgb_to_bgr(dr->data, (size_t)(dr->area.x1 - dr->area.x0) * (size_t)(dr->area.y1 - dr->area.y0));
        engine_drawing_note_problems(dr, cookie);
    }
    fz_always(ctx)
        fz_drop_pixmap(ctx, pix);
    fz_catch(ctx)
    {
        rc = fz_caught(ctx) == FZ_ERROR_MEMORY ? ZEL_ERROR_MEMORY : ZEL_ERROR_RENDER;
        snprintf(dr->error, sizeof dr->error, "%s", fz_caught_message(ctx));
    }
    if (!dr->ctx) {
        fz_flush_warnings(ctx);
        engine_attach_warnings(ctx, dr->doc);
    }
    return rc;
}

/* Draws an OFD page's seals over the pixels, from their kept pixels where
 * it can.  A page the clock cut short still gets its seals, with a time of
 * their own; one stopped from outside is no picture and gets none. */
static zel_result engine_draw_seals(zel_drawing *dr)
{
    zel_document_s *d = dr->doc;
    fz_context *ctx = d->ctx;
    fz_pixmap *pix = nullptr;
    fz_device *dev = nullptr;
    zel_result rc = ZEL_OK;
    if (engine_drawing_stopped())
        return ZEL_OK;
    if (engine_drawing_expired() && dr->scope)
        dr->scope->restart();
    fz_cookie none;
    fz_cookie *cookie = engine_cookie_or(&none);
    const int errors_before = cookie->errors;
    fz_var(pix);
    fz_var(dev);
    fz_try(ctx)
    {
        pix = engine_drawing_pixmap(ctx, dr);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        const char *seals_left_out = ofd_run_seals_as_pixels(ctx, dr->page, dev, dr->ctm, pix, cookie);
        if (cookie->abort)
            engine_drawing_unwind(ctx, dev);
        fz_close_device(ctx, dev);
        if (!dr->problem[0] && engine_drawing_expired())
            engine_drawing_cut_message(dr->problem, sizeof dr->problem);
        if (!dr->problem[0] && cookie->errors > errors_before)
            snprintf(dr->problem, sizeof dr->problem, "%d parts could not be drawn", cookie->errors - errors_before);
        if (!dr->problem[0] && seals_left_out)
            snprintf(dr->problem, sizeof dr->problem, "%s", seals_left_out);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_RENDER);
    return rc;
}

static int engine_valid_area(float x, float y, float w, float h, float zoom, float rotation)
{
    return isfinite(x) && isfinite(y) && isfinite(w) && isfinite(h) && isfinite(zoom) &&
           isfinite(rotation) && w > 0 && h > 0 && zoom > 0;
}

/* Releases what the drawing holds; the document's lock is held. */
void engine_release_drawing(zel_drawing *dr)
{
    if (!dr)
        return;
    fz_context *ctx = dr->doc->ctx;
    fz_drop_display_list(ctx, dr->underlay);
    fz_drop_display_list(ctx, dr->contents);
    fz_drop_display_list(ctx, dr->annots);
    fz_drop_page(ctx, dr->page);
    fz_drop_context(dr->ctx);
    delete[] dr->print_areas;
    if (!engine_keep_block(dr->data, dr->reusable))
        free(dr->data);
    delete dr->scope;
    delete dr;
}

extern "C" {

ZEL_API zel_result zel_page_begin_drawing(fz_page_s *p, zel_drawing **out, float x, float y, float w,
                                          float h, float zoom, float rotation)
{
    if (!out)
        return engine_set_error(p ? p->doc : nullptr, ZEL_ERROR_ARGUMENT, "no place for the drawing");
    *out = nullptr;
    if (!p)
        return engine_set_error(nullptr, ZEL_ERROR_ARGUMENT, "null page");
    zel_document_s *d = p->doc;
    if (d->closed)
        return engine_set_error(d, ZEL_ERROR_CLOSED, nullptr);
    engine_note_incomplete(d, 0, nullptr);
    if (!engine_valid_area(x, y, w, h, zoom, rotation))
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "area %g,%g %gx%g at zoom %g", x, y, w, h,
                                zoom);
    /* MuPDF brings an angle into [0, 360) by steps of 360, which never ends
     * for an angle as large as 1e10: reduce it first. */
    rotation = fmodf(rotation, 360.0f);

    /* Page pixels -> device: zoom and rotate the whole page, then move its
     * top-left corner to (0, 0); the area is a window into that space. */
    fz_matrix px = engine_page_px_matrix(d, p->bounds);
    fz_rect page_px = fz_transform_rect(p->bounds, px);
    fz_matrix zr = fz_concat(fz_scale(zoom, zoom), fz_rotate(rotation));
    fz_rect page_dev = fz_transform_rect(page_px, zr);
    fz_matrix dev = fz_concat(zr, fz_translate(-page_dev.x0, -page_dev.y0));
    fz_rect area_dev = fz_transform_rect(fz_make_rect(x, y, x + w, y + h), dev);
    if (!(fabsf(area_dev.x0) < 1e8f && fabsf(area_dev.x1) < 1e8f && fabsf(area_dev.y0) < 1e8f &&
          fabsf(area_dev.y1) < 1e8f))
        return engine_set_error(d, ZEL_ERROR_TOO_LARGE, "area %g,%g %gx%g at zoom %g", x, y, w, h,
                                zoom);
    fz_irect area = engine_round_edges(area_dev);
    if (area.x1 <= area.x0)
        area.x1 = area.x0 + 1;
    if (area.y1 <= area.y0)
        area.y1 = area.y0 + 1;
    int64_t width = (int64_t)area.x1 - area.x0, height = (int64_t)area.y1 - area.y0;
    if (width * height > ZEL_MAX_PIXMAP_PIXELS)
        return engine_set_error(d, ZEL_ERROR_TOO_LARGE, "%lld x %lld pixels", (long long)width,
                                (long long)height);

    zel_drawing *dr = new (std::nothrow) zel_drawing_s();
    if (!dr)
        return engine_set_error(d, ZEL_ERROR_MEMORY, "a drawing");
    dr->doc = d;
    dr->area = area;
    dr->number = p->number;
    dr->ofd = d->format == ZEL_FORMAT_OFD;

    /* A page so large that its content is read piece by piece is drawn
     * straight into its first picture: its lists would hold the content
     * again, and that picture is often the only one (a tool's render, a
     * print).  From its second picture on it keeps lists as any page; so
     * does a first picture made in bands, whose bands replay them, as any
     * page's large picture does (drawn straight at once, the containers
     * in force would hold the whole picture's pixels each). */
    dr->straight = !p->lists_ready && !p->drawn_straight && engine_page_is_large(p->page) &&
                   engine_band_rows(area) <= 0;
    dr->ctm = fz_concat(px, dev);
    const double scale = sqrt(fabs((double)dr->ctm.a * dr->ctm.d - (double)dr->ctm.b * dr->ctm.c));
    /* A block of the page draws about its area's share of the page's work. */
    const double page_pixels = (double)(page_dev.x1 - page_dev.x0) * (double)(page_dev.y1 - page_dev.y0);
    const double share = page_pixels > 0 ? (double)width * (double)height / page_pixels : 1;
    dr->scope = new (std::nothrow) engine_drawing_scope(scale, (double)width * (double)height, !dr->straight, share);
    if (!dr->scope) {
        delete dr;
        return engine_set_error(d, ZEL_ERROR_MEMORY, "a drawing");
    }
    dr->scope->set_owner(d);
    /* A large picture replays the lists in bands, and they are weighed so;
     * any other, in bands too when its containers need them. */
    if (!dr->straight) {
        dr->band_rows = engine_band_rows(area);
        dr->scope->draw_in_bands(dr->ctm, area, dr->band_rows);
    }
    zel_result rc = ZEL_OK;
    const fz_point window = engine_picture_window(p->bounds, dr->ctm, scale, width, height);
    /* A part of the page: its lists are shared by the page view's blocks,
     * and a call too heavy for the whole page is a call in each of them. */
    if (dr->band_rows <= 0 && window.x > 0) {
        const fz_irect page = engine_round_edges(fz_make_rect(0, 0, page_dev.x1 - page_dev.x0, page_dev.y1 - page_dev.y0));
        int rows = 0;
        bool unaligned = false;
        engine_view_block_rows(area, page, &rows, &unaligned);
        if (dr->straight) /* drawn straight into this picture alone */
            dr->scope->weigh_in_blocks(dr->ctm, area, area.y1 - area.y0, false);
        else
            dr->scope->weigh_in_blocks(dr->ctm, page, rows, unaligned);
    }
    if (!dr->straight && (rc = engine_prepare_lists(p, scale, window)) != ZEL_OK) {
        engine_release_drawing(dr);
        return rc;
    }
    /* Lists that keep within the bounds made at once are, as before;
     * bands are as high as their containers in force let them be.  A
     * picture ended early is made in bands all the same: made at once,
     * its page-size containers were made (fresh memory) in the little time
     * it has, and a page that draws a form through an alpha first, on a
     * page that is a group, came out white at zoom 8, its first squares
     * too; in bands, each band below the cut draws what the page draws
     * first in a time of its own. */
    if (dr->band_rows > 0 && !p->lists_banded && !engine_drawing_ended_early())
        dr->band_rows = 0;
    if (!dr->straight && p->lists_fit_row_bytes > 0 && p->lists_scale > 0)
        dr->band_rows = engine_fit_band_rows(p->lists_fit_row_bytes, scale / p->lists_scale, dr->band_rows,
                                             area.y1 - area.y0);
    /* Lists the clock cut (or whose recording spent its time, though the
     * watchdog has not said so yet) are drawn as far as they go: their
     * pixels get a time of their own.  Otherwise the pixels get what is
     * left of the drawing's time, which a large picture has more of. */
    if (!dr->straight && dr->scope->spent())
        dr->scope->restart();
    else
        dr->scope->extend();
    dr->data = engine_new_pixel_block((size_t)(width * height * 4), &dr->reusable);
    fz_context *ctx = d->ctx;
    if (dr->data && !dr->straight)
        dr->ctx = fz_clone_context(ctx);
    if (!dr->data || (!dr->straight && !dr->ctx)) {
        engine_release_drawing(dr);
        return engine_set_error(d, ZEL_ERROR_MEMORY, "%lld x %lld pixels", (long long)width,
                                (long long)height);
    }
    if (dr->ctx) /* its warnings are no document's: another thread may be reading it */
        engine_attach_warnings(dr->ctx, nullptr);
    dr->page = fz_keep_page(ctx, p->page);
    fz_cookie none;
    dr->errors_before = engine_cookie_or(&none)->errors;
    engine_budget_clear_refusal(d->budget);
    if (dr->straight) {
        /* A call is weighed over the picture it is drawn into, as the
         * lists are for the pictures they are replayed into: a block of
         * the page view paints its own part of a page-size shading. */
        engine_drawing_set_window(window);
        rc = engine_draw_straight(p, dr);
        engine_drawing_set_window(fz_make_point(0, 0));
        dr->rasterized = true;
    } else {
        dr->underlay = fz_keep_display_list(ctx, p->underlay);
        /* An OFD page leaves out only its body layer, inside its list. */
        if (!p->body_hidden || dr->ofd)
            dr->contents = fz_keep_display_list(ctx, p->contents);
        dr->annots = fz_keep_display_list(ctx, p->annots);
    }
    snprintf(dr->shortfall, sizeof dr->shortfall, "%s", p->shortfall);
    if (rc != ZEL_OK) {
        engine_release_drawing(dr);
        return rc;
    }
    *out = dr;
    return ZEL_OK;
}

ZEL_API zel_result zel_drawing_rasterize(zel_drawing *dr)
{
    if (!dr)
        return engine_set_error(nullptr, ZEL_ERROR_ARGUMENT, "null drawing");
    if (dr->rasterized)
        return dr->rc;
    dr->rasterized = true;
    engine_drawing_rasterizing();
    dr->rc = engine_replay_lists(dr);
    return dr->rc;
}

ZEL_API zel_result zel_drawing_finish(zel_drawing *dr, zel_pixmap **out)
{
    if (out)
        *out = nullptr;
    if (!dr)
        return engine_set_error(nullptr, ZEL_ERROR_ARGUMENT, "null drawing");
    zel_document_s *d = dr->doc;
    zel_result rc = ZEL_OK;
    if (!out)
        rc = engine_set_error(d, ZEL_ERROR_ARGUMENT, "no place for the pixmap");
    else if (!dr->rasterized)
        rc = zel_drawing_rasterize(dr);
    if (rc == ZEL_OK && dr->rc != ZEL_OK)
        rc = engine_set_error(d, dr->rc, "%s", dr->error);
    if (rc == ZEL_OK && d->closed)
        rc = engine_set_error(d, ZEL_ERROR_CLOSED, nullptr);
    /* A tile's clock goes on to the page's next tile before its seals,
     * which a page the clock cut still gets with a time of their own. */
    if (dr->printed)
        engine_print_tile_drawn(dr);
    if (rc == ZEL_OK && dr->printed)
        rc = engine_print_seals(dr);
    else if (rc == ZEL_OK && dr->ofd)
        rc = engine_draw_seals(dr);
    zel_pixmap *pix = nullptr;
    if (rc == ZEL_OK && !(pix = static_cast<zel_pixmap *>(calloc(1, sizeof *pix))))
        rc = engine_set_error(d, ZEL_ERROR_MEMORY, "a pixmap");
    if (rc != ZEL_OK) {
        engine_release_drawing(dr);
        return rc;
    }
    d->drawing_work = engine_drawing_total();
    engine_note_incomplete(d, dr->number, dr->shortfall[0] ? dr->shortfall : dr->problem);
    pix->width = dr->area.x1 - dr->area.x0;
    pix->height = dr->area.y1 - dr->area.y0;
    pix->depth = dr->grey ? 2 : 4;
    pix->x = dr->area.x0;
    pix->y = dr->area.y0;
    pix->data = dr->data;
    pix->reusable = dr->reusable;
    dr->data = nullptr;
    engine_release_drawing(dr);
    *out = pix;
    return ZEL_OK;
}

ZEL_API void zel_drop_drawing(zel_drawing *dr)
{
    engine_release_drawing(dr);
}

ZEL_API zel_result zel_page_get_custom_pixmap(fz_page_s *p, zel_pixmap **out, float x, float y,
                                              float w, float h, float zoom, float rotation)
{
    if (!out)
        return engine_set_error(p ? p->doc : nullptr, ZEL_ERROR_ARGUMENT, "no place for the pixmap");
    *out = nullptr;
    zel_drawing *dr = nullptr;
    zel_result rc = zel_page_begin_drawing(p, &dr, x, y, w, h, zoom, rotation);
    if (rc != ZEL_OK)
        return rc;
    return zel_drawing_finish(dr, out);
}

ZEL_API int zel_pixmap_get_width(zel_pixmap *pix)
{
    return pix ? pix->width : 0;
}

ZEL_API int zel_pixmap_get_height(zel_pixmap *pix)
{
    return pix ? pix->height : 0;
}

ZEL_API int zel_pixmap_get_depth(zel_pixmap *pix)
{
    return pix ? pix->depth : 0;
}

ZEL_API unsigned char *zel_pixmap_get_data(zel_pixmap *pix)
{
    return pix ? pix->data : nullptr;
}

ZEL_API void zel_drop_pixmap(zel_document_s *d, zel_pixmap *pix)
{
    if (!pix)
        return;
    if (!engine_keep_block(pix->data, pix->reusable))
        free(pix->data);
    free(pix);
}

} /* extern "C" */
