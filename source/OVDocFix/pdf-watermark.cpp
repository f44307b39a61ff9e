/*
 * pdf-watermark.cpp: watermarks written into PDF documents.
 *
 * The watermark is stored once, as a Form XObject at its natural size
 * (BBox [0 0 w h] in points) marked /ZelWatermark with its kind:
 *   - text: a non-embedded CJK font (Adobe-GB1, UTF-16 encoded, as every
 *     reader has a stand-in for it), each character placed at the advance
 *     our own measuring gave, so that every reader puts it in the box;
 *   - picture: the PNG as an image XObject, its alpha as an SMask.
 * Its opacity is an ExtGState /ca inside the form.
 *
 * Each page that carries it has one annotation /Subtype /Watermark, /F
 * Print, /ZelType 27 or 28, whose normal appearance draws the form scaled
 * into the box and turned about the box's centre.  /Rect and the
 * appearance's BBox are the turned box's bounds (viewers fit the
 * transformed BBox into /Rect), so /ZelRect keeps the unrotated box,
 * /ZelRes the form (a reference, which a garbage-collecting save renumbers
 * along), /ZelBlend and /ZelRotate the rest.  A watermark under the
 * content is drawn by our renderer before the content; other readers draw
 * every annotation over it, so its appearance multiplies (/BM /Multiply,
 * also on the annotation for PDF 2.0 readers): the page's ink stays as
 * dark as it was.
 */
#include "zel-watermark-imp.h"

#include <math.h>
#include <string.h>

static const char *const ENGINE_PDF_WM_KEY = "ZelWatermark";

static bool engine_pdf_is_written_type(int type)
{
    return type == ZEL_ANNOT_TEXT_WATERMARK || type == ZEL_ANNOT_PICTURE_WATERMARK;
}

static pdf_document *engine_pdf_doc(zel_document_s *d)
{
    return pdf_document_from_fz_document(d->ctx, d->doc);
}

/* ---- the resource ---------------------------------------------------------- */

static void engine_pdf_append_utf16(fz_context *ctx, fz_buffer *buf, int c)
{
    if (c < 0 || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
        c = 0xfffd;
    if (c >= 0x10000) {
        c -= 0x10000;
        fz_append_printf(ctx, buf, "%04x%04x", 0xd800 + (c >> 10), 0xdc00 + (c & 0x3ff));
    } else {
        fz_append_printf(ctx, buf, "%04x", c);
    }
}

/* The form's content and resources for a text. */
static void engine_pdf_text_form(fz_context *ctx, pdf_document *pdf, const engine_pdf_wm_content &c,
                                 fz_buffer *buf, pdf_obj *res)
{
    fz_font *font = nullptr;
    fz_var(font);
    fz_try(ctx)
    {
        /* The font object only keys MuPDF's resource cache here: nothing of
         * it is embedded. */
        font = fz_new_base14_font(ctx, "Times-Roman");
        pdf_obj *ref = pdf_add_cjk_font(ctx, pdf, font, FZ_ADOBE_GB, 0, 1);
        pdf_dict_puts_drop(ctx, pdf_dict_put_dict(ctx, res, PDF_NAME(Font), 1), "ZelF", ref);
    }
    fz_always(ctx) fz_drop_font(ctx, font);
    fz_catch(ctx) fz_rethrow(ctx);
    fz_append_printf(ctx, buf, "q\n/ZelGS gs\nBT\n/ZelF %g Tf\n%g %g %g rg\n", c.size, c.rgb[0], c.rgb[1],
                     c.rgb[2]);
    for (size_t i = 0; i < c.unicodes.size(); i++) {
        fz_append_printf(ctx, buf, "1 0 0 1 %g %g Tm <", c.xs[i], c.baseline);
        engine_pdf_append_utf16(ctx, buf, c.unicodes[i]);
        fz_append_string(ctx, buf, "> Tj\n");
    }
    fz_append_string(ctx, buf, "ET\nQ\n");
}

static void engine_pdf_picture_form(fz_context *ctx, pdf_document *pdf, const engine_pdf_wm_content &c,
                                    fz_buffer *buf, pdf_obj *res)
{
    fz_buffer *png = nullptr;
    fz_image *image = nullptr;
    fz_var(png);
    fz_var(image);
    fz_try(ctx)
    {
        png = fz_new_buffer_from_copied_data(ctx, c.png, c.png_len);
        image = fz_new_image_from_buffer(ctx, png);
        pdf_obj *ref = pdf_add_image(ctx, pdf, image);
        pdf_dict_puts_drop(ctx, pdf_dict_put_dict(ctx, res, PDF_NAME(XObject), 1), "ZelIm", ref);
    }
    fz_always(ctx)
    {
        fz_drop_image(ctx, image);
        fz_drop_buffer(ctx, png);
    }
    fz_catch(ctx) fz_rethrow(ctx);
    fz_append_printf(ctx, buf, "q\n/ZelGS gs\n%g 0 0 %g 0 0 cm\n/ZelIm Do\nQ\n", c.width, c.height);
}

int engine_pdf_add_watermark(zel_document_s *d, const engine_pdf_wm_content &c)
{
    fz_context *ctx = d->ctx;
    pdf_document *pdf = engine_pdf_doc(d);
    fz_buffer *buf = nullptr;
    pdf_obj *res = nullptr, *form = nullptr;
    int id = 0;
    fz_var(id);
    fz_var(buf);
    fz_var(res);
    fz_var(form);
    fz_try(ctx)
    {
        buf = fz_new_buffer(ctx, 256);
        res = pdf_new_dict(ctx, pdf, 2);
        pdf_obj *gs = pdf_dict_puts_dict(ctx, pdf_dict_put_dict(ctx, res, PDF_NAME(ExtGState), 1), "ZelGS", 2);
        pdf_dict_put_real(ctx, gs, PDF_NAME(ca), c.opacity);
        pdf_dict_put_real(ctx, gs, PDF_NAME(CA), c.opacity);
        if (c.text)
            engine_pdf_text_form(ctx, pdf, c, buf, res);
        else
            engine_pdf_picture_form(ctx, pdf, c, buf, res);
        form = pdf_new_xobject(ctx, pdf, fz_make_rect(0, 0, c.width, c.height), fz_identity, res, buf);
        pdf_dict_puts_drop(ctx, form, ENGINE_PDF_WM_KEY,
                           pdf_new_int(ctx, c.text ? ZEL_ANNOT_TEXT_WATERMARK : ZEL_ANNOT_PICTURE_WATERMARK));
        id = pdf_to_num(ctx, form);
        /* Nothing refers to the form until a page places it: the next save
         * collects what stays unused (and what a deleted watermark left). */
        d->annots_deleted = 1;
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, buf);
        pdf_drop_obj(ctx, res);
        pdf_drop_obj(ctx, form);
    }
    fz_catch(ctx)
    {
        engine_fail_caught(d, ctx, ZEL_ERROR_INTERNAL);
        id = 0;
    }
    return id;
}

/* A reference to the watermark form `id` (the caller drops it), or null. */
static pdf_obj *engine_pdf_new_watermark_ref(fz_context *ctx, pdf_document *pdf, int id)
{
    if (id <= 0 || id >= pdf_xref_len(ctx, pdf) || !pdf_obj_num_is_stream(ctx, pdf, id))
        return nullptr;
    /* Loading throws for an object that cannot be read, with nothing to
     * drop yet. */
    pdf_obj *obj = pdf_load_object(ctx, pdf, id);
    bool marked = pdf_is_int(ctx, pdf_dict_gets(ctx, obj, ENGINE_PDF_WM_KEY));
    pdf_drop_obj(ctx, obj);
    return marked ? pdf_new_indirect(ctx, pdf, id, 0) : nullptr;
}

bool engine_pdf_watermark_known(zel_document_s *d, int id)
{
    fz_context *ctx = d->ctx;
    pdf_obj *ref = nullptr;
    fz_var(ref);
    fz_try(ctx) ref = engine_pdf_new_watermark_ref(ctx, engine_pdf_doc(d), id);
    fz_catch(ctx) ref = nullptr;
    bool known = ref != nullptr;
    pdf_drop_obj(ctx, ref);
    return known;
}

/* ---- the annotation -------------------------------------------------------- */

zel_result engine_pdf_watermark_draw(zel_annot_s *a, fz_rect px, uint32_t res_id, int blend, float rotate)
{
    zel_document_s *d = a->page->doc;
    fz_context *ctx = d->ctx;
    if (!res_id || !(px.x1 > px.x0 && px.y1 > px.y0) || !a->pdf)
        return ZEL_OK;
    pdf_document *pdf = engine_pdf_doc(d);
    fz_buffer *buf = nullptr;
    pdf_obj *res = nullptr, *form = nullptr;
    zel_result rc = ZEL_OK;
    fz_var(buf);
    fz_var(res);
    fz_var(form);
    fz_try(ctx)
    {
        form = engine_pdf_new_watermark_ref(ctx, pdf, (int)res_id);
        if (!form)
            fz_throw(ctx, FZ_ERROR_GENERIC, "no watermark resource %u", res_id);
        fz_rect unit = pdf_dict_get_rect(ctx, form, PDF_NAME(BBox));
        float uw = unit.x1 - unit.x0, uh = unit.y1 - unit.y0;
        if (!(uw > 0 && uh > 0))
            fz_throw(ctx, FZ_ERROR_GENERIC, "watermark resource %u has no size", res_id);
        /* Placed in page pixels (downwards, as the page is shown, whatever
         * its /Rotate), then taken to user space: the form stands upright
         * in the box and turns clockwise as shown. */
        float bw = px.x1 - px.x0, bh = px.y1 - px.y0;
        fz_matrix ctm = fz_translate(-unit.x0, -unit.y0);
        ctm = fz_concat(ctm, fz_scale(bw / uw, -bh / uh));
        ctm = fz_concat(ctm, fz_translate(-bw / 2, bh / 2));
        ctm = fz_concat(ctm, fz_rotate(rotate));
        ctm = fz_concat(ctm, fz_translate((px.x0 + px.x1) / 2, (px.y0 + px.y1) / 2));
        ctm = fz_concat(ctm, a->page->from_px);
        fz_rect box = fz_transform_rect(px, a->page->from_px);
        fz_rect turned = fz_transform_rect(unit, ctm);

        buf = fz_new_buffer(ctx, 128);
        fz_append_string(ctx, buf, "q\n");
        if (blend)
            fz_append_string(ctx, buf, "/ZelBM gs\n");
        fz_append_printf(ctx, buf, "%g %g %g %g %g %g cm\n/ZelWm Do\nQ\n", ctm.a, ctm.b, ctm.c, ctm.d, ctm.e, ctm.f);
        res = pdf_new_dict(ctx, pdf, 2);
        pdf_dict_puts(ctx, pdf_dict_put_dict(ctx, res, PDF_NAME(XObject), 1), "ZelWm", form);
        if (blend) {
            pdf_obj *gs = pdf_dict_puts_dict(ctx, pdf_dict_put_dict(ctx, res, PDF_NAME(ExtGState), 1), "ZelBM", 1);
            pdf_dict_put_name(ctx, gs, PDF_NAME(BM), "Multiply");
        }
        pdf_dict_put_rect(ctx, a->obj, PDF_NAME(Rect), turned);
        pdf_set_annot_appearance(ctx, a->pdf, "N", nullptr, fz_identity, turned, res, buf);
        if (pdf_annot_needs_resynthesis(ctx, a->pdf))
            pdf_set_annot_resynthesised(ctx, a->pdf);
        pdf_dict_put_rect(ctx, a->obj, PDF_NAME(Rect), turned);
        pdf_dict_puts_drop(ctx, a->obj, "ZelRect", pdf_new_rect(ctx, pdf, box));
        pdf_dict_puts(ctx, a->obj, "ZelRes", form);
        pdf_dict_puts_drop(ctx, a->obj, "ZelBlend", pdf_new_int(ctx, blend));
        pdf_dict_puts_drop(ctx, a->obj, "ZelRotate", pdf_new_real(ctx, rotate));
        if (blend)
            pdf_dict_put_name(ctx, a->obj, PDF_NAME(BM), "Multiply");
        else
            pdf_dict_del(ctx, a->obj, PDF_NAME(BM));
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, buf);
        pdf_drop_obj(ctx, res);
        pdf_drop_obj(ctx, form);
    }
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_INTERNAL);
    return rc;
}

void engine_pdf_watermark_read(zel_annot_s *a)
{
    fz_context *ctx = a->page->doc->ctx;
    fz_try(ctx)
    {
        pdf_obj *box = pdf_dict_gets(ctx, a->obj, "ZelRect");
        if (pdf_array_len(ctx, box) == 4)
            a->rect = fz_transform_rect(pdf_to_rect(ctx, box), a->page->to_px);
        pdf_obj *res = pdf_dict_gets(ctx, a->obj, "ZelRes");
        a->wm_res = pdf_is_indirect(ctx, res) ? (uint32_t)pdf_to_num(ctx, res) : 0;
        a->wm_blend = pdf_to_int(ctx, pdf_dict_gets(ctx, a->obj, "ZelBlend")) == 1 ? 1 : 0;
        float r = pdf_to_real(ctx, pdf_dict_gets(ctx, a->obj, "ZelRotate"));
        a->wm_rotate = isfinite(r) ? r : 0;
    }
    fz_catch(ctx)
    {
        /* A damaged key: the record keeps what /Rect said. */
    }
}

static bool engine_pdf_obj_is_written(fz_context *ctx, pdf_obj *annot)
{
    return engine_pdf_is_written_type(pdf_to_int(ctx, pdf_dict_gets(ctx, annot, "ZelType"))) &&
           pdf_name_eq(ctx, pdf_dict_get(ctx, annot, PDF_NAME(Subtype)), PDF_NAME(Watermark));
}

int engine_pdf_has_watermark(zel_document_s *d)
{
    fz_context *ctx = d->ctx;
    pdf_document *pdf = engine_pdf_doc(d);
    int found = 0;
    fz_var(found);
    fz_try(ctx)
    {
        int pages = pdf_count_pages(ctx, pdf);
        for (int i = 0; i < pages && !found; i++) {
            pdf_obj *annots = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, pdf, i), PDF_NAME(Annots));
            for (int k = 0, n = pdf_array_len(ctx, annots); k < n && !found; k++)
                found = engine_pdf_obj_is_written(ctx, pdf_array_get(ctx, annots, k));
        }
    }
    fz_catch(ctx)
    {
        engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
        found = 0;
    }
    return found;
}

/* ---- drawing ------------------------------------------------------------- */

static bool engine_pdf_is_underlay(fz_context *ctx, pdf_obj *annot)
{
    return engine_pdf_obj_is_written(ctx, annot) && pdf_to_int(ctx, pdf_dict_gets(ctx, annot, "ZelBlend")) == 1;
}

bool engine_pdf_page_has_underlay(fz_context *ctx, pdf_page *page)
{
    pdf_obj *annots = pdf_dict_get(ctx, page->obj, PDF_NAME(Annots));
    for (int k = 0, n = pdf_array_len(ctx, annots); k < n; k++)
        if (engine_pdf_is_underlay(ctx, pdf_array_get(ctx, annots, k)))
            return true;
    return false;
}

/* Whether a printer shows the annotation. */
static bool engine_pdf_printed(fz_context *ctx, pdf_obj *annot)
{
    int flags = pdf_dict_get_int(ctx, annot, PDF_NAME(F));
    return (flags & PDF_ANNOT_IS_PRINT) && !(flags & PDF_ANNOT_IS_HIDDEN);
}

static void engine_pdf_run_one(fz_context *ctx, pdf_annot *a, fz_device *dev, fz_matrix ctm, fz_cookie *cookie)
{
    /* An annotation without an appearance of its own is drawn from one
     * MuPDF makes aside, which a change to the document discards. */
    pdf_update_annot(ctx, a);
    pdf_run_annot(ctx, a, dev, ctm, cookie);
}

void engine_pdf_run_layer(fz_context *ctx, pdf_page *page, engine_annot_page *pg, fz_device *dev, fz_matrix ctm,
                          fz_cookie *cookie, bool print, bool under)
{
    /* With records, theirs are the page's annotations (made through any
     * handle of the page), hidden ones left out. */
    if (pg) {
        for (zel_annot_s *r : pg->annots) {
            if (r->dead || r->hidden || !r->pdf || engine_pdf_is_underlay(ctx, r->obj) != under)
                continue;
            if (!print || engine_pdf_printed(ctx, r->obj))
                engine_pdf_run_one(ctx, r->pdf, dev, ctm, cookie);
        }
        return;
    }
    for (pdf_annot *a = pdf_first_annot(ctx, page); a; a = pdf_next_annot(ctx, a)) {
        pdf_obj *obj = pdf_annot_obj(ctx, a);
        if (engine_pdf_is_underlay(ctx, obj) != under)
            continue;
        if (!print || engine_pdf_printed(ctx, obj))
            engine_pdf_run_one(ctx, a, dev, ctm, cookie);
    }
}
