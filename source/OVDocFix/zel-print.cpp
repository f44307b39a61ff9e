/*
 * zel-print.cpp: rendering pages for printing, and where a pixmap lies on
 * its page's picture.
 *
 * A printed page is loaded for the print, its parts recorded into a list
 * of its own (the print job must not push the pages the screen is showing
 * out of the recorded set): dropped after the picture, or, for a page
 * printed in tiles, kept for its further tiles and dropped after the
 * last.
 */
#include "zel-imp.h"

#include "ofd-stamp-raster.h"
#include "zel-drawing-clock.h"
#include "zel-pdf-pictures.h"

#include <math.h>
#include <stdio.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include <pthread.h>

/* Most further areas one request may carry. */
#define ZEL_PRINT_MAX_BOXES 4096

static int engine_finite_box(const float *b)
{
    return isfinite(b[0]) && isfinite(b[1]) && isfinite(b[2]) && isfinite(b[3]) && b[2] > b[0] &&
           b[3] > b[1];
}

/* Pixel bytes of a w x h picture, or 0 when it exceeds the size limit. */
static size_t engine_print_bytes(fz_irect area, int depth)
{
    int64_t w = (int64_t)area.x1 - area.x0;
    int64_t h = (int64_t)area.y1 - area.y0;
    if (w <= 0 || h <= 0 || w > ZEL_MAX_PIXMAP_PIXELS || h > ZEL_MAX_PIXMAP_PIXELS)
        return 0;
    if ((uint64_t)w * (uint64_t)h > (uint64_t)ZEL_MAX_PIXMAP_PIXELS)
        return 0;
    size_t pixels = (size_t)w * (size_t)h;
    if (pixels > SIZE_MAX / (size_t)depth)
        return 0;
    return pixels * (size_t)depth;
}

/* A PDF page's parts that the options ask for.  Optional content and
 * annotation flags have their own print state.  Watermarks written under
 * the content go first. */
static void engine_print_run_pdf(fz_context *ctx, zel_document_s *d, fz_page *page, pdf_page *pdfpage,
                                 fz_device *dev, fz_matrix ctm, int options, fz_cookie *cookie)
{
    if (options & ZEL_PRINT_ANNOTS)
        engine_run_print_underlay(ctx, d, page, dev, ctm, cookie);
    if (options & ZEL_PRINT_BODY)
        pdf_run_page_contents_with_usage(ctx, pdfpage, dev, ctm, "Print", cookie);
    if (options & ZEL_PRINT_ANNOTS)
        engine_run_print_annots(ctx, d, page, dev, ctm, cookie);
    if (options & (ZEL_PRINT_ANNOTS | ZEL_PRINT_SEALS)) {
        for (pdf_annot *w = pdf_first_widget(ctx, pdfpage); w; w = pdf_next_widget(ctx, w)) {
            int seal = pdf_widget_type(ctx, w) == PDF_WIDGET_TYPE_SIGNATURE;
            if (options & (seal ? ZEL_PRINT_SEALS : ZEL_PRINT_ANNOTS))
                pdf_run_annot(ctx, w, dev, ctm, cookie);
        }
    }
}

/* Runs the parts of the page that the options ask for; the cookie counts
 * what MuPDF could not draw and went on past. */
static void engine_print_run(fz_context *ctx, zel_document_s *d, fz_page *page, fz_device *dev,
                             fz_matrix ctm, int options, fz_cookie *cookie)
{
    pdf_page *pdfpage = d->format == ZEL_FORMAT_PDF ? pdf_page_from_fz_page(ctx, page) : nullptr;
    if (pdfpage) {
        /* The pictures MuPDF decodes on loading them are weighed first. */
        engine_pdf_stand_ins *stand_ins = engine_pdf_weigh_pictures(ctx, page);
        fz_try(ctx)
            engine_print_run_pdf(ctx, d, page, pdfpage, dev, ctm, options, cookie);
        fz_always(ctx)
            engine_pdf_take_back_pictures(ctx, stand_ins);
        fz_catch(ctx)
            fz_rethrow(ctx);
        return;
    }
    /* An OFD page's widgets are its seals. */
    if (options & ZEL_PRINT_ANNOTS)
        engine_run_print_underlay(ctx, d, page, dev, ctm, cookie);
    if (options & ZEL_PRINT_BODY)
        engine_run_print_contents(ctx, d, page, dev, ctm, cookie, options & ZEL_PRINT_BACKGROUND);
    if (options & ZEL_PRINT_ANNOTS)
        engine_run_print_annots(ctx, d, page, dev, ctm, cookie);
    if (options & ZEL_PRINT_SEALS)
        fz_run_page_widgets(ctx, page, dev, ctm, cookie);
}

/* Whether the page's content goes through a group in DeviceRGB over the
 * page (a PDF page group in that space, as CUPS's forms and many writers
 * give their pages): made in BGR order, MuPDF converts every pixel of that
 * group into it before painting it, a tenth of a 150 dpi print's work;
 * made in RGB order, the group is painted as it is, and the pixels are
 * turned into BGR once at the end at a fraction of that.  The same bytes
 * either way, but where a group blends by hue, saturation, colour or
 * luminosity (engine_weighing_blends_whole_colours): MuPDF blends those
 * by the order of the picture's channels, and such a page stays in BGR,
 * as the page view makes it. */
static bool engine_print_group_rgb(fz_context *ctx, zel_document_s *d, fz_page *page, int options, bool grey)
{
    if (grey || d->format != ZEL_FORMAT_PDF || !(options & ZEL_PRINT_BODY))
        return false;
    pdf_page *pdfpage = pdf_page_from_fz_page(ctx, page);
    if (!pdfpage || !pdfpage->transparency)
        return false;
    pdf_obj *cs = pdf_dict_get(ctx, pdf_page_group(ctx, pdfpage), PDF_NAME(CS));
    return pdf_name_eq(ctx, cs, PDF_NAME(DeviceRGB));
}

struct engine_print_job {
    int number;          /* 0-based page */
    const float *box;    /* page pixels */
    float zoom;
    int options;         /* without the tile bits */
    const float *boxes;  /* further areas, page pixels */
    int box_count;
    float dpi_y, dpi_x;
    bool tiles_follow;   /* ZEL_PRINT_TILES_FOLLOW */
    bool further;        /* ZEL_PRINT_FURTHER_TILE */
    bool at_once;        /* its pixels are made within this call, under the caller's lock */
};

/* What a page printed in tiles recorded once for all of them: the page,
 * its list of the whole page in the page's space, what the list left out,
 * and the clock the tiles share, handed on by each tile once its pixels
 * are made.  One per document, apart from the page view's recorded set:
 * a print never pushes the pages the screen shows out of it. */
struct engine_print_kept {
    int number;
    int options;
    float zoom, dpi_y, dpi_x;
    float show_scale;          /* the page pixels' scale it was read at */
    pthread_t thread;
    fz_page *page;
    fz_display_list *list;
    fz_matrix page_ctm;
    char shortfall[200];
    bool banded;               /* its large tiles are made in bands */
    bool rgb_order;            /* its tiles are made in RGB order (zel_drawing_s) */
    double fit_row_bytes;      /* of each row its containers held (engine_fit_band_rows) */
    engine_drawing_carry clock;
    /* Once the page's clock ran out in a tile: the time each further
     * pixel gets, ns (0: not run out yet), fixed at that first cut. */
    double ns_per_pixel;
};

static int g_print_recordings = 0;
/* Recordings kept for further tiles, over all documents (for tests). */
static int g_print_kept = 0;

void engine_print_forget_kept(zel_document_s *d)
{
    engine_print_kept *kept = d->print_kept;
    if (!kept)
        return;
    d->print_kept = nullptr;
    __atomic_sub_fetch(&g_print_kept, 1, __ATOMIC_RELAXED);
    fz_drop_display_list(d->ctx, kept->list);
    fz_drop_page(d->ctx, kept->page);
    delete kept;
}

/* The kept recording a further tile goes on from, or null: the same page,
 * picture and thread, and a clock handed on by the tile before. */
static engine_print_kept *engine_print_kept_for(zel_document_s *d, const engine_print_job *job)
{
    engine_print_kept *kept = d->print_kept;
    if (!job->further || !kept || !kept->clock.set)
        return nullptr;
    if (kept->number != job->number || kept->options != job->options || kept->zoom != job->zoom ||
        kept->dpi_y != job->dpi_y || kept->dpi_x != job->dpi_x || kept->show_scale != d->show_scale ||
        !pthread_equal(kept->thread, pthread_self()))
        return nullptr;
    return kept;
}

void engine_print_tile_drawn(zel_drawing_s *dr)
{
    zel_document_s *d = dr->doc;
    if (dr->last_tile) {
        engine_print_forget_kept(d);
        return;
    }
    engine_print_kept *kept = d->print_kept;
    if (dr->keeps_clock && kept && dr->scope && kept->list == dr->contents)
        dr->scope->hand_over(&kept->clock);
}

/* Where the tile's picture lies in the page's device pixels, and its
 * further areas there; throws (with *rc for a picture too large). */
static void engine_print_place(fz_context *ctx, zel_drawing *dr, const engine_print_job *job, bool grey,
                               zel_result *rc)
{
    fz_matrix zoom = fz_scale(job->zoom, job->zoom);
    fz_rect area_dev = fz_transform_rect(fz_make_rect(job->box[0], job->box[1], job->box[2], job->box[3]), zoom);
    if (!(fabsf(area_dev.x0) < 1e8f && fabsf(area_dev.x1) < 1e8f && fabsf(area_dev.y0) < 1e8f &&
          fabsf(area_dev.y1) < 1e8f))
        fz_throw(ctx, FZ_ERROR_GENERIC, "print area too large");
    fz_irect area = engine_round_edges(area_dev);
    if (area.x1 <= area.x0)
        area.x1 = area.x0 + 1;
    if (area.y1 <= area.y0)
        area.y1 = area.y0 + 1;
    dr->area = area;
    if (engine_print_bytes(area, grey ? 2 : 4) == 0) {
        *rc = ZEL_ERROR_TOO_LARGE;
        fz_throw(ctx, FZ_ERROR_GENERIC, "print picture over the size limit");
    }
    if (job->box_count > 0) {
        dr->print_areas = new (std::nothrow) fz_rect[(size_t)job->box_count];
        if (!dr->print_areas)
            fz_throw(ctx, FZ_ERROR_MEMORY, "print areas");
        for (int i = 0; i < job->box_count; ++i) {
            const float *b = job->boxes + 4 * i;
            dr->print_areas[i] = fz_transform_rect(fz_make_rect(b[0], b[1], b[2], b[3]), zoom);
        }
        dr->print_area_count = job->box_count;
    }
}

/* Reads the page's parts that the job prints into a new list in the
 * page's space, each call weighed at `scale` over `reach` (the page's
 * units), and notes in dr->shortfall what it left out; throws. */
static fz_display_list *engine_print_record(fz_context *ctx, zel_document_s *d, zel_drawing *dr,
                                            const engine_print_job *job, fz_rect bounds, fz_rect reach,
                                            double scale, fz_cookie *cookie)
{
    fz_device *dev = nullptr, *weigh = nullptr;
    fz_display_list *list = nullptr;
    char weighed[160] = "";
    fz_var(dev);
    fz_var(weigh);
    fz_var(list);
    __atomic_add_fetch(&g_print_recordings, 1, __ATOMIC_RELAXED);
    fz_try(ctx)
    {
        list = fz_new_display_list(ctx, bounds);
        dev = fz_new_list_device(ctx, list);
        /* Seals are not recorded: the last step draws them into the
         * pixels, from their kept pixels where it can. */
        ofd_set_stamp_raster_target(nullptr, nullptr);
        /* A PDF page's calls are weighed in front of the list, as the OFD
         * reader weighs its own. */
        if (d->format == ZEL_FORMAT_PDF)
            weigh = engine_new_weighing_device(ctx, dev, scale, reach, &d->pdf_glyph_shapes);
        const int recorded = dr->ofd ? job->options & ~ZEL_PRINT_SEALS : job->options;
        engine_print_run(ctx, d, dr->page, weigh ? weigh : dev, fz_identity, recorded, cookie);
        if (weigh)
            snprintf(weighed, sizeof weighed, "%s", engine_weighing_shortfall(weigh));
        dr->rgb_order = engine_print_group_rgb(ctx, d, dr->page, job->options, dr->grey) &&
                        !engine_weighing_blends_whole_colours(weigh);
        if (cookie->abort)
            engine_drawing_unwind(ctx, dev);
        fz_close_device(ctx, dev);
        char problem[200] = "";
        engine_note_draw_problems(d, cookie, problem, sizeof problem);
        if (engine_drawing_expired())
            engine_drawing_cut_message(problem, sizeof problem);
        else if (weighed[0])
            snprintf(problem, sizeof problem, "%s", weighed);
        const char *shortfall = engine_page_shortfall(dr->page);
        snprintf(dr->shortfall, sizeof dr->shortfall, "%s", shortfall && shortfall[0] ? shortfall : problem);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, weigh);
        fz_drop_device(ctx, dev);
    }
    fz_catch(ctx)
    {
        fz_drop_display_list(ctx, list);
        fz_rethrow(ctx);
    }
    return list;
}

/* A further tile of a page ended early whose time ran out in a tile
 * before it is drawn still, as the bands below a cut in a picture are:
 * what the page draws first is in every tile (a square at the page's foot
 * drawn before 200 page-wide shadings was white in the lower tiles).  The
 * tiles left share once more the time the page was given, each by its
 * pixels, the part fixed at the first cut.  A page the clock cut without
 * an early end has had twice the time it says it was cut at already. */
static void engine_print_below_cut(engine_print_kept *kept, zel_drawing *dr, fz_rect bounds)
{
    if (!kept->clock.early || !kept->clock.expired || kept->clock.aborted || kept->clock.given_ns <= 0)
        return;
    const fz_irect area = dr->area;
    const double tile = (double)(area.x1 - area.x0) * (area.y1 - area.y0);
    if (!(kept->ns_per_pixel > 0)) {
        /* The tiles left, this one on, row by row as the page's are cut. */
        const fz_irect whole = engine_round_edges(fz_transform_rect(bounds, dr->page_ctm));
        const double left = (double)(whole.y1 - area.y0) * (whole.x1 - whole.x0) -
                            (double)(area.x0 - whole.x0) * (area.y1 - area.y0);
        kept->ns_per_pixel = (double)kept->clock.given_ns / fmax(left, tile);
    }
    const int bands = dr->band_rows > 0 ? (area.y1 - area.y0 + dr->band_rows - 1) / dr->band_rows : 1;
    dr->below_cut = dr->scope->resume_below_cut((int64_t)(kept->ns_per_pixel * tile), bands);
}

/* Keeps what the page recorded for its further tiles; the clock comes
 * when the first tile's pixels are made. */
static void engine_print_keep(zel_document_s *d, const zel_drawing *dr, const engine_print_job *job,
                              fz_display_list *list)
{
    engine_print_kept *kept = new (std::nothrow) engine_print_kept();
    if (!kept)
        return; /* the further tiles read the page again */
    fz_context *ctx = d->ctx;
    kept->number = job->number;
    kept->options = job->options;
    kept->zoom = job->zoom;
    kept->dpi_y = job->dpi_y;
    kept->dpi_x = job->dpi_x;
    kept->show_scale = d->show_scale;
    kept->thread = pthread_self();
    kept->page = fz_keep_page(ctx, dr->page);
    kept->list = fz_keep_display_list(ctx, list);
    kept->page_ctm = dr->page_ctm;
    snprintf(kept->shortfall, sizeof kept->shortfall, "%s", dr->shortfall);
    kept->banded = dr->band_rows > 0;
    kept->rgb_order = dr->rgb_order;
    kept->fit_row_bytes = engine_drawing_fitted_row_bytes();
    d->print_kept = kept;
    __atomic_add_fetch(&g_print_kept, 1, __ATOMIC_RELAXED);
}

/* A printed page is drawn as the page view draws its blocks: under the
 * document's lock its parts are read and recorded into a list in the
 * page's own space, weighed as they are recorded (a PDF page's calls through
 * the weighing device, whose forecast then knows the whole page before
 * its pixels are made); its pixels are made from the list without the
 * lock, in a context of their own; an OFD page's seals go last, under the
 * lock again.  A print holds the lock no longer than reading the page
 * takes, however long its pixels take.
 *
 * A page printed in one picture records a list of its own, dropped with
 * it.  A page printed in tiles is recorded once, whole, weighed for its
 * whole picture, with the clock of its whole picture: its further tiles
 * replay that list and go on with that clock, so that the page ends
 * within the time its picture is given however many tiles it takes. */
static zel_result engine_print_begin(zel_document_s *d, const engine_print_job *job, bool grey, zel_drawing **out)
{
    fz_context *ctx = d->ctx;
    *out = nullptr;
    engine_print_kept *kept = engine_print_kept_for(d, job);
    fz_var(kept);
    if (!kept)
        engine_print_forget_kept(d);
    zel_drawing *dr = new (std::nothrow) zel_drawing_s();
    if (!dr)
        return engine_set_error(d, ZEL_ERROR_MEMORY, "a print drawing");
    dr->doc = d;
    dr->number = job->number;
    dr->ofd = d->format == ZEL_FORMAT_OFD;
    dr->printed = true;
    dr->grey = grey;
    dr->print_options = job->options;
    dr->keeps_clock = job->tiles_follow;
    dr->last_tile = job->further && !job->tiles_follow;
    /* One drawing of the page: its clock bounds the page (its underlay,
     * content, annotations and seals together); the list is recorded with
     * the plain limit, the pixels get the rest, as the page view's.  Its
     * scale is the device pixels per page point (the page pixels' own
     * scale times the zoom: no rotation). */
    const double pixels = (double)(job->box[2] - job->box[0]) * (job->box[3] - job->box[1]) * job->zoom * job->zoom;
    const double scale = (double)ZEL_PX_PER_PT * d->show_scale * job->zoom;
    dr->scope = new (std::nothrow) engine_drawing_scope(scale, pixels, !kept);
    if (!dr->scope) {
        delete dr;
        return engine_set_error(d, ZEL_ERROR_MEMORY, "a print drawing");
    }
    dr->scope->set_owner(d);
    if (kept)
        dr->scope->take_over(kept->clock);
    fz_cookie none;
    memset(&none, 0, sizeof none);
    fz_cookie &cookie = dr->scope->cookie() ? *dr->scope->cookie() : none;
    fz_display_list *list = nullptr;
    zel_result rc = ZEL_OK;
    fz_var(list);
    fz_var(rc);
    fz_try(ctx)
    {
        fz_rect bounds = kept ? fz_bound_page(ctx, kept->page) : fz_empty_rect;
        if (kept) {
            dr->page = fz_keep_page(ctx, kept->page);
            dr->page_ctm = kept->page_ctm;
        } else {
            dr->page = fz_load_page(ctx, d->doc, job->number);
            bounds = fz_bound_page(ctx, dr->page);
            dr->page_ctm = fz_concat(engine_page_px_matrix(d, bounds), fz_scale(job->zoom, job->zoom));
        }
        /* The list holds the page in its own space, as the page view's
         * lists do, and is replayed through the device matrix.  Replayed,
         * a list narrows each clip to the bounds of what was recorded in
         * it, and a glyph's bound is its font's box with one unit of the
         * list's space to spare: a list in device pixels spares one pixel
         * where the page view's spares a point, and clips the parts of
         * glyphs that reach below a font box that ends at the baseline. */
        dr->ctm = dr->page_ctm;
        engine_print_place(ctx, dr, job, grey, &rc);
        if (kept) {
            /* A tile as large as the one that recorded the list is made
             * as that one was. */
            if (kept->banded && (dr->band_rows = engine_band_rows(dr->area)) > 0)
                dr->scope->draw_in_bands(dr->page_ctm, dr->area, dr->band_rows);
            if (kept->banded)
                dr->band_rows =
                    engine_fit_band_rows(kept->fit_row_bytes, 1, dr->band_rows, dr->area.y1 - dr->area.y0);
            engine_print_below_cut(kept, dr, bounds);
            snprintf(dr->shortfall, sizeof dr->shortfall, "%s", kept->shortfall);
            dr->rgb_order = kept->rgb_order;
            list = fz_keep_display_list(ctx, kept->list);
        } else {
            /* A large picture is made in bands, and its list weighed so,
             * through the page's matrix it is replayed with: over the bands
             * of the whole page when its further tiles replay it. */
            dr->band_rows = engine_band_rows(dr->area);
            dr->scope->draw_in_bands(dr->page_ctm,
                                     job->tiles_follow ? engine_round_edges(fz_transform_rect(bounds, dr->page_ctm))
                                                       : dr->area,
                                     dr->band_rows);
            /* A part of the page printed alone and made at once is the
             * one picture its list is replayed into: a call too heavy for
             * the whole page's picture is weighed within it, as the page
             * view's part drawn straight weighs it (an OFD page's calls
             * are otherwise weighed over the whole page). */
            if (!job->tiles_follow && dr->band_rows <= 0)
                dr->scope->weigh_in_blocks(dr->page_ctm, dr->area, dr->area.y1 - dr->area.y0, false);
            engine_clear_shortfall(dr->page);
            engine_budget_clear_refusal(d->budget);
            /* What the list must hold: the picture's area in the page's
             * space, or the whole page when its tiles will replay it, and
             * the whole page's picture has the time. */
            fz_rect reach = fz_transform_rect(fz_rect_from_irect(dr->area), fz_invert_matrix(dr->page_ctm));
            if (job->tiles_follow) {
                reach = bounds;
                const fz_rect whole = fz_transform_rect(bounds, dr->page_ctm);
                dr->scope->time_for_pixels((double)(whole.x1 - whole.x0) * (whole.y1 - whole.y0));
            }
            list = engine_print_record(ctx, d, dr, job, bounds, reach, scale, &cookie);
            /* A list that keeps within the bounds made at once is, as
             * before; one ended early is made in bands all the same, as
             * the page view's pictures are: each band below the cut draws
             * what the page draws first. */
            if (dr->band_rows > 0 && !engine_drawing_band_needed() && !engine_drawing_ended_early())
                dr->band_rows = 0;
            dr->band_rows = engine_fit_band_rows(engine_drawing_fitted_row_bytes(), 1, dr->band_rows,
                                                 dr->area.y1 - dr->area.y0);
            if (job->tiles_follow)
                engine_print_keep(d, dr, job, list);
        }
    }
    fz_catch(ctx)
    {
        fz_drop_display_list(ctx, list);
        list = nullptr;
        if (rc == ZEL_OK)
            rc = engine_fail_caught(d, ctx, ZEL_ERROR_RENDER);
        else
            engine_set_error(d, rc, "print picture of %d x %d pixels", dr->area.x1 - dr->area.x0,
                             dr->area.y1 - dr->area.y0);
    }
    if (rc != ZEL_OK) {
        engine_release_drawing(dr);
        return rc;
    }
    dr->contents = list;
    /* The pixels get what is left of the page's time, whatever the
     * recording spent: a list the clock cut shows what it holds, with no
     * clock of its own.  A further tile went on with its page's. */
    if (!kept)
        dr->scope->go_on();
    const size_t bytes = engine_print_bytes(dr->area, grey ? 2 : 4);
    dr->data = engine_new_pixel_block(bytes, &dr->reusable);
    /* Pixels made within this call are made while the caller holds the
     * document's lock: the document's own context makes them, and a clone
     * (its allocation, its drop) is spared. */
    if (dr->data && !job->at_once)
        dr->ctx = fz_clone_context(ctx);
    if (!dr->data || (!job->at_once && !dr->ctx)) {
        engine_release_drawing(dr);
        return engine_set_error(d, ZEL_ERROR_MEMORY, "print picture of %d x %d pixels", dr->area.x1 - dr->area.x0,
                                dr->area.y1 - dr->area.y0);
    }
    /* Its warnings are no document's: another thread may be reading it. */
    if (dr->ctx)
        engine_attach_warnings(dr->ctx, nullptr);
    fz_cookie counted;
    memset(&counted, 0, sizeof counted);
    dr->errors_before = (dr->scope->cookie() ? *dr->scope->cookie() : counted).errors;
    *out = dr;
    return ZEL_OK;
}

bool engine_push_print_areas(fz_context *ctx, const zel_drawing_s *dr, fz_device *dev)
{
    if (dr->print_area_count <= 0)
        return false;
    fz_path *clip = fz_new_path(ctx);
    fz_try(ctx)
    {
        for (int i = 0; i < dr->print_area_count; ++i) {
            const fz_rect r = dr->print_areas[i];
            fz_rectto(ctx, clip, r.x0, r.y0, r.x1, r.y1);
        }
        fz_clip_path(ctx, dev, clip, 0, fz_identity, fz_rect_from_irect(dr->area));
    }
    fz_always(ctx)
        fz_drop_path(ctx, clip);
    fz_catch(ctx)
        fz_rethrow(ctx);
    return true;
}

zel_result engine_print_seals(zel_drawing_s *dr)
{
    zel_document_s *d = dr->doc;
    if (!dr->ofd || !(dr->print_options & ZEL_PRINT_SEALS) || engine_drawing_stopped())
        return ZEL_OK;
    /* A page the clock cut short still gets its seals, with a time of
     * their own, as on screen. */
    if (engine_drawing_expired() && dr->scope)
        dr->scope->restart();
    fz_context *ctx = d->ctx;
    fz_pixmap *pix = nullptr;
    fz_device *dev = nullptr;
    zel_result rc = ZEL_OK;
    fz_cookie none;
    memset(&none, 0, sizeof none);
    fz_cookie &cookie = engine_drawing_cookie() ? *engine_drawing_cookie() : none;
    const int errors_before = cookie.errors;
    fz_var(pix);
    fz_var(dev);
    /* The seals are drawn with the device matrix: a unit is a pixel. */
    engine_drawing_set_scale(1.0);
    fz_try(ctx)
    {
        pix = engine_drawing_pixmap(ctx, dr);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        const bool clipped = engine_push_print_areas(ctx, dr, dev);
        /* Straight into pixels: seal pictures may be kept as such, and
         * whole drawn seals too while no clip of the areas is open. */
        ofd_set_stamp_raster_target(pix->colorspace, clipped ? nullptr : pix);
        fz_run_page_widgets(ctx, dr->page, dev, dr->page_ctm, &cookie);
        ofd_set_stamp_raster_target(nullptr, nullptr);
        if (cookie.abort)
            engine_drawing_unwind(ctx, dev, clipped ? 1 : 0);
        if (clipped)
            fz_pop_clip(ctx, dev);
        fz_close_device(ctx, dev);
        if (!dr->problem[0] && engine_drawing_expired())
            engine_drawing_cut_message(dr->problem, sizeof dr->problem);
        if (!dr->problem[0] && cookie.errors > errors_before)
            snprintf(dr->problem, sizeof dr->problem, "%d parts could not be drawn", cookie.errors - errors_before);
        /* A seal left out (its picture over the pixel limit) is the page's
         * shortfall, as what its content left out is. */
        const char *shortfall = engine_page_shortfall(dr->page);
        if (!dr->shortfall[0] && shortfall && shortfall[0])
            snprintf(dr->shortfall, sizeof dr->shortfall, "%s", shortfall);
    }
    fz_always(ctx)
    {
        ofd_set_stamp_raster_target(nullptr, nullptr);
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_RENDER);
    return rc;
}

/* The checks of a print request; ZEL_OK or the error set on d. */
static zel_result engine_check_print(zel_document_s *d, int64_t page, int extra, const float box[4], float zoom,
                                     const float *boxes, int boxCount, float dpiY, float dpiX)
{
    engine_clear_error(d);
    const zel_result open = engine_check_document(d);
    if (open != ZEL_OK)
        return open;
    engine_note_incomplete(d, 0, nullptr);
    if (!box || !engine_finite_box(box) || !isfinite(zoom) || zoom <= 0 || extra != 0 ||
        !(dpiY > 0) || !(dpiX > 0) || !isfinite(dpiY) || !isfinite(dpiX) || boxCount < 0 ||
        boxCount > ZEL_PRINT_MAX_BOXES || (boxCount > 0 && !boxes))
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "print request (zoom %g, %d areas)", zoom, boxCount);
    for (int i = 0; i < boxCount; ++i) {
        if (!engine_finite_box(boxes + 4 * i))
            return engine_set_error(d, ZEL_ERROR_ARGUMENT, "further print area %d", i);
    }
    int count = engine_count_pages(d);
    if (count < 0)
        return ZEL_ERROR_ARGUMENT;
    if (page < 1 || page > count)
        return engine_set_error(d, ZEL_ERROR_PAGE, "page %lld of %d", (long long)page, count);
    return ZEL_OK;
}

extern "C" {

ZEL_API zel_result zel_pixmap_get_origin(zel_pixmap *pix, int *x, int *y)
{
    if (x)
        *x = pix ? pix->x : 0;
    if (y)
        *y = pix ? pix->y : 0;
    if (!pix)
        return engine_set_error(nullptr, ZEL_ERROR_ARGUMENT, "null pixmap");
    return ZEL_OK;
}

static zel_result engine_print_begin_job(zel_document_s *d, int64_t page, int extra, const float box[4], int options,
                                         float zoom, const float *boxes, int boxCount, float dpiY, float dpiX,
                                         bool at_once, zel_drawing **out)
{
    if (!out)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no place for the drawing");
    *out = nullptr;
    const zel_result checked = engine_check_print(d, page, extra, box, zoom, boxes, boxCount, dpiY, dpiX);
    if (checked != ZEL_OK)
        return checked;
    const int tiles = ZEL_PRINT_TILES_FOLLOW | ZEL_PRINT_FURTHER_TILE;
    engine_print_job job = {(int)(page - 1), box,  zoom, options & ~tiles, boxes, boxCount,
                            dpiY,            dpiX, (options & ZEL_PRINT_TILES_FOLLOW) != 0,
                            (options & ZEL_PRINT_FURTHER_TILE) != 0, at_once};
    return engine_print_begin(d, &job, (options & ZEL_PRINT_GREY) != 0, out);
}

ZEL_API zel_result zel_print_begin_drawing(zel_document_s *d, int64_t page, int extra, const float box[4],
                                           int options, float zoom, const float *boxes, int boxCount,
                                           float dpiY, float dpiX, zel_drawing **out)
{
    return engine_print_begin_job(d, page, extra, box, options, zoom, boxes, boxCount, dpiY, dpiX, false, out);
}

ZEL_API zel_pixmap *zel_print_get_page_pixmap(zel_document_s *d, int64_t page, int extra,
                                              const float box[4], int options, float zoom,
                                              const float *boxes, int boxCount, float dpiY,
                                              float dpiX)
{
    zel_drawing *dr = nullptr;
    if (engine_print_begin_job(d, page, extra, box, options, zoom, boxes, boxCount, dpiY, dpiX, true, &dr) != ZEL_OK)
        return nullptr;
    zel_pixmap *pix = nullptr;
    if (zel_drawing_finish(dr, &pix) != ZEL_OK)
        return nullptr;
    return pix;
}

ZEL_API void zel_print_end(zel_document_s *d)
{
    /* Only the calling thread's: another thread's print goes on. */
    if (d && d->print_kept && pthread_equal(d->print_kept->thread, pthread_self()))
        engine_print_forget_kept(d);
}

ZEL_API int zel_get_print_recordings_for_test(void)
{
    return __atomic_load_n(&g_print_recordings, __ATOMIC_RELAXED);
}

ZEL_API int zel_get_print_kept_for_test(void)
{
    return __atomic_load_n(&g_print_kept, __ATOMIC_RELAXED);
}

} /* extern "C" */
