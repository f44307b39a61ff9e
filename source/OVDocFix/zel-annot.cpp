/*
 * zel-annot.cpp: the annotation interface: one record per annotation,
 * owned by the document (zel-annot-imp.h), the walks and the hit test, the
 * checks every change makes first, and the OFD side of reading and
 * changing annotations (the PDF side is pdf-annot.cpp).
 *
 * Creating an annotation is one road for every kind, which the annotation
 * creators above the engine share:
 *
 *   zel_create_annot(page, type)      an empty annotation on the page,
 *                                     written into the document at once
 *   zel_annot_set_rect(a, rect)       its place
 *   zel_annot_set_rect_path(a, ...)   its shape (more shapes to come)
 *   zel_annot_set_strokecolor, _fillcolor, _alpha, _width, _date, _creator
 *
 * and zel_delete_annot(a) when a step fails.  The engine draws the shape
 * itself, each time the shape or its style changes: OFD one PathObject in
 * the Appearance, PDF an appearance stream of its own (MuPDF never draws
 * one for it).  Annotations the engine did not draw in this session (read
 * from a file) are moved, hidden, deleted and given texts and dates, never
 * redrawn: nothing reads a shape back from a file.
 */
#include "zel-watermark-imp.h"

#include "ofd-imp.h"
#include "zel-drawing-clock.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <new>

/* Coordinates beyond this are refused: no page is a kilometre wide. */
#define ENGINE_ANNOT_MAX_COORD 1e6f
// Counted in points, not floats: a stroke of this many points brings 2000000 coordinates, so the 2
// * count used as the loop bound in zel_annot_set_pen_path stays well inside an int.
#define ENGINE_ANNOT_MAX_PEN_POINTS 1000000

/* ---- records ------------------------------------------------------------- */

static bool engine_is_ofd(const zel_document_s *d)
{
    return d->format == ZEL_FORMAT_OFD;
}

// The key under which a page's records are filed. The format decides how p->page may be read: the
// cast to ofd_page holds only for an OFD document, so the format test has to come first. Lookup
// and insertion both take their key from here, and the print functions build the PDF key the same
// way from a bare fz_page.
static engine_annot_key engine_annot_key_of(fz_page_s *p)
{
    if (engine_is_ofd(p->doc)) {
        ofd_page *page = reinterpret_cast<ofd_page *>(p->page);
        return {page->body, page->id};
    }
    return engine_pdf_annot_key(p->doc->ctx, p->page);
}

// A pure lookup that never reads records in. Drawing and the stamp use it, so showing a page
// nobody asked annotations of does not load any; engine_annot_page_of is the one that loads. Null
// means that no records are kept for the page, which is no error.
static engine_annot_page *engine_annot_find_page(fz_page_s *p)
{
    zel_document_s *d = p->doc;
    if (!d->annots)
        return nullptr;
    auto it = d->annots->pages.find(engine_annot_key_of(p));
    return it == d->annots->pages.end() ? nullptr : it->second;
}

// A date outside the 32-bit range becomes 0, not the nearest bound: -1 gives 0, and so does
// 4294967296, while 4294967295 is kept. Callers treat 0 as having no date, the same value a record
// gets when its file date cannot be read.
static uint32_t engine_clamp_date(int64_t seconds)
{
    return seconds >= 0 && seconds <= (int64_t)UINT32_MAX ? (uint32_t)seconds : 0;
}

static uint32_t engine_now(void)
{
    return engine_clamp_date((int64_t)time(nullptr));
}

// Fills a record from the annotation's XML node. The Boundary is turned into page pixels with the
// page's to_px, so the matrices must be set before any record is read. A Boundary that does not
// parse leaves the record's rectangle at zeros. The watermark step runs last because it replaces
// the rectangle set here.
static void engine_ofd_read_record(zel_annot_s *r)
{
    const ofd_annot *a = r->ofd;
    r->type = a->zel_type;
    r->visible = a->visible;
    r->readonly = ofd_annot_read_readonly(a->node);
    r->creator = ofd_attr(a->node, "Creator").value();
    r->remark = ofd_child_text(a->node, "Remark");
    int64_t seconds = 0;
    r->date = ofd_annot_read_date(a->node, &seconds) ? engine_clamp_date(seconds) : 0;
    fz_rect box;
    if (ofd_parse_box(ofd_attr(ofd_child(a->node, "Appearance"), "Boundary").value(), &box))
        r->rect = fz_transform_rect(box, r->page->to_px);
    if (r->type == ZEL_ANNOT_TEXT_WATERMARK || r->type == ZEL_ANNOT_PICTURE_WATERMARK)
        engine_watermark_read(r);
}

// Prepares the page's matrices and store, then makes one record per entry of the store in the
// store's order. On failure it only returns the code; engine_annot_page_of drops the half-filled
// page.
static zel_result engine_ofd_annot_load(engine_annot_page *pg, fz_page_s *p)
{
    zel_document_s *d = p->doc;
    fz_context *ctx = d->ctx;
    ofd_page *page = reinterpret_cast<ofd_page *>(p->page);
    pg->ofd_doc = ofd_document_from_fz(d->doc);
    pg->body = page->body;
    pg->page_id = page->id;
    // fz_concat applies its left matrix first: millimetres become points, then points become page
    // pixels. from_px is the exact way back, used for each rectangle and path that is written into
    // the document.
    pg->to_px = fz_concat(fz_scale(OFD_PT_PER_MM, OFD_PT_PER_MM), engine_page_px_matrix(d, p->bounds));
    pg->from_px = fz_invert_matrix(pg->to_px);
    ofd_page_annots *store = nullptr;
    zel_result rc = ZEL_OK;
    // store is assigned inside fz_try and read after it, so fz_var keeps the compiler from holding
    // it in a register that a longjmp would restore to its old value.
    fz_var(store);
    fz_try(ctx) store = ofd_load_page_annots(ctx, pg->ofd_doc, page->body, page->id);
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    if (rc != ZEL_OK)
        return rc;
    pg->store = store;
    // Entries that are already dead get a record too, marked dead and with nothing read from their
    // node, so their type stays -1. The record's index is its place in pg->annots, which
    // zel_annot_next counts on.
    for (ofd_annot *a : store->annots) {
        zel_annot_s *r = new zel_annot_s;
        r->page = pg;
        r->ofd = a;
        r->index = (int)pg->annots.size();
        pg->annots.push_back(r);
        if (a->dead)
            r->dead = true;
        else
            engine_ofd_read_record(r);
    }
    return ZEL_OK;
}

// Frees the page with its records and shapes. The PDF part goes first, while the records still
// exist, because they hold the kept MuPDF objects. The OFD entries that r->ofd points at, and the
// store, are not released here. It must also cope with a page whose loading stopped halfway.
static void engine_drop_annot_page(engine_annot_page *pg)
{
    if (!engine_is_ofd(pg->doc))
        engine_pdf_annot_drop(pg);
    for (zel_annot_s *r : pg->annots) {
        delete r->shape;
        delete r;
    }
    delete pg;
}

/* The records of the handle's page, read on first use; null with the
 * failure recorded. */
static engine_annot_page *engine_annot_page_of(fz_page_s *p)
{
    if (engine_annot_page *pg = engine_annot_find_page(p))
        return pg;
    zel_document_s *d = p->doc;
    engine_annot_page *pg = nullptr;
    zel_result rc = ZEL_OK;
    try {
        // The model is made on first use and stays even when loading this page fails; an empty
        // model is harmless, since lookups in it just find nothing.
        if (!d->annots)
            d->annots = new engine_annot_model;
        pg = new engine_annot_page;
        pg->doc = d;
        rc = engine_is_ofd(d) ? engine_ofd_annot_load(pg, p) : engine_pdf_annot_load(pg, p->page);
        // The page enters the map only after it was read completely, so a failed load leaves no
        // entry and the next call tries again. Should the insertion itself run out of memory, the
        // catch block turns that into an error and the page is dropped below.
        if (rc == ZEL_OK)
            d->annots->pages[engine_annot_key_of(p)] = pg;
    } catch (...) {
        rc = engine_set_error(d, ZEL_ERROR_MEMORY, "no memory for the page's annotations");
    }
    if (rc != ZEL_OK) {
        if (pg)
            engine_drop_annot_page(pg);
        return nullptr;
    }
    return pg;
}

// Ends the life of all the document's records: each zel_annot_s pointer a caller still holds
// dangles afterwards. The pointer is reset to null, so a second call does nothing and a later
// lookup starts from an empty model.
void engine_forget_annots(zel_document_s *d)
{
    if (!d->annots)
        return;
    for (auto &kv : d->annots->pages)
        engine_drop_annot_page(kv.second);
    delete d->annots;
    d->annots = nullptr;
}

/* ---- drawing ------------------------------------------------------------- */

unsigned engine_annot_stamp(fz_page_s *p)
{
    // A page without records answers 0, and a freshly read page starts at 0 too, so merely listing
    // the annotations does not look like a change. Only engine_annot_changed moves the number.
    engine_annot_page *pg = engine_annot_find_page(p);
    return pg ? pg->stamp : 0;
}

void engine_run_handle_annots(fz_context *ctx, fz_page_s *p, fz_device *dev)
{
    /* An OFD page draws from its body's annotations anyway; a PDF page
     * whose annotations have records draws those, wherever they were
     * made. */
    if (engine_is_ofd(p->doc)) {
        ofd_run_annot_layer(ctx, p->page, dev, fz_identity, nullptr, false, OFD_ANNOTS_ABOVE);
        return;
    }
    // Three ways for a PDF page. With an underlay the layer function draws the part above the
    // content, with or without records (pg may be null). Without one, the records are drawn if
    // there are any, and otherwise MuPDF runs the page's own annotations. The last way knows
    // nothing of the session's hidden flags, but without records there are none.
    engine_annot_page *pg = engine_annot_find_page(p);
    pdf_page *pdfpage = pdf_page_from_fz_page(ctx, p->page);
    fz_cookie *cookie = engine_drawing_cookie();
    if (pdfpage && engine_pdf_page_has_underlay(ctx, pdfpage))
        engine_pdf_run_layer(ctx, pdfpage, pg, dev, fz_identity, cookie, false, false);
    else if (pg)
        engine_pdf_annot_run(ctx, pg, dev, fz_identity, cookie, false);
    else
        fz_run_page_annots(ctx, p->page, dev, fz_identity, cookie);
}

// The counterpart of engine_run_handle_annots for what lies under the page content, so the caller
// has to run it before the content. A PDF page without an underlay draws nothing here, and its
// annotations are left entirely to the other function.
void engine_run_handle_underlay(fz_context *ctx, fz_page_s *p, fz_device *dev)
{
    if (engine_is_ofd(p->doc)) {
        ofd_run_annot_layer(ctx, p->page, dev, fz_identity, nullptr, false, OFD_ANNOTS_UNDER);
        return;
    }
    pdf_page *pdfpage = pdf_page_from_fz_page(ctx, p->page);
    if (pdfpage && engine_pdf_page_has_underlay(ctx, pdfpage))
        engine_pdf_run_layer(ctx, pdfpage, engine_annot_find_page(p), dev, fz_identity,
                             engine_drawing_cookie(), false, true);
}

// Printing hands over a page it loaded itself, not a handle, so the records are looked up by the
// key of that page's object. This is how changes made through a handle reach the printed page.
void engine_run_print_underlay(fz_context *ctx, zel_document_s *d, fz_page *page, fz_device *dev,
                               fz_matrix ctm, fz_cookie *cookie)
{
    if (engine_is_ofd(d)) {
        ofd_run_annot_layer(ctx, page, dev, ctm, cookie, true, OFD_ANNOTS_UNDER);
        return;
    }
    pdf_page *pdfpage = pdf_page_from_fz_page(ctx, page);
    if (!pdfpage || !engine_pdf_page_has_underlay(ctx, pdfpage))
        return;
    // Stays null when nobody has read this page's annotations; the layer is then run without
    // records.
    engine_annot_page *pg = nullptr;
    if (d->annots) {
        auto it = d->annots->pages.find(engine_pdf_annot_key(ctx, page));
        pg = it == d->annots->pages.end() ? nullptr : it->second;
    }
    engine_pdf_run_layer(ctx, pdfpage, pg, dev, ctm, cookie, true, true);
}

// Follows the same three-way choice as engine_run_handle_annots, but with the print flag set. The
// choice must match engine_run_print_underlay: a page with an underlay has to go through the layer
// function in both, or its watermarks would be drawn twice or left out.
void engine_run_print_annots(fz_context *ctx, zel_document_s *d, fz_page *page, fz_device *dev,
                             fz_matrix ctm, fz_cookie *cookie)
{
    if (engine_is_ofd(d)) {
        ofd_run_annot_layer(ctx, page, dev, ctm, cookie, true, OFD_ANNOTS_ABOVE);
        return;
    }
    engine_annot_page *pg = nullptr;
    if (d->annots) {
        auto it = d->annots->pages.find(engine_pdf_annot_key(ctx, page));
        pg = it == d->annots->pages.end() ? nullptr : it->second;
    }
    pdf_page *pdfpage = pdf_page_from_fz_page(ctx, page);
    if (pdfpage && engine_pdf_page_has_underlay(ctx, pdfpage))
        engine_pdf_run_layer(ctx, pdfpage, pg, dev, ctm, cookie, true, false);
    else if (pg)
        engine_pdf_annot_run(ctx, pg, dev, ctm, cookie, true);
    else
        pdf_run_page_annots_with_usage(ctx, pdf_page_from_fz_page(ctx, page), dev, ctm, "Print", cookie);
}

/* ---- checks -------------------------------------------------------------- */

static zel_result engine_check_page(fz_page_s *p)
{
    if (!p)
        return engine_set_error(nullptr, ZEL_ERROR_ARGUMENT, "null page");
    return engine_check_document(p->doc);
}

/* Whether a call may use the annotation: a live one of an open document. */
static zel_result engine_check_annot(zel_annot_s *a)
{
    if (!a)
        return engine_set_error(nullptr, ZEL_ERROR_ARGUMENT, "null annotation");
    // The document is reached through the record, so the pointer must still name an existing
    // record, live or dead. The document is judged before the dead flag, and the error for a
    // deleted annotation is recorded on that document.
    zel_result rc = engine_check_document(a->page->doc);
    if (rc != ZEL_OK)
        return rc;
    if (a->dead)
        return engine_set_error(a->page->doc, ZEL_ERROR_ARGUMENT, "the annotation was deleted");
    return ZEL_OK;
}

// Both bounds are allowed, so 1000000 passes. NaN and infinities are refused here, which keeps
// them out of the matrices and the numbers written into the document.
static bool engine_coord_ok(float v)
{
    return isfinite(v) && fabsf(v) <= ENGINE_ANNOT_MAX_COORD;
}

// Expects two corners, x0 y0 x1 y1, not a corner and a size. A rectangle without width or height
// is accepted: 10 20 10 50 passes, while 10 20 5 50 is refused as turned inside out. The finite
// check runs first, because comparisons with NaN would let it through the second test.
static zel_result engine_check_rect(zel_document_s *d, const float *r)
{
    if (!r)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "no rectangle");
    for (int i = 0; i < 4; i++)
        if (!engine_coord_ok(r[i]))
            return engine_set_error(d, ZEL_ERROR_ARGUMENT, "rectangle %g %g %g %g", r[0], r[1], r[2], r[3]);
    if (r[2] < r[0] || r[3] < r[1])
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "rectangle %g %g %g %g turned inside out", r[0],
                                r[1], r[2], r[3]);
    return ZEL_OK;
}

static zel_result engine_check_color(zel_document_s *d, const float *c, int count)
{
    if (!c || count != 3)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "a colour is three components");
    // The condition is written as a negation so that NaN, for which both comparisons are false, is
    // refused as well.
    for (int i = 0; i < 3; i++)
        if (!(c[i] >= 0.0f && c[i] <= 1.0f))
            return engine_set_error(d, ZEL_ERROR_ARGUMENT, "colour %g %g %g", c[0], c[1], c[2]);
    return ZEL_OK;
}

/* A style change needs a shape the engine draws itself. */
static zel_result engine_check_shape(zel_annot_s *a)
{
    // Only zel_create_annot gives a record a shape; records read from a file have none. Functions
    // that touch a->shape without looking rely on this check having passed before.
    if (a->shape)
        return ZEL_OK;
    return engine_set_error(a->page->doc, ZEL_ERROR_UNSUPPORTED,
                            "the annotation's appearance is the file's own and is not drawn anew");
}

// Call this after a change that shows on the page. engine_annot_stamp hands the number out, so a
// change that skips it cannot be noticed by comparing stamps.
static void engine_annot_changed(engine_annot_page *pg)
{
    pg->stamp++;
}

/* ---- the OFD side of changes ------------------------------------------- */

static zel_result engine_ofd_annot_failed(zel_document_s *d, const ofd_error &e)
{
    // Only running out of memory keeps its own code; each other failure of the OFD layer is
    // reported as a damaged document, with that layer's message passed through as text rather than
    // as a format.
    return engine_set_error(d, e.code == FZ_ERROR_MEMORY ? (zel_result)ZEL_ERROR_MEMORY
                                                         : (zel_result)ZEL_ERROR_DAMAGED,
                            "%s", e.message);
}

// Reads a->type and a->date, so both must be set before the call. On failure a->ofd stays null and
// the record still belongs to the caller, who frees it.
static zel_result engine_ofd_annot_create(engine_annot_page *pg, zel_annot_s *a)
{
    ofd_error e = {0, ""};
    ofd_annot *made = ofd_annot_add(pg->doc->ctx, pg->ofd_doc, pg->body, pg->page_id, pg->store,
                                    a->type, a->date, &e);
    if (!made)
        return engine_ofd_annot_failed(pg->doc, e);
    a->ofd = made;
    return ZEL_OK;
}

static zel_result engine_ofd_annot_delete(zel_annot_s *a)
{
    engine_annot_page *pg = a->page;
    ofd_error e = {0, ""};
    if (!ofd_annot_remove(pg->doc->ctx, pg->ofd_doc, pg->store, a->ofd, &e))
        return engine_ofd_annot_failed(pg->doc, e);
    return ZEL_OK;
}

static zel_result engine_ofd_annot_set_rect(zel_annot_s *a, fz_rect px)
{
    engine_annot_page *pg = a->page;
    ofd_error e = {0, ""};
    // The record keeps page pixels and the file millimetres, so the rectangle is converted on the
    // way out only; a->rect is left to the caller, who sets it once this has succeeded.
    fz_rect mm = fz_transform_rect(px, pg->from_px);
    if (!ofd_annot_set_boundary(pg->doc->ctx, pg->ofd_doc, pg->store, a->ofd, mm, &e))
        return engine_ofd_annot_failed(pg->doc, e);
    return ZEL_OK;
}

static zel_result engine_ofd_annot_set_text(zel_annot_s *a, engine_annot_text field, const char *text)
{
    engine_annot_page *pg = a->page;
    ofd_error e = {0, ""};
    ofd_annot_field f = field == ENGINE_ANNOT_CREATOR ? OFD_ANNOT_CREATOR : OFD_ANNOT_REMARK;
    if (!ofd_annot_set_text(pg->doc->ctx, pg->ofd_doc, pg->store, a->ofd, f, text, &e))
        return engine_ofd_annot_failed(pg->doc, e);
    return ZEL_OK;
}

static zel_result engine_ofd_annot_set_date(zel_annot_s *a, uint32_t date)
{
    engine_annot_page *pg = a->page;
    ofd_error e = {0, ""};
    if (!ofd_annot_set_date(pg->doc->ctx, pg->ofd_doc, pg->store, a->ofd, date, &e))
        return engine_ofd_annot_failed(pg->doc, e);
    return ZEL_OK;
}

/* A path in millimetres from a unit's corner. */
static std::string engine_ofd_path(const std::vector<char> &ops, const std::vector<fz_point> &points,
                                   fz_matrix from_px, fz_point origin)
{
    // Shape operators are translated to OFD's letters, where the meanings shift: the engine's C
    // (cubic) is written B, and its Z (close) is written C. M and L stay as they are. A triangle
    // thus reads like M 0 0 L 5 0 L 5 5 C. Points are taken in order as the operators need them,
    // and origin is subtracted after the conversion to millimetres.
    std::string out;
    size_t k = 0;
    for (char op : ops) {
        int n = op == 'C' ? 3 : op == 'Z' ? 0 : 1;
        out += op == 'C' ? "B" : op == 'Z' ? "C" : std::string(1, op);
        for (int i = 0; i < n && k < points.size(); i++, k++) {
            fz_point q = fz_transform_point(points[k], from_px);
            out += " " + ofd_format_number(q.x - origin.x) + " " + ofd_format_number(q.y - origin.y);
        }
        out += " ";
    }
    return out;
}

/* A text line measured in the font that draws it: the installed face
 * standing in for the family (with its weight and slant), and for
 * characters it lacks the renderer's fallback. */
zel_result engine_measure_text_node(zel_document_s *d, const engine_annot_text_node &t, engine_line_metrics *m)
{
    fz_context *ctx = d->ctx;
    try {
        int c;
        // fz_chartorune returns how many bytes the character took, which moves the loop to the
        // next one. Results are appended, so m must come in empty, or the characters and advances
        // of two lines would mix.
        for (const char *s = t.contents.c_str(); *s;) {
            s += fz_chartorune(&c, s);
            m->unicodes.push_back(c);
        }
        // Half an em is the width of a character that neither the substitute face nor the fallback
        // has. The vector gets its full size here because the fz_try block below may only write
        // into existing elements; growing it there could throw a C++ exception through MuPDF's
        // error handling.
        m->advances.assign(m->unicodes.size(), 0.5f);
    } catch (...) {
        return engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
    }
    fz_font *font = nullptr;
    zel_result rc = ZEL_OK;
    fz_var(font);
    fz_try(ctx)
    {
        font = ofd_load_substitute_font(ctx, t.family.c_str(), t.weight >= 700, t.italic);
        // Some fonts carry unusable vertical metrics. The ascender is taken only if it is positive
        // and more than 0.1 em above the descender; otherwise the default of 0.88 em in
        // engine_line_metrics stands.
        float asc = fz_font_ascender(ctx, font), desc = fz_font_descender(ctx, font);
        if (asc - desc > 0.1f && asc > 0)
            m->ascender = asc;
        ofd_font_style style = ofd_font_style_of(t.family.c_str());
        for (size_t i = 0; i < m->unicodes.size(); i++) {
            // A glyph number of 0 or below means the face lacks the character, and the renderer's
            // fallback is asked instead, so that the measured advances fit the glyphs that get
            // drawn.
            int glyph = ofd_encode_character(ctx, font, m->unicodes[i]);
            if (glyph > 0) {
                m->advances[i] = fz_advance_glyph(ctx, font, glyph, 0);
                continue;
            }
            int fb_glyph = 0;
            fz_font *fb = ofd_load_fallback_glyph(ctx, style, m->unicodes[i], &fb_glyph);
            if (fb)
                m->advances[i] = fz_advance_glyph(ctx, fb, fb_glyph, 0);
            fz_drop_font(ctx, fb);
        }
    }
    fz_always(ctx) fz_drop_font(ctx, font);
    fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
    return rc;
}

/* The box and the line's start (its top) of a text node, in page pixels. */
static fz_rect engine_text_box(const engine_annot_text_node &t, fz_rect px)
{
    return t.has_rect ? t.rect : px;
}

static fz_point engine_text_start(const engine_annot_text_node &t, fz_rect box)
{
    return t.has_pos ? t.pos : fz_make_point(box.x0, box.y0);
}

/* Whether the shape's outline is drawn: handwriting outlines are filled
 * (non-zero rule), never stroked, once they have a fill colour. */
bool engine_shape_stroked(const zel_annot_s *a)
{
    if (a->type == ZEL_ANNOT_HANDWRITING && a->shape->filled)
        return false;
    return a->shape->stroked;
}

// Rebuilds the whole appearance from the shape: the annotation's own path or link area, then path
// parts, pictures and text lines, and last the common style. The parts are only collected in
// drawing; the document is touched by the single ofd_annot_draw at the end, so an error while
// collecting leaves it as it was. The caller stores px in the record after success.
static zel_result engine_ofd_annot_draw(zel_annot_s *a, fz_rect px)
{
    engine_annot_page *pg = a->page;
    zel_document_s *d = pg->doc;
    const engine_annot_shape *sh = a->shape;
    ofd_annot_drawing drawing;
    drawing.boundary = fz_transform_rect(px, pg->from_px);
    fz_point origin = fz_make_point(drawing.boundary.x0, drawing.boundary.y0);
    // The average scale of the pixel-to-millimetre matrix. Lengths such as line widths have no
    // direction and cannot go through the matrix like points, so they are multiplied by this
    // number.
    float mm_per_px = fz_matrix_expansion(pg->from_px);
    try {
        if (a->type == ZEL_ANNOT_LINK) {
            /* A link is an invisible path over its area that carries the
             * action, as other writers make them. */
            if (sh->link.kind != ENGINE_LINK_NONE) {
                // The path is written from the appearance's own corner, so it starts at 0 0 and
                // needs only the width and height. A link without a target gets no path at all.
                float w = drawing.boundary.x1 - drawing.boundary.x0, h = drawing.boundary.y1 - drawing.boundary.y0;
                drawing.path = "M 0 0 L " + ofd_format_number(w) + " 0 L " + ofd_format_number(w) + " " +
                               ofd_format_number(h) + " L 0 " + ofd_format_number(h) + " C";
                drawing.path_visible = false;
                ofd_annot_action &act = drawing.action;
                act.kind = sh->link.kind;
                if (sh->link.kind == ENGINE_LINK_PAGE) {
                    ofd_body *body = pg->body;
                    act.page_id = sh->link.page < (int)body->pages.size() ? body->pages[sh->link.page].id : 0;
                    act.left = sh->link.x * mm_per_px;
                    act.top = sh->link.y * mm_per_px;
                }
                act.uri = sh->link.uri;
                act.attach_id = sh->link.attach_id;
            }
        } else if (!sh->ops.empty()) {
            drawing.path = engine_ofd_path(sh->ops, sh->points, pg->from_px, origin);
        }
        for (const engine_annot_path_node &n : sh->paths) {
            // A part still missing its path or its colour is left out without an error, since
            // callers append it first and fill it in with later calls, each of which draws again.
            if (n.ops.empty() || !n.stroked)
                continue;
            ofd_annot_drawing::path_unit u;
            u.id = (uint32_t)n.id;
            fz_rect box = fz_transform_rect(n.has_rect ? n.rect : px, pg->from_px);
            // Two origins are nested here: the unit's boundary counts from the annotation's
            // corner, and its path from the unit's own corner. With the annotation at 10 20 mm and
            // the box at 12 25 mm, the boundary starts at 2 5, and a point at 13 27 is written as
            // 1 2.
            u.boundary = fz_make_rect(box.x0 - origin.x, box.y0 - origin.y, box.x1 - origin.x, box.y1 - origin.y);
            u.path = engine_ofd_path(n.ops, n.points, pg->from_px, fz_make_point(box.x0, box.y0));
            u.line_width = n.width * mm_per_px;
            memcpy(u.rgb, n.stroke, sizeof u.rgb);
            drawing.paths.push_back(u);
        }
        for (const engine_annot_composite_node &n : sh->composites) {
            if (!n.res || !pg->body->res)
                continue;
            auto it = pg->body->res->by_id.find(n.res);
            if (it == pg->body->res->by_id.end())
                continue;
            // The picture's natural size comes from the resource itself and is divided by below.
            // The test is written with a negation so that a missing size, a flat box or a NaN
            // skips the picture instead of producing an endless scale.
            float uw = ofd_attr_float(it->second.node, "Width", 0), uh = ofd_attr_float(it->second.node, "Height", 0);
            fz_rect box = fz_transform_rect(n.has_rect ? n.rect : px, pg->from_px);
            float bw = box.x1 - box.x0, bh = box.y1 - box.y0;
            if (!(uw > 0 && uh > 0 && bw > 0 && bh > 0))
                continue;
            /* Scaled into the box, turned about its centre, placed from
             * the appearance's corner. */
            fz_matrix ctm = fz_scale(bw / uw, bh / uh);
            // The order matters, as each step applies to the result of the one before. A 100 by 50
            // unit in a 20 by 10 mm box is scaled by 0.2, moved by -10 -5 so its centre lies at
            // zero, turned there, and then moved to the box's centre. Turning before centring
            // would swing the picture around its corner.
            ctm = fz_concat(ctm, fz_translate(-bw / 2, -bh / 2));
            ctm = fz_concat(ctm, engine_composite_turn(sh, n));
            ctm = fz_concat(ctm, fz_translate((box.x0 + box.x1) / 2 - origin.x, (box.y0 + box.y1) / 2 - origin.y));
            ofd_annot_drawing::composite_unit u;
            u.id = (uint32_t)n.id;
            // The unit's boundary is the whole appearance and not the picture's box: placing is
            // done by the matrix, whose translation counts from the appearance's corner.
            u.boundary = fz_make_rect(0, 0, drawing.boundary.x1 - drawing.boundary.x0,
                                      drawing.boundary.y1 - drawing.boundary.y0);
            u.ctm = ctm;
            u.res = n.res;
            drawing.composites.push_back(u);
        }
        for (const engine_annot_text_node &t : sh->texts) {
            engine_line_metrics m;
            // May record an error and return early; that is harmless for the document, as nothing
            // was written yet.
            zel_result rc = engine_measure_text_node(d, t, &m);
            if (rc != ZEL_OK)
                return rc;
            ofd_annot_text_unit u;
            u.id = (uint32_t)t.id;
            fz_rect box = fz_transform_rect(engine_text_box(t, px), pg->from_px);
            fz_point start = fz_transform_point(engine_text_start(t, engine_text_box(t, px)), pg->from_px);
            u.boundary = fz_make_rect(box.x0 - origin.x, box.y0 - origin.y, box.x1 - origin.x, box.y1 - origin.y);
            u.family = t.family;
            u.text = t.contents;
            // Points to millimetres: the default 10.5 points become about 3.70 mm.
            u.size = t.size * 25.4f / 72.0f;
            u.weight = t.weight;
            u.italic = t.italic;
            memcpy(u.rgb, t.fill, sizeof u.rgb);
            u.x = start.x - box.x0;
            // The node's position is the top of the line, but OFD places text by its baseline, so
            // the ascent is added. With 3.70 mm and the default ascender of 0.88 the baseline lies
            // about 3.26 mm below the start. Both x and baseline count from the text unit's own
            // box.
            u.baseline = start.y - box.y0 + m.ascender * u.size;
            // Deltas are the gaps between neighbouring characters, one fewer than there are
            // characters: abc yields two. Writing i + 1 < size instead of i < size - 1 keeps an
            // empty text from wrapping round to a huge unsigned bound.
            for (size_t i = 0; i + 1 < m.advances.size(); i++)
                u.deltas.push_back(m.advances[i] * u.size);
            drawing.texts.push_back(u);
        }
    } catch (...) {
        return engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
    }
    drawing.stroke = engine_shape_stroked(a);
    drawing.fill = sh->filled;
    drawing.round = sh->round;
    memcpy(drawing.stroke_rgb, sh->stroke, sizeof sh->stroke);
    memcpy(drawing.fill_rgb, sh->fill, sizeof sh->fill);
    // Rounded to the nearest step of 0 to 255: 0.5 becomes 128 and 1.0 becomes 255.
    drawing.alpha = (int)(sh->alpha * 255.0f + 0.5f);
    drawing.line_width = sh->width * mm_per_px;
    ofd_error e = {0, ""};
    if (!ofd_annot_draw(d->ctx, pg->ofd_doc, pg->body, pg->store, a->ofd, drawing, &e))
        return engine_ofd_annot_failed(d, e);
    return ZEL_OK;
}

/* ---- shapes -------------------------------------------------------------- */

static fz_rect engine_annot_shape_bounds(const engine_annot_shape *sh)
{
    // The empty rectangle is what comes back when there are no points, which engine_annot_draw
    // must tell apart from the bounds of a straight line. Control points of curves count as well,
    // so the bounds may be larger than the curve but never cut it.
    fz_rect r = fz_empty_rect;
    for (const fz_point &p : sh->points)
        r = fz_include_point_in_rect(r, p);
    return r;
}

/* Draws the shape again after it or its style changed.  An annotation
 * given no rectangle yet gets the shape's bounds, widened by half the
 * line for the stroke. */
static zel_result engine_annot_draw(zel_annot_s *a)
{
    fz_rect px = a->rect;
    if (!(px.x1 > px.x0 && px.y1 > px.y0)) {
        px = engine_annot_shape_bounds(a->shape);
        // A horizontal line has bounds without height, which MuPDF calls empty, yet it must be
        // drawn. Only bounds that are also inverted mean there are no points. Returning success
        // here lets callers set colours and widths before the shape; they stay in a->shape and
        // take effect with the first drawing.
        if (fz_is_empty_rect(px) && !(px.x1 >= px.x0 && px.y1 >= px.y0))
            return ZEL_OK; /* no shape yet: nothing to draw */
        // Half the line width on each side, but at least 0.5 pixels: a width of 4 widens by 2, a
        // width of 0 by 0.5. The minimum also gives a dot or a straight line an area, which the
        // tests for an empty rectangle rely on.
        px = fz_expand_rect(px, a->shape->width / 2 > 0.5f ? a->shape->width / 2 : 0.5f);
    }
    zel_result rc = engine_is_ofd(a->page->doc) ? engine_ofd_annot_draw(a, px) : engine_pdf_annot_draw(a, px);
    if (rc == ZEL_OK) {
        // From now on the record has a rectangle, and later drawings keep it rather than measuring
        // the shape again. Rectangle and stamp change only after the document was written.
        a->rect = px;
        engine_annot_changed(a->page);
    }
    return rc;
}

/* Applies a change of the shape's style, drawing it again; the old style
 * comes back when the drawing fails. */
template <typename Change> static zel_result engine_restyle(zel_annot_s *a, Change change)
{
    zel_result rc;
    try {
        // The full copy is what makes a failed drawing undoable, including the path vectors that
        // some callers swap in. The change is applied to the live shape because engine_annot_draw
        // reads a->shape. Callers must have passed engine_check_shape, as the pointer is followed
        // unchecked.
        engine_annot_shape kept = *a->shape;
        change(a->shape);
        rc = engine_annot_draw(a);
        if (rc != ZEL_OK)
            *a->shape = kept;
    } catch (...) {
        rc = engine_set_error(a->page->doc, ZEL_ERROR_MEMORY, nullptr);
    }
    return rc;
}

/* The affine map that takes one rectangle onto another. */
static fz_point engine_map_point(fz_point p, fz_rect from, fz_rect to)
{
    // Each axis is scaled by itself, so proportions may change: a point at x 50 in 0 to 100 lands
    // at 75 in 50 to 100. An axis on which the old rectangle had no extent keeps scale 1 and is
    // only shifted, which avoids dividing by zero.
    float fw = from.x1 - from.x0, fh = from.y1 - from.y0;
    float sx = fw > 0 ? (to.x1 - to.x0) / fw : 1, sy = fh > 0 ? (to.y1 - to.y0) / fh : 1;
    return fz_make_point(to.x0 + (p.x - from.x0) * sx, to.y0 + (p.y - from.y0) * sy);
}

/* ---- link targets ------------------------------------------------------ */

/* The ID of the attachment at a position (from 0) of the active OFD
 * document's attachment list, as the list stands now (edits included). */
static zel_result engine_ofd_attachment_id(zel_document_s *d, int index, uint32_t *id)
{
    fz_context *ctx = d->ctx;
    ofd_document *doc = ofd_document_from_fz(d->doc);
    ofd_body *body = ofd_active_body(doc);
    // Each missing link in the chain (no active body, no parsed XML, no Attachments entry) ends in
    // an empty path, which gives the same error as a wrong index.
    std::string ref = body && body->xml ? ofd_child_text(body->xml->document_element(), "Attachments") : "";
    std::string path = ref.empty() ? ref : ofd_resolve(body->dir, ref.c_str());
    if (index < 0 || path.empty())
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "the document has no attachment %d", index);
    pugi::xml_document *owned = nullptr;
    // A list already edited in this session exists only in memory and has to win over the one in
    // the package. That tree belongs to the package and must not be freed; only a tree loaded here
    // is put into owned.
    pugi::xml_document *xml = ofd_lookup_changed_xml(doc->pkg, path);
    if (!xml) {
        zel_result rc = ZEL_OK;
        fz_try(ctx) owned = ofd_load_xml(ctx, doc->pkg, path);
        fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_DAMAGED);
        if (rc != ZEL_OK)
            return rc;
        xml = owned;
    }
    uint32_t found = 0;
    int i = 0;
    for (pugi::xml_node n = ofd_child(xml->document_element(), "Attachment"); n; n = ofd_next(n, "Attachment"))
        if (i++ == index) {
            found = ofd_attr_id(n, "ID");
            break;
        }
    delete owned;
    // An attachment whose ID is missing or reads as 0 counts as not found, because 0 is no usable
    // ID for the link to refer to.
    if (!found)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "the document has no attachment %d", index);
    *id = found;
    return ZEL_OK;
}

/* ---- sub-nodes ----------------------------------------------------------- */

/* Adds a text line to the annotation: an OFD object ID, or on PDF the
 * annotation's next small number.  Not drawn until it has contents. */
template <typename Node> static zel_result engine_new_sub_node(zel_annot_s *a, std::vector<Node> &list, uint64_t *id)
{
    // Serves text lines, path parts and pictures alike. On PDF all three draw their numbers from
    // the one counter, so a text line, a path and a picture added in turn get 1, 2 and 3. IDs must
    // be unique across the lists, since zel_annot_set_rect_with_id finds the kind of a part by its
    // ID alone.
    engine_annot_page *pg = a->page;
    zel_document_s *d = pg->doc;
    uint64_t made = 0;
    if (engine_is_ofd(d)) {
        ofd_error e = {0, ""};
        made = ofd_annot_claim_id(d->ctx, pg->ofd_doc, pg->body, pg->store, &e);
        if (!made)
            return engine_ofd_annot_failed(d, e);
    } else {
        made = a->shape->next_text_id;
    }
    try {
        Node n;
        n.id = made;
        list.push_back(n);
    } catch (...) {
        return engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
    }
    // The PDF counter moves on only after the node is in its list, so a failed insertion uses up
    // no number.
    if (!engine_is_ofd(d))
        a->shape->next_text_id++;
    *id = made;
    return ZEL_OK;
}

static zel_result engine_new_text_node(zel_annot_s *a, uint64_t *id)
{
    return engine_new_sub_node(a, a->shape->texts, id);
}

/* A path part: not drawn until it has a path and a colour. */
static zel_result engine_new_path_node(zel_annot_s *a, uint64_t *id)
{
    return engine_new_sub_node(a, a->shape->paths, id);
}

/* A picture part: not drawn until it names a resource.  A PDF annotation
 * showing a picture is a Stamp for other readers. */
static zel_result engine_new_composite_node(zel_annot_s *a, uint64_t *id)
{
    zel_document_s *d = a->page->doc;
    // The subtype is changed before the part is added, so a failure here returns with no picture
    // part in the shape.
    if (!engine_is_ofd(d) && a->obj) {
        fz_context *ctx = d->ctx;
        zel_result rc = ZEL_OK;
        fz_try(ctx) pdf_dict_put(ctx, a->obj, PDF_NAME(Subtype), PDF_NAME(Stamp));
        fz_catch(ctx) rc = engine_fail_caught(d, ctx, ZEL_ERROR_INTERNAL);
        if (rc != ZEL_OK)
            return rc;
    }
    return engine_new_sub_node(a, a->shape->composites, id);
}

/* Sub-node `id` of one kind (a shape's texts, paths or composites), or null. */
template <typename Node>
static Node *engine_sub_node(zel_annot_s *a, std::vector<Node> engine_annot_shape::*kind, uint64_t id)
{
    // The returned pointer goes straight into the vector and is good only until that list grows or
    // is replaced, so it should be fetched anew for each change.
    for (Node &n : a->shape->*kind)
        if (n.id == id)
            return &n;
    return nullptr;
}

static engine_annot_composite_node *engine_composite_node(zel_annot_s *a, uint64_t id)
{
    return engine_sub_node(a, &engine_annot_shape::composites, id);
}

static engine_annot_path_node *engine_path_node(zel_annot_s *a, uint64_t id)
{
    return engine_sub_node(a, &engine_annot_shape::paths, id);
}

/* Changes sub-node `id` of one kind through `change` (false: the value is
 * refused) and draws the annotation again; nothing changes on failure.
 * `what` names the kind in the error ("path ", "picture " or ""). */
template <typename Node, typename Change>
static zel_result engine_change_sub_node(zel_annot_s *a, std::vector<Node> engine_annot_shape::*kind,
                                         const char *what, uint64_t id, Change change)
{
    // The common road of the setters that take a sub-node ID: live annotation, engine-drawn shape,
    // existing node, then the change and a new drawing. The change function runs only when all
    // three checks passed, so it may rely on values its caller checked under the same conditions.
    zel_result rc = engine_check_annot(a);
    if (rc == ZEL_OK)
        rc = engine_check_shape(a);
    if (rc != ZEL_OK)
        return rc;
    zel_document_s *d = a->page->doc;
    if (!engine_sub_node(a, kind, id))
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "the annotation has no %ssub-node %llu", what,
                                (unsigned long long)id);
    // engine_restyle expects a change without a result, so the refusal travels out through this
    // flag. A change that returns false must not have touched the node: the old shape is put back
    // only when drawing fails, not when a value is refused. The callbacks therefore test their
    // value first and assign afterwards.
    bool refused = false;
    rc = engine_restyle(a, [&](engine_annot_shape *) {
        if (!change(*engine_sub_node(a, kind, id)))
            refused = true;
    });
    if (refused)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "value refused for sub-node %llu", (unsigned long long)id);
    return rc;
}

template <typename Change> static zel_result engine_change_composite(zel_annot_s *a, uint64_t id, Change change)
{
    return engine_change_sub_node(a, &engine_annot_shape::composites, "picture ", id, change);
}

template <typename Change> static zel_result engine_change_path(zel_annot_s *a, uint64_t id, Change change)
{
    return engine_change_sub_node(a, &engine_annot_shape::paths, "path ", id, change);
}

/* ---- the interface ------------------------------------------------------- */

/* The first live record at or after index i, or null. */
static zel_annot_s *engine_live_from(engine_annot_page *pg, size_t i)
{
    // Deleted records are passed over here but keep their slots. An index past the end simply
    // gives null, which is how a walk finishes.
    for (; i < pg->annots.size(); i++)
        if (!pg->annots[i]->dead)
            return pg->annots[i];
    return nullptr;
}

static bool engine_is_written_watermark(int type)
{
    return type == ZEL_ANNOT_TEXT_WATERMARK || type == ZEL_ANNOT_PICTURE_WATERMARK;
}

static bool engine_creatable(int type)
{
    // A range test, so it depends on the order of the values in zel_annot_type_e; a type inserted
    // between the two ends becomes creatable at once unless it is excluded here.
    return type >= ZEL_ANNOT_TEXT && type <= ZEL_ANNOT_CLOUD && type != ZEL_ANNOT_POPUP &&
           type != ZEL_ANNOT_WIDGET;
}

/* Changes the text line `id`; see engine_change_sub_node. */
template <typename Change> static zel_result engine_change_text(zel_annot_s *a, uint64_t id, Change change)
{
    return engine_change_sub_node(a, &engine_annot_shape::texts, "", id, change);
}

template <typename Change> static zel_result engine_change_link(zel_annot_s *a, Change change)
{
    zel_result rc = engine_check_annot(a);
    if (rc == ZEL_OK && a->type != ZEL_ANNOT_LINK)
        rc = engine_set_error(a->page->doc, ZEL_ERROR_ARGUMENT, "only a link leads somewhere");
    if (rc == ZEL_OK)
        rc = engine_check_shape(a);
    if (rc != ZEL_OK)
        return rc;
    return engine_restyle(a, [&](engine_annot_shape *sh) {
        // The target starts from a clean one each time, so that nothing of the previous target
        // survives. A link turned from a page into an address would otherwise still carry the old
        // page and position.
        sh->link = engine_annot_link();
        change(sh->link);
    });
}

extern "C" {

ZEL_API zel_annot_s *zel_get_all_annot_in_page(fz_page_s *p)
{
    // Returns the first live annotation only; the rest follow through zel_annot_next. Null stands
    // for a failure and equally for a page without annotations, and only the recorded error tells
    // them apart.
    if (engine_check_page(p) != ZEL_OK)
        return nullptr;
    engine_annot_page *pg = engine_annot_page_of(p);
    return pg ? engine_live_from(pg, 0) : nullptr;
}

ZEL_API zel_annot_s *zel_annot_next(zel_annot_s *a)
{
    if (!a) {
        engine_set_error(nullptr, ZEL_ERROR_ARGUMENT, "null annotation");
        return nullptr;
    }
    // Only the document is checked, not the record through engine_check_annot, because that would
    // refuse a deleted one. This lets a caller delete the annotation it stands on and then ask for
    // the next.
    if (engine_check_document(a->page->doc) != ZEL_OK)
        return nullptr;
    /* A deleted annotation keeps its place, so a walk goes on from it. */
    return engine_live_from(a->page, (size_t)a->index + 1);
}

ZEL_API zel_annot_s *zel_get_annot(fz_page_s *p, float x, float y)
{
    if (engine_check_page(p) != ZEL_OK)
        return nullptr;
    if (!engine_coord_ok(x) || !engine_coord_ok(y)) {
        engine_set_error(p->doc, ZEL_ERROR_ARGUMENT, "point %g %g", x, y);
        return nullptr;
    }
    engine_annot_page *pg = engine_annot_page_of(p);
    if (!pg)
        return nullptr;
    zel_annot_s *watermark = nullptr;
    // Goes from the last record to the first, because later annotations are drawn over earlier
    // ones and the topmost hit should win. The decrement sits in the condition since i is unsigned
    // and could not be tested for being below zero.
    for (size_t i = pg->annots.size(); i-- > 0;) {
        zel_annot_s *a = pg->annots[i];
        const fz_rect &r = a->rect;
        // Skipped only when the rectangle lacks both width and height. A record with just one of
        // them, such as a flat line, can still be hit, and points exactly on an edge count as
        // inside.
        if (a->dead || a->hidden || (r.x1 <= r.x0 && r.y1 <= r.y0))
            continue;
        if (x < r.x0 || x > r.x1 || y < r.y0 || y > r.y1)
            continue;
        /* A watermark written over the whole page must not stand in the
         * way of the annotations under it. */
        if (!engine_is_written_watermark(a->type))
            return a;
        // Remembers the first watermark met, which is the topmost, and returns it only if no other
        // annotation lies under the point.
        if (!watermark)
            watermark = a;
    }
    return watermark;
}

ZEL_API zel_annot_type_e zel_annot_get_type(zel_annot_s *a)
{
    return engine_check_annot(a) == ZEL_OK ? a->type : ZEL_ANNOT_UNKNOWN;
}

ZEL_API int zel_annot_is_readonly(zel_annot_s *a)
{
    // A failed check answers 0, the same as a plain no; the document's error tells the difference.
    // The two getters below behave alike.
    return engine_check_annot(a) == ZEL_OK && a->readonly;
}

ZEL_API int zel_annot_is_visable(zel_annot_s *a)
{
    return engine_check_annot(a) == ZEL_OK && a->visible;
}

ZEL_API int zel_annot_is_hide(zel_annot_s *a)
{
    return engine_check_annot(a) == ZEL_OK && a->hidden;
}

ZEL_API const char *zel_annot_get_creator(zel_annot_s *a)
{
    // The text stays owned by the record: the pointer is good until the creator is set again or
    // the document is released. Callers that need it longer must copy it.
    return engine_check_annot(a) == ZEL_OK ? a->creator.c_str() : nullptr;
}

ZEL_API const char *zel_annot_get_remark(zel_annot_s *a)
{
    return engine_check_annot(a) == ZEL_OK ? a->remark.c_str() : nullptr;
}

ZEL_API uint32_t zel_annot_get_date(zel_annot_s *a)
{
    return engine_check_annot(a) == ZEL_OK ? a->date : 0;
}

ZEL_API zel_result zel_annot_get_rect(zel_annot_s *a, float rect[4])
{
    zel_result rc = engine_check_annot(a);
    if (rc == ZEL_OK && !rect)
        rc = engine_set_error(a->page->doc, ZEL_ERROR_ARGUMENT, "no place for the rectangle");
    if (rc != ZEL_OK)
        return rc;
    rect[0] = a->rect.x0;
    rect[1] = a->rect.y0;
    rect[2] = a->rect.x1;
    rect[3] = a->rect.y1;
    return ZEL_OK;
}

ZEL_API zel_result zel_delete_annot(zel_annot_s *a)
{
    zel_result rc = engine_check_annot(a);
    if (rc != ZEL_OK)
        return rc;
    // The document is changed first, and the record is marked dead only when that worked, so after
    // a failure the annotation can still be used. The record is not removed from the page's list,
    // because the indexes of those behind it would shift and break running walks.
    rc = engine_is_ofd(a->page->doc) ? engine_ofd_annot_delete(a) : engine_pdf_annot_delete(a);
    if (rc != ZEL_OK)
        return rc;
    a->dead = true;
    if (engine_is_written_watermark(a->type))
        engine_watermark_deleted(a);
    engine_annot_changed(a->page);
    return ZEL_OK;
}

static zel_result engine_set_hidden(zel_annot_s *a, bool hidden)
{
    zel_result rc = engine_check_annot(a);
    if (rc != ZEL_OK)
        return rc;
    // Setting the state it already has does nothing and leaves the stamp alone, so views are not
    // redrawn needlessly. An OFD page is drawn from its body's annotations rather than from the
    // records, hence the flag is copied to that entry. Nothing is written into the document
    // itself.
    if (a->hidden != hidden) {
        a->hidden = hidden;
        if (a->ofd)
            a->ofd->hidden = hidden;
        engine_annot_changed(a->page);
    }
    return ZEL_OK;
}

ZEL_API zel_result zel_annot_set_hide(zel_annot_s *a)
{
    return engine_set_hidden(a, true);
}

ZEL_API zel_result zel_annot_cancel_hide(zel_annot_s *a)
{
    return engine_set_hidden(a, false);
}

ZEL_API zel_result zel_annot_set_rect(zel_annot_s *a, const float rect[4])
{
    zel_result rc = engine_check_annot(a);
    if (rc == ZEL_OK)
        rc = engine_check_rect(a->page->doc, rect);
    if (rc != ZEL_OK)
        return rc;
    fz_rect px = fz_make_rect(rect[0], rect[1], rect[2], rect[3]);
    // A written watermark keeps its unrotated box and has to be built again for a new one, so the
    // plain scaling below does not fit it.
    if (engine_is_written_watermark(a->type))
        return engine_watermark_set_rect(a, px);
    // The document goes first; if it refuses, the record and the shape still match the old place.
    rc = engine_is_ofd(a->page->doc) ? engine_ofd_annot_set_rect(a, px) : engine_pdf_annot_set_rect(a, px);
    if (rc != ZEL_OK)
        return rc;
    /* The drawing follows the rectangle (its units or appearance are
     * scaled); the shape the engine keeps goes along. */
    fz_rect old = a->rect;
    if (a->shape) {
        // Everything the engine keeps in page pixels has to move along, or the next style change
        // would draw the shape at its old place. Line widths and font sizes are left as they are.
        for (fz_point &p : a->shape->points)
            p = engine_map_point(p, old, px);
        for (engine_annot_text_node &t : a->shape->texts) {
            // A part without a box of its own takes the annotation's rectangle when drawn and so
            // needs no moving here; the same holds for the pictures and path parts below.
            if (t.has_rect) {
                fz_point p0 = engine_map_point(fz_make_point(t.rect.x0, t.rect.y0), old, px);
                fz_point p1 = engine_map_point(fz_make_point(t.rect.x1, t.rect.y1), old, px);
                t.rect = fz_make_rect(p0.x, p0.y, p1.x, p1.y);
            }
            if (t.has_pos)
                t.pos = engine_map_point(t.pos, old, px);
        }
        for (engine_annot_composite_node &n : a->shape->composites)
            if (n.has_rect) {
                fz_point p0 = engine_map_point(fz_make_point(n.rect.x0, n.rect.y0), old, px);
                fz_point p1 = engine_map_point(fz_make_point(n.rect.x1, n.rect.y1), old, px);
                n.rect = fz_make_rect(p0.x, p0.y, p1.x, p1.y);
            }
        for (engine_annot_path_node &n : a->shape->paths) {
            for (fz_point &p : n.points)
                p = engine_map_point(p, old, px);
            if (n.has_rect) {
                fz_point p0 = engine_map_point(fz_make_point(n.rect.x0, n.rect.y0), old, px);
                fz_point p1 = engine_map_point(fz_make_point(n.rect.x1, n.rect.y1), old, px);
                n.rect = fz_make_rect(p0.x, p0.y, p1.x, p1.y);
            }
        }
    }
    a->rect = px;
    // When the annotation is drawn again below, engine_annot_draw bumps the stamp a second time;
    // only the fact that it changed matters.
    engine_annot_changed(a->page);
    /* A link's action is written with its area, and text lines given
     * before there was any area are drawn now. */
    bool had_area = old.x1 > old.x0 && old.y1 > old.y0;
    if (a->shape && (a->shape->link.kind != ENGINE_LINK_NONE || (!had_area && (!a->shape->texts.empty() || !a->shape->composites.empty()))))
        return engine_annot_draw(a);
    return ZEL_OK;
}

ZEL_API zel_result zel_annot_set_date(zel_annot_s *a, uint32_t date)
{
    zel_result rc = engine_check_annot(a);
    if (rc != ZEL_OK)
        return rc;
    rc = engine_is_ofd(a->page->doc) ? engine_ofd_annot_set_date(a, date) : engine_pdf_annot_set_date(a, date);
    if (rc == ZEL_OK)
        a->date = date;
    return rc;
}

static zel_result engine_set_text(zel_annot_s *a, engine_annot_text field, const char *text)
{
    zel_result rc = engine_check_annot(a);
    if (rc == ZEL_OK && !text)
        rc = engine_set_error(a->page->doc, ZEL_ERROR_ARGUMENT, "null text");
    if (rc != ZEL_OK)
        return rc;
    rc = engine_is_ofd(a->page->doc) ? engine_ofd_annot_set_text(a, field, text)
                                     : engine_pdf_annot_set_text(a, field, text);
    if (rc != ZEL_OK)
        return rc;
    // The record's copy is changed after the document accepted the text, so the getters do not
    // report a text the document refused.
    try {
        (field == ENGINE_ANNOT_CREATOR ? a->creator : a->remark) = text;
    } catch (...) {
        return engine_set_error(a->page->doc, ZEL_ERROR_MEMORY, nullptr);
    }
    return ZEL_OK;
}

ZEL_API zel_result zel_annot_set_creator(zel_annot_s *a, const char *creator)
{
    return engine_set_text(a, ENGINE_ANNOT_CREATOR, creator);
}

ZEL_API zel_result zel_annot_set_remark(zel_annot_s *a, const char *remark)
{
    return engine_set_text(a, ENGINE_ANNOT_REMARK, remark);
}

ZEL_API zel_annot_s *zel_create_annot(fz_page_s *p, zel_annot_type_e type)
{
    if (engine_check_page(p) != ZEL_OK)
        return nullptr;
    zel_document_s *d = p->doc;
    if (!engine_creatable(type)) {
        engine_set_error(d, ZEL_ERROR_ARGUMENT, "annotations of type %d cannot be made", type);
        return nullptr;
    }
    engine_annot_page *pg = engine_annot_page_of(p);
    if (!pg)
        return nullptr;
    zel_annot_s *a = nullptr;
    try {
        a = new zel_annot_s;
        a->shape = new engine_annot_shape;
        // Room for the new record is made before the document is touched. The push_back further
        // down then cannot fail, which matters because by then the annotation already stands in
        // the document and would have no record.
        pg->annots.reserve(pg->annots.size() + 1);
    } catch (...) {
        if (a)
            delete a->shape;
        delete a;
        engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
        return nullptr;
    }
    a->page = pg;
    a->type = type;
    // Type and date are set before the call below because the OFD side writes both from the
    // record.
    a->date = engine_now();
    zel_result rc = engine_is_ofd(d) ? engine_ofd_annot_create(pg, a) : engine_pdf_annot_create(pg, a);
    // The record was never listed and no caller has seen it, so it can be freed outright, unlike a
    // deleted annotation, whose record must stay.
    if (rc != ZEL_OK) {
        delete a->shape;
        delete a;
        return nullptr;
    }
    a->index = (int)pg->annots.size();
    pg->annots.push_back(a);
    engine_annot_changed(pg);
    /* Text boxes start with one text line. */
    if (type == ZEL_ANNOT_FREE_TEXT || type == ZEL_ANNOT_NOTE_BOX) {
        uint64_t id = 0;
        if (engine_new_text_node(a, &id) != ZEL_OK) {
            // By now the annotation is in the document and in the list, so it is taken out the
            // regular way and its dead record remains until the document is released.
            zel_delete_annot(a);
            return nullptr;
        }
    }
    return a;
}

ZEL_API zel_result zel_annot_set_rect_path(zel_annot_s *a, zel_point p0, zel_point p1)
{
    zel_result rc = engine_check_annot(a);
    if (rc != ZEL_OK)
        return rc;
    if (!engine_coord_ok(p0.x) || !engine_coord_ok(p0.y) || !engine_coord_ok(p1.x) || !engine_coord_ok(p1.y))
        return engine_set_error(a->page->doc, ZEL_ERROR_ARGUMENT, "point %g %g or %g %g", p0.x, p0.y,
                                p1.x, p1.y);
    rc = engine_check_shape(a);
    if (rc != ZEL_OK)
        return rc;
    return engine_restyle(a, [&](engine_annot_shape *sh) {
        // The two points are opposite corners in either order. For 10 10 and 50 30 the path runs
        // 10 10, 50 10, 50 30, 10 30 and closes: five operators, four points, as closing takes
        // none.
        sh->ops = {'M', 'L', 'L', 'L', 'Z'};
        sh->points = {fz_make_point(p0.x, p0.y), fz_make_point(p1.x, p0.y), fz_make_point(p1.x, p1.y),
                      fz_make_point(p0.x, p1.y)};
    });
}

ZEL_API zel_result zel_annot_set_strokecolor(zel_annot_s *a, const float *color, int count)
{
    zel_result rc = engine_check_annot(a);
    if (rc == ZEL_OK)
        rc = engine_check_color(a->page->doc, color, count);
    if (rc == ZEL_OK)
        rc = engine_check_shape(a);
    if (rc != ZEL_OK)
        return rc;
    return engine_restyle(a, [&](engine_annot_shape *sh) {
        // Copies exactly three floats, which the colour check guaranteed by refusing a null
        // pointer or another count. The order of checks is therefore part of what keeps this copy
        // valid.
        memcpy(sh->stroke, color, sizeof sh->stroke);
        sh->stroked = true;
    });
}

ZEL_API zel_result zel_annot_set_fillcolor(zel_annot_s *a, const float *color, int count)
{
    zel_result rc = engine_check_annot(a);
    if (rc == ZEL_OK)
        rc = engine_check_color(a->page->doc, color, count);
    if (rc == ZEL_OK)
        rc = engine_check_shape(a);
    if (rc != ZEL_OK)
        return rc;
    return engine_restyle(a, [&](engine_annot_shape *sh) {
        memcpy(sh->fill, color, sizeof sh->fill);
        sh->filled = true;
    });
}

ZEL_API zel_result zel_annot_set_alpha(zel_annot_s *a, float alpha)
{
    zel_result rc = engine_check_annot(a);
    // Negated like the colour test, so NaN is refused. 0 is allowed and makes the annotation fully
    // transparent, without hiding it from the hit test.
    if (rc == ZEL_OK && !(alpha >= 0.0f && alpha <= 1.0f))
        rc = engine_set_error(a->page->doc, ZEL_ERROR_ARGUMENT, "opacity %g", alpha);
    if (rc == ZEL_OK)
        rc = engine_check_shape(a);
    if (rc != ZEL_OK)
        return rc;
    return engine_restyle(a, [&](engine_annot_shape *sh) { sh->alpha = alpha; });
}

ZEL_API zel_result zel_annot_set_width(zel_annot_s *a, float width)
{
    zel_result rc = engine_check_annot(a);
    // A width of 0 is accepted. While the annotation has no rectangle yet, the width also decides
    // how far the shape's bounds are widened; once it has one, only the line itself changes.
    if (rc == ZEL_OK && !(engine_coord_ok(width) && width >= 0.0f))
        rc = engine_set_error(a->page->doc, ZEL_ERROR_ARGUMENT, "line width %g", width);
    if (rc == ZEL_OK)
        rc = engine_check_shape(a);
    if (rc != ZEL_OK)
        return rc;
    return engine_restyle(a, [&](engine_annot_shape *sh) { sh->width = width; });
}

static bool engine_points_ok(zel_point p0, zel_point p1)
{
    return engine_coord_ok(p0.x) && engine_coord_ok(p0.y) && engine_coord_ok(p1.x) && engine_coord_ok(p1.y);
}

ZEL_API zel_result zel_annot_set_line_path(zel_annot_s *a, zel_point p0, zel_point p1)
{
    zel_result rc = engine_check_annot(a);
    if (rc != ZEL_OK)
        return rc;
    if (!engine_points_ok(p0, p1))
        return engine_set_error(a->page->doc, ZEL_ERROR_ARGUMENT, "point %g %g or %g %g", p0.x, p0.y,
                                p1.x, p1.y);
    rc = engine_check_shape(a);
    if (rc != ZEL_OK)
        return rc;
    return engine_restyle(a, [&](engine_annot_shape *sh) {
        // An upright or level line has bounds without width or height; engine_annot_draw widens
        // them so that the annotation gets an area.
        sh->ops = {'M', 'L'};
        sh->points = {fz_make_point(p0.x, p0.y), fz_make_point(p1.x, p1.y)};
    });
}

/* A path's text for an annotation, read under the reader's limits; the
 * document's error tells why one is refused. */
static zel_result engine_annot_path_text(zel_annot_s *a, const char *path, std::vector<char> *ops,
                                         std::vector<fz_point> *points)
{
    std::string why;
    try {
        // The command limit comes from the OFD reader's defaults and holds for PDF documents as
        // well. The coordinate limit is the one the other setters use.
        if (!engine_parse_path_text(path, ofd_default_limits().max_path_commands, ENGINE_ANNOT_MAX_COORD, ops,
                                    points, &why))
            return engine_set_error(a->page->doc, ZEL_ERROR_ARGUMENT, "path refused: %s", why.c_str());
    } catch (...) {
        return engine_set_error(a->page->doc, ZEL_ERROR_MEMORY, nullptr);
    }
    return ZEL_OK;
}

ZEL_API zel_result zel_annot_set_path(zel_annot_s *a, const char *path)
{
    zel_result rc = engine_check_annot(a);
    if (rc != ZEL_OK)
        return rc;
    rc = engine_check_shape(a);
    if (rc != ZEL_OK)
        return rc;
    // The path is parsed into vectors of its own, because the parser may have stored some commands
    // before it finds an error. Only a complete path reaches the shape, so a refused text leaves
    // the drawing as it was.
    std::vector<char> ops;
    std::vector<fz_point> points;
    rc = engine_annot_path_text(a, path, &ops, &points);
    if (rc != ZEL_OK)
        return rc;
    return engine_restyle(a, [&](engine_annot_shape *sh) {
        // Swapping avoids copying a long path. The old one is not lost, as engine_restyle holds
        // its copy and puts it back if drawing fails.
        sh->ops.swap(ops);
        sh->points.swap(points);
    });
}

ZEL_API zel_result zel_annot_disable_visable(zel_annot_s *a)
{
    zel_result rc = engine_check_annot(a);
    if (rc != ZEL_OK)
        return rc;
    engine_annot_page *pg = a->page;
    // Unlike zel_annot_set_hide, which lasts for the session, this is written into the document.
    // The record follows after the document was changed.
    if (engine_is_ofd(pg->doc)) {
        ofd_error e = {0, ""};
        if (!ofd_annot_set_invisible(pg->doc->ctx, pg->ofd_doc, pg->store, a->ofd, &e))
            return engine_ofd_annot_failed(pg->doc, e);
    } else {
        rc = engine_pdf_annot_set_no_view(a);
        if (rc != ZEL_OK)
            return rc;
    }
    a->visible = false;
    engine_annot_changed(pg);
    return ZEL_OK;
}

/* ---- sub-nodes ----------------------------------------------------------- */

ZEL_API int zel_annot_query_sub_nodes(zel_annot_s *a, uint64_t *ids, int count)
{
    if (engine_check_annot(a) != ZEL_OK)
        return -1;
    // A null ids is accepted together with a count of 0, which asks for the number of sub-nodes;
    // -1 is reserved for failures.
    if (count < 0 || (count > 0 && !ids)) {
        engine_set_error(a->page->doc, ZEL_ERROR_ARGUMENT, "no place for %d sub-node ids", count);
        return -1;
    }
    if (!a->shape)
        return 0;
    const std::vector<engine_annot_text_node> &texts = a->shape->texts;
    const std::vector<engine_annot_path_node> &paths = a->shape->paths;
    const std::vector<engine_annot_composite_node> &pictures = a->shape->composites;
    const size_t nt = texts.size(), np = paths.size();
    const int total = (int)(nt + np + pictures.size());
    if (!ids)
        return total;
    // The IDs come as texts first, then paths, then pictures, as if the lists were one. With two
    // texts and one path, position 2 is paths[0] and position 3 is pictures[0]. If count is
    // smaller than the total, the list is cut short and the number actually written is returned.
    int n = 0;
    for (; n < count && n < total; n++) {
        const size_t k = (size_t)n;
        ids[n] = k < nt ? texts[k].id : k < nt + np ? paths[k - nt].id : pictures[k - nt - np].id;
    }
    return n;
}

/* The kinds of sub-node an annotation takes, each with its maker. */
static const struct {
    // Compared exactly, including case. The makers follow a->shape unchecked, so they may be
    // called only after engine_check_shape has passed, as zel_annot_append_sub_node does.
    const char *kind;
    zel_result (*make)(zel_annot_s *a, uint64_t *id);
} engine_sub_node_kinds[] = {
    {"TextObject", engine_new_text_node},
    {"PathObject", engine_new_path_node},
    {"CompositeObject", engine_new_composite_node},
};

ZEL_API zel_result zel_annot_append_sub_node(zel_annot_s *a, const char *kind, uint64_t *id)
{
    zel_result rc = engine_check_annot(a);
    if (rc != ZEL_OK)
        return rc;
    if (!kind || !id)
        return engine_set_error(a->page->doc, ZEL_ERROR_ARGUMENT, "no kind or no place for the id");
    rc = engine_check_shape(a);
    if (rc != ZEL_OK)
        return rc;
    for (const auto &k : engine_sub_node_kinds)
        if (!strcmp(k.kind, kind))
            return k.make(a, id);
    return engine_set_error(a->page->doc, ZEL_ERROR_ARGUMENT, "sub-nodes of kind %s cannot be made", kind);
}

ZEL_API zel_result zel_annot_set_rect_with_id(zel_annot_s *a, uint64_t id, const float rect[4])
{
    // A bad annotation does not return here but falls through to engine_change_text, whose own
    // check reports it with the right code. The pattern repeats in the two tests below.
    if (engine_check_annot(a) == ZEL_OK && engine_check_rect(a->page->doc, rect) != ZEL_OK)
        return ZEL_ERROR_ARGUMENT;
    // The ID alone does not tell the kind, so pictures are tried first, then path parts. What is
    // in neither list is taken for a text line, and that lookup reports the error when the ID does
    // not exist at all.
    if (engine_check_annot(a) == ZEL_OK && a->shape && engine_composite_node(a, id))
        return engine_change_composite(a, id, [&](engine_annot_composite_node &n) {
            n.rect = fz_make_rect(rect[0], rect[1], rect[2], rect[3]);
            n.has_rect = true;
            return true;
        });
    if (engine_check_annot(a) == ZEL_OK && a->shape && engine_path_node(a, id))
        return engine_change_path(a, id, [&](engine_annot_path_node &n) {
            n.rect = fz_make_rect(rect[0], rect[1], rect[2], rect[3]);
            n.has_rect = true;
            return true;
        });
    return engine_change_text(a, id, [&](engine_annot_text_node &t) {
        t.rect = fz_make_rect(rect[0], rect[1], rect[2], rect[3]);
        t.has_rect = true;
        return true;
    });
}

ZEL_API zel_result zel_annot_set_contents_with_id(zel_annot_s *a, uint64_t id, const char *text)
{
    return engine_change_text(a, id, [&](engine_annot_text_node &t) {
        // An empty text is allowed and clears the line; only null is refused.
        if (!text)
            return false;
        t.contents = text;
        return true;
    });
}

ZEL_API zel_result zel_annot_set_font_with_id(zel_annot_s *a, uint64_t id, const char *family)
{
    return engine_change_text(a, id, [&](engine_annot_text_node &t) {
        // The length is counted in bytes of the UTF-8 name, so a Chinese family name reaches the
        // limit with fewer characters.
        if (!family || !*family || strlen(family) > 256)
            return false;
        t.family = family;
        return true;
    });
}

ZEL_API zel_result zel_annot_set_font_size_with_id(zel_annot_s *a, uint64_t id, float size)
{
    return engine_change_text(a, id, [&](engine_annot_text_node &t) {
        if (!(isfinite(size) && size > 0 && size <= 1000))
            return false;
        t.size = size;
        return true;
    });
}

ZEL_API zel_result zel_annot_set_weight_with_id(zel_annot_s *a, uint64_t id, int weight)
{
    return engine_change_text(a, id, [&](engine_annot_text_node &t) {
        // The full range is stored, but engine_measure_text_node knows only two faces: from 700 on
        // it measures with the bold one.
        if (weight < 100 || weight > 1000)
            return false;
        t.weight = weight;
        return true;
    });
}

ZEL_API zel_result zel_annot_set_italic_with_id(zel_annot_s *a, uint64_t id, int italic)
{
    return engine_change_text(a, id, [&](engine_annot_text_node &t) {
        t.italic = italic != 0;
        return true;
    });
}

ZEL_API zel_result zel_annot_set_fillcolor_with_id(zel_annot_s *a, uint64_t id, const float *color, int count)
{
    // The colour is tested outside the callback. If the annotation itself is bad the test is
    // skipped, but then engine_change_text refuses before the callback runs, so the copy never
    // sees an untested pointer.
    if (engine_check_annot(a) == ZEL_OK && engine_check_color(a->page->doc, color, count) != ZEL_OK)
        return ZEL_ERROR_ARGUMENT;
    return engine_change_text(a, id, [&](engine_annot_text_node &t) {
        memcpy(t.fill, color, sizeof t.fill);
        return true;
    });
}

ZEL_API zel_result zel_annot_set_textcode_position_with_id(zel_annot_s *a, uint64_t id, const double *pos,
                                                           int count)
{
    return engine_change_text(a, id, [&](engine_annot_text_node &t) {
        // Takes exactly an x and a y in page pixels, where y is the top of the line and not its
        // baseline. From then on the line no longer starts at its box's corner.
        if (!pos || count != 2 || !engine_coord_ok((float)pos[0]) || !engine_coord_ok((float)pos[1]) ||
            !isfinite(pos[0]) || !isfinite(pos[1]))
            return false;
        t.pos = fz_make_point((float)pos[0], (float)pos[1]);
        t.has_pos = true;
        return true;
    });
}

/* ---- pen strokes and path sub-nodes ---------------------------------------- */

ZEL_API zel_result zel_annot_set_pen_path(zel_annot_s *a, const float *pts, int count)
{
    zel_result rc = engine_check_annot(a);
    if (rc != ZEL_OK)
        return rc;
    zel_document_s *d = a->page->doc;
    if (!pts || count < 1 || count > ENGINE_ANNOT_MAX_PEN_POINTS)
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "%d pen points", count);
    // count is in points, so twice as many floats are read; dividing the index by 2 names the
    // point in the message. All are checked before anything is built.
    for (int i = 0; i < 2 * count; i++)
        if (!engine_coord_ok(pts[i]))
            return engine_set_error(d, ZEL_ERROR_ARGUMENT, "pen point %d is %g", i / 2, pts[i]);
    rc = engine_check_shape(a);
    if (rc != ZEL_OK)
        return rc;
    std::vector<char> ops;
    std::vector<fz_point> points;
    try {
        /* A single point is a dot: a line of no length, drawn by its round
         * caps. */
        int n = count > 1 ? count : 2;
        ops.assign((size_t)n, 'L');
        ops[0] = 'M';
        points.reserve((size_t)n);
        for (int i = 0; i < n; i++) {
            // For a single point the second round takes point 0 again: 5 5 becomes M 5 5 L 5 5.
            int k = i < count ? i : 0;
            points.push_back(fz_make_point(pts[2 * k], pts[2 * k + 1]));
        }
    } catch (...) {
        return engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
    }
    return engine_restyle(a, [&](engine_annot_shape *sh) {
        sh->ops.swap(ops);
        sh->points.swap(points);
        // Round caps are what make a dot visible, since a line of no length has nothing else to
        // show.
        sh->round = true;
    });
}

ZEL_API zel_result zel_annot_set_path_with_id(zel_annot_s *a, const char *path, uint64_t id)
{
    // Checked here as well as in engine_change_path, because a refused path is reported through
    // a->page->doc before that function is reached.
    zel_result rc = engine_check_annot(a);
    if (rc != ZEL_OK)
        return rc;
    std::vector<char> ops;
    std::vector<fz_point> points;
    rc = engine_annot_path_text(a, path, &ops, &points);
    if (rc != ZEL_OK)
        return rc;
    // The callback may run at most once, because it swaps the parsed path out of the local
    // vectors. When the ID does not exist it is not run at all.
    return engine_change_path(a, id, [&](engine_annot_path_node &n) {
        n.ops.swap(ops);
        n.points.swap(points);
        return true;
    });
}

ZEL_API zel_result zel_annot_set_width_with_id(zel_annot_s *a, uint64_t id, float width)
{
    return engine_change_path(a, id, [&](engine_annot_path_node &n) {
        if (!(engine_coord_ok(width) && width >= 0.0f))
            return false;
        n.width = width;
        return true;
    });
}

ZEL_API zel_result zel_annot_set_strokecolor_with_id(zel_annot_s *a, const float *color, int count, uint64_t id)
{
    if (engine_check_annot(a) == ZEL_OK && engine_check_color(a->page->doc, color, count) != ZEL_OK)
        return ZEL_ERROR_ARGUMENT;
    return engine_change_path(a, id, [&](engine_annot_path_node &n) {
        memcpy(n.stroke, color, sizeof n.stroke);
        n.stroked = true;
        return true;
    });
}

} /* extern "C" */

/* ---- picture parts and turns -------------------------------------------------- */

/* Whether `id` names a picture resource of the document. */
static bool engine_picture_resource(zel_document_s *d, int id)
{
    // Negative numbers and 0 go first, which makes the cast to an unsigned ID below exact. An OFD
    // ID must also name a CompositeGraphicUnit, as IDs are shared with other kinds of resources
    // such as fonts or images.
    if (id <= 0)
        return false;
    if (!engine_is_ofd(d))
        return engine_pdf_watermark_known(d, id);
    ofd_body *body = ofd_active_body(ofd_document_from_fz(d->doc));
    if (!body || !body->res)
        return false;
    auto it = body->res->by_id.find((uint32_t)id);
    return it != body->res->by_id.end() && !strcmp(ofd_local_name(it->second.node), "CompositeGraphicUnit");
}

static bool engine_turn_ok(float degrees)
{
    return isfinite(degrees) && fabsf(degrees) <= 1e6f;
}

fz_matrix engine_composite_turn(const engine_annot_shape *sh, const engine_annot_composite_node &n)
{
    // The two turns add up and are brought below a full circle: 350 and 30 give 20. The sign is
    // kept, so -370 becomes -10. The OFD drawing uses this turn about the centre of the picture's
    // box.
    return fz_rotate(fmodf(sh->rotate + n.rotate, 360.0f));
}

zel_result engine_annot_set_rotate(zel_annot_s *a, float degrees)
{
    zel_result rc = engine_check_annot(a);
    if (rc == ZEL_OK && !engine_turn_ok(degrees))
        rc = engine_set_error(a->page->doc, ZEL_ERROR_ARGUMENT, "rotation %g", degrees);
    if (rc == ZEL_OK)
        rc = engine_check_shape(a);
    /* Only pictures turn: a shape or a text has nothing to turn by. */
    if (rc == ZEL_OK && a->shape->composites.empty())
        rc = engine_set_error(a->page->doc, ZEL_ERROR_ARGUMENT, "annotation of type %d has no picture to turn",
                              a->type);
    if (rc != ZEL_OK)
        return rc;
    // Sets the turn instead of adding to the former one, reduced to less than a full circle: 725
    // is kept as 5. Each picture turns about the centre of its own box, and the boxes themselves
    // stay where they are.
    return engine_restyle(a, [&](engine_annot_shape *sh) { sh->rotate = fmodf(degrees, 360.0f); });
}

extern "C" {

ZEL_API zel_result zel_annot_set_composite_id_with_id(zel_annot_s *a, int res, uint64_t id)
{
    // The resource is checked only for a usable annotation; for any other the call below gives the
    // error. An unknown resource is refused here, since the OFD drawing would silently skip it.
    if (engine_check_annot(a) == ZEL_OK && !engine_picture_resource(a->page->doc, res))
        return engine_set_error(a->page->doc, ZEL_ERROR_ARGUMENT, "no picture resource %d", res);
    return engine_change_composite(a, id, [&](engine_annot_composite_node &n) {
        n.res = (uint32_t)res;
        return true;
    });
}

ZEL_API zel_result zel_annot_set_rotate_with_id(zel_annot_s *a, uint64_t id, float degrees)
{
    return engine_change_composite(a, id, [&](engine_annot_composite_node &n) {
        if (!engine_turn_ok(degrees))
            return false;
        n.rotate = fmodf(degrees, 360.0f);
        return true;
    });
}

/* ---- link targets -------------------------------------------------------- */

ZEL_API zel_result zel_annot_set_link_goto(zel_annot_s *a, int page, float x, float y)
{
    if (engine_check_annot(a) != ZEL_OK)
        return ZEL_ERROR_ARGUMENT;
    zel_document_s *d = a->page->doc;
    // Callers count pages from 1, the link keeps them from 0. A count of 0 or less refuses each
    // page number, so a failed count cannot create a link.
    int pages = zel_count_pages(d);
    if (page < 1 || page > pages || !engine_coord_ok(x) || !engine_coord_ok(y))
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "page %d (of %d) at %g %g", page, pages, x, y);
    return engine_change_link(a, [&](engine_annot_link &l) {
        l.kind = ENGINE_LINK_PAGE;
        l.page = page - 1;
        l.x = x;
        l.y = y;
    });
}

ZEL_API zel_result zel_annot_set_link_uri(zel_annot_s *a, const char *uri)
{
    if (engine_check_annot(a) != ZEL_OK)
        return ZEL_ERROR_ARGUMENT;
    if (!uri || !*uri || strlen(uri) > 65536)
        return engine_set_error(a->page->doc, ZEL_ERROR_ARGUMENT, "empty address");
    return engine_change_link(a, [&](engine_annot_link &l) {
        l.kind = ENGINE_LINK_URI;
        l.uri = uri;
    });
}

ZEL_API zel_result zel_annot_set_link_attachment(zel_annot_s *a, int index)
{
    if (engine_check_annot(a) != ZEL_OK)
        return ZEL_ERROR_ARGUMENT;
    zel_document_s *d = a->page->doc;
    // The index counts from 0, unlike the page number of zel_annot_set_link_goto. It is turned
    // into the attachment's ID at once, so the link keeps its target if the order of the list
    // changes later.
    if (!engine_is_ofd(d))
        return engine_set_error(d, ZEL_ERROR_ARGUMENT, "a PDF link cannot open an attachment");
    uint32_t attach_id = 0;
    zel_result rc = engine_ofd_attachment_id(d, index, &attach_id);
    if (rc != ZEL_OK)
        return rc;
    return engine_change_link(a, [&](engine_annot_link &l) {
        l.kind = ENGINE_LINK_ATTACHMENT;
        l.attach_id = attach_id;
    });
}

ZEL_API int64_t zel_library_count_xml_parses(const char *name)
{
    return ofd_xml_parse_count(name);
}

} /* extern "C" */
