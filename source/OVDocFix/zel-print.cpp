/*
 * zel-print.cpp: rendering pages for printing, and where a pixmap lies on
 * its page's picture.
 *
 * Print rendering is a one-off per page or tile, so it runs the page
 * straight into the pixmap instead of keeping display lists: the print job
 * must not push the pages the screen is showing out of the recorded set.
 * The page is loaded for the call and dropped after it.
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

struct engine_print_job {
    int number;          /* 0-based page */
    const float *box;    /* page pixels */
    float zoom;
    int options;
    const float *boxes;  /* further areas, page pixels */
    int box_count;
};

/* Renders the job into data (area, depth bytes per pixel); 0 or a code. */
/* A page printed straight into pixels weighs its calls as they come, so
 * a page far past its time would be known so only once most of its time
 * is spent (20,000 uses of a transparency group of the page took 2.6 s
 * printed at 300 dpi, a page of 10,000 highlights 4.2 s).  Its parts are
 * first run through a device that draws nothing, the PDF weighing device
 * in front of it as when drawing: the forecast knows the whole page before
 * its pixels are made, and the drawing after it counts nothing again.
 * This costs a second run of the page's content without its pixels.  That
 * run stops as soon as the page is known to end early, as the rest of it
 * would tell nothing more, and after a third of the page's time at most:
 * the page's first parts are still drawn (on a slow machine it took all
 * of the time before). */
static void engine_print_foresee(fz_context *ctx, zel_document_s *d, fz_page *page, fz_matrix ctm, fz_rect area,
                                 int options, const fz_cookie *drawing)
{
    fz_device *nothing = nullptr, *weigh = nullptr;
    fz_cookie ahead;
    memset(&ahead, 0, sizeof ahead);
    fz_var(nothing);
    fz_var(weigh);
    engine_drawing_foresee_with(&ahead);
    fz_try(ctx)
    {
        nothing = fz_new_device_of_size(ctx, sizeof(fz_device));
        if (d->format == ZEL_FORMAT_PDF)
            weigh = engine_new_weighing_device(ctx, nothing, 1.0, area, &d->pdf_glyph_shapes, true);
        engine_print_run(ctx, d, page, weigh ? weigh : nothing, ctm, options, &ahead);
        engine_drawing_unwind(ctx, weigh ? weigh : nothing);
        fz_close_device(ctx, nothing);
    }
    fz_always(ctx)
    {
        engine_drawing_foresee_with(nullptr);
        fz_drop_device(ctx, weigh);
        fz_drop_device(ctx, nothing);
    }
    fz_catch(ctx)
    {
        const int code = fz_caught(ctx);
        /* Stopped by its own clock or for the forecast: the drawing goes on. */
        const bool own_stop = code == FZ_ERROR_ABORT && ahead.abort && !(drawing && drawing->abort);
        if (code == FZ_ERROR_MEMORY || code == FZ_ERROR_TRYLATER || (code == FZ_ERROR_ABORT && !own_stop))
            fz_rethrow(ctx);
        /* What the page cannot give is met again, and told, when drawn. */
    }
    engine_drawing_weighed_ahead(!ahead.abort);
}

static zel_result engine_print_draw(zel_document_s *d, const engine_print_job *job, fz_irect *area,
                                    int depth, unsigned char **out)
{
    fz_context *ctx = d->ctx;
    fz_page *page = nullptr;
    fz_pixmap *pix = nullptr;
    fz_device *dev = nullptr, *weigh = nullptr;
    char weighed[160] = "";
    fz_path *clip = nullptr;
    unsigned char *data = nullptr;
    zel_result rc = ZEL_OK;
    /* One drawing, straight into device pixels: its clock bounds the page
     * (its underlay, content, annotations and seals together). */
    engine_drawing_scope drawing(1.0, (double)(job->box[2] - job->box[0]) * (job->box[3] - job->box[1]) *
                                          job->zoom * job->zoom);
    drawing.set_owner(d);
    fz_cookie none;
    memset(&none, 0, sizeof none);
    fz_cookie &cookie = drawing.cookie() ? *drawing.cookie() : none;
    fz_var(page);
    fz_var(pix);
    fz_var(dev);
    fz_var(weigh);
    fz_var(clip);
    fz_var(data);
    fz_var(rc);
    fz_try(ctx)
    {
        page = fz_load_page(ctx, d->doc, job->number);
        fz_rect bounds = fz_bound_page(ctx, page);
        fz_matrix zoom = fz_scale(job->zoom, job->zoom);
        fz_matrix ctm = fz_concat(engine_page_px_matrix(d, bounds), zoom);
        fz_rect area_dev = fz_transform_rect(
            fz_make_rect(job->box[0], job->box[1], job->box[2], job->box[3]), zoom);
        if (!(fabsf(area_dev.x0) < 1e8f && fabsf(area_dev.x1) < 1e8f &&
              fabsf(area_dev.y0) < 1e8f && fabsf(area_dev.y1) < 1e8f))
            fz_throw(ctx, FZ_ERROR_GENERIC, "print area too large");
        *area = engine_round_edges(area_dev);
        if (area->x1 <= area->x0)
            area->x1 = area->x0 + 1;
        if (area->y1 <= area->y0)
            area->y1 = area->y0 + 1;
        size_t bytes = engine_print_bytes(*area, depth);
        if (bytes == 0) {
            rc = ZEL_ERROR_TOO_LARGE;
            fz_throw(ctx, FZ_ERROR_GENERIC, "print picture over the size limit");
        }
        data = static_cast<unsigned char *>(malloc(bytes));
        if (!data) {
            rc = ZEL_ERROR_MEMORY;
            fz_throw(ctx, FZ_ERROR_GENERIC, "no memory for the print picture");
        }
        fz_colorspace *cs = depth == 2 ? fz_device_gray(ctx) : fz_device_bgr(ctx);
        pix = fz_new_pixmap_with_bbox_and_data(ctx, cs, *area, nullptr, 1, data);
        fz_clear_pixmap_with_value(ctx, pix, 255);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        if (job->box_count > 0) {
            clip = fz_new_path(ctx);
            for (int i = 0; i < job->box_count; ++i) {
                const float *b = job->boxes + 4 * i;
                fz_rect r = fz_transform_rect(fz_make_rect(b[0], b[1], b[2], b[3]), zoom);
                fz_rectto(ctx, clip, r.x0, r.y0, r.x1, r.y1);
            }
            fz_clip_path(ctx, dev, clip, 0, fz_identity, fz_rect_from_irect(*area));
        }
        engine_print_foresee(ctx, d, page, ctm, fz_rect_from_irect(*area), job->options, drawing.cookie());
        engine_clear_shortfall(page);
        engine_budget_clear_refusal(d->budget);
        /* Straight into pixels of cs: seal pictures may be kept as such,
         * and whole drawn seals too while no clip of the boxes is open. */
        ofd_set_stamp_raster_target(cs, clip ? nullptr : pix);
        /* A PDF page's calls are weighed in front of the pixels, as the OFD
         * reader weighs its own. */
        if (d->format == ZEL_FORMAT_PDF)
            weigh = engine_new_weighing_device(ctx, dev, 1.0, fz_rect_from_irect(*area), &d->pdf_glyph_shapes, true);
        engine_print_run(ctx, d, page, weigh ? weigh : dev, ctm, job->options, &cookie);
        if (weigh)
            snprintf(weighed, sizeof weighed, "%s", engine_weighing_shortfall(weigh));
        ofd_set_stamp_raster_target(nullptr, nullptr);
        /* What the clock cut short is closed; the boxes' clip stays. */
        if (cookie.abort)
            engine_drawing_unwind(ctx, dev, clip ? 1 : 0);
        if (clip)
            fz_pop_clip(ctx, dev);
        fz_close_device(ctx, dev);
        char problem[200] = "";
        engine_note_draw_problems(d, &cookie, problem, sizeof problem);
        if (drawing.expired())
            engine_drawing_cut_message(problem, sizeof problem);
        else if (weighed[0])
            snprintf(problem, sizeof problem, "%s", weighed);
        const char *shortfall = engine_page_shortfall(page);
        engine_note_incomplete(d, job->number, shortfall ? shortfall : problem);
        d->drawing_work = engine_drawing_total();
    }
    fz_always(ctx)
    {
        ofd_set_stamp_raster_target(nullptr, nullptr);
        fz_drop_path(ctx, clip);
        fz_drop_device(ctx, weigh);
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx)
    {
        free(data);
        data = nullptr;
        if (rc == ZEL_OK)
            rc = engine_fail_caught(d, ctx, ZEL_ERROR_RENDER);
        else
            engine_set_error(d, rc, "print picture of %d x %d pixels", area->x1 - area->x0,
                             area->y1 - area->y0);
    }
    *out = data;
    return rc;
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

ZEL_API zel_pixmap *zel_print_get_page_pixmap(zel_document_s *d, int64_t page, int extra,
                                              const float box[4], int options, float zoom,
                                              const float *boxes, int boxCount, float dpiY,
                                              float dpiX)
{
    engine_clear_error(d);
    if (engine_check_document(d) != ZEL_OK)
        return nullptr;
    engine_note_incomplete(d, 0, nullptr);
    if (!box || !engine_finite_box(box) || !isfinite(zoom) || zoom <= 0 || extra != 0 ||
        !(dpiY > 0) || !(dpiX > 0) || !isfinite(dpiY) || !isfinite(dpiX) || boxCount < 0 ||
        boxCount > ZEL_PRINT_MAX_BOXES || (boxCount > 0 && !boxes)) {
        engine_set_error(d, ZEL_ERROR_ARGUMENT, "print request (zoom %g, %d areas)", zoom,
                         boxCount);
        return nullptr;
    }
    for (int i = 0; i < boxCount; ++i) {
        if (!engine_finite_box(boxes + 4 * i)) {
            engine_set_error(d, ZEL_ERROR_ARGUMENT, "further print area %d", i);
            return nullptr;
        }
    }
    int count = engine_count_pages(d);
    if (count < 0)
        return nullptr;
    if (page < 1 || page > count) {
        engine_set_error(d, ZEL_ERROR_PAGE, "page %lld of %d", (long long)page, count);
        return nullptr;
    }

    engine_print_job job = {(int)(page - 1), box, zoom, options, boxes, boxCount};
    int depth = (options & ZEL_PRINT_GREY) ? 2 : 4;
    fz_irect area = {0, 0, 0, 0};
    unsigned char *data = nullptr;
    if (engine_print_draw(d, &job, &area, depth, &data) != ZEL_OK)
        return nullptr;
    zel_pixmap *pix = static_cast<zel_pixmap *>(calloc(1, sizeof *pix));
    if (!pix) {
        free(data);
        engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
        return nullptr;
    }
    pix->width = area.x1 - area.x0;
    pix->height = area.y1 - area.y0;
    pix->depth = depth;
    pix->data = data;
    pix->x = area.x0;
    pix->y = area.y0;
    return pix;
}

} /* extern "C" */
