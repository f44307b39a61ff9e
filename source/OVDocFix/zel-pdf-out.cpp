/*
 * zel-pdf-out.cpp: writing pages of an open document as a new PDF.
 *
 * Each page is drawn as the reader shows it (content, annotations, seal
 * pictures) into MuPDF's PDF-writing device, so vectors stay vectors and
 * text stays text that can be copied and searched.  The work goes in three
 * steps:
 * 1. every page is recorded as a display list, and the list is run
 *    through the filter device without a target to learn which glyphs of
 *    which font it uses and which characters those glyphs stand for; lists
 *    are kept for step 3 while the document holds less than a sixteenth
 *    of its memory budget, and pages past that are recorded again there;
 * 2. fonts are cut down to those glyphs where they must or may be: fonts a
 *    document only names (installed substitutes, MuPDF's fallbacks: a CJK
 *    face is tens of megabytes, and a face of a ".ttc" collection cannot be
 *    embedded whole) always, the document's own fonts when asked to
 *    (trim);
 * 3. the lists are written through the filter device into the PDF, each
 *    dropped once its page is written and, once the document holds a
 *    sixteenth of its memory budget, the streams written so far moved to
 *    the PDF's temporary file (zel-pdf-out-spill.cpp), so that what a
 *    conversion holds does not grow with its pages; every font gets a
 *    ToUnicode map of what its glyphs stood for in the document (subset
 *    fonts of OFD files often have no character map of their own, or a
 *    wrong one).
 * With a resolution above 0 every page becomes one picture instead.
 */
#include "zel-convert.h"
#include "zel-drawing-clock.h"
#include "zel-pdf-pictures.h"

#include "ofd-imp.h"
#include "zel-memory.h"

#include <math.h>
#include <string.h>

#include <new>
#include <vector>

/* Resolution of the pictures made for what the PDF writer cannot write. */
#define ENGINE_FALLBACK_DPI 300.0f

struct engine_pdf_page {
    fz_display_list *list = nullptr; /* null: recorded again when written */
    fz_rect bounds = fz_empty_rect; /* the page in points */
    int number = 0;                 /* in the document, from 0 */
};

/* What one conversion holds; on the heap, dropped by engine_drop_job. */
struct engine_pdf_job {
    std::vector<engine_pdf_page> pages;
    ofd_package *package = nullptr; /* of an OFD document: its ZIP */
    engine_pdf_fonts fonts;
    engine_pdf_images images;
    engine_pdf_forms forms; /* an OFD document's composite units */
    bool cancelled = false; /* the progress call or the stop asked to stop */
    zel_convert_stop *stop = nullptr; /* asked from another thread (null: none) */
    engine_pdf_description description; /* title, author, subject, keywords */
    /* What each page written only in part left out (0-based page number),
     * the first reason found; a page recorded twice is told once. */
    std::map<int, std::string> incomplete;
};

/* Notes what drawing a page left out; nothing for an empty reason.  A
 * page is cut as drawing cuts it, and said to be so as drawing says it
 * (zel_document_get_incomplete_page's reasons). */
static void engine_note_shortfall(engine_pdf_job *job, int number, const char *reason)
{
    if (!reason || !*reason)
        return;
    try {
        job->incomplete.emplace(number, reason);
    } catch (...) {
        /* out of memory: the page's note is lost, not the conversion */
    }
}

/* Names the conversion's document on the drawing begun, so that a stop
 * asked from another thread reaches it (zel_convert_stop_request); a stop
 * asked before that, while the drawing began, stops it now. */
static void engine_claim_drawing(engine_drawing_scope *drawing, zel_document_s *d, const engine_pdf_job *job)
{
    drawing->set_owner(d);
    if (engine_stop_requested(job->stop)) {
        const pthread_t self = pthread_self();
        engine_abort_drawings_of(d, &self);
    }
}

/* The failure of a conversion stopped by its caller: what the stop cut
 * short, when it reached a page being drawn, is said. */
static zel_result engine_stopped(zel_document_s *d, const engine_pdf_job *job)
{
    for (const auto &note : job->incomplete) {
        if (note.second.find("its drawing was stopped") != std::string::npos)
            return engine_set_error(d, ZEL_ERROR_CANCELLED, "stopped by the caller; page %d: %s",
                                    note.first + 1, note.second.c_str());
    }
    return engine_set_error(d, ZEL_ERROR_CANCELLED, "stopped by the caller");
}

/* Notes the memory the document was refused, and the commands the replay
 * of a page's list could not draw, since the last engine_budget_clear_refusal. */
static void engine_note_draw_failures(zel_document_s *d, engine_pdf_job *job, int number, const fz_cookie *cookie)
{
    char problem[200] = "";
    engine_note_draw_problems(d, cookie, problem, sizeof problem);
    engine_note_shortfall(job, number, problem);
}

static void engine_drop_job(fz_context *ctx, engine_pdf_job *job)
{
    if (!job)
        return;
    for (engine_pdf_page &p : job->pages)
        fz_drop_display_list(ctx, p.list);
    for (auto &kv : job->fonts.uses)
        fz_drop_font(ctx, kv.second.replacement);
    ofd_drop_glyph_store(ctx, &job->fonts.glyph_shapes);
    engine_drop_pdf_images(ctx, &job->images);
    engine_drop_pdf_forms(ctx, &job->forms);
    delete job;
}

/* Runs the page in the order the reader draws it.  An OFD page lays the
 * watermarks written under its content first (MuPDF's own page run would
 * put every annotation over the content).  The JPEG 2000 pictures MuPDF
 * decodes on loading them from a PDF page are weighed first, as drawing
 * weighs them: one too heavy is not decoded (a page drawn as a picture
 * leaves it out, a page written as vectors copies its stream). */
static void engine_run_shown_page(fz_context *ctx, fz_document *doc, fz_page *page, fz_device *dev,
                                  fz_cookie *cookie)
{
    if (!ofd_document_from_fz(doc)) {
        engine_pdf_stand_ins *stand_ins = engine_pdf_weigh_pictures(ctx, page);
        fz_try(ctx) fz_run_page(ctx, page, dev, fz_identity, cookie);
        fz_always(ctx) engine_pdf_take_back_pictures(ctx, stand_ins);
        fz_catch(ctx) fz_rethrow(ctx);
        return;
    }
    ofd_run_annot_layer(ctx, page, dev, fz_identity, nullptr, false, OFD_ANNOTS_UNDER);
    fz_run_page_contents(ctx, page, dev, fz_identity, nullptr);
    ofd_run_annot_layer(ctx, page, dev, fz_identity, nullptr, false, OFD_ANNOTS_ABOVE);
    fz_run_page_widgets(ctx, page, dev, fz_identity, cookie);
}

/* A page that cannot be drawn is named: its message is all that the
 * caller can show.  The message is copied first, as throwing formats into
 * the buffer it lives in.  What is not the page's own fault goes on. */
static void engine_throw_page_failure(fz_context *ctx, int number)
{
    const int code = fz_caught(ctx);
    if (code == FZ_ERROR_MEMORY || code == FZ_ERROR_ABORT || code == FZ_ERROR_TRYLATER)
        fz_rethrow(ctx);
    char why[256];
    fz_strlcpy(why, fz_caught_message(ctx), sizeof why);
    fz_throw(ctx, code, "第%d页: %s", number + 1, why);
}

/* Records the page as the reader shows it onto dev, under one drawing's
 * clock; nothing is rasterised, so no device call is weighed.  Composite
 * units of an OFD page are recorded once, as forms.  What it leaves out
 * is noted, a cut by the clock too: the reader's loop of units ends there
 * without a word. */
static void engine_record_vectors(fz_context *ctx, zel_document_s *d, engine_pdf_job *job, int number,
                                  fz_page *page, fz_device *dev)
{
    char cut[160] = "";
    bool failed = false;
    fz_var(failed);
    {
        /* Left before a failure goes on: a throw would jump past its end. */
        engine_drawing_scope drawing(0);
        engine_claim_drawing(&drawing, d, job);
        fz_try(ctx)
        {
            if (d->format == ZEL_FORMAT_OFD)
                engine_record_unit_forms(ctx, &job->forms, dev);
            engine_run_shown_page(ctx, d->doc, page, dev, drawing.cookie());
        }
        fz_always(ctx) engine_record_unit_forms(ctx, nullptr, nullptr);
        fz_catch(ctx) failed = true;
        if (drawing.expired())
            engine_drawing_cut_message(cut, sizeof cut);
    }
    if (failed)
        fz_rethrow(ctx);
    engine_note_shortfall(job, number, engine_page_shortfall(page));
    engine_note_shortfall(job, number, cut);
}

/* Records the page as the reader shows it, noting what it leaves out. */
static engine_pdf_page engine_record_page(fz_context *ctx, zel_document_s *d, engine_pdf_job *job, int number)
{
    fz_document *doc = d->doc;
    engine_pdf_page out;
    out.number = number;
    fz_page *page = nullptr;
    fz_device *dev = nullptr;
    fz_var(page);
    fz_var(dev);
    fz_try(ctx)
    {
        page = fz_load_page(ctx, doc, number);
        out.bounds = fz_bound_page(ctx, page);
        out.list = fz_new_display_list(ctx, out.bounds);
        dev = fz_new_list_device(ctx, out.list);
        engine_budget_clear_refusal(d->budget);
        engine_clear_shortfall(page);
        engine_record_vectors(ctx, d, job, number, page, dev);
        fz_close_device(ctx, dev);
        fz_cookie none;
        memset(&none, 0, sizeof none);
        engine_note_draw_failures(d, job, number, &none);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx)
    {
        fz_drop_display_list(ctx, out.list);
        engine_throw_page_failure(ctx, number);
    }
    return out;
}

/* The page's list run through a filter in front of target (null: only
 * the glyphs are collected); the cookie (may be null) counts the commands
 * that could not be written. */
static void engine_run_filtered(fz_context *ctx, engine_pdf_job *job, const engine_pdf_page &page,
                                fz_device *target, engine_pdf_page_out *out, fz_cookie *cookie = nullptr)
{
    fz_matrix ctm = fz_translate(-page.bounds.x0, -page.bounds.y0);
    fz_rect area = fz_make_rect(0, 0, page.bounds.x1 - page.bounds.x0, page.bounds.y1 - page.bounds.y0);
    fz_device *filter =
        engine_new_pdf_filter(ctx, target, &job->fonts, ENGINE_FALLBACK_DPI, area, out, &job->forms);
    fz_try(ctx)
    {
        fz_run_display_list(ctx, page.list, filter, ctm, fz_infinite_rect, cookie);
        /* What the clock cut short is closed before the page is. */
        if (cookie && cookie->abort)
            engine_drawing_unwind(ctx, filter);
        fz_close_device(ctx, filter);
        engine_note_shortfall(job, page.number, engine_pdf_filter_shortfall(filter));
    }
    fz_always(ctx) fz_drop_device(ctx, filter);
    fz_catch(ctx) fz_rethrow(ctx);
}

/* ---- fonts ---------------------------------------------------------------- */

/* The fonts an OFD document embeds (those its reader loaded from the
 * package while the pages were drawn); empty for other documents. */
static std::set<fz_font *> engine_embedded_fonts(zel_document_s *d)
{
    std::set<fz_font *> out;
    ofd_document *doc = d->format == ZEL_FORMAT_OFD ? ofd_document_from_fz(d->doc) : nullptr;
    if (!doc)
        return out;
    for (ofd_body *body : *doc->bodies)
        if (body->fonts)
            for (const auto &kv : body->fonts->by_key)
                if (kv.second.embedded && kv.second.font)
                    out.insert(kv.second.font);
    return out;
}

/* Whether MuPDF's PDF writer can embed the font file as it is. */
static bool engine_font_writable(fz_font *font)
{
    return font->buffer && font->ft_face && !font->t3procs && !font->flags.ft_substitute &&
           !engine_font_is_collection(font) && pdf_font_writing_supported(font);
}

/* The name of a font cut to some of its glyphs: PDF marks a subset with a
 * tag of six capital letters and "+" before its name ("ABCDEF+SimSun").
 * The tag comes from the name and the glyphs kept, so that a conversion
 * writes the same file each time and two subsets of one font differ. */
static void engine_subset_name(const fz_font *font, const std::set<int> &glyphs, char out[32])
{
    uint32_t h = 2166136261u;
    for (const char *c = font->name; *c; c++)
        h = (h ^ (unsigned char)*c) * 16777619u;
    for (int g : glyphs)
        h = (h ^ (uint32_t)g) * 16777619u;
    for (int i = 0; i < 6; i++, h /= 26)
        out[i] = (char)('A' + h % 26);
    out[6] = '+';
    const char *name = font->name;
    if (strlen(name) > 7 && name[6] == '+')
        name += 7; /* already a subset's name: its old tag goes */
    fz_strlcpy(out + 7, name, 32 - 7);
}

/* Chooses what each font is written as: itself, its subset, or (when it
 * cannot be written at all) the outlines of its glyphs. */
static void engine_plan_fonts(fz_context *ctx, engine_pdf_job *job, const std::set<fz_font *> &own,
                              bool subset_all)
{
    for (auto &kv : job->fonts.uses) {
        fz_font *font = kv.first;
        engine_font_use &use = kv.second;
        bool whole = engine_font_writable(font);
        if (subset_all || !own.count(font) || !whole) {
            fz_buffer *cut = engine_subset_font(ctx, font, use.glyphs, use.text, !own.count(font), &use.new_ids);
            fz_font *sub = nullptr;
            char name[32];
            engine_subset_name(font, use.glyphs, name);
            fz_var(sub);
            fz_try(ctx)
            {
                if (cut)
                    sub = fz_new_font_from_buffer(ctx, name, cut, 0, 0);
            }
            fz_always(ctx) fz_drop_buffer(ctx, cut);
            fz_catch(ctx)
            {
                if (fz_caught(ctx) == FZ_ERROR_MEMORY)
                    fz_rethrow(ctx);
                fz_warn(ctx, "font %s: its subset cannot be read", font->name);
            }
            if (sub && !pdf_font_writing_supported(sub)) {
                fz_drop_font(ctx, sub);
                sub = nullptr;
            }
            use.replacement = sub;
        }
        if (!use.replacement && !whole) {
            fz_warn(ctx, "font %s cannot be embedded: its text is written as outlines", font->name);
            use.outline_only = true;
        }
    }
}

/* A ToUnicode CMap: each glyph ID with the characters it stands for. */
static fz_buffer *engine_to_unicode(fz_context *ctx, const std::map<int, std::vector<int>> &text)
{
    fz_buffer *buf = fz_new_buffer(ctx, 256 + text.size() * 16);
    fz_try(ctx)
    {
        fz_append_string(ctx, buf,
                         "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                         "/CIDSystemInfo <</Registry(Adobe)/Ordering(UCS)/Supplement 0>> def\n"
                         "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                         "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n");
        auto it = text.begin();
        while (it != text.end()) {
            size_t n = 0;
            auto end = it;
            while (end != text.end() && n < 100) {
                ++end;
                ++n;
            }
            fz_append_printf(ctx, buf, "%d beginbfchar\n", (int)n);
            for (; it != end; ++it) {
                fz_append_printf(ctx, buf, "<%04x> <", it->first & 0xffff);
                for (int c : it->second) {
                    if (c > 0xffff && c <= 0x10ffff)
                        fz_append_printf(ctx, buf, "%04x%04x", 0xd800 + ((c - 0x10000) >> 10),
                                         0xdc00 + ((c - 0x10000) & 0x3ff));
                    else
                        fz_append_printf(ctx, buf, "%04x", c > 0xffff ? 0xfffd : c);
                }
                fz_append_string(ctx, buf, ">\n");
            }
            fz_append_string(ctx, buf, "endbfchar\n");
        }
        fz_append_string(ctx, buf, "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
    }
    fz_catch(ctx)
    {
        fz_drop_buffer(ctx, buf);
        fz_rethrow(ctx);
    }
    return buf;
}

typedef std::map<int, std::map<int, std::vector<int>>> engine_text_by_object;

/* Notes a font's characters under the glyph IDs it is written with. */
static bool engine_note_font_text(engine_text_by_object *out, int num, const engine_font_use &use)
{
    try {
        std::map<int, std::vector<int>> &map = (*out)[num];
        for (const auto &g : use.text) {
            auto id = use.new_ids.find(g.first);
            if (!use.replacement || id == use.new_ids.end())
                map.insert(g);
            else if (id->second > 0)
                map.emplace(id->second, g.second);
        }
        return true;
    } catch (...) {
        return false;
    }
}

/* The characters of each written font, by the PDF font object it became
 * (fonts of the same file share one). */
static void engine_font_text_by_object(fz_context *ctx, pdf_document *pdf, engine_pdf_job *job,
                                       engine_text_by_object *out)
{
    for (auto &kv : job->fonts.uses) {
        fz_font *written = kv.second.replacement ? kv.second.replacement : kv.first;
        if (!job->fonts.written.count(written) || kv.second.text.empty())
            continue;
        pdf_obj *ref = pdf_add_cid_font(ctx, pdf, written);
        int num = pdf_to_num(ctx, ref);
        pdf_drop_obj(ctx, ref);
        if (!engine_note_font_text(out, num, kv.second))
            fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory writing character maps");
    }
}

static void engine_write_to_unicode(fz_context *ctx, pdf_document *pdf, engine_pdf_job *job)
{
    engine_text_by_object *text = new (std::nothrow) engine_text_by_object;
    if (!text)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory writing character maps");
    fz_buffer *buf = nullptr;
    fz_var(buf);
    fz_try(ctx)
    {
        engine_font_text_by_object(ctx, pdf, job, text);
        for (const auto &kv : *text) {
            buf = engine_to_unicode(ctx, kv.second);
            pdf_obj *font = pdf_load_object(ctx, pdf, kv.first);
            fz_try(ctx) pdf_dict_put_drop(ctx, font, PDF_NAME(ToUnicode), pdf_add_stream(ctx, pdf, buf, nullptr, 0));
            fz_always(ctx) pdf_drop_obj(ctx, font);
            fz_catch(ctx) fz_rethrow(ctx);
            fz_drop_buffer(ctx, buf);
            buf = nullptr;
        }
    }
    fz_always(ctx)
    {
        fz_drop_buffer(ctx, buf);
        delete text;
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

/* ---- pages ---------------------------------------------------------------- */

/* Appends a page to the PDF's one Pages node, as pdf_insert_page does at
 * the end of a flat tree, without looking the last page up from the root
 * through every page before it (50,000 pages took a minute so). */
static void engine_add_pdf_page(fz_context *ctx, pdf_document *pdf, fz_rect mediabox,
                                pdf_obj *resources, fz_buffer *contents)
{
    pdf_obj *page = pdf_add_page(ctx, pdf, mediabox, 0, resources, contents);
    fz_try(ctx)
    {
        pdf_obj *pages = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/Pages");
        pdf_obj *kids = pdf_dict_get(ctx, pages, PDF_NAME(Kids));
        if (!pdf_is_array(ctx, kids))
            fz_throw(ctx, FZ_ERROR_GENERIC, "the new PDF has no page list");
        pdf_array_push(ctx, kids, page);
        pdf_dict_put(ctx, page, PDF_NAME(Parent), pages);
        pdf_dict_put_int(ctx, pages, PDF_NAME(Count), pdf_dict_get_int(ctx, pages, PDF_NAME(Count)) + 1);
    }
    fz_always(ctx) pdf_drop_obj(ctx, page);
    fz_catch(ctx) fz_rethrow(ctx);
}

static void engine_write_vector_page(fz_context *ctx, pdf_document *pdf, engine_pdf_job *job,
                                     const engine_pdf_page &page, fz_cookie *cookie)
{
    fz_rect mediabox = fz_make_rect(0, 0, page.bounds.x1 - page.bounds.x0, page.bounds.y1 - page.bounds.y0);
    pdf_obj *resources = nullptr;
    fz_buffer *contents = nullptr;
    fz_device *dev = nullptr;
    fz_var(resources);
    fz_var(contents);
    fz_var(dev);
    fz_try(ctx)
    {
        dev = pdf_page_write(ctx, pdf, mediabox, &resources, &contents);
        engine_pdf_page_out out;
        out.pdf = pdf;
        out.resources = resources;
        out.contents = contents;
        out.images = &job->images;
        engine_run_filtered(ctx, job, page, dev, &out, cookie);
        fz_close_device(ctx, dev);
        engine_mark_multiply(ctx, resources, &job->fonts);
        engine_add_pdf_page(ctx, pdf, mediabox, resources, contents);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        pdf_drop_obj(ctx, resources);
        fz_drop_buffer(ctx, contents);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

namespace {

struct recorded_page_job {
    fz_display_list *list;
    fz_matrix ctm;
    fz_cookie *cookie;
    bool banded;
};

/* One band of the recorded page (the whole picture when not banded). */
void engine_draw_recorded_band(fz_context *ctx, fz_device *dev, fz_rect scissor, void *arg)
{
    const recorded_page_job *job = static_cast<const recorded_page_job *>(arg);
    fz_run_display_list(ctx, job->list, dev, job->ctm, job->banded ? scissor : fz_infinite_rect, job->cookie);
    if (job->cookie->abort)
        engine_drawing_unwind(ctx, dev);
}

} // namespace

/* Draws the recorded page into a white picture of `ctm`'s resolution,
 * band by band when it is large (`rows`), under the drawing's clock; what
 * it could not draw goes to problem. */
static fz_pixmap *engine_draw_recorded_page(fz_context *ctx, zel_document_s *d, fz_display_list *list,
                                            fz_irect box, fz_matrix ctm, int rows, char *problem, size_t size)
{
    fz_cookie none;
    memset(&none, 0, sizeof none);
    fz_cookie *cookie = engine_drawing_cookie() ? engine_drawing_cookie() : &none;
    const int errors_before = cookie->errors;
    recorded_page_job job = {list, ctm, cookie, rows > 0};
    fz_pixmap *pix = nullptr;
    fz_var(pix);
    fz_try(ctx)
    {
        pix = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, nullptr, 0);
        fz_clear_pixmap_with_value(ctx, pix, 255);
        engine_draw_bands(ctx, pix, rows, cookie, engine_draw_recorded_band, &job);
        fz_cookie counted = *cookie;
        counted.errors -= errors_before;
        engine_note_draw_problems(d, &counted, problem, size);
        if (engine_drawing_expired())
            engine_drawing_cut_message(problem, size);
    }
    fz_catch(ctx)
    {
        fz_drop_pixmap(ctx, pix);
        fz_rethrow(ctx);
    }
    return pix;
}

/* The page as one picture of `dpi` dots per inch, drawn as every road
 * draws a picture of a page: under one drawing's clock, its lists
 * recorded with each call weighed at that resolution (a PDF page's
 * through a weighing device, as the reader weighs its own), then replayed
 * into the pixels; what it leaves out names the page. */
static fz_pixmap *engine_draw_page_picture(fz_context *ctx, zel_document_s *d, engine_pdf_job *job, fz_page *page,
                                           int number, fz_rect bounds, float dpi)
{
    const double scale = dpi / 72.0;
    const fz_matrix ctm = fz_concat(fz_translate(-bounds.x0, -bounds.y0), fz_scale((float)scale, (float)scale));
    const fz_irect box = fz_round_rect(fz_transform_rect(bounds, ctm));
    const double pixels = (double)(box.x1 - box.x0) * (double)(box.y1 - box.y0);
    fz_display_list *list = nullptr;
    fz_device *dev = nullptr, *weigh = nullptr;
    fz_pixmap *pix = nullptr;
    char recorded[160] = "", problem[200] = "";
    bool failed = false;
    fz_var(failed);
    fz_var(list);
    fz_var(dev);
    fz_var(weigh);
    fz_var(pix);
    {
        /* Left before a failure goes on: a throw would jump past its end. */
        engine_drawing_scope drawing(scale, pixels, true);
        engine_claim_drawing(&drawing, d, job);
        /* A large picture is made in bands, and its list weighed so. */
        int rows = engine_band_rows(box);
        drawing.draw_in_bands(ctm, box, rows);
        fz_var(rows);
        fz_try(ctx)
        {
            list = fz_new_display_list(ctx, bounds);
            dev = fz_new_list_device(ctx, list);
            if (d->format != ZEL_FORMAT_OFD)
                weigh = engine_new_weighing_device(ctx, dev, scale, bounds, &d->pdf_glyph_shapes);
            engine_budget_clear_refusal(d->budget);
            engine_clear_shortfall(page);
            engine_run_shown_page(ctx, d->doc, page, weigh ? weigh : dev, drawing.cookie());
            if (weigh)
                fz_strlcpy(recorded, engine_weighing_shortfall(weigh), sizeof recorded);
            fz_close_device(ctx, dev);
            if (!recorded[0] && drawing.expired())
                engine_drawing_cut_message(recorded, sizeof recorded);
            /* Lists the clock cut (or whose recording spent its time,
             * though the watchdog has not said so yet: a loaded machine)
             * are drawn as far as they go, with time of their own for the
             * pixels; otherwise the pixels get what is left of the
             * drawing's time. */
            /* A list that keeps within the bounds made at once is, as before. */
            if (rows > 0 && !engine_drawing_band_needed())
                rows = 0;
            rows = engine_fit_band_rows(engine_drawing_fitted_row_bytes(), 1, rows, box.y1 - box.y0);
            if (drawing.spent())
                drawing.restart();
            else
                drawing.extend();
            pix = engine_draw_recorded_page(ctx, d, list, box, ctm, rows, problem, sizeof problem);
        }
        fz_always(ctx)
        {
            fz_drop_device(ctx, weigh);
            fz_drop_device(ctx, dev);
            fz_drop_display_list(ctx, list);
        }
        fz_catch(ctx) failed = true;
    }
    if (failed)
        fz_rethrow(ctx);
    engine_note_shortfall(job, number, engine_page_shortfall(page));
    engine_note_shortfall(job, number, recorded);
    engine_note_shortfall(job, number, problem);
    return pix;
}

/* Writes the page as one picture of `dpi` dots per inch. */
static void engine_write_picture_page(fz_context *ctx, zel_document_s *d, pdf_document *pdf,
                                      engine_pdf_job *job, int number, float dpi)
{
    fz_page *page = nullptr;
    fz_pixmap *pix = nullptr;
    fz_image *image = nullptr;
    pdf_obj *resources = nullptr;
    fz_buffer *contents = nullptr;
    fz_device *dev = nullptr;
    fz_var(page);
    fz_var(pix);
    fz_var(image);
    fz_var(resources);
    fz_var(contents);
    fz_var(dev);
    fz_try(ctx)
    {
        page = fz_load_page(ctx, d->doc, number);
        const fz_rect bounds = fz_bound_page(ctx, page);
        const float w = bounds.x1 - bounds.x0, h = bounds.y1 - bounds.y0;
        const float scale = dpi / 72.0f;
        if ((double)w * scale * (double)h * scale > ZEL_MAX_PIXMAP_PIXELS)
            fz_throw(ctx, FZ_ERROR_GENERIC, "a page of %.0f x %.0f points at %g dpi is more than %d pixels",
                     w, h, dpi, ZEL_MAX_PIXMAP_PIXELS);
        pix = engine_draw_page_picture(ctx, d, job, page, number, bounds, dpi);
        fz_set_pixmap_resolution(ctx, pix, (int)dpi, (int)dpi);
        image = fz_new_image_from_pixmap(ctx, pix, nullptr);
        const fz_rect mediabox = fz_make_rect(0, 0, w, h);
        dev = pdf_page_write(ctx, pdf, mediabox, &resources, &contents);
        fz_fill_image(ctx, dev, image, fz_make_matrix(w, 0, 0, h, 0, 0), 1, fz_default_color_params);
        fz_close_device(ctx, dev);
        engine_add_pdf_page(ctx, pdf, mediabox, resources, contents);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        pdf_drop_obj(ctx, resources);
        fz_drop_buffer(ctx, contents);
        fz_drop_image(ctx, image);
        fz_drop_pixmap(ctx, pix);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) engine_throw_page_failure(ctx, number);
}

static void engine_save_pdf(fz_context *ctx, pdf_document *pdf, int fd)
{
    pdf_write_options opts = pdf_default_write_options;
    opts.do_compress = 1;
    opts.do_compress_images = 1;
    opts.do_compress_fonts = 1;
    /* Leaves out what was replaced (the character maps of fonts). */
    opts.do_garbage = 1;
    fz_output *out = engine_new_fd_output(ctx, &fd);
    fz_try(ctx)
    {
        pdf_write_document(ctx, pdf, out, &opts);
        fz_close_output(ctx, out);
    }
    fz_always(ctx) fz_drop_output(ctx, out);
    fz_catch(ctx) fz_rethrow(ctx);
}

static bool engine_keep_page(engine_pdf_job *job, const engine_pdf_page &page)
{
    try {
        job->pages.push_back(page);
        return true;
    } catch (...) {
        return false;
    }
}

/* Whether the document holds little of its memory: less than a sixteenth
 * of its budget.  A recorded list is kept until its page is written while
 * it does (a small document is recorded once; a large one holds a list at
 * a time, and is no slower for it: 10,000 pages converted in 5.0 s of
 * processor time so, 7.5 s keeping lists up to a quarter). */
static bool engine_holds_little(zel_document_s *d)
{
    return engine_budget_used(d->budget) < engine_budget_limit(d->budget) / 16;
}

/* Step 1: the pages recorded, and their glyphs collected.  Pages written
 * as pictures are drawn when written, at their resolution. */
static void engine_record_pages(fz_context *ctx, zel_document_s *d, engine_pdf_job *job,
                                const std::vector<int> &pages, const engine_pdf_options &options)
{
    const bool vector = !(options.resolution > 0);
    for (int number : pages) {
        engine_check_stop(ctx, options, &job->cancelled);
        engine_pdf_page page;
        page.number = number;
        if (vector)
            page = engine_record_page(ctx, d, job, number);
        fz_try(ctx)
        {
            if (vector)
                engine_run_filtered(ctx, job, page, nullptr, nullptr);
        }
        fz_catch(ctx)
        {
            fz_drop_display_list(ctx, page.list);
            fz_rethrow(ctx);
        }
        if (!engine_holds_little(d)) {
            fz_drop_display_list(ctx, page.list);
            page.list = nullptr;
        }
        if (!engine_keep_page(job, page)) {
            fz_drop_display_list(ctx, page.list);
            fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory converting pages");
        }
    }
}

/* Fonts stored twice in the package are hashed once (fonts written whole
 * only: a font replaced by its cut is never hashed). */
static void engine_share_twin_digests(fz_context *ctx, engine_pdf_job *job)
{
    if (!job->package)
        return;
    bool failed = false;
    fz_var(failed);
    {
        std::vector<fz_font *> whole;
        try {
            for (const auto &kv : job->fonts.uses)
                if (!kv.second.replacement && !kv.second.outline_only)
                    whole.push_back(kv.first);
        } catch (...) {
            return; /* each is then hashed on its own */
        }
        fz_try(ctx) engine_share_font_digests(ctx, job->package, whole);
        fz_catch(ctx) failed = true;
    }
    if (failed)
        fz_rethrow(ctx);
}

/* Writes the recorded page as vectors under one drawing's clock (the
 * pictures made of what the PDF writer cannot write are weighed as
 * drawing weighs them); what it could not write names the page. */
static void engine_write_recorded_page(fz_context *ctx, zel_document_s *d, pdf_document *pdf,
                                       engine_pdf_job *job, const engine_pdf_page &page)
{
    char problem[200] = "";
    bool failed = false;
    fz_var(failed);
    {
        /* Left before a failure goes on: a throw would jump past its end. */
        engine_drawing_scope drawing(0);
        engine_claim_drawing(&drawing, d, job);
        fz_cookie none;
        memset(&none, 0, sizeof none);
        fz_cookie *cookie = drawing.cookie() ? drawing.cookie() : &none;
        engine_budget_clear_refusal(d->budget);
        fz_try(ctx)
        {
            engine_write_vector_page(ctx, pdf, job, page, cookie);
            engine_note_draw_problems(d, cookie, problem, sizeof problem);
            if (drawing.expired())
                engine_drawing_cut_message(problem, sizeof problem);
        }
        fz_catch(ctx) failed = true;
    }
    if (failed)
        fz_rethrow(ctx);
    engine_note_shortfall(job, page.number, problem);
}

/* Writes one page (its list recorded again when it was not kept) and
 * lets go of what it needed. */
static void engine_write_page(fz_context *ctx, zel_document_s *d, pdf_document *pdf, engine_pdf_job *job,
                              engine_pdf_page *page, const engine_pdf_options &options)
{
    if (options.resolution > 0) {
        engine_write_picture_page(ctx, d, pdf, job, page->number, options.resolution);
        return;
    }
    if (!page->list)
        page->list = engine_record_page(ctx, d, job, page->number).list;
    fz_try(ctx) engine_write_recorded_page(ctx, d, pdf, job, *page);
    fz_always(ctx)
    {
        fz_drop_display_list(ctx, page->list);
        page->list = nullptr;
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

/* Step 3: the PDF written out. */
static void engine_write_pages(fz_context *ctx, zel_document_s *d, engine_pdf_job *job,
                               const engine_pdf_options &options, int fd)
{
    pdf_document *pdf = nullptr;
    engine_flate_pass *pass = nullptr;
    engine_pdf_spill spill;
    fz_var(pdf);
    fz_var(pass);
    fz_var(spill);
    fz_try(ctx)
    {
        pdf = pdf_create_document(ctx);
        pass = engine_new_flate_pass(ctx, job->package);
        engine_begin_pdf_spill(ctx, pdf, &spill);
        const int total = (int)job->pages.size();
        int done = 0;
        /* The first object whose streams may still be held in memory. */
        int held_from = 1;
        for (engine_pdf_page &page : job->pages) {
            engine_check_stop(ctx, options, &job->cancelled);
            engine_write_page(ctx, d, pdf, job, &page, options);
            /* Streams move to the file only once the document holds as
             * much as it would keep lists for: a small conversion keeps
             * them in memory, as writing them out and reading them back
             * costs it a few per cent. */
            if (!engine_holds_little(d)) {
                engine_spill_new_streams(ctx, pdf, &spill, held_from, pass);
                held_from = pdf_xref_len(ctx, pdf);
            }
            engine_report_page(ctx, options, ++done, total, &job->cancelled);
        }
        if (!(options.resolution > 0))
            engine_write_to_unicode(ctx, pdf, job);
        engine_deflate_plain_streams(ctx, pdf, pass);
        engine_write_pdf_description(ctx, pdf, job->description);
        engine_save_pdf(ctx, pdf, fd);
    }
    fz_always(ctx)
    {
        pdf_drop_document(ctx, pdf);
        engine_drop_flate_pass(pass);
        engine_end_pdf_spill(&spill);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

zel_result engine_write_pdf(zel_document_s *d, const std::vector<int> &pages,
                            const engine_pdf_options &options, int fd)
{
    fz_context *ctx = d->ctx;
    engine_pdf_job *job = new (std::nothrow) engine_pdf_job;
    if (!job)
        return engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
    ofd_document *ofd = d->format == ZEL_FORMAT_OFD ? ofd_document_from_fz(d->doc) : nullptr;
    bool vector = !(options.resolution > 0);
    job->description = engine_read_pdf_description(d);
    job->package = ofd ? ofd->pkg : nullptr;
    job->stop = options.stop;
    /* Fonts read from the package from now on are kept with their entries,
     * so that their deflated bytes are copied without inflating them again. */
    if (vector)
        ofd_keep_reads(ctx, job->package, true);
    zel_result rc = ZEL_OK;
    fz_try(ctx) engine_record_pages(ctx, d, job, pages, options);
    fz_catch(ctx) rc = job->cancelled ? engine_stopped(d, job) : engine_fail_caught(d, ctx, ZEL_ERROR_RENDER);
    std::set<fz_font *> *own = nullptr;
    if (rc == ZEL_OK && vector) {
        try {
            own = new std::set<fz_font *>(engine_embedded_fonts(d));
        } catch (...) {
            rc = engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
        }
    }
    if (rc == ZEL_OK) {
        fz_try(ctx)
        {
            if (own) {
                engine_plan_fonts(ctx, job, *own, options.subset_all);
                engine_share_twin_digests(ctx, job);
            }
            engine_write_pages(ctx, d, job, options, fd);
        }
        fz_catch(ctx) rc = job->cancelled ? engine_stopped(d, job) : engine_fail_caught(d, ctx, ZEL_ERROR_SAVE);
    }
    delete own;
    ofd_keep_reads(ctx, job->package, false);
    if (rc == ZEL_OK && options.incomplete) {
        try {
            for (const engine_pdf_page &page : job->pages) {
                auto it = job->incomplete.find(page.number);
                if (it != job->incomplete.end())
                    options.incomplete->push_back({page.number + 1, it->second});
            }
        } catch (...) {
            rc = engine_set_error(d, ZEL_ERROR_MEMORY, nullptr);
        }
    }
    engine_drop_job(ctx, job);
    return rc;
}

void engine_report_page(fz_context *ctx, const engine_pdf_options &options, int done, int total,
                        bool *cancelled)
{
    if (options.progress && options.progress(options.progress_user, done, total) != 0) {
        *cancelled = true;
        fz_throw(ctx, FZ_ERROR_ABORT, "stopped by the caller");
    }
    engine_check_stop(ctx, options, cancelled);
}

void engine_check_stop(fz_context *ctx, const engine_pdf_options &options, bool *cancelled)
{
    if (engine_stop_requested(options.stop)) {
        *cancelled = true;
        fz_throw(ctx, FZ_ERROR_ABORT, "stopped by the caller");
    }
}

/* Makes null the references reachable from `root` to objects past the
 * file's last (or numbered 0 or less), as a PDF reader reads them; the
 * number made so.  MuPDF's grafting refuses such a reference instead
 * ("source object number out of range"), and a file whose unused
 * resources name one could not be converted.  Changes `src` in memory:
 * a document opened for the conversion alone.  Throws. */
static int engine_null_dangling_refs(fz_context *ctx, pdf_document *src, pdf_obj *root)
{
    const int len = pdf_xref_len(ctx, src);
    int mended = 0;
    std::vector<char> seen;
    std::vector<pdf_obj *> todo;
    try {
        seen.assign((size_t)(len > 0 ? len : 0), 0);
        todo.push_back(root);
    } catch (...) {
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory reading the document's references");
    }
    while (!todo.empty()) {
        pdf_obj *obj = todo.back();
        todo.pop_back();
        if (pdf_is_indirect(ctx, obj)) {
            const int num = pdf_to_num(ctx, obj);
            if (num <= 0 || num >= len || seen[(size_t)num])
                continue;
            seen[(size_t)num] = 1;
            obj = pdf_resolve_indirect(ctx, obj);
        }
        const bool array = pdf_is_array(ctx, obj);
        if (!array && !pdf_is_dict(ctx, obj))
            continue;
        const int n = array ? pdf_array_len(ctx, obj) : pdf_dict_len(ctx, obj);
        for (int i = 0; i < n; i++) {
            pdf_obj *v = array ? pdf_array_get(ctx, obj, i) : pdf_dict_get_val(ctx, obj, i);
            if (pdf_is_indirect(ctx, v) && (pdf_to_num(ctx, v) <= 0 || pdf_to_num(ctx, v) >= len)) {
                if (array)
                    pdf_array_put(ctx, obj, i, PDF_NULL);
                else
                    pdf_dict_put(ctx, obj, pdf_dict_get_key(ctx, obj, i), PDF_NULL);
                mended++;
                continue;
            }
            try {
                todo.push_back(v);
            } catch (...) {
                fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory reading the document's references");
            }
        }
    }
    return mended;
}

zel_result engine_extract_pdf_pages(zel_document_s *d, const std::vector<int> &pages,
                                    const engine_pdf_options &options, int fd)
{
    fz_context *ctx = d->ctx;
    pdf_document *pdf = nullptr;
    pdf_graft_map *map = nullptr;
    zel_result rc = ZEL_OK;
    bool cancelled = false;
    /* A copy refused for references past the file's last is made again,
     * from the start, once those the pages reach are null: what the
     * refused one copied may be incomplete. */
    bool mended = false;
    fz_var(pdf);
    fz_var(map);
    fz_var(cancelled);
    fz_var(mended);
    for (;;) {
        bool again = false;
        fz_var(again);
        fz_try(ctx)
        {
            pdf_document *src = pdf_document_from_fz_document(ctx, d->doc);
            pdf = pdf_create_document(ctx);
            map = pdf_new_graft_map(ctx, pdf);
            int done = 0;
            for (int number : pages) {
                fz_try(ctx) pdf_graft_mapped_page(ctx, map, -1, src, number);
                fz_catch(ctx)
                {
                    const int code = fz_caught(ctx);
                    if (code == FZ_ERROR_MEMORY || code == FZ_ERROR_ABORT || code == FZ_ERROR_TRYLATER || mended)
                        fz_rethrow(ctx);
                    char message[256];
                    snprintf(message, sizeof message, "%s", fz_caught_message(ctx));
                    int nulled = 0;
                    for (int each : pages)
                        nulled += engine_null_dangling_refs(ctx, src, pdf_lookup_page_obj(ctx, src, each));
                    if (nulled == 0)
                        fz_throw(ctx, code, "%s", message);
                    mended = again = true;
                    break;
                }
                engine_report_page(ctx, options, ++done, (int)pages.size(), &cancelled);
            }
            if (!again)
                engine_save_pdf(ctx, pdf, fd);
        }
        fz_always(ctx)
        {
            pdf_drop_graft_map(ctx, map);
            pdf_drop_document(ctx, pdf);
            map = nullptr;
            pdf = nullptr;
        }
        fz_catch(ctx)
        {
            rc = cancelled ? engine_set_error(d, ZEL_ERROR_CANCELLED, "stopped by the caller")
                           : engine_fail_caught(d, ctx, ZEL_ERROR_SAVE);
            break;
        }
        if (!again)
            break;
    }
    return rc;
}
