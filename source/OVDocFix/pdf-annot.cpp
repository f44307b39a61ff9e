/*
 * pdf-annot.cpp: the PDF side of the annotation records (zel-annot-imp.h).
 *
 * A page's records are read from its /Annots array, links included (MuPDF
 * keeps no annotation object for a link) and widgets left out (form fields
 * and signatures); a pop-up belongs to its parent and is not listed.  The
 * records keep the page object they were read from, since MuPDF's
 * annotations do not keep their page, and that page's annotations are the
 * ones drawn for every handle of the page.
 *
 * The engine's own annotations get an appearance stream of the engine's
 * making, set with pdf_set_annot_appearance and marked as made, so that
 * MuPDF never draws one of its own over it; their keys are written
 * straight into the dictionary (setters of MuPDF's annotation interface
 * would ask for a new appearance).  MuPDF 1.21 numbers its annotation
 * types differently from the engine from Redact on, so types always go by
 * their names.
 */
#include "zel-watermark-imp.h"

#include "ofd-imp.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <unordered_map>

/* Annotations per page that are read; the rest are skipped. */
#define ENGINE_PDF_MAX_PAGE_ANNOTS 10000

/* PDF subtypes by engine type.  The engine's own kinds (25 on) are
 * written as the nearest PDF subtype; /ZelType tells them apart. */
static const char *const engine_pdf_subtypes[] = {
    "Text",      "Link",      "FreeText",  "Line",          "Square",      "Circle",
    "Polygon",   "PolyLine",  "Highlight", "Underline",     "Squiggly",    "StrikeOut",
    "Stamp",     "Caret",     "Ink",       "Popup",         "FileAttachment", "Sound",
    "Movie",     "Widget",    "Screen",    "PrinterMark",   "TrapNet",     "Watermark",
    "3D",        "Stamp",     "Stamp",     "Watermark",     "Watermark",   "Line",
    "FreeText",  "Ink",       "Square",    "Square",        "Polygon",
};
#define ENGINE_PDF_STANDARD_TYPES 25 /* Text .. 3D are PDF's own */

static int engine_pdf_type_of(fz_context *ctx, pdf_obj *obj)
{
    pdf_obj *zt = pdf_dict_gets(ctx, obj, "ZelType");
    if (pdf_is_int(ctx, zt)) {
        int v = pdf_to_int(ctx, zt);
        if (v >= -1 && v <= 1000)
            return v;
    }
    const char *name = pdf_to_name(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Subtype)));
    for (int t = 0; t < ENGINE_PDF_STANDARD_TYPES; t++)
        if (!strcmp(name, engine_pdf_subtypes[t]))
            return t;
    return -1;
}

static pdf_page *engine_pdf_page(engine_annot_page *pg)
{
    return reinterpret_cast<pdf_page *>(pg->pdf_page);
}

/* The number that names a page object (its dictionary's own object). */
engine_annot_key engine_pdf_annot_key(fz_context *ctx, fz_page *page)
{
    pdf_page *p = pdf_page_from_fz_page(ctx, page);
    if (!p)
        return {nullptr, 0};
    int num = pdf_is_indirect(ctx, p->obj) ? pdf_to_num(ctx, p->obj) : pdf_obj_parent_num(ctx, p->obj);
    return {nullptr, (uint32_t)num};
}

/* What a record says, read from its dictionary. */
struct engine_pdf_fields {
    int type;
    int flags;
    fz_rect rect;
    int64_t date;
    char *creator;
    char *remark;
};

static void engine_pdf_read_fields(fz_context *ctx, pdf_obj *obj, engine_pdf_fields *f)
{
    f->type = engine_pdf_type_of(ctx, obj);
    f->flags = pdf_dict_get_int(ctx, obj, PDF_NAME(F));
    f->rect = pdf_dict_get_rect(ctx, obj, PDF_NAME(Rect));
    f->date = pdf_dict_get_date(ctx, obj, PDF_NAME(M));
    f->creator = fz_strdup(ctx, pdf_dict_get_text_string(ctx, obj, PDF_NAME(T)));
    f->remark = fz_strdup(ctx, pdf_dict_get_text_string(ctx, obj, PDF_NAME(Contents)));
}

static void engine_pdf_apply_fields(zel_annot_s *r, const engine_pdf_fields &f)
{
    r->type = f.type;
    r->visible = !(f.flags & (PDF_ANNOT_IS_HIDDEN | PDF_ANNOT_IS_NO_VIEW));
    r->readonly = (f.flags & (PDF_ANNOT_IS_READ_ONLY | PDF_ANNOT_IS_LOCKED)) != 0;
    r->date = f.date >= 0 && f.date <= (int64_t)UINT32_MAX ? (uint32_t)f.date : 0;
    r->creator = f.creator ? f.creator : "";
    r->remark = f.remark ? f.remark : "";
    fz_rect px = fz_transform_rect(f.rect, r->page->to_px);
    r->rect = fz_is_empty_rect(f.rect) ? fz_make_rect(0, 0, 0, 0) : px;
}

/* A key that finds the same dictionary through any reference to it. */
static uintptr_t engine_pdf_obj_key(fz_context *ctx, pdf_obj *obj)
{
    return pdf_is_indirect(ctx, obj) ? (uintptr_t)pdf_to_num(ctx, obj) : (uintptr_t)obj;
}

/* The page's transform and its /Annots array (borrowed). */
static zel_result engine_pdf_page_setup(engine_annot_page *pg, fz_page *fzpage, pdf_obj **annots,
                                        int *count)
{
    zel_document_s *d = pg->doc;
    fz_context *ctx = d->ctx;
    pdf_page *page = pdf_page_from_fz_page(ctx, fzpage);
    zel_result rc = ZEL_OK;
    fz_try(ctx)
    {
        fz_matrix page_ctm;
        pdf_page_transform(ctx, page, nullptr, &page_ctm);
        pg->to_px = fz_concat(page_ctm, engine_page_px_matrix(d, fz_bound_page(ctx, fzpage)));
        pg->from_px = fz_invert_matrix(pg->to_px);
        *annots = pdf_dict_get(ctx, page->obj, PDF_NAME(Annots));
        *count = pdf_array_len(ctx, *annots);
    }
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    return rc;
}

/* Whether the entry is an annotation of the list (no widget, no pop-up),
 * with its fields read; an entry that cannot be read is left out. */
static bool engine_pdf_listed(fz_context *ctx, pdf_obj *obj, engine_pdf_fields *f)
{
    int listed = 0;
    fz_try(ctx)
    {
        pdf_obj *subtype = pdf_dict_get(ctx, obj, PDF_NAME(Subtype));
        if (pdf_is_dict(ctx, obj) && !pdf_name_eq(ctx, subtype, PDF_NAME(Widget)) &&
            !pdf_name_eq(ctx, subtype, PDF_NAME(Popup))) {
            engine_pdf_read_fields(ctx, obj, f);
            listed = 1;
        }
    }
    fz_catch(ctx)
    {
        fz_free(ctx, f->creator);
        fz_free(ctx, f->remark);
        f->creator = f->remark = nullptr;
        listed = 0;
    }
    return listed;
}

zel_result engine_pdf_annot_load(engine_annot_page *pg, fz_page *fzpage)
{
    zel_document_s *d = pg->doc;
    fz_context *ctx = d->ctx;
    pdf_page *page = pdf_page_from_fz_page(ctx, fzpage);
    if (!page)
        return engine_set_error(d, ZEL_ERROR_INTERNAL, "not a PDF page");
    pg->pdf_page = fz_keep_page(ctx, fzpage);
    pdf_obj *annots = nullptr;
    int count = 0;
    zel_result rc = engine_pdf_page_setup(pg, fzpage, &annots, &count);
    if (rc != ZEL_OK)
        return rc;
    /* MuPDF's annotation objects of the page, by their dictionary. */
    std::unordered_map<uintptr_t, pdf_annot *> known;
    for (pdf_annot *a = pdf_first_annot(ctx, page); a; a = pdf_next_annot(ctx, a))
        known[engine_pdf_obj_key(ctx, pdf_annot_obj(ctx, a))] = a;
    for (int i = 0; i < count && (int)pg->annots.size() < ENGINE_PDF_MAX_PAGE_ANNOTS; i++) {
        pdf_obj *obj = pdf_array_get(ctx, annots, i);
        engine_pdf_fields f = {-1, 0, fz_empty_rect, 0, nullptr, nullptr};
        if (!engine_pdf_listed(ctx, obj, &f))
            continue;
        zel_annot_s *r = new zel_annot_s;
        r->page = pg;
        r->index = (int)pg->annots.size();
        pg->annots.push_back(r);
        r->obj = pdf_keep_obj(ctx, obj);
        auto a = known.find(engine_pdf_obj_key(ctx, obj));
        r->pdf = a == known.end() ? nullptr : pdf_keep_annot(ctx, a->second);
        engine_pdf_apply_fields(r, f);
        if (r->type == ZEL_ANNOT_TEXT_WATERMARK || r->type == ZEL_ANNOT_PICTURE_WATERMARK)
            engine_pdf_watermark_read(r);
        fz_free(ctx, f.creator);
        fz_free(ctx, f.remark);
    }
    return ZEL_OK;
}

void engine_pdf_annot_drop(engine_annot_page *pg)
{
    fz_context *ctx = pg->doc->ctx;
    for (zel_annot_s *r : pg->annots) {
        pdf_drop_annot(ctx, r->pdf);
        pdf_drop_obj(ctx, r->obj);
        r->pdf = nullptr;
        r->obj = nullptr;
    }
    fz_drop_page(ctx, pg->pdf_page);
    pg->pdf_page = nullptr;
}

zel_result engine_pdf_annot_create(engine_annot_page *pg, zel_annot_s *a)
{
    zel_document_s *d = pg->doc;
    fz_context *ctx = d->ctx;
    pdf_page *page = engine_pdf_page(pg);
    pdf_annot *made = nullptr;
    zel_result rc = ZEL_OK;
    fz_var(made);
    fz_try(ctx)
    {
        enum pdf_annot_type kind = pdf_annot_type_from_string(ctx, engine_pdf_subtypes[a->type]);
        made = pdf_create_annot_raw(ctx, page, kind);
        pdf_obj *obj = pdf_annot_obj(ctx, made);
        pdf_dict_put(ctx, obj, PDF_NAME(P), page->obj);
        pdf_dict_put_int(ctx, obj, PDF_NAME(F), PDF_ANNOT_IS_PRINT);
        pdf_dict_puts_drop(ctx, obj, "ZelType", pdf_new_int(ctx, a->type));
        pdf_dict_put_rect(ctx, obj, PDF_NAME(Rect), fz_make_rect(0, 0, 0, 0));
        pdf_dict_put_date(ctx, obj, PDF_NAME(M), a->date);
        a->obj = pdf_keep_obj(ctx, obj);
        /* MuPDF 1.21 hands out a reference of its own along with the one
         * the page keeps (whatever its header says): the record takes it. */
        a->pdf = made;
    }
    fz_catch(ctx)
    {
        if (made) {
            pdf_delete_annot(ctx, page, made);
            pdf_drop_annot(ctx, made);
        }
        rc = engine_fail_caught(d, ctx, ZEL_ERROR_INTERNAL);
    }
    return rc;
}

zel_result engine_pdf_annot_delete(zel_annot_s *a)
{
    zel_document_s *d = a->page->doc;
    fz_context *ctx = d->ctx;
    pdf_page *page = engine_pdf_page(a->page);
    zel_result rc = ZEL_OK;
    fz_try(ctx)
    {
        pdf_obj *list = pdf_dict_get(ctx, page->obj, PDF_NAME(Annots));
        pdf_obj *popup = pdf_keep_obj(ctx, pdf_dict_get(ctx, a->obj, PDF_NAME(Popup)));
        fz_try(ctx)
        {
            if (a->pdf) {
                pdf_delete_annot(ctx, page, a->pdf);
            } else {
                int i = pdf_array_find(ctx, list, a->obj);
                if (i >= 0)
                    pdf_array_delete(ctx, list, i);
            }
            /* Its pop-up goes with it. */
            int i = popup ? pdf_array_find(ctx, list, popup) : -1;
            if (i >= 0)
                pdf_array_delete(ctx, list, i);
            d->annots_deleted = 1;
        }
        fz_always(ctx) pdf_drop_obj(ctx, popup);
        fz_catch(ctx) fz_rethrow(ctx);
    }
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_INTERNAL);
    return rc;
}

/* Numbers of an array mapped point by point (pairs of x, y). */
static void engine_pdf_map_points(fz_context *ctx, pdf_obj *array, fz_rect from, fz_rect to)
{
    float fw = from.x1 - from.x0, fh = from.y1 - from.y0;
    float sx = fw > 0 ? (to.x1 - to.x0) / fw : 1, sy = fh > 0 ? (to.y1 - to.y0) / fh : 1;
    int n = pdf_array_len(ctx, array);
    for (int i = 0; i + 1 < n; i += 2) {
        float x = pdf_array_get_real(ctx, array, i), y = pdf_array_get_real(ctx, array, i + 1);
        pdf_array_put_drop(ctx, array, i, pdf_new_real(ctx, to.x0 + (x - from.x0) * sx));
        pdf_array_put_drop(ctx, array, i + 1, pdf_new_real(ctx, to.y0 + (y - from.y0) * sy));
    }
}

zel_result engine_pdf_annot_set_rect(zel_annot_s *a, fz_rect px)
{
    zel_document_s *d = a->page->doc;
    fz_context *ctx = d->ctx;
    zel_result rc = ZEL_OK;
    fz_try(ctx)
    {
        fz_rect to = fz_transform_rect(px, a->page->from_px);
        fz_rect from = pdf_dict_get_rect(ctx, a->obj, PDF_NAME(Rect));
        /* The appearance follows /Rect by itself; the geometry that other
         * readers draw from goes along. */
        pdf_dict_put_rect(ctx, a->obj, PDF_NAME(Rect), to);
        engine_pdf_map_points(ctx, pdf_dict_get(ctx, a->obj, PDF_NAME(L)), from, to);
        engine_pdf_map_points(ctx, pdf_dict_get(ctx, a->obj, PDF_NAME(Vertices)), from, to);
        engine_pdf_map_points(ctx, pdf_dict_get(ctx, a->obj, PDF_NAME(QuadPoints)), from, to);
        pdf_obj *ink = pdf_dict_get(ctx, a->obj, PDF_NAME(InkList));
        for (int i = 0, n = pdf_array_len(ctx, ink); i < n; i++)
            engine_pdf_map_points(ctx, pdf_array_get(ctx, ink, i), from, to);
    }
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_INTERNAL);
    return rc;
}

zel_result engine_pdf_annot_set_text(zel_annot_s *a, engine_annot_text field, const char *text)
{
    zel_document_s *d = a->page->doc;
    fz_context *ctx = d->ctx;
    zel_result rc = ZEL_OK;
    fz_try(ctx)
        pdf_dict_put_text_string(ctx, a->obj, field == ENGINE_ANNOT_CREATOR ? PDF_NAME(T) : PDF_NAME(Contents),
                                 text);
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_INTERNAL);
    return rc;
}

zel_result engine_pdf_annot_set_date(zel_annot_s *a, uint32_t date)
{
    zel_document_s *d = a->page->doc;
    fz_context *ctx = d->ctx;
    zel_result rc = ZEL_OK;
    fz_try(ctx) pdf_dict_put_date(ctx, a->obj, PDF_NAME(M), date);
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_INTERNAL);
    return rc;
}

/* The shape as a content stream in the page's user space. */
static void engine_pdf_path_content(fz_context *ctx, fz_buffer *buf, const std::vector<char> &ops,
                                    const std::vector<fz_point> &points, fz_matrix from_px)
{
    size_t k = 0;
    for (char op : ops) {
        int n = op == 'C' ? 3 : op == 'Z' ? 0 : 1;
        for (int i = 0; i < n && k < points.size(); i++, k++) {
            fz_point p = fz_transform_point(points[k], from_px);
            fz_append_printf(ctx, buf, "%g %g ", p.x, p.y);
        }
        fz_append_string(ctx, buf, op == 'M' ? "m\n" : op == 'L' ? "l\n" : op == 'C' ? "c\n" : "h\n");
    }
}

static void engine_pdf_shape_content(fz_context *ctx, fz_buffer *buf, const zel_annot_s *a, fz_matrix from_px)
{
    const engine_annot_shape *sh = a->shape;
    const bool stroked = engine_shape_stroked(a);
    if (sh->ops.empty() || (!stroked && !sh->filled))
        return;
    fz_append_string(ctx, buf, "q\n");
    if (sh->round)
        fz_append_string(ctx, buf, "1 J 1 j\n");
    if (stroked)
        fz_append_printf(ctx, buf, "%g %g %g RG\n", sh->stroke[0], sh->stroke[1], sh->stroke[2]);
    if (sh->filled)
        fz_append_printf(ctx, buf, "%g %g %g rg\n", sh->fill[0], sh->fill[1], sh->fill[2]);
    fz_append_printf(ctx, buf, "%g w\n", sh->width * fz_matrix_expansion(from_px));
    engine_pdf_path_content(ctx, buf, sh->ops, sh->points, from_px);
    fz_append_string(ctx, buf, stroked && sh->filled ? "B\n" : stroked ? "S\n" : "f\n");
    fz_append_string(ctx, buf, "Q\n");
}

/* The picture parts: each resource's form scaled into its box (page
 * pixels, downwards as shown) and turned about the box's centre. */
static void engine_pdf_composites_content(fz_context *ctx, fz_buffer *buf, pdf_obj *res, const zel_annot_s *a,
                                          fz_rect px)
{
    const engine_annot_shape *sh = a->shape;
    pdf_document *pdf = pdf_get_bound_document(ctx, a->obj);
    pdf_obj *xobjects = nullptr;
    for (size_t i = 0; i < sh->composites.size(); i++) {
        const engine_annot_composite_node &n = sh->composites[i];
        if (!n.res)
            continue;
        fz_rect box = n.has_rect ? n.rect : px;
        float bw = box.x1 - box.x0, bh = box.y1 - box.y0;
        pdf_obj *form = pdf_new_indirect(ctx, pdf, (int)n.res, 0);
        fz_rect unit = fz_empty_rect;
        fz_try(ctx) unit = pdf_dict_get_rect(ctx, form, PDF_NAME(BBox));
        fz_catch(ctx)
        {
            pdf_drop_obj(ctx, form);
            fz_rethrow(ctx);
        }
        float uw = unit.x1 - unit.x0, uh = unit.y1 - unit.y0;
        if (!(uw > 0 && uh > 0 && bw > 0 && bh > 0)) {
            pdf_drop_obj(ctx, form);
            continue;
        }
        char name[32];
        snprintf(name, sizeof name, "ZelPic%zu", i);
        fz_try(ctx)
        {
            if (!xobjects)
                xobjects = pdf_dict_put_dict(ctx, res, PDF_NAME(XObject), 1);
            pdf_dict_puts(ctx, xobjects, name, form);
        }
        fz_always(ctx) pdf_drop_obj(ctx, form);
        fz_catch(ctx) fz_rethrow(ctx);
        fz_matrix ctm = fz_translate(-unit.x0, -unit.y0);
        ctm = fz_concat(ctm, fz_scale(bw / uw, -bh / uh));
        ctm = fz_concat(ctm, fz_translate(-bw / 2, bh / 2));
        ctm = fz_concat(ctm, engine_composite_turn(sh, n));
        ctm = fz_concat(ctm, fz_translate((box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2));
        ctm = fz_concat(ctm, a->page->from_px);
        fz_append_printf(ctx, buf, "q\n%g %g %g %g %g %g cm\n/%s Do\nQ\n", ctm.a, ctm.b, ctm.c, ctm.d, ctm.e,
                         ctm.f, name);
    }
}

/* The path parts, each stroked in its own colour and width. */
static void engine_pdf_path_nodes_content(fz_context *ctx, fz_buffer *buf, const engine_annot_shape *sh,
                                          fz_matrix from_px)
{
    for (const engine_annot_path_node &n : sh->paths) {
        if (n.ops.empty() || !n.stroked)
            continue;
        fz_append_printf(ctx, buf, "q\n%g %g %g RG\n%g w\n", n.stroke[0], n.stroke[1], n.stroke[2],
                         n.width * fz_matrix_expansion(from_px));
        engine_pdf_path_content(ctx, buf, n.ops, n.points, from_px);
        fz_append_string(ctx, buf, "S\nQ\n");
    }
}

static bool engine_is_serif_family(const char *family)
{
    ofd_font_style st = ofd_font_style_of(family);
    return st != OFD_FONT_HEI && st != OFD_FONT_SANS && st != OFD_FONT_MONO;
}

/* UTF-16BE hex codes of a character, as the GB1 UTF-16 CMap reads them. */
static void engine_pdf_append_utf16(fz_context *ctx, fz_buffer *buf, int c)
{
    if (c >= 0x10000 && c <= 0x10ffff) {
        c -= 0x10000;
        fz_append_printf(ctx, buf, "%04x%04x", 0xd800 + (c >> 10), 0xdc00 + (c & 0x3ff));
    } else {
        fz_append_printf(ctx, buf, "%04x", c > 0xffff || c < 0 ? 0xfffd : c);
    }
}

/* The text lines as content: each in a CJK font that is named, not
 * embedded (one per family and weight), every glyph placed where the
 * drawing font puts it, clipped to its box.  Adds the fonts to `fonts`. */
static void engine_pdf_text_content(fz_context *ctx, zel_annot_s *a, fz_buffer *buf, pdf_obj *fonts,
                                    fz_rect px, const std::vector<engine_line_metrics> &metrics)
{
    const engine_annot_shape *sh = a->shape;
    fz_matrix from_px = a->page->from_px;
    pdf_document *doc = pdf_get_bound_document(ctx, a->obj);
    float pt_per_px = fz_matrix_expansion(from_px);
    for (size_t i = 0; i < sh->texts.size(); i++) {
        const engine_annot_text_node &t = sh->texts[i];
        const engine_line_metrics &m = metrics[i];
        if (t.contents.empty())
            continue;
        char name[32];
        snprintf(name, sizeof name, "ZelF%zu", i);
        fz_font *font = ofd_load_substitute_font(ctx, t.family.c_str(), false, false);
        fz_try(ctx) pdf_dict_puts_drop(ctx, fonts, name,
                                       pdf_add_cjk_font(ctx, doc, font, FZ_ADOBE_GB, 0,
                                                        engine_is_serif_family(t.family.c_str())));
        fz_always(ctx) fz_drop_font(ctx, font);
        fz_catch(ctx) fz_rethrow(ctx);
        fz_rect box_px = t.has_rect ? t.rect : px;
        fz_rect box = fz_transform_rect(box_px, from_px);
        fz_point start = t.has_pos ? t.pos : fz_make_point(box_px.x0, box_px.y0);
        float size_px = t.size / pt_per_px;
        bool bold = t.weight >= 700;
        fz_append_printf(ctx, buf, "q\n%g %g %g %g re W n\n", box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
        fz_append_printf(ctx, buf, "%g %g %g rg\n", t.fill[0], t.fill[1], t.fill[2]);
        if (bold)
            fz_append_printf(ctx, buf, "%g %g %g RG\n%g w\n2 Tr\n", t.fill[0], t.fill[1], t.fill[2],
                             t.size * 0.03f);
        fz_append_printf(ctx, buf, "BT\n/%s %g Tf\n", name, t.size);
        /* The glyphs' axes in user space: along the line (x in page pixels)
         * and up (y in page pixels points down), which a turned page turns
         * too; italic leans the up axis along the line. */
        const float ax = from_px.a / pt_per_px, ay = from_px.b / pt_per_px;
        const float lean = t.italic ? 0.21f : 0.0f;
        const float ux = -from_px.c / pt_per_px + lean * ax, uy = -from_px.d / pt_per_px + lean * ay;
        float x = start.x, y = start.y + m.ascender * size_px;
        for (size_t g = 0; g < m.unicodes.size(); g++) {
            fz_point p = fz_transform_point(fz_make_point(x, y), from_px);
            fz_append_printf(ctx, buf, "%g %g %g %g %g %g Tm <", ax, ay, ux, uy, p.x, p.y);
            engine_pdf_append_utf16(ctx, buf, m.unicodes[g]);
            fz_append_string(ctx, buf, "> Tj\n");
            x += m.advances[g] * size_px;
        }
        fz_append_string(ctx, buf, "ET\nQ\n");
    }
}

static void engine_pdf_put_color(fz_context *ctx, pdf_obj *obj, pdf_obj *key, bool set, const float *rgb)
{
    if (!set) {
        pdf_dict_del(ctx, obj, key);
        return;
    }
    pdf_obj *arr = pdf_dict_put_array(ctx, obj, key, 3);
    for (int i = 0; i < 3; i++)
        pdf_array_push_real(ctx, arr, rgb[i]);
}

static void engine_pdf_push_point(fz_context *ctx, pdf_obj *arr, fz_point p)
{
    pdf_array_push_real(ctx, arr, p.x);
    pdf_array_push_real(ctx, arr, p.y);
}

/* The keys other readers draw the shape from: /L of a line or arrow (the
 * first two points), /Vertices of a polygon or polyline. */
static void engine_pdf_put_geometry(fz_context *ctx, zel_annot_s *a)
{
    const engine_annot_shape *sh = a->shape;
    fz_matrix from_px = a->page->from_px;
    if ((a->type == ZEL_ANNOT_LINE || a->type == ZEL_ANNOT_ARROW) && sh->points.size() >= 2) {
        pdf_obj *l = pdf_dict_put_array(ctx, a->obj, PDF_NAME(L), 4);
        engine_pdf_push_point(ctx, l, fz_transform_point(sh->points[0], from_px));
        engine_pdf_push_point(ctx, l, fz_transform_point(sh->points[1], from_px));
        if (a->type == ZEL_ANNOT_ARROW) {
            pdf_obj *le = pdf_dict_put_array(ctx, a->obj, PDF_NAME(LE), 2);
            pdf_array_push(ctx, le, PDF_NAME(None));
            pdf_array_push(ctx, le, PDF_NAME(OpenArrow));
        }
    }
    if ((a->type == ZEL_ANNOT_INK || a->type == ZEL_ANNOT_HANDWRITING) && !sh->points.empty()) {
        /* One stroke per sub-path, through the ends of its pieces. */
        pdf_obj *ink = pdf_dict_put_array(ctx, a->obj, PDF_NAME(InkList), 1);
        pdf_obj *stroke = nullptr;
        size_t k = 0;
        for (char op : sh->ops) {
            int n = op == 'C' ? 3 : op == 'Z' ? 0 : 1;
            if (op == 'M' || !stroke)
                stroke = pdf_array_push_array(ctx, ink, 8);
            if (n && k + n <= sh->points.size())
                engine_pdf_push_point(ctx, stroke, fz_transform_point(sh->points[k + n - 1], from_px));
            k += n;
        }
    }
    if (a->type >= ZEL_ANNOT_HIGHLIGHT && a->type <= ZEL_ANNOT_STRIKEOUT) {
        /* The marked line: its corners top left, top right, bottom left,
         * bottom right as readers take them. */
        fz_rect r = a->rect;
        pdf_obj *q = pdf_dict_put_array(ctx, a->obj, PDF_NAME(QuadPoints), 8);
        engine_pdf_push_point(ctx, q, fz_transform_point(fz_make_point(r.x0, r.y0), from_px));
        engine_pdf_push_point(ctx, q, fz_transform_point(fz_make_point(r.x1, r.y0), from_px));
        engine_pdf_push_point(ctx, q, fz_transform_point(fz_make_point(r.x0, r.y1), from_px));
        engine_pdf_push_point(ctx, q, fz_transform_point(fz_make_point(r.x1, r.y1), from_px));
    }
    if (a->type == ZEL_ANNOT_CLOUD) {
        pdf_obj *be = pdf_dict_put_dict(ctx, a->obj, PDF_NAME(BE), 2);
        pdf_dict_put(ctx, be, PDF_NAME(S), PDF_NAME(C));
        pdf_dict_put_int(ctx, be, PDF_NAME(I), 1);
    }
    if (a->type == ZEL_ANNOT_NOTE_BOX)
        pdf_dict_puts_drop(ctx, a->obj, "IT", pdf_new_name(ctx, "FreeTextCallout"));
    if ((a->type == ZEL_ANNOT_POLYGON || a->type == ZEL_ANNOT_POLYLINE || a->type == ZEL_ANNOT_CLOUD) &&
        !sh->points.empty()) {
        pdf_obj *v = pdf_dict_put_array(ctx, a->obj, PDF_NAME(Vertices), (int)sh->points.size() * 2);
        size_t k = 0;
        for (char op : sh->ops) {
            int n = op == 'C' ? 3 : op == 'Z' ? 0 : 1;
            if (n && k + n <= sh->points.size())
                engine_pdf_push_point(ctx, v, fz_transform_point(sh->points[k + n - 1], from_px));
            k += n;
        }
    }
}

/* A link: no border, and its action (a page destination or an address). */
static void engine_pdf_put_link(fz_context *ctx, zel_annot_s *a, fz_rect user)
{
    const engine_annot_link &l = a->shape->link;
    pdf_document *doc = pdf_get_bound_document(ctx, a->obj);
    pdf_dict_put_rect(ctx, a->obj, PDF_NAME(Rect), user);
    pdf_obj *border = pdf_dict_put_array(ctx, a->obj, PDF_NAME(Border), 3);
    for (int i = 0; i < 3; i++)
        pdf_array_push_int(ctx, border, 0);
    pdf_dict_del(ctx, a->obj, PDF_NAME(A));
    if (l.kind == ENGINE_LINK_PAGE) {
        pdf_obj *target = pdf_lookup_page_obj(ctx, doc, l.page);
        fz_rect media = pdf_dict_get_rect(ctx, target, PDF_NAME(MediaBox));
        float pt_per_px = fz_matrix_expansion(a->page->from_px);
        pdf_obj *action = pdf_dict_put_dict(ctx, a->obj, PDF_NAME(A), 2);
        pdf_dict_put(ctx, action, PDF_NAME(S), PDF_NAME(GoTo));
        pdf_obj *dest = pdf_dict_put_array(ctx, action, PDF_NAME(D), 5);
        pdf_array_push(ctx, dest, target);
        pdf_array_push(ctx, dest, PDF_NAME(XYZ));
        pdf_array_push_real(ctx, dest, media.x0 + l.x * pt_per_px);
        pdf_array_push_real(ctx, dest, media.y1 - l.y * pt_per_px);
        pdf_array_push(ctx, dest, PDF_NULL);
    } else if (l.kind == ENGINE_LINK_URI) {
        pdf_obj *action = pdf_dict_put_dict(ctx, a->obj, PDF_NAME(A), 2);
        pdf_dict_put(ctx, action, PDF_NAME(S), PDF_NAME(URI));
        pdf_dict_put_string(ctx, action, PDF_NAME(URI), l.uri.c_str(), l.uri.size());
    }
}

zel_result engine_pdf_annot_draw(zel_annot_s *a, fz_rect px)
{
    zel_document_s *d = a->page->doc;
    fz_context *ctx = d->ctx;
    const engine_annot_shape *sh = a->shape;
    fz_matrix from_px = a->page->from_px;
    /* The text lines are measured first, outside any fz_try. */
    std::vector<engine_line_metrics> metrics;
    std::string contents;
    try {
        metrics.resize(sh->texts.size());
        for (size_t i = 0; i < sh->texts.size(); i++) {
            zel_result rc = engine_measure_text_node(d, sh->texts[i], &metrics[i]);
            if (rc != ZEL_OK)
                return rc;
            contents += (i ? "\n" : "") + sh->texts[i].contents;
        }
    } catch (...) {
        return engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
    }
    fz_buffer *buf = nullptr;
    pdf_obj *res = nullptr;
    zel_result rc = ZEL_OK;
    fz_var(buf);
    fz_var(res);
    fz_try(ctx)
    {
        fz_rect user = fz_transform_rect(px, from_px);
        if (a->type == ZEL_ANNOT_LINK || !a->pdf) {
            engine_pdf_put_link(ctx, a, user);
        } else {
            bool translucent = sh->alpha < 1.0f;
            /* A highlight is multiplied with the page, so that the text
             * under it stays readable however opaque it is. */
            bool multiply = a->type == ZEL_ANNOT_HIGHLIGHT;
            buf = fz_new_buffer(ctx, 256);
            res = pdf_new_dict(ctx, pdf_get_bound_document(ctx, a->obj), 2);
            if (translucent || multiply) {
                fz_append_string(ctx, buf, "/ZelGS gs\n");
                pdf_obj *gs =
                    pdf_dict_puts_dict(ctx, pdf_dict_put_dict(ctx, res, PDF_NAME(ExtGState), 1), "ZelGS", 3);
                pdf_dict_put_real(ctx, gs, PDF_NAME(CA), sh->alpha);
                pdf_dict_put_real(ctx, gs, PDF_NAME(ca), sh->alpha);
                if (multiply)
                    pdf_dict_put(ctx, gs, PDF_NAME(BM), PDF_NAME(Multiply));
            }
            engine_pdf_shape_content(ctx, buf, a, from_px);
            if (!sh->texts.empty()) {
                pdf_obj *fonts = pdf_dict_put_dict(ctx, res, PDF_NAME(Font), 2);
                engine_pdf_text_content(ctx, a, buf, fonts, px, metrics);
                const engine_annot_text_node &t = sh->texts[0];
                char da[128];
                snprintf(da, sizeof da, "/ZelF0 %g Tf %g %g %g rg", t.size, t.fill[0], t.fill[1], t.fill[2]);
                pdf_dict_put_text_string(ctx, a->obj, PDF_NAME(DA), da);
                pdf_dict_put_text_string(ctx, a->obj, PDF_NAME(Contents), contents.c_str());
            }
            engine_pdf_path_nodes_content(ctx, buf, sh, from_px);
            engine_pdf_composites_content(ctx, buf, res, a, px);
            pdf_dict_put_rect(ctx, a->obj, PDF_NAME(Rect), user);
            pdf_set_annot_appearance(ctx, a->pdf, "N", nullptr, fz_identity, user, res, buf);
            /* The stream just written is the appearance: MuPDF must not
             * make one of its own from the keys below. */
            if (pdf_annot_needs_resynthesis(ctx, a->pdf))
                pdf_set_annot_resynthesised(ctx, a->pdf);
            engine_pdf_put_color(ctx, a->obj, PDF_NAME(C), sh->stroked, sh->stroke);
            engine_pdf_put_color(ctx, a->obj, PDF_NAME(IC), sh->filled, sh->fill);
            pdf_dict_put_real(ctx, a->obj, PDF_NAME(CA), sh->alpha);
            pdf_obj *bs = pdf_dict_put_dict(ctx, a->obj, PDF_NAME(BS), 2);
            pdf_dict_put_real(ctx, bs, PDF_NAME(W), sh->width * fz_matrix_expansion(from_px));
            pdf_dict_put(ctx, bs, PDF_NAME(S), PDF_NAME(S));
            engine_pdf_put_geometry(ctx, a);
        }
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, buf);
        pdf_drop_obj(ctx, res);
    }
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_INTERNAL);
    return rc;
}

zel_result engine_pdf_annot_set_no_view(zel_annot_s *a)
{
    zel_document_s *d = a->page->doc;
    fz_context *ctx = d->ctx;
    zel_result rc = ZEL_OK;
    fz_try(ctx)
    {
        int flags = pdf_dict_get_int(ctx, a->obj, PDF_NAME(F));
        pdf_dict_put_int(ctx, a->obj, PDF_NAME(F), flags | PDF_ANNOT_IS_NO_VIEW);
    }
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_INTERNAL);
    return rc;
}

void engine_pdf_annot_run(fz_context *ctx, engine_annot_page *pg, fz_device *dev, fz_matrix ctm,
                          fz_cookie *cookie, bool print)
{
    bool any_hidden = false;
    for (const zel_annot_s *r : pg->annots)
        any_hidden = any_hidden || (!r->dead && r->hidden);
    /* MuPDF's print usage draws what /F says a printer shows; with an
     * annotation hidden in this session each is drawn on its own, as the
     * screen shows it, when it is printable. */
    if (print && !any_hidden) {
        pdf_run_page_annots_with_usage(ctx, engine_pdf_page(pg), dev, ctm, "Print", cookie);
        return;
    }
    for (zel_annot_s *r : pg->annots) {
        if (r->dead || r->hidden || !r->pdf)
            continue;
        if (print && !(pdf_dict_get_int(ctx, r->obj, PDF_NAME(F)) & PDF_ANNOT_IS_PRINT))
            continue;
        /* An annotation without an appearance of its own is drawn from
         * one MuPDF makes aside; a change to the document discards that,
         * so it is made again here. */
        pdf_update_annot(ctx, r->pdf);
        pdf_run_annot(ctx, r->pdf, dev, ctm, cookie);
    }
}
