/*
 * ofd-text.cpp: TextObject, TextCode, DeltaX/DeltaY and CGTransform.
 *
 * A TextObject sets the font (a Font resource), the size (the em in
 * millimetres), HScale (horizontal squeeze of each glyph), Weight and
 * Italic, CharDirection (each glyph turned clockwise by 0, 90, 180 or 270
 * degrees about its origin) and ReadDirection (the way the pen moves when
 * no DeltaX/DeltaY says how far).  Each TextCode places its characters:
 * X, Y is the baseline origin of the first (a missing one continues from
 * where the previous TextCode ended), DeltaX/DeltaY the advances between
 * neighbours, where "g N v" stands for N advances of v.  CGTransform maps
 * runs of characters to glyph IDs of an embedded subset font whose own
 * character map is often missing or wrong.
 *
 * Text is drawn as MuPDF text: every glyph carries its character, so that
 * MuPDF's structured text (extraction, search, selection) works on OFD
 * pages as on PDF pages.  When several characters share one glyph, the
 * first goes with the glyph and the others with glyph -1; when one
 * character needs several glyphs, the extra glyphs carry character -1.
 * Bold that a font lacks is drawn as a stroke of the glyph outlines, and
 * text clips are outline paths, so that neither is read as more text.
 */
#include "ofd-imp.h"

#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

/* Characters of one TextCode that are placed; longer texts are cut (no
 * real line of text comes near it). */
#define OFD_MAX_TEXTCODE_CHARS 100000
/* Glyphs of one span of MuPDF text at most (see ofd_show). */
#define OFD_SPAN_GLYPHS 1024

int ofd_attr_int(pugi::xml_node node, const char *name, int fallback, int lo, int hi)
{
    float v = ofd_attr_float(node, name, (float)fallback);
    if (!isfinite(v))
        return fallback;
    return v <= lo ? lo : v >= hi ? hi : (int)v;
}

int ofd_parse_deltas(const char *text, float *out, int max)
{
    int n = 0;
    const char *p = text ? text : "";
    while (*p && n < max) {
        if (*p == 'g' || *p == 'G') {
            /* "g N v": N times v, never more than there are gaps left. */
            char *end = nullptr;
            long count = strtol(p + 1, &end, 10);
            if (end == p + 1) {
                p++;
                continue;
            }
            char *vend = nullptr;
            float v = fz_strtof(end, &vend);
            if (vend == end) {
                p = end;
                continue;
            }
            if (!isfinite(v))
                v = 0;
            for (long i = 0; i < count && n < max; i++)
                out[n++] = v;
            p = vend;
        } else if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
            char *end = nullptr;
            float v = fz_strtof(p, &end);
            if (end == p) {
                p++;
                continue;
            }
            out[n++] = isfinite(v) ? v : 0;
            p = end;
        } else {
            p++;
        }
    }
    return n;
}

/* One CGTransform: characters [pos, pos + count) of the object are drawn
 * with these glyphs. */
struct ofd_glyph_map {
    int pos = 0;
    int count = 0;
    std::vector<int> glyphs;
};

/* What building one text object needs; on the heap, so that nothing with
 * a destructor lives across a fz_try. */
struct ofd_text_builder {
    fz_text *text = nullptr;
    ofd_text_font font;
    fz_matrix glyph_matrix = fz_identity; /* em square to object space, origin 0 */
    float size = 0;
    float hscale = 1;
    int read_direction = 0;
    fz_text_language lang = FZ_LANG_UNSET;
    std::vector<ofd_glyph_map> maps;
    std::vector<int> chars;
    std::vector<float> dx, dy;
    bool fake_bold = false; /* the font has no bold face: thicken it */
    int char_index = 0; /* characters of the object placed so far */
    float pen_x = 0, pen_y = 0;
    /* Glyphs the page's budget has room for; past it nothing more is
     * placed, so that a text of millions of glyphs is not even built. */
    int64_t allowance = INT64_MAX;
    int64_t shown = 0;
};

/* Set once while the library loads, before any document is read. */
static decltype(fz_device::fill_text) ofd_listener_fill_text = nullptr;
static ofd_text_object_note ofd_listener_note = nullptr;

void ofd_listen_to_text_objects(decltype(fz_device::fill_text) fill_text, ofd_text_object_note note)
{
    ofd_listener_fill_text = fill_text;
    ofd_listener_note = note;
}

void ofd_note_text_object(fz_context *ctx, fz_device *dev, uint32_t id)
{
    (void)ctx;
    if (dev && ofd_listener_note && dev->fill_text == ofd_listener_fill_text)
        ofd_listener_note(dev, id);
}

static int ofd_direction(pugi::xml_node unit, const char *name)
{
    int d = ofd_attr_int(unit, name, 0, -3600, 3600);
    d = ((d % 360) + 360) % 360;
    return d == 90 || d == 180 || d == 270 ? d : 0;
}

static void ofd_read_glyph_maps(pugi::xml_node unit, ofd_text_builder *b)
{
    for (pugi::xml_node cg = ofd_child(unit, "CGTransform"); cg; cg = ofd_next(cg, "CGTransform")) {
        ofd_glyph_map m;
        m.pos = ofd_attr_int(cg, "CodePosition", 0, -1, INT_MAX / 2);
        m.count = ofd_attr_int(cg, "CodeCount", 1, 0, OFD_MAX_TEXTCODE_CHARS);
        int glyphs = ofd_attr_int(cg, "GlyphCount", m.count, 0, OFD_MAX_TEXTCODE_CHARS + 1);
        if (m.pos < 0 || m.count < 1 || glyphs < 1 || glyphs > OFD_MAX_TEXTCODE_CHARS)
            continue;
        const char *p = ofd_child(cg, "Glyphs").child_value();
        while (*p && (int)m.glyphs.size() < glyphs) {
            char *end = nullptr;
            long g = strtol(p, &end, 10);
            if (end == p) {
                p++;
                continue;
            }
            m.glyphs.push_back(g >= 0 && g < 65536 ? (int)g : 0);
            p = end;
        }
        if (!m.glyphs.empty())
            b->maps.push_back(std::move(m));
    }
    std::stable_sort(b->maps.begin(), b->maps.end(),
                     [](const ofd_glyph_map &x, const ofd_glyph_map &y) { return x.pos < y.pos; });
}

/* Sets up the builder from the object's attributes and font. */
static void ofd_begin_text(fz_context *ctx, ofd_run *run, pugi::xml_node unit, ofd_text_builder *b)
{
    int weight = ofd_attr_int(unit, "Weight", 400, 0, 1000);
    bool bold = weight >= 700;
    bool italic = ofd_attr_bool(unit, "Italic", false);
    b->font = ofd_lookup_text_font(ctx, run, ofd_attr_id(unit, "Font"), bold, italic);
    b->size = ofd_attr_float(unit, "Size", 0);
    if (!(b->size > 0) || b->size > 10000)
        b->size = 0;
    b->hscale = ofd_attr_float(unit, "HScale", 1);
    if (!(b->hscale > 0) || b->hscale > 100)
        b->hscale = 1;
    b->read_direction = ofd_direction(unit, "ReadDirection");
    /* Glyph space has y up; OFD's page space has y down.  A face
     * without italics is slanted by 12 degrees, as writers do. */
    fz_matrix m = fz_scale(b->size * b->hscale, -b->size);
    if (b->font.italic && !fz_font_is_italic(ctx, b->font.font))
        m = fz_concat(fz_make_matrix(1, 0, 0.2126f, 1, 0, 0), m);
    b->fake_bold = b->font.bold && !fz_font_is_bold(ctx, b->font.font);
    int turn = ofd_direction(unit, "CharDirection");
    if (turn)
        m = fz_concat(m, fz_rotate((float)turn));
    b->glyph_matrix = m;
    b->lang = b->font.style <= OFD_FONT_BIAOSONG ? FZ_LANG_zh_Hans : FZ_LANG_UNSET;
    if (b->font.embedded)
        ofd_read_glyph_maps(unit, b);
}

static void ofd_show(fz_context *ctx, ofd_text_builder *b, fz_font *font, int glyph, int unicode,
                     float x, float y, float squeeze = 1)
{
    if (b->shown >= b->allowance)
        return;
    /* MuPDF grows a text span by a fixed step, copying it each time: a
     * span of a million glyphs costs minutes.  Runs of glyphs alternate
     * between two even (left-to-right) bidi levels, which starts a new
     * span every OFD_SPAN_GLYPHS glyphs and changes nothing else. */
    const int level = (int)(b->shown / OFD_SPAN_GLYPHS % 2) * 2;
    b->shown++;
    fz_matrix trm = squeeze != 1 ? fz_pre_scale(b->glyph_matrix, squeeze, 1) : b->glyph_matrix;
    trm.e = x;
    trm.f = y;
    fz_show_glyph(ctx, b->text, font, trm, glyph, unicode, 0, level, FZ_BIDI_LTR, b->lang);
}

/* Advance of a glyph along the reading direction, in millimetres. */
static float ofd_glyph_advance(fz_context *ctx, ofd_text_builder *b, fz_font *font, int glyph)
{
    if (b->read_direction == 90 || b->read_direction == 270)
        return b->size;
    return fz_advance_glyph(ctx, font, glyph, 0) * b->size * b->hscale;
}

static void ofd_move_pen(ofd_text_builder *b, float advance, float *x, float *y)
{
    switch (b->read_direction) {
    case 90: *y += advance; break;
    case 180: *x -= advance; break;
    case 270: *y -= advance; break;
    default: *x += advance; break;
    }
}

/* The glyph map covering character index i, or null.  The maps are
 * sorted by position (a text may carry one per character). */
static const ofd_glyph_map *ofd_glyph_map_at(const ofd_text_builder *b, int i)
{
    auto after = std::upper_bound(b->maps.begin(), b->maps.end(), i,
                                  [](int pos, const ofd_glyph_map &m) { return pos < m.pos; });
    if (after == b->maps.begin())
        return nullptr;
    const ofd_glyph_map &m = *(after - 1);
    return i < m.pos + m.count ? &m : nullptr;
}

/* Shows character c (index i of the object) at (x, y); returns the
 * advance its glyph would take without DeltaX. */
static float ofd_show_char(fz_context *ctx, ofd_text_builder *b, int i, int c, float x, float y)
{
    const ofd_glyph_map *m = ofd_glyph_map_at(b, i);
    fz_font *font = b->font.font;
    if (m) {
        int k = i - m->pos, n = (int)m->glyphs.size();
        if (k >= n) { /* one of several characters drawn by one glyph */
            ofd_show(ctx, b, font, -1, c, x, y);
            return 0;
        }
        ofd_show(ctx, b, font, m->glyphs[k], c, x, y);
        float adv = ofd_glyph_advance(ctx, b, font, m->glyphs[k]);
        if (k == m->count - 1) {
            /* The last character of the run also gets the glyphs left. */
            float px = x, py = y;
            for (int g = k + 1; g < n; g++) {
                ofd_move_pen(b, adv, &px, &py);
                ofd_show(ctx, b, font, m->glyphs[g], -1, px, py);
                adv = ofd_glyph_advance(ctx, b, font, m->glyphs[g]);
            }
        }
        return adv;
    }
    int glyph = ofd_encode_character(ctx, font, c);
    if (glyph > 0 && c > 0x20 && c < 0x7f && !b->font.embedded &&
        b->font.style <= OFD_FONT_BIAOSONG && b->read_direction % 180 == 0) {
        /* The Chinese system fonts (SimSun, SimHei, KaiTi, FangSong) set
         * ASCII half an em wide, each letter in the middle of its cell, and
         * writers place it so.  The substitute's Latin is proportional: its
         * wider letters ("%", "W") are narrowed to the cell, and its
         * narrower ones ("i", "j") stand in the middle of the cell, or
         * "Nanjing" reads "Nanj i ng" with the gaps all on one side. */
        float em = fz_advance_glyph(ctx, font, glyph, 0);
        float squeeze = em > 0.5f ? 0.5f / em : 1;
        if (em < 0.5f) {
            fz_point shift = fz_transform_vector(fz_make_point((0.5f - em) / 2, 0), b->glyph_matrix);
            x += shift.x;
            y += shift.y;
        }
        ofd_show(ctx, b, font, glyph, c, x, y, squeeze);
        return 0.5f * b->size * b->hscale;
    }
    if (glyph > 0 || c <= 0x20) {
        ofd_show(ctx, b, font, glyph, c, x, y);
        return ofd_glyph_advance(ctx, b, font, glyph);
    }
    /* The font lacks the character (a Latin font for Chinese text, or a
     * subset without it): a font of the same look that has it. */
    fz_font *other = ofd_load_fallback_glyph(ctx, b->font.style, c, &glyph);
    if (!other) {
        ofd_show(ctx, b, font, 0, c, x, y);
        return ofd_glyph_advance(ctx, b, font, 0);
    }
    float adv = 0;
    fz_try(ctx)
    {
        ofd_show(ctx, b, other, glyph, c, x, y);
        adv = ofd_glyph_advance(ctx, b, other, glyph);
    }
    fz_always(ctx) fz_drop_font(ctx, other);
    fz_catch(ctx) fz_rethrow(ctx);
    return adv;
}

static void ofd_add_text_code(fz_context *ctx, ofd_text_builder *b, pugi::xml_node code)
{
    /* Characters of the code, decoded from UTF-8. */
    b->chars.clear();
    const char *s = code.child_value();
    while (*s && (int)b->chars.size() < OFD_MAX_TEXTCODE_CHARS) {
        int c;
        s += fz_chartorune(&c, s);
        b->chars.push_back(c);
    }
    int n = (int)b->chars.size();
    if (n == 0)
        return;
    b->dx.resize((size_t)n);
    b->dy.resize((size_t)n);
    int ndx = ofd_parse_deltas(ofd_attr(code, "DeltaX").value(), b->dx.data(), n - 1);
    int ndy = ofd_parse_deltas(ofd_attr(code, "DeltaY").value(), b->dy.data(), n - 1);
    float x = ofd_attr_float(code, "X", b->pen_x);
    float y = ofd_attr_float(code, "Y", b->pen_y);
    bool vertical = b->read_direction == 90 || b->read_direction == 270;
    for (int i = 0; i < n && b->shown < b->allowance; i++) {
        float adv = ofd_show_char(ctx, b, b->char_index + i, b->chars[(size_t)i], x, y);
        /* An explicit delta replaces the glyph's own advance.  Text set
         * with deltas on the other axis only (a column written with
         * DeltaY alone) does not move along the reading direction. */
        float ax = x, ay = y;
        if ((vertical ? ndx == 0 || ndy > 0 : ndy == 0 || ndx > 0))
            ofd_move_pen(b, adv, &ax, &ay);
        float nx = i < ndx ? x + b->dx[(size_t)i] : (vertical ? x : ax);
        float ny = i < ndy ? y + b->dy[(size_t)i] : (vertical ? ay : y);
        x = nx;
        y = ny;
    }
    b->char_index += n;
    b->pen_x = x;
    b->pen_y = y;
}

/* Fills b->text with the glyphs of the object's TextCodes. */
static void ofd_build_text(fz_context *ctx, ofd_run *run, pugi::xml_node unit, ofd_text_builder *b)
{
    /* One glyph past the most a text may have, so that it is known to be
     * over. */
    b->allowance = OFD_MAX_TEXT_GLYPHS + 1;
    ofd_begin_text(ctx, run, unit, b);
    if (b->size <= 0)
        return;
    for (pugi::xml_node code = ofd_child(unit, "TextCode"); code; code = ofd_next(code, "TextCode"))
        ofd_add_text_code(ctx, b, code);
}

/* A new text of the object's glyphs in its own space; null when it has
 * none.  The caller drops it.  *fake_bold: the text is to be thickened. */
static fz_text *ofd_new_object_text(fz_context *ctx, ofd_run *run, pugi::xml_node unit,
                                    bool *fake_bold)
{
    ofd_text_builder *b = new ofd_text_builder;
    fz_text *text = nullptr;
    fz_var(text);
    fz_try(ctx)
    {
        b->text = fz_new_text(ctx);
        ofd_build_text(ctx, run, unit, b);
        text = b->text;
        b->text = nullptr;
        *fake_bold = b->fake_bold;
    }
    fz_always(ctx)
    {
        fz_drop_text(ctx, b->text);
        delete b;
    }
    fz_catch(ctx) fz_rethrow(ctx);
    if (text && !text->head) {
        fz_drop_text(ctx, text);
        text = nullptr;
    }
    return text;
}

/* ---- glyph outlines ------------------------------------------------------
 * Strokes that thicken text and clips made of text are drawn as paths of
 * the glyph outlines: drawn as text, MuPDF's text extraction would read
 * every such character twice, or read a clip as page text. */


/* Appends a path to another, moved by (dx, dy). */
struct ofd_moved_path {
    fz_path *dst;
    float dx, dy;
};

static void ofd_moved_moveto(fz_context *ctx, void *arg, float x, float y)
{
    const ofd_moved_path *m = static_cast<const ofd_moved_path *>(arg);
    fz_moveto(ctx, m->dst, x + m->dx, y + m->dy);
}

static void ofd_moved_lineto(fz_context *ctx, void *arg, float x, float y)
{
    const ofd_moved_path *m = static_cast<const ofd_moved_path *>(arg);
    fz_lineto(ctx, m->dst, x + m->dx, y + m->dy);
}

static void ofd_moved_curveto(fz_context *ctx, void *arg, float x1, float y1, float x2, float y2, float x3, float y3)
{
    const ofd_moved_path *m = static_cast<const ofd_moved_path *>(arg);
    fz_curveto(ctx, m->dst, x1 + m->dx, y1 + m->dy, x2 + m->dx, y2 + m->dy, x3 + m->dx, y3 + m->dy);
}

static void ofd_moved_closepath(fz_context *ctx, void *arg)
{
    fz_closepath(ctx, static_cast<const ofd_moved_path *>(arg)->dst);
}

static void ofd_moved_quadto(fz_context *ctx, void *arg, float x1, float y1, float x2, float y2)
{
    const ofd_moved_path *m = static_cast<const ofd_moved_path *>(arg);
    fz_quadto(ctx, m->dst, x1 + m->dx, y1 + m->dy, x2 + m->dx, y2 + m->dy);
}

static const fz_path_walker ofd_moved_path_walker = {ofd_moved_moveto,    ofd_moved_lineto, ofd_moved_curveto,
                                                     ofd_moved_closepath, ofd_moved_quadto, nullptr,
                                                     nullptr,             nullptr};

/* One path of all the glyph outlines of the text, in the text's space.
 * With `cull`, the outlines of glyphs that ctm puts wholly off the page
 * are left out: filled or clipped by the non-zero rule, a closed outline
 * changes nothing outside itself, and a text running far past the page
 * would otherwise cost the renderer every one of its edges. */
static fz_path *ofd_new_text_outline(fz_context *ctx, ofd_run *run, const fz_text *text,
                                     fz_matrix ctm, bool cull)
{
    fz_path *out = fz_new_path(ctx);
    fz_path *glyph = nullptr;
    fz_var(glyph);
    fz_try(ctx)
    {
        for (fz_text_span *span = text->head; span; span = span->next) {
            for (int i = 0; i < span->len; i++) {
                const fz_text_item &it = span->items[i];
                if (it.gid < 0)
                    continue;
                fz_matrix trm = span->trm;
                trm.e = it.x;
                trm.f = it.y;
                if (cull && !ofd_glyph_may_show(ctx, run, span->font, it.gid, fz_concat(trm, ctm)))
                    continue;
                bool kept = false;
                fz_path *at_origin = ofd_glyph_outline_at_origin(ctx, run, span->font, it.gid, trm, &kept);
                if (kept) {
                    /* Moved by the glyph's place: each point is the
                     * font's point mapped by trm, whose place is added
                     * last, so the sums are the outline in place's. */
                    if (at_origin) {
                        ofd_moved_path moved = {out, trm.e, trm.f};
                        fz_walk_path(ctx, at_origin, &ofd_moved_path_walker, &moved);
                    }
                    continue;
                }
                glyph = fz_outline_glyph(ctx, span->font, it.gid, trm);
                if (glyph)
                    fz_walk_path(ctx, glyph, &ofd_append_path_walker, out);
                fz_drop_path(ctx, glyph);
                glyph = nullptr;
            }
        }
    }
    fz_catch(ctx)
    {
        fz_drop_path(ctx, glyph);
        fz_drop_path(ctx, out);
        fz_rethrow(ctx);
    }
    return out;
}

static void ofd_stroke_outline(fz_context *ctx, ofd_run *run, const fz_text *text, fz_matrix ctm,
                               const fz_stroke_state *st, fz_colorspace *cs, const float *v,
                               float alpha)
{
    if (!ofd_charge_text_outline(ctx, run, text, ctm, st, "a text outline"))
        return;
    fz_path *outline = ofd_new_text_outline(ctx, run, text, ctm, false);
    fz_try(ctx) fz_stroke_path(ctx, run->dev, outline, st, ctm, cs, v, alpha, fz_default_color_params);
    fz_always(ctx) fz_drop_path(ctx, outline);
    fz_catch(ctx) fz_rethrow(ctx);
}

/* Thickens text whose font has no bold face: its outlines stroked in the
 * fill colour, about 3% of the em wide. */
static void ofd_embolden(fz_context *ctx, ofd_run *run, const fz_text *text, fz_matrix ctm,
                         float size, fz_colorspace *cs, const float *v, float alpha)
{
    fz_stroke_state *st = fz_new_stroke_state(ctx);
    st->linewidth = size * 0.03f;
    st->linejoin = FZ_LINEJOIN_ROUND;
    st->start_cap = st->end_cap = st->dash_cap = FZ_LINECAP_ROUND;
    fz_try(ctx) ofd_stroke_outline(ctx, run, text, ctm, st, cs, v, alpha);
    fz_always(ctx) fz_drop_stroke_state(ctx, st);
    fz_catch(ctx) fz_rethrow(ctx);
}

/* A shaded stroke: the shading seen through the stroked glyph outlines;
 * false when the colour's shading cannot be drawn. */
static bool ofd_stroke_text_shading(fz_context *ctx, ofd_run *run, const fz_text *text,
                                    fz_matrix ctm, const ofd_line *line, float alpha)
{
    fz_path *outline = nullptr;
    fz_stroke_state *st = nullptr;
    bool painted = false;
    fz_var(outline);
    fz_var(st);
    fz_var(painted);
    fz_try(ctx)
    {
        st = ofd_new_stroke_state(ctx, line);
        /* Charged as outlines here; the shading's clip charges the path
         * once more, as the renderer draws it twice (mask and clip). */
        if (ofd_charge_text_outline(ctx, run, text, ctm, st, "a text outline")) {
            outline = ofd_new_text_outline(ctx, run, text, ctm, false);
            painted = ofd_paint_shading(ctx, run, outline, 0, st, ctm, line->stroke.shading, alpha);
        } else {
            painted = true; /* cut short: nothing more is drawn */
        }
    }
    fz_always(ctx)
    {
        fz_drop_stroke_state(ctx, st);
        fz_drop_path(ctx, outline);
    }
    fz_catch(ctx) fz_rethrow(ctx);
    return painted;
}

static void ofd_paint_text(fz_context *ctx, ofd_run *run, fz_matrix ctm, pugi::xml_node unit,
                           fz_text *text, const ofd_line *line, bool fake_bold)
{
    static const float black[4] = {0, 0, 0, 0};
    float alpha = fz_clamp(ofd_attr_float(unit, "Alpha", 255) / 255.0f, 0, 1);
    bool fill = ofd_attr_bool(unit, "Fill", true);
    bool stroke = ofd_attr_bool(unit, "Stroke", false);
    if (fill && line->fill.shading) {
        /* A shaded fill: the shading seen through the glyphs (the text clip
         * keeps the text readable); a shading that cannot be drawn falls
         * back to the colour's Value, as for paths. */
        ofd_clip_text(ctx, run, text, ctm);
        fz_path *area = fz_new_path(ctx);
        bool painted = false;
        fz_var(painted);
        fz_try(ctx)
        {
            fz_rect r = fz_bound_text(ctx, text, nullptr, fz_identity);
            fz_rectto(ctx, area, r.x0, r.y0, r.x1, r.y1);
            painted = ofd_fill_shading(ctx, run, area, 0, ctm, line->fill.shading, alpha);
        }
        fz_always(ctx)
        {
            fz_drop_path(ctx, area);
            fz_pop_clip(ctx, run->dev);
        }
        fz_catch(ctx) fz_rethrow(ctx);
        if (!painted && !line->fill.none)
            ofd_fill_text(ctx, run, text, ctm, line->fill.cs, line->fill.v, alpha * line->fill.alpha);
    } else if (fill && !(line->fill.set && line->fill.none)) {
        fz_colorspace *cs = line->fill.set ? line->fill.cs : fz_device_gray(ctx);
        const float *v = line->fill.set ? line->fill.v : black;
        float a = alpha * line->fill.alpha;
        if (ofd_fill_text(ctx, run, text, ctm, cs, v, a) && fake_bold)
            ofd_embolden(ctx, run, text, ctm, ofd_attr_float(unit, "Size", 0), cs, v, a);
    }
    /* Neither filled nor stroked: the hidden text layer of a scanned page,
     * which is read (searched, copied) but not seen. */
    if (!fill && !stroke)
        fz_ignore_text(ctx, run->dev, text, ctm);
    if (stroke && line->stroke.shading && ofd_stroke_text_shading(ctx, run, text, ctm, line, alpha)) {
        /* Outlined text is still text: read, not drawn a second time. */
        if (!fill)
            fz_ignore_text(ctx, run->dev, text, ctm);
    } else if (stroke && !(line->stroke.set && line->stroke.none)) {
        fz_colorspace *cs = line->stroke.set ? line->stroke.cs : fz_device_gray(ctx);
        const float *v = line->stroke.set ? line->stroke.v : black;
        float a = alpha * line->stroke.alpha;
        fz_stroke_state *st = ofd_new_stroke_state(ctx, line);
        fz_try(ctx)
        {
            /* Outlined text is still text; filled text is read once. */
            if (fill)
                ofd_stroke_outline(ctx, run, text, ctm, st, cs, v, a);
            else
                ofd_stroke_text(ctx, run, text, st, ctm, cs, v, a);
        }
        fz_always(ctx) fz_drop_stroke_state(ctx, st);
        fz_catch(ctx) fz_rethrow(ctx);
    }
}

static int64_t ofd_text_glyphs(const fz_text *text)
{
    int64_t glyphs = 0;
    for (fz_text_span *span = text->head; span; span = span->next)
        glyphs += span->len;
    return glyphs;
}

/* Whether the text is within the glyphs a text may have; reported when it
 * is not. */
static bool ofd_text_fits(fz_context *ctx, ofd_run *run, const fz_text *text)
{
    if (ofd_text_glyphs(text) <= OFD_MAX_TEXT_GLYPHS)
        return true;
    ofd_report_shortfall(ctx, run, "parts not drawn: a text of more than %d glyphs", OFD_MAX_TEXT_GLYPHS);
    return false;
}

void ofd_draw_text_object(fz_context *ctx, ofd_run *run, fz_matrix ctm, pugi::xml_node unit,
                          const ofd_line *inherited)
{
    ofd_line line = *inherited;
    ofd_apply_unit_line(ctx, run, unit, &line);
    bool fake_bold = false;
    fz_text *text = ofd_new_object_text(ctx, run, unit, &fake_bold);
    if (!text)
        return;
    if (!ofd_text_fits(ctx, run, text)) {
        fz_drop_text(ctx, text);
        return;
    }
    ofd_note_text_object(ctx, run->dev, ofd_attr_id(unit, "ID"));
    fz_try(ctx) ofd_paint_text(ctx, run, ctm, unit, text, &line, fake_bold);
    fz_always(ctx) fz_drop_text(ctx, text);
    fz_catch(ctx) fz_rethrow(ctx);
}

/* The outline of a clip area's Text, in its own space; *ctm receives the
 * Text's placement (its Boundary offset, then its CTM, as a TextObject's).
 * Null when it has no glyphs. */
static fz_path *ofd_new_clip_text_outline(fz_context *ctx, ofd_run *run, pugi::xml_node node,
                                          fz_matrix *ctm)
{
    fz_rect box;
    if (ofd_parse_box(ofd_attr(node, "Boundary").value(), &box))
        *ctm = fz_pre_translate(*ctm, box.x0, box.y0);
    float m[6];
    if (ofd_parse_floats(ofd_attr(node, "CTM").value(), m, 6) == 6)
        *ctm = fz_concat(fz_make_matrix(m[0], m[1], m[2], m[3], m[4], m[5]), *ctm);
    bool fake_bold = false;
    fz_text *text = ofd_new_object_text(ctx, run, node, &fake_bold);
    if (!text)
        return nullptr;
    fz_path *outline = nullptr;
    fz_var(outline);
    fz_try(ctx)
    {
        /* A text clip is one path of the glyph outlines, each rasterised
         * (clip paths are not drawn from the glyph cache): weighed before
         * the outline is made, which for a long text is itself the cost. */
        if (!ofd_text_fits(ctx, run, text) ||
            !ofd_charge_text_outline(ctx, run, text, *ctm, nullptr, "a text clip"))
            fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: clip too heavy to draw");
        outline = ofd_new_text_outline(ctx, run, text, *ctm, true);
    }
    fz_always(ctx) fz_drop_text(ctx, text);
    fz_catch(ctx) fz_rethrow(ctx);
    return outline;
}

bool ofd_push_text_clip(fz_context *ctx, ofd_run *run, pugi::xml_node node, fz_matrix ctm)
{
    fz_path *outline = ofd_new_clip_text_outline(ctx, run, node, &ctm);
    if (!outline)
        return false;
    fz_try(ctx) fz_clip_path(ctx, run->dev, outline, 0, ctm, fz_infinite_rect);
    fz_always(ctx) fz_drop_path(ctx, outline);
    fz_catch(ctx) fz_rethrow(ctx);
    return true;
}

bool ofd_append_text_clip(fz_context *ctx, ofd_run *run, pugi::xml_node node, fz_matrix ctm,
                          fz_path *out)
{
    fz_path *outline = ofd_new_clip_text_outline(ctx, run, node, &ctm);
    if (!outline)
        return false;
    fz_try(ctx)
    {
        fz_transform_path(ctx, outline, ctm);
        fz_walk_path(ctx, outline, &ofd_append_path_walker, out);
    }
    fz_always(ctx) fz_drop_path(ctx, outline);
    fz_catch(ctx) fz_rethrow(ctx);
    return true;
}
