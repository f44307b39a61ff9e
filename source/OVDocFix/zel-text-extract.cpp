/*
 * zel-text-extract.cpp: reading a page's text into glyphs in reading order.
 *
 * MuPDF's structured-text device reads the page content (annotations and
 * seals are not page text).  For PDF its order is kept: writers put their
 * text in reading order, and MuPDF's blocks and lines follow it.  An OFD
 * file, though, holds its text objects in whatever order the writer chose:
 * template labels first and their values thirty objects later, a footer
 * before the heading, one object per character.  So OFD glyphs are put in
 * reading order by where they stand: into lines by baseline, lines from
 * top to bottom, glyphs from left to right; templates and page content
 * merge.  A gap wider than a third of the font size between two glyphs of
 * a line reads as a space (neighbouring table cells stay apart), which the
 * text records as a break rather than a character: the file has every
 * character it means.
 *
 * To know which TextObject drew each glyph, the structured-text device is
 * wrapped in a device that the OFD reader tells the object it is about to
 * draw (ofd_note_text_object); after each text call the wrapper gives the
 * characters MuPDF has just appended that object's ID.  MuPDF only ever
 * appends to the last line of its last block, so one cursor walks them.
 */
#include "zel-text-order.h"

#include "ofd-imp.h"
#include "zel-drawing-clock.h"
#include "zel-pdf-pictures.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

/* ---- the source-tracking device ------------------------------------------ */

struct engine_source_device {
    fz_device super;
    fz_device *target; /* MuPDF's structured-text device */
    fz_stext_page *page;
    uint32_t current; /* ID of the TextObject being drawn */
    /* The last character given a source. */
    fz_stext_block *block;
    fz_stext_line *line;
    fz_stext_char *ch;
    int *sources; /* one per character, in MuPDF's order */
    int count, cap;
};

static void engine_source_record(fz_context *ctx, engine_source_device *d)
{
    if (d->count == d->cap) {
        int cap = d->cap ? d->cap * 2 : 256;
        d->sources = static_cast<int *>(fz_realloc(ctx, d->sources, sizeof(int) * (size_t)cap));
        d->cap = cap;
    }
    d->sources[d->count++] = (int)d->current;
}

/* Gives every character appended since the last call the current source. */
static void engine_source_catch_up(fz_context *ctx, engine_source_device *d)
{
    for (;;) {
        fz_stext_char *next = d->ch ? d->ch->next : d->line ? d->line->first_char : nullptr;
        if (next) {
            engine_source_record(ctx, d);
            d->ch = next;
            continue;
        }
        fz_stext_line *line = d->line ? d->line->next
                              : d->block && d->block->type == FZ_STEXT_BLOCK_TEXT
                                  ? d->block->u.t.first_line
                                  : nullptr;
        if (line) {
            d->line = line;
            d->ch = nullptr;
            continue;
        }
        fz_stext_block *block = d->block ? d->block->next : d->page->first_block;
        if (!block)
            return;
        d->block = block;
        d->line = nullptr;
        d->ch = nullptr;
    }
}

static void engine_source_fill_text(fz_context *ctx, fz_device *dev, const fz_text *text,
                                    fz_matrix ctm, fz_colorspace *cs, const float *color,
                                    float alpha, fz_color_params params)
{
    engine_source_device *d = reinterpret_cast<engine_source_device *>(dev);
    fz_fill_text(ctx, d->target, text, ctm, cs, color, alpha, params);
    engine_source_catch_up(ctx, d);
}

static void engine_source_stroke_text(fz_context *ctx, fz_device *dev, const fz_text *text,
                                      const fz_stroke_state *stroke, fz_matrix ctm,
                                      fz_colorspace *cs, const float *color, float alpha,
                                      fz_color_params params)
{
    engine_source_device *d = reinterpret_cast<engine_source_device *>(dev);
    fz_stroke_text(ctx, d->target, text, stroke, ctm, cs, color, alpha, params);
    engine_source_catch_up(ctx, d);
}

/* Clips reach the target's function directly: the target keeps no clip
 * stack of its own, and this device's stack has the matching pops. */
static void engine_source_clip_text(fz_context *ctx, fz_device *dev, const fz_text *text,
                                    fz_matrix ctm, fz_rect scissor)
{
    engine_source_device *d = reinterpret_cast<engine_source_device *>(dev);
    if (d->target->clip_text)
        d->target->clip_text(ctx, d->target, text, ctm, scissor);
    engine_source_catch_up(ctx, d);
}

static void engine_source_clip_stroke_text(fz_context *ctx, fz_device *dev, const fz_text *text,
                                           const fz_stroke_state *stroke, fz_matrix ctm,
                                           fz_rect scissor)
{
    engine_source_device *d = reinterpret_cast<engine_source_device *>(dev);
    if (d->target->clip_stroke_text)
        d->target->clip_stroke_text(ctx, d->target, text, stroke, ctm, scissor);
    engine_source_catch_up(ctx, d);
}

static void engine_source_ignore_text(fz_context *ctx, fz_device *dev, const fz_text *text,
                                      fz_matrix ctm)
{
    engine_source_device *d = reinterpret_cast<engine_source_device *>(dev);
    fz_ignore_text(ctx, d->target, text, ctm);
    engine_source_catch_up(ctx, d);
}

static void engine_source_close(fz_context *ctx, fz_device *dev)
{
    fz_close_device(ctx, reinterpret_cast<engine_source_device *>(dev)->target);
}

static void engine_source_drop(fz_context *ctx, fz_device *dev)
{
    fz_free(ctx, reinterpret_cast<engine_source_device *>(dev)->sources);
}

static engine_source_device *engine_new_source_device(fz_context *ctx, fz_device *target,
                                                      fz_stext_page *page)
{
    engine_source_device *d = fz_new_derived_device(ctx, engine_source_device);
    d->super.fill_text = engine_source_fill_text;
    d->super.stroke_text = engine_source_stroke_text;
    d->super.clip_text = engine_source_clip_text;
    d->super.clip_stroke_text = engine_source_clip_stroke_text;
    d->super.ignore_text = engine_source_ignore_text;
    d->super.close_device = engine_source_close;
    d->super.drop_device = engine_source_drop;
    d->target = target;
    d->page = page;
    return d;
}

static void engine_source_note(fz_device *dev, uint32_t id)
{
    reinterpret_cast<engine_source_device *>(dev)->current = id;
}

namespace {
// Registers the device with the OFD reader while the library loads.
struct engine_source_registration {
    engine_source_registration() { ofd_listen_to_text_objects(engine_source_fill_text, engine_source_note); }
} engine_source_registered;
} // namespace

/* ---- MuPDF's characters ---------------------------------------------------- */

/* What one extraction read: MuPDF's characters (fz_malloc'd, so that
 * nothing with a destructor lives across a fz_try). */
struct engine_extraction {
    engine_raw_glyph *raw = nullptr;
    int count = 0;
    bool complete = true; /* nothing of the page was left out */
};

static int engine_count_stext_chars(fz_stext_page *st)
{
    int n = 0;
    for (fz_stext_block *b = st->first_block; b; b = b->next)
        if (b->type == FZ_STEXT_BLOCK_TEXT)
            for (fz_stext_line *l = b->u.t.first_line; l; l = l->next)
                for (fz_stext_char *c = l->first_char; c; c = c->next)
                    n++;
    return n;
}

static void engine_collect_glyphs(fz_context *ctx, fz_stext_page *st, fz_matrix m, bool ofd,
                                  const engine_source_device *sources, engine_extraction *x)
{
    int total = engine_count_stext_chars(st);
    if (total == 0)
        return;
    x->raw = static_cast<engine_raw_glyph *>(fz_malloc(ctx, sizeof(engine_raw_glyph) * (size_t)total));
    float scale = fz_matrix_expansion(m);
    int k = 0, line = 0, block = 0;
    for (fz_stext_block *b = st->first_block; b; b = b->next) {
        if (b->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        int in_block = 0;
        for (fz_stext_line *l = b->u.t.first_line; l; l = l->next, line++, in_block++) {
            fz_point dir = fz_normalize_vector(fz_transform_vector(l->dir, m));
            bool horizontal = l->wmode == 0 && dir.x > 0.999f && fabsf(dir.y) < 0.02f;
            for (fz_stext_char *c = l->first_char; c && k < total; c = c->next, k++) {
                engine_raw_glyph &g = x->raw[k];
                g.c = c->c;
                if (ofd)
                    g.source = sources && k < sources->count ? sources->sources[k] : 0;
                else
                    g.source = (block < 0x7fff ? block : 0x7fff) << 16 |
                               (in_block < 0xffff ? in_block : 0xffff);
                g.quad = fz_transform_quad(c->quad, m);
                g.box = fz_rect_from_quad(g.quad);
                g.origin = fz_transform_point(c->origin, m);
                g.size = c->size * scale;
                g.horizontal = horizontal;
                g.line = line;
            }
        }
        block++;
    }
    x->count = k;
}

/* Runs a PDF page's content into dev.  MuPDF's interpreter looks at no
 * clock of its own: a page whose forms use forms reads their content as
 * often as their uses multiply (15 s for forms nested 8 deep, a search on
 * the window's thread included).  It reads under a drawing's clock that
 * rasterises nothing, with what it reads again foreseen and the fonts and
 * pictures too costly to load left out, as when the page is drawn.  False
 * when it failed (the error is the context's to rethrow, once the drawing
 * has ended); cut: why it was cut short, or "". */
static bool engine_read_pdf_text(fz_context *ctx, fz_page_s *p, fz_device *dev, char *cut, size_t size)
{
    engine_drawing_scope reading(0);
    engine_pdf_stand_ins *stand_ins = nullptr;
    bool done = false;
    fz_var(stand_ins);
    fz_var(done);
    fz_try(ctx)
    {
        stand_ins = engine_pdf_weigh_pictures(ctx, p->page);
        fz_run_page_contents(ctx, p->page, dev, fz_identity, engine_drawing_cookie());
        done = true;
    }
    fz_always(ctx) engine_pdf_take_back_pictures(ctx, stand_ins);
    fz_catch(ctx) done = false;
    if (done && engine_drawing_expired())
        engine_drawing_cut_message(cut, size);
    return done;
}

/* Runs the page's content through the structured-text device (wrapped for
 * OFD) and collects its characters into x. */
static void engine_read_stext(fz_context *ctx, fz_page_s *p, engine_extraction *x)
{
    bool ofd = p->doc->format == ZEL_FORMAT_OFD;
    fz_stext_page *st = nullptr;
    fz_device *sdev = nullptr;
    engine_source_device *wrap = nullptr;
    fz_var(st);
    fz_var(sdev);
    fz_var(wrap);
    fz_try(ctx)
    {
        fz_stext_options opts;
        memset(&opts, 0, sizeof opts);
        /* OFD places every character the writer meant, spaces included:
         * MuPDF's spaces guessed from gaps would split spaced-out titles
         * ("测 试"); the reading order below marks gaps instead.  PDF
         * writers often leave spaces out. */
        opts.flags = FZ_STEXT_MEDIABOX_CLIP | (ofd ? FZ_STEXT_INHIBIT_SPACES : 0);
        st = fz_new_stext_page(ctx, fz_bound_page(ctx, p->page));
        sdev = fz_new_stext_device(ctx, st, &opts);
        fz_device *dev = sdev;
        if (ofd) {
            wrap = engine_new_source_device(ctx, sdev, st);
            dev = &wrap->super;
        }
        engine_clear_shortfall(p->page);
        char cut[160] = "";
        if (ofd) {
            fz_run_page_contents(ctx, p->page, dev, fz_identity, nullptr);
        } else if (!engine_read_pdf_text(ctx, p, dev, cut, sizeof cut)) {
            fz_rethrow(ctx);
        }
        fz_close_device(ctx, dev);
        const char *shortfall = cut[0] ? cut : engine_page_shortfall(p->page);
        engine_note_incomplete(p->doc, p->number, shortfall);
        x->complete = !shortfall || !*shortfall;
        engine_collect_glyphs(ctx, st, engine_page_px_matrix(p->doc, p->bounds), ofd, wrap, x);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, wrap ? &wrap->super : nullptr);
        fz_drop_device(ctx, sdev);
        fz_drop_stext_page(ctx, st);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

/* ---- reading order ---------------------------------------------------------- */

static bool engine_same_glyph_twice(const engine_raw_glyph &a, const engine_raw_glyph &b)
{
    /* Some writers draw a character twice in one place (a poor man's
     * bold): it is read once. */
    float near = 0.05f * (a.size > b.size ? a.size : b.size);
    return a.c == b.c && fabsf(a.origin.x - b.origin.x) <= near &&
           fabsf(a.origin.y - b.origin.y) <= near;
}

/* Horizontal OFD glyphs into lines by baseline, each left to right. */
/* The glyph that places glyph i: i itself, or for a character without
 * its own glyph (the further characters of a ligature, which MuPDF puts
 * where the ligature ends, with no width) the glyph it belongs to. */
static int engine_cluster_head(const engine_raw_glyph *raw, int i)
{
    while (i > 0 && raw[i].line == raw[i - 1].line && fabsf(raw[i].quad.lr.x - raw[i].quad.ll.x) < 1e-3f &&
           fabsf(raw[i].quad.lr.y - raw[i].quad.ll.y) < 1e-3f)
        i--;
    return i;
}

/* Whether the label on a line goes on under itself within the height of
 * the value at order[at], a little smaller and lower than the label: a
 * glyph of the label's size, in the label's column, with its baseline
 * below the value's by less than the value's size.  Looks at the glyphs
 * that follow in baseline order, at most a few hundred of them. */
static int engine_label_goes_on(const engine_raw_glyph *raw, const std::vector<int> &head,
                                const std::vector<int> &order, const std::vector<int> &line, size_t at,
                                float size)
{
    float x0 = 1e30f, x1 = -1e30f;
    for (int i : line)
        if (raw[i].size >= 0.9f * size && !engine_is_space(raw[i].c)) {
            x0 = fminf(x0, raw[i].box.x0);
            x1 = fmaxf(x1, raw[i].box.x1);
        }
    const engine_raw_glyph &value = raw[head[(size_t)order[at]]];
    size_t end = std::min(order.size(), at + 256);
    for (size_t j = at + 1; j < end; j++) {
        const engine_raw_glyph &g = raw[head[(size_t)order[j]]];
        if (g.origin.y - value.origin.y >= value.size)
            break;
        if (g.origin.y > value.origin.y && g.size >= 0.9f * size && g.size <= 1.1f * size &&
            !engine_is_space(g.c) && g.box.x1 > x0 && g.box.x0 < x1)
            return 1;
    }
    return 0;
}

static void engine_horizontal_lines(const engine_raw_glyph *raw, int count,
                                    std::vector<engine_reading_line> *lines)
{
    /* Sorted by their cluster's place, then in MuPDF's order: a ligature's
     * characters stay together and in order. */
    std::vector<int> order, head((size_t)count);
    for (int i = 0; i < count; i++) {
        head[(size_t)i] = engine_cluster_head(raw, i);
        if (raw[i].horizontal)
            order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return raw[head[(size_t)a]].origin.y < raw[head[(size_t)b]].origin.y;
    });
    size_t i = 0;
    while (i < order.size()) {
        const engine_raw_glyph &first = raw[head[(size_t)order[i]]];
        engine_reading_line line;
        float size = first.size;
        size_t j = i;
        /* Glyphs whose baselines lie within about a third of the smaller
         * font size of the line's first baseline share its line, sub- and
         * superscripts apart.  A value a little smaller than its label may
         * sit a little lower still (up to 0.45 of its size): it is the
         * label's row, not a line of its own, unless the label goes on
         * under itself within the value's height (a label of two lines,
         * the value centred on both, reads after the whole label). */
        int goes_on = -1; /* not looked at yet */
        while (j < order.size()) {
            const engine_raw_glyph &g = raw[head[(size_t)order[j]]];
            float small = g.size < size ? g.size : size;
            bool value = g.size < 0.9f * size && g.size > 0.7f * size;
            float below = g.origin.y - first.origin.y;
            if (below > fmaxf(0.35f * small, 0.5f)) {
                if (!value || below > fmaxf(0.45f * small, 0.5f))
                    break;
                if (goes_on < 0)
                    goes_on = engine_label_goes_on(raw, head, order, line.glyphs, j, size);
                if (goes_on)
                    break;
            }
            line.glyphs.push_back(order[j]);
            j++;
        }
        std::sort(line.glyphs.begin(), line.glyphs.end(), [&](int a, int b) {
            float xa = raw[head[(size_t)a]].origin.x, xb = raw[head[(size_t)b]].origin.x;
            return xa < xb || (xa == xb && a < b);
        });
        lines->push_back(std::move(line));
        i = j;
    }
}

/* Glyphs that are turned or run in another direction: each MuPDF line is
 * one reading line, in MuPDF's order. */
static void engine_other_lines(const engine_raw_glyph *raw, int count, bool ofd,
                               std::vector<engine_reading_line> *lines)
{
    for (int i = 0; i < count; i++) {
        const engine_raw_glyph &g = raw[(size_t)i];
        if (ofd && g.horizontal)
            continue;
        if (lines->empty() || i == 0 || raw[(size_t)i - 1].line != g.line ||
            (ofd && raw[(size_t)i - 1].horizontal))
            lines->push_back(engine_reading_line());
        lines->back().glyphs.push_back(i);
    }
}

static zel_text_s *engine_new_text(const engine_raw_glyph *raw, int count,
                                   const std::vector<engine_reading_line> &lines, bool gaps)
{
    zel_text_s *text = static_cast<zel_text_s *>(calloc(1, sizeof *text));
    if (!text)
        return nullptr;
    text->refs = 1;
    size_t total = 0;
    for (const engine_reading_line &l : lines)
        total += l.glyphs.size();
    if (total && !(text->glyphs = static_cast<zel_glyph_s *>(malloc(sizeof(zel_glyph_s) * total)))) {
        free(text);
        return nullptr;
    }
    int n = 0;
    for (size_t li = 0; li < lines.size(); li++) {
        int prev = -1;
        const engine_reading_line &line = lines[li];
        for (size_t k = 0; k < line.glyphs.size(); k++) {
            int i = line.glyphs[k];
            const engine_raw_glyph &g = raw[(size_t)i];
            int brk = prev < 0 ? (n ? ZEL_GLYPH_LINE : ZEL_GLYPH_JOINED) : ZEL_GLYPH_JOINED;
            if (prev >= 0 && gaps) {
                const engine_raw_glyph &a = raw[(size_t)prev];
                if (engine_same_glyph_twice(a, g))
                    continue;
                float size = a.size > g.size ? a.size : g.size;
                if (!engine_is_space(a.c) && !engine_is_space(g.c) && g.box.x0 - a.box.x1 > size / 3)
                    brk = ZEL_GLYPH_SPACE;
                if (!line.breaks.empty() && line.breaks[k] >= 0)
                    brk = line.breaks[k];
            }
            zel_glyph_s &out = text->glyphs[n++];
            out.character = g.c;
            out.source = g.source;
            out.line_break = (int)li << 2 | brk;
            out.quad = g.quad;
            prev = i;
        }
    }
    text->count = n;
    return text;
}

/* The page's reading lines: OFD by position, PDF in MuPDF's order. */
static void engine_order(const engine_raw_glyph *raw, int count, bool ofd,
                         std::vector<engine_reading_line> *lines)
{
    if (!ofd) {
        engine_other_lines(raw, count, false, lines);
        return;
    }
    engine_horizontal_lines(raw, count, lines);
    engine_other_lines(raw, count, true, lines);
    for (engine_reading_line &l : *lines) {
        l.top = raw[(size_t)l.glyphs[0]].box.y0;
        l.left = raw[(size_t)l.glyphs[0]].box.x0;
        for (int i : l.glyphs) {
            l.top = fminf(l.top, raw[(size_t)i].box.y0);
            l.left = fminf(l.left, raw[(size_t)i].box.x0);
        }
    }
    std::stable_sort(lines->begin(), lines->end(),
                     [](const engine_reading_line &a, const engine_reading_line &b) {
                         return a.top < b.top || (a.top == b.top && a.left < b.left);
                     });
    engine_refine_order(raw, count, lines);
}

zel_result engine_extract_text(fz_page_s *p, zel_text_s **out, bool *complete)
{
    *out = nullptr;
    *complete = false;
    fz_context *ctx = p->doc->ctx;
    engine_extraction *x = new (std::nothrow) engine_extraction;
    if (!x)
        return engine_set_error(p->doc, ZEL_ERROR_MEMORY, nullptr);
    zel_result rc = ZEL_OK;
    /* MuPDF reports through longjmp, C++ containers through exceptions:
     * each is caught on its own side. */
    try {
        fz_try(ctx) engine_read_stext(ctx, p, x);
        fz_catch(ctx) rc = engine_fail_caught(p->doc, ctx, ZEL_ERROR_RENDER);
        if (rc == ZEL_OK) {
            bool ofd = p->doc->format == ZEL_FORMAT_OFD;
            std::vector<engine_reading_line> lines;
            engine_order(x->raw, x->count, ofd, &lines);
            *out = engine_new_text(x->raw, x->count, lines, ofd);
            if (!*out)
                rc = engine_set_error(p->doc, ZEL_ERROR_MEMORY, "no memory for %d glyphs",
                                      x->count);
            *complete = x->complete;
        }
    } catch (const std::bad_alloc &) {
        rc = engine_set_error(p->doc, ZEL_ERROR_MEMORY, "no memory for the page's text");
    }
    fz_free(ctx, x->raw);
    delete x;
    return rc;
}
