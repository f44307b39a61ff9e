/*
 * zel-page.cpp: page handles, page boxes and the units of page pixels.
 *
 * Page pixels are the page's points (PDF) scaled by 96/72 and by the show
 * scale, rotated by the show rotation, and moved so that the visible page
 * starts at (0, 0).  With the show parameters (1, 0) that the document model
 * gives, a PDF point is 4/3 page pixel and an A4 page is 794 x 1123 pixels.
 */
#include "zel-imp.h"

#include <math.h>
#include <stdlib.h>

fz_matrix engine_page_px_matrix(const zel_document_s *d, fz_rect bounds)
{
    float k = ZEL_PX_PER_PT * d->show_scale;
    fz_matrix m = fz_concat(fz_scale(k, k), fz_rotate(d->show_rotation));
    fz_rect r = fz_transform_rect(bounds, m);
    return fz_concat(m, fz_translate(-r.x0, -r.y0));
}

fz_irect engine_round_edges(fz_rect r)
{
    fz_irect ir;
    ir.x0 = (int)floorf(r.x0 + 0.5f);
    ir.y0 = (int)floorf(r.y0 + 0.5f);
    ir.x1 = (int)floorf(r.x1 + 0.5f);
    ir.y1 = (int)floorf(r.y1 + 0.5f);
    return ir;
}

/* PDF page box names by box kind; kind 0 is the visible page. */
static pdf_obj *engine_pdf_box_name(int box_type)
{
    switch (box_type) {
    case 1: return PDF_NAME(MediaBox);
    case 2: return PDF_NAME(CropBox);
    case 3: return PDF_NAME(BleedBox);
    case 4: return PDF_NAME(TrimBox);
    case 5: return PDF_NAME(ArtBox);
    default: return nullptr;
    }
}

/* Reads a box from the page dictionary without loading the page (loading
 * would also parse its annotations).  A missing bleed, trim or art box is
 * the crop box, a missing crop box the media box (PDF 1.7, 14.11.2). */
static fz_rect engine_pdf_box(fz_context *ctx, pdf_obj *pageobj, int box_type, fz_matrix ctm)
{
    pdf_obj *obj = pdf_dict_get_inheritable(ctx, pageobj, engine_pdf_box_name(box_type));
    if (!pdf_is_array(ctx, obj) && box_type >= 3)
        obj = pdf_dict_get_inheritable(ctx, pageobj, PDF_NAME(CropBox));
    if (!pdf_is_array(ctx, obj))
        obj = pdf_dict_get_inheritable(ctx, pageobj, PDF_NAME(MediaBox));
    return fz_transform_rect(pdf_to_rect(ctx, obj), ctm);
}

static zel_result engine_pdf_page_box(zel_document_s *d, int number, int box_type, fz_rect *box,
                                      fz_rect *visible)
{
    fz_context *ctx = d->ctx;
    zel_result rc = ZEL_OK;
    fz_try(ctx)
    {
        pdf_document *pdf = pdf_document_from_fz_document(ctx, d->doc);
        pdf_obj *pageobj = pdf_lookup_page_obj(ctx, pdf, number);
        fz_rect mediabox;
        fz_matrix ctm;
        pdf_page_obj_transform(ctx, pageobj, &mediabox, &ctm);
        *visible = fz_transform_rect(mediabox, ctm);
        *box = box_type == 0 ? *visible : engine_pdf_box(ctx, pageobj, box_type, ctm);
    }
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    return rc;
}

static zel_result engine_loaded_page_box(zel_document_s *d, int number, int box_type, fz_rect *box,
                                         fz_rect *visible)
{
    if (box_type != 0)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "box kind %d", box_type);
    fz_context *ctx = d->ctx;
    fz_page *page = nullptr;
    zel_result rc = ZEL_OK;
    fz_var(page);
    fz_try(ctx)
    {
        page = fz_load_page(ctx, d->doc, number);
        *visible = *box = fz_bound_page(ctx, page);
    }
    fz_always(ctx) fz_drop_page(ctx, page);
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    return rc;
}

zel_result engine_page_box_points(zel_document_s *d, int number, int box_type, fz_rect *box,
                                  fz_rect *visible)
{
    if (box_type < 0 || box_type > 5)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "box kind %d", box_type);
    if (d->format == ZEL_FORMAT_PDF)
        return engine_pdf_page_box(d, number, box_type, box, visible);
    return engine_loaded_page_box(d, number, box_type, box, visible);
}

/* Checks a 1-based page number; the 0-based number, or -1 (recorded). */
static int engine_page_index(zel_document_s *d, int64_t page)
{
    int count = engine_count_pages(d);
    if (count < 0)
        return -1;
    if (page < 1 || page > count) {
        engine_set_error(d, ZEL_ERROR_PAGE, "page %lld of %d", (long long)page, count);
        return -1;
    }
    return (int)(page - 1);
}

extern "C" {

ZEL_API fz_page_s *zel_load_page(zel_document_s *d, int64_t page)
{
    engine_clear_error(d);
    if (engine_check_document(d) != ZEL_OK)
        return nullptr;
    int number = engine_page_index(d, page);
    if (number < 0)
        return nullptr;
    fz_page_s *p = static_cast<fz_page_s *>(calloc(1, sizeof *p));
    if (!p) {
        engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
        return nullptr;
    }
    fz_context *ctx = d->ctx;
    zel_result rc = ZEL_OK;
    fz_try(ctx)
    {
        p->page = fz_load_page(ctx, d->doc, number);
        p->bounds = fz_bound_page(ctx, p->page);
    }
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    if (rc != ZEL_OK) {
        fz_drop_page(ctx, p->page);
        free(p);
        return nullptr;
    }
    p->doc = d;
    p->number = number;
    d->refs++;
    return p;
}

ZEL_API void zel_drop_page(fz_page_s *p)
{
    if (!p)
        return;
    engine_forget_lists(p);
    engine_nav_forget_page(p);
    fz_drop_page(p->doc->ctx, p->page);
    engine_release_document(p->doc);
    free(p);
}

ZEL_API zel_result zel_document_get_page_box(zel_document_s *d, int64_t page, int boxType,
                                             int32_t box[4])
{
    if (!box)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no place for the box");
    box[0] = box[1] = box[2] = box[3] = 0;
    zel_result checked = engine_check_document(d);
    if (checked != ZEL_OK)
        return checked;
    int number = engine_page_index(d, page);
    if (number < 0)
        return d->error.code;
    fz_rect points, visible;
    zel_result rc = engine_page_box_points(d, number, boxType, &points, &visible);
    if (rc != ZEL_OK)
        return rc;
    fz_irect px = engine_round_edges(fz_transform_rect(points, engine_page_px_matrix(d, visible)));
    box[0] = px.x0;
    box[1] = px.y0;
    box[2] = px.x1;
    box[3] = px.y1;
    return ZEL_OK;
}

/* The document's default page area in page pixels: an OFD document's
 * CommonData PageArea, else (PDF, or OFD without one) page 1's box. */
static zel_result engine_default_box(zel_document_s *d, int32_t box[4])
{
    fz_rect area;
    if (!engine_ofd_default_area(d, &area))
        return zel_document_get_page_box(d, 1, 0, box);
    fz_irect px = engine_round_edges(fz_transform_rect(area, engine_page_px_matrix(d, area)));
    box[0] = px.x0;
    box[1] = px.y0;
    box[2] = px.x1;
    box[3] = px.y1;
    return ZEL_OK;
}

ZEL_API zel_result zel_get_physical_box(zel_document_s *d, int *a, int *b, int *w, int *h)
{
    int32_t box[4] = {0, 0, 0, 0};
    zel_result rc = engine_check_document(d);
    if (rc == ZEL_OK)
        rc = engine_default_box(d, box);
    if (a)
        *a = box[0];
    if (b)
        *b = box[1];
    if (w)
        *w = box[2] - box[0];
    if (h)
        *h = box[3] - box[1];
    return rc;
}

/* The show scale of a usable document, 1 otherwise (a closed one's
 * failure recorded). */
static float engine_show_scale(zel_document_s *d)
{
    if (!d)
        return 1.0f;
    return engine_check_document(d) == ZEL_OK ? d->show_scale : 1.0f;
}

ZEL_API float zel_ofd_px_to_mm(zel_document_s *d, float px)
{
    float scale = engine_show_scale(d);
    return isfinite(px) ? px / (ZEL_PX_PER_MM * scale) : 0.0f;
}

ZEL_API float zel_ofd_mm_to_px(zel_document_s *d, float mm)
{
    float scale = engine_show_scale(d);
    return isfinite(mm) ? mm * ZEL_PX_PER_MM * scale : 0.0f;
}

ZEL_API int zel_page_get_layer_visibility(fz_page_s *p)
{
    return p ? p->body_hidden : 0;
}

ZEL_API zel_result zel_page_set_layer_visibility(fz_page_s *p, int hide)
{
    if (!p)
        return engine_set_error(nullptr, ZEL_ERROR_ARGUMENT, "null page");
    p->body_hidden = hide != 0;
    return ZEL_OK;
}

} /* extern "C" */
