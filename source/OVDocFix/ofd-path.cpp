/*
 * ofd-path.cpp: the AbbreviatedData tokenizer, arcs, PathObject, Boundary
 * and Clips.
 *
 * AbbreviatedData is a list of operators, each followed by its numbers:
 * S or M x y (start a subpath), L x y, Q x1 y1 x2 y2, B x1 y1 x2 y2 x3 y3,
 * A rx ry angle large-arc sweep x y (an SVG arc) and C (close).  Real files
 * run operators together ("CM"), omit spaces between numbers ("1-2") and
 * repeat numbers without repeating the operator, so the tokenizer reads
 * one character class at a time and always moves forward.
 */
#include <float.h>
#include "ofd-imp.h"

#include <math.h>
#include <string.h>

static int ofd_path_arg_count(char op)
{
    switch (op) {
    case 'S': case 'M': case 'L': return 2;
    case 'Q': return 4;
    case 'B': return 6;
    case 'A': return 7;
    default: return 0;
    }
}

struct ofd_path_builder {
    fz_path *path;
    float x0, y0; /* start of the subpath */
    float cx, cy; /* current point */
    bool has_point;
};

static void ofd_path_point(ofd_path_builder *b, float x, float y)
{
    b->cx = x;
    b->cy = y;
    b->has_point = true;
}

/* One piece of an elliptical arc, t1 to t2, as a cubic curve. */
static void ofd_arc_piece(fz_context *ctx, ofd_path_builder *b, double cx, double cy, double rx,
                          double ry, double cphi, double sphi, double t1, double t2)
{
    double k = 4.0 / 3.0 * tan((t2 - t1) / 4);
    double c1 = cos(t1), s1 = sin(t1), c2 = cos(t2), s2 = sin(t2);
    double x1 = cx + rx * c1 * cphi - ry * s1 * sphi, y1 = cy + rx * c1 * sphi + ry * s1 * cphi;
    double dx1 = -rx * s1 * cphi - ry * c1 * sphi, dy1 = -rx * s1 * sphi + ry * c1 * cphi;
    double x2 = cx + rx * c2 * cphi - ry * s2 * sphi, y2 = cy + rx * c2 * sphi + ry * s2 * cphi;
    double dx2 = -rx * s2 * cphi - ry * c2 * sphi, dy2 = -rx * s2 * sphi + ry * c2 * cphi;
    fz_curveto(ctx, b->path, (float)(x1 + k * dx1), (float)(y1 + k * dy1), (float)(x2 - k * dx2),
               (float)(y2 - k * dy2), (float)x2, (float)y2);
}

static double ofd_vector_angle(double ux, double uy, double vx, double vy)
{
    return atan2(ux * vy - uy * vx, ux * vx + uy * vy);
}

/* SVG's endpoint arc (implementation notes of SVG 1.1, F.6.5 and F.6.6). */
static void ofd_path_arc(fz_context *ctx, ofd_path_builder *b, const float *a)
{
    double x0 = b->cx, y0 = b->cy, x = a[5], y = a[6];
    double rx = fabs(a[0]), ry = fabs(a[1]);
    bool large = a[3] != 0, sweep = a[4] != 0;
    if (x0 == x && y0 == y)
        return;
    if (rx == 0 || ry == 0 || !isfinite(rx) || !isfinite(ry)) {
        fz_lineto(ctx, b->path, (float)x, (float)y);
        return;
    }
    double phi = a[2] * M_PI / 180, cphi = cos(phi), sphi = sin(phi);
    double dx2 = (x0 - x) / 2, dy2 = (y0 - y) / 2;
    double x1p = cphi * dx2 + sphi * dy2, y1p = -sphi * dx2 + cphi * dy2;
    double lambda = x1p * x1p / (rx * rx) + y1p * y1p / (ry * ry);
    if (lambda > 1) {
        rx *= sqrt(lambda);
        ry *= sqrt(lambda);
    }
    double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    double coef = den > 0 ? sqrt(fmax(0, num / den)) : 0;
    if (large == sweep)
        coef = -coef;
    double cxp = coef * rx * y1p / ry, cyp = -coef * ry * x1p / rx;
    double cx = cphi * cxp - sphi * cyp + (x0 + x) / 2, cy = sphi * cxp + cphi * cyp + (y0 + y) / 2;
    double t1 = ofd_vector_angle(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry);
    double dt = ofd_vector_angle((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx,
                                 (-y1p - cyp) / ry);
    if (!sweep && dt > 0)
        dt -= 2 * M_PI;
    else if (sweep && dt < 0)
        dt += 2 * M_PI;
    int pieces = (int)ceil(fabs(dt) / (M_PI / 2) - 1e-9);
    if (pieces < 1)
        pieces = 1;
    for (int i = 0; i < pieces; i++)
        ofd_arc_piece(ctx, b, cx, cy, rx, ry, cphi, sphi, t1 + dt * i / pieces,
                      t1 + dt * (i + 1) / pieces);
    /* End exactly where the file says, not where rounding put us. */
    fz_lineto(ctx, b->path, (float)x, (float)y);
}

static void ofd_path_execute(fz_context *ctx, ofd_path_builder *b, char op, const float *a)
{
    if (op != 'S' && op != 'M' && !b->has_point) {
        /* A drawing operator without a start: start at the origin. */
        fz_moveto(ctx, b->path, 0, 0);
        b->x0 = b->y0 = 0;
        ofd_path_point(b, 0, 0);
    }
    switch (op) {
    case 'S':
    case 'M':
        fz_moveto(ctx, b->path, a[0], a[1]);
        b->x0 = a[0];
        b->y0 = a[1];
        ofd_path_point(b, a[0], a[1]);
        break;
    case 'L':
        fz_lineto(ctx, b->path, a[0], a[1]);
        ofd_path_point(b, a[0], a[1]);
        break;
    case 'Q':
        fz_quadto(ctx, b->path, a[0], a[1], a[2], a[3]);
        ofd_path_point(b, a[2], a[3]);
        break;
    case 'B':
        fz_curveto(ctx, b->path, a[0], a[1], a[2], a[3], a[4], a[5]);
        ofd_path_point(b, a[4], a[5]);
        break;
    case 'A':
        ofd_path_arc(ctx, b, a);
        ofd_path_point(b, a[5], a[6]);
        break;
    case 'C':
        fz_closepath(ctx, b->path);
        ofd_path_point(b, b->x0, b->y0);
        break;
    }
}

static int ofd_parse_path_into(fz_context *ctx, ofd_path_builder *b, const char *p,
                               int max_commands)
{
    char op = 0;
    float args[7];
    int nargs = 0, commands = 0;
    while (*p) {
        char c = *p;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            op = (char)(c & ~0x20); /* lower-case operators from lax writers */
            nargs = 0;
            p++;
            if (op == 'C') {
                ofd_path_execute(ctx, b, op, args);
                commands++;
            } else if (ofd_path_arg_count(op) == 0) {
                op = 0; /* unknown: its numbers are skipped */
            }
        } else if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
            char *end = nullptr;
            float v = ofd_strtof(p, &end);
            if (end == p) {
                p++; /* a lone sign or dot */
                continue;
            }
            p = end;
            if (!op || op == 'C')
                continue;
            args[nargs++] = isfinite(v) ? v : 0;
            if (nargs == ofd_path_arg_count(op)) {
                ofd_path_execute(ctx, b, op, args);
                nargs = 0;
                commands++;
            }
        } else {
            p++;
        }
        if (commands > max_commands)
            fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: path of more than %d commands", max_commands);
    }
    return commands;
}

fz_path *ofd_parse_abbreviated_data(fz_context *ctx, const char *data, int max_commands,
                                    int *commands)
{
    ofd_path_builder b = {fz_new_path(ctx), 0, 0, 0, 0, false};
    int n = 0;
    fz_var(n);
    fz_try(ctx) n = ofd_parse_path_into(ctx, &b, data ? data : "", max_commands);
    fz_catch(ctx)
    {
        fz_drop_path(ctx, b.path);
        fz_rethrow(ctx);
    }
    if (commands)
        *commands = n;
    return b.path;
}

/* Parses a path of the page (its rasterising is weighed when it is
 * drawn). */
static fz_path *ofd_parse_charged_path(fz_context *ctx, ofd_run *, const char *data, const char *)
{
    int commands = 0;
    return ofd_parse_abbreviated_data(ctx, data, ofd_default_limits().max_path_commands, &commands);
}

fz_stroke_state *ofd_new_stroke_state(fz_context *ctx, const ofd_line *line)
{
    fz_stroke_state *st = fz_new_stroke_state_with_dash_len(ctx, line->dash_len);
    st->start_cap = st->dash_cap = st->end_cap = line->cap;
    st->linejoin = line->join;
    st->linewidth = line->width;
    st->miterlimit = line->miter;
    st->dash_phase = line->dash_offset;
    st->dash_len = line->dash_len;
    for (int i = 0; i < line->dash_len; i++)
        st->dash_list[i] = line->dash[i];
    return st;
}

const fz_stroke_state *ofd_run_stroke_state(fz_context *ctx, ofd_run *run, const ofd_line *line)
{
    const fz_stroke_state *st = run->stroke;
    if (st && st->start_cap == line->cap && st->dash_cap == line->cap && st->end_cap == line->cap &&
        st->linejoin == line->join && st->linewidth == line->width && st->miterlimit == line->miter &&
        st->dash_phase == line->dash_offset && st->dash_len == line->dash_len &&
        !memcmp(st->dash_list, line->dash, sizeof(float) * (size_t)line->dash_len))
        return st;
    fz_stroke_state *made = ofd_new_stroke_state(ctx, line);
    fz_drop_stroke_state(ctx, run->stroke);
    run->stroke = made;
    return made;
}

void ofd_run_release(fz_context *ctx, ofd_run *run)
{
    fz_drop_stroke_state(ctx, run->stroke);
    run->stroke = nullptr;
    ofd_drop_composite_costs(run);
    ofd_drop_charge_memo(ctx, run);
}

static bool ofd_rule_even_odd(const char *rule)
{
    return !strcasecmp(rule, "Even-Odd") || !strcasecmp(rule, "EvenOdd");
}

/* Fills and strokes a parsed path with the unit's settings. */
static void ofd_paint_path(fz_context *ctx, ofd_run *run, fz_matrix ctm, fz_path *path,
                           const fz_stroke_state *st, const ofd_line &line, bool fill,
                           float alpha, int even_odd)
{
    static const float black[4] = {0, 0, 0, 0};
    /* A shading (or pattern) beside a Value wins: the Value is what a
     * reader without shadings would show. */
    if (fill && line.fill.shading &&
        ofd_paint_shading(ctx, run, path, even_odd, nullptr, ctm, line.fill.shading, alpha)) {
    } else if (fill && !(line.fill.set && line.fill.none)) {
        fz_colorspace *cs = line.fill.set ? line.fill.cs : fz_device_gray(ctx);
        const float *v = line.fill.set ? line.fill.v : black;
        ofd_fill_path(ctx, run, path, even_odd, ctm, cs, v, alpha * line.fill.alpha);
    }
    if (st && line.stroke.shading &&
        ofd_paint_shading(ctx, run, path, 0, st, ctm, line.stroke.shading, alpha)) {
    } else if (st && !(line.stroke.set && line.stroke.none)) {
        fz_colorspace *cs = line.stroke.set ? line.stroke.cs : fz_device_gray(ctx);
        const float *v = line.stroke.set ? line.stroke.v : black;
        ofd_stroke_path(ctx, run, path, st, ctm, cs, v, alpha * line.stroke.alpha);
    }
}

/* Where a path paints, in its own space: its fill's bounds, or its
 * geometry's grown by how far a stroke reaches past it.  A stroke reaches
 * half its width, further at a miter (up to the miter limit) or at a square
 * cap's corner, and is allowed another half width for the renderer's
 * widening of thin lines.  (MuPDF's own stroke bounds assume the worst
 * miter everywhere, which would keep nearly every clip.)  Null when that
 * cannot be told: a hairline is as wide as the device makes it. */
namespace {
/* Whether a stroke of a path can meet itself at a join: a subpath of more
 * than one segment, a closed one, or a curve (drawn as many segments). */
struct ofd_join_walk {
    int segments = 0;
    bool joins = false;
};

void ofd_join_moveto(fz_context *, void *arg, float, float)
{
    static_cast<ofd_join_walk *>(arg)->segments = 0;
}

void ofd_join_lineto(fz_context *, void *arg, float, float)
{
    ofd_join_walk *w = static_cast<ofd_join_walk *>(arg);
    if (++w->segments > 1)
        w->joins = true;
}

void ofd_join_curveto(fz_context *, void *arg, float, float, float, float, float, float)
{
    static_cast<ofd_join_walk *>(arg)->joins = true;
}

void ofd_join_closepath(fz_context *, void *arg)
{
    static_cast<ofd_join_walk *>(arg)->joins = true;
}

bool ofd_path_has_joins(fz_context *ctx, const fz_path *path)
{
    fz_path_walker walker = {};
    walker.moveto = ofd_join_moveto;
    walker.lineto = ofd_join_lineto;
    walker.curveto = ofd_join_curveto;
    walker.closepath = ofd_join_closepath;
    ofd_join_walk w;
    fz_walk_path(ctx, path, &walker, &w);
    return w.joins;
}
} // namespace

static const fz_rect *ofd_path_paint_bounds(fz_context *ctx, const fz_path *path,
                                            const fz_stroke_state *st, fz_rect *out)
{
    *out = fz_bound_path(ctx, path, nullptr, fz_identity);
    if (!st)
        return out;
    if (!(st->linewidth > 0) || out->x0 > out->x1 || out->y0 > out->y1)
        return nullptr;
    float factor = 1;
    /* Rules and ticks are single segments, written with the default miter
     * join and a Boundary a width past their ends: only a join reaches past
     * the caps, and their clips change nothing. */
    if ((st->linejoin == FZ_LINEJOIN_MITER || st->linejoin == FZ_LINEJOIN_MITER_XPS) &&
        st->miterlimit > factor && ofd_path_has_joins(ctx, path))
        factor = st->miterlimit;
    if ((st->start_cap == FZ_LINECAP_SQUARE || st->end_cap == FZ_LINECAP_SQUARE ||
         st->dash_cap == FZ_LINECAP_SQUARE) &&
        factor < 1.4143f)
        factor = 1.4143f;
    const float reach = st->linewidth * 0.5f * (factor + 1);
    if (!(reach < 1e6f))
        return nullptr;
    out->x0 -= reach;
    out->y0 -= reach;
    out->x1 += reach;
    out->y1 += reach;
    return out;
}

namespace {
enum { kDrawParam, kLine, kStroke = kLine + 6, kFill, kAlpha, kRule, kBoundary, kCtm, kVisible, kAttrs };
static_assert(int(kAttrs) == int(OFD_PATH_ATTRS), "the path's attributes");
} // namespace

void ofd_read_path_attrs(pugi::xml_node unit, pugi::xml_attribute *at)
{
    static const char *const names[kAttrs] = {
        "DrawParam", "LineWidth", "Cap",   "Join",  "MiterLimit", "DashOffset", "DashPattern",
        "Stroke",    "Fill",      "Alpha", "Rule",  "Boundary",   "CTM",        "Visible"};
    ofd_read_attrs(unit, names, kAttrs, at);
}

bool ofd_path_visible(const pugi::xml_attribute *at)
{
    return ofd_bool_value(at[kVisible], true);
}

void ofd_draw_path_unit(fz_context *ctx, ofd_run *run, fz_matrix parent, pugi::xml_node unit,
                        const ofd_line *inherited, const pugi::xml_attribute *at)
{
    /* A page may hold a hundred thousand paths: everything drawing one
     * reads of it is gathered in one pass over its attributes (made by the
     * caller) and one over its children. */
    enum { kFillColor, kStrokeColor, kData, kClips, kChildren };
    static const char *const child_names[kChildren] = {"FillColor", "StrokeColor",
                                                       "AbbreviatedData", "Clips"};
    pugi::xml_node child[kChildren];
    ofd_read_children(unit, child_names, kChildren, child);

    ofd_line line = *inherited;
    ofd_apply_unit_line_read(ctx, run, at[kDrawParam], at + kLine, child[kFillColor],
                             child[kStrokeColor], &line);
    const bool stroke = ofd_bool_value(at[kStroke], true);
    const bool fill = ofd_bool_value(at[kFill], false);
    const float alpha = fz_clamp(ofd_float_value(at[kAlpha], 255) / 255.0f, 0, 1);
    const int even_odd = ofd_rule_even_odd(at[kRule].value());
    const char *data = child[kData].child_value();

    /* Only after a call was left out: ordinary pages pay one test. */
    ofd_path_use use;
    if (run->refused > 0) {
        ofd_path_use_of(&use, unit, parent, line);
        if (ofd_path_use_refused(run, use))
            return;
    }
    fz_path *path = ofd_parse_charged_path(ctx, run, data, "a path");
    if (!path)
        return;
    const fz_stroke_state *st = nullptr;
    int clips = 0;
    fz_var(clips);
    fz_try(ctx)
    {
        if (stroke)
            st = ofd_run_stroke_state(ctx, run, &line);
        /* The Boundary clips what a path draws outside it; a path that
         * stays inside (most do: writers make the Boundary its box) needs
         * no clip, and a page of 100,000 paths draws much faster without
         * 100,000 clips. */
        fz_rect bounds;
        const fz_rect *paints = fill || stroke ? ofd_path_paint_bounds(ctx, path, st, &bounds)
                                               : &fz_empty_rect;
        fz_matrix ctm;
        clips = ofd_push_unit_clips_read(ctx, run, parent, unit, at[kBoundary], at[kCtm],
                                         child[kClips], &ctm, paints);
        const int64_t refused = run->refused;
        const int64_t passed = run->passed;
        ofd_paint_path(ctx, run, ctm, path, st, line, fill, alpha, even_odd);
        if (run->refused > refused && run->passed == passed) {
            ofd_path_use_of(&use, unit, parent, line);
            ofd_note_path_use_refused(run, use);
        }
    }
    fz_always(ctx)
    {
        ofd_pop_unit_clips(ctx, run, clips);
        fz_drop_path(ctx, path);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

/* ---- Boundary and Clips ------------------------------------------------ */

static void ofd_clip_rect(fz_context *ctx, ofd_run *run, fz_rect r, fz_matrix ctm)
{
    fz_path *path = fz_new_path(ctx);
    fz_try(ctx)
    {
        fz_rectto(ctx, path, r.x0, r.y0, r.x1, r.y1);
        ofd_clip_path(ctx, run, path, 0, ctm);
    }
    fz_always(ctx) fz_drop_path(ctx, path);
    fz_catch(ctx) fz_rethrow(ctx);
}

/* One Clip: the union of its Areas' paths (text clips are not drawn here).
 * Returns false when the clip has no usable path. */
/* Matrix of a clip Area (its CTM on the clip's base). */
static fz_matrix ofd_clip_area_matrix(pugi::xml_node area, fz_matrix base)
{
    float m[6];
    if (ofd_parse_floats(ofd_attr(area, "CTM").value(), m, 6) == 6)
        return fz_concat(fz_make_matrix(m[0], m[1], m[2], m[3], m[4], m[5]), base);
    return base;
}

/* Matrix of an Area's Path: its Boundary offset and CTM on the area's. */
static fz_matrix ofd_clip_path_matrix(pugi::xml_node shape, fz_matrix actm)
{
    float m[6];
    fz_rect pb;
    if (ofd_parse_box(ofd_attr(shape, "Boundary").value(), &pb))
        actm = fz_pre_translate(actm, pb.x0, pb.y0);
    if (ofd_parse_floats(ofd_attr(shape, "CTM").value(), m, 6) == 6)
        actm = fz_concat(fz_make_matrix(m[0], m[1], m[2], m[3], m[4], m[5]), actm);
    return actm;
}

/* Appending one path to another, its points mapped through a matrix. */
struct ofd_path_append {
    fz_path *dst;
    fz_matrix m;
};

static void ofd_append_moveto(fz_context *ctx, void *arg, float x, float y)
{
    ofd_path_append *a = static_cast<ofd_path_append *>(arg);
    fz_point p = fz_transform_point_xy(x, y, a->m);
    fz_moveto(ctx, a->dst, p.x, p.y);
}

static void ofd_append_lineto(fz_context *ctx, void *arg, float x, float y)
{
    ofd_path_append *a = static_cast<ofd_path_append *>(arg);
    fz_point p = fz_transform_point_xy(x, y, a->m);
    fz_lineto(ctx, a->dst, p.x, p.y);
}

static void ofd_append_curveto(fz_context *ctx, void *arg, float x1, float y1, float x2, float y2,
                               float x3, float y3)
{
    ofd_path_append *a = static_cast<ofd_path_append *>(arg);
    fz_point p1 = fz_transform_point_xy(x1, y1, a->m), p2 = fz_transform_point_xy(x2, y2, a->m),
             p3 = fz_transform_point_xy(x3, y3, a->m);
    fz_curveto(ctx, a->dst, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
}

static void ofd_append_closepath(fz_context *ctx, void *arg)
{
    fz_closepath(ctx, static_cast<ofd_path_append *>(arg)->dst);
}

/* The walker's optional members (quadto, curvetov, curvetoy, rectto) stay
 * null: MuPDF then hands us those segments as plain curves and lines. */
static const fz_path_walker ofd_append_walker = {ofd_append_moveto, ofd_append_lineto,
                                                 ofd_append_curveto, ofd_append_closepath,
                                                 nullptr, nullptr, nullptr, nullptr};

/* A Clip of several Areas shows their union: one path made of every
 * Area's path (or text outline) in device space. */
static bool ofd_push_union_clip(fz_context *ctx, ofd_run *run, pugi::xml_node clip, fz_matrix base)
{
    fz_path *all = fz_new_path(ctx);
    fz_path *one = nullptr;
    bool any = false;
    fz_var(one);
    fz_var(any);
    fz_try(ctx)
    {
        for (pugi::xml_node area = ofd_child(clip, "Area"); area; area = ofd_next(area, "Area")) {
            pugi::xml_node shape = ofd_child(area, "Path");
            if (!shape) {
                pugi::xml_node text = ofd_child(area, "Text");
                if (text && ofd_append_text_clip(ctx, run, text, ofd_clip_area_matrix(area, base), all))
                    any = true;
                continue;
            }
            ofd_path_append append = {all, ofd_clip_path_matrix(shape, ofd_clip_area_matrix(area, base))};
            one = ofd_parse_charged_path(ctx, run, ofd_child(shape, "AbbreviatedData").child_value(),
                                         "a clip");
            if (!one)
                break;
            fz_walk_path(ctx, one, &ofd_append_walker, &append);
            fz_drop_path(ctx, one);
            one = nullptr;
            any = true;
        }
        if (any)
            ofd_clip_path(ctx, run, all, 0, fz_identity);
    }
    fz_always(ctx)
    {
        fz_drop_path(ctx, one);
        fz_drop_path(ctx, all);
    }
    fz_catch(ctx) fz_rethrow(ctx);
    return any;
}

static bool ofd_push_clip(fz_context *ctx, ofd_run *run, pugi::xml_node clip, fz_matrix base)
{
    pugi::xml_node area = ofd_child(clip, "Area");
    if (ofd_next(area, "Area"))
        return ofd_push_union_clip(ctx, run, clip, base);
    pugi::xml_node shape = ofd_child(area, "Path");
    fz_matrix actm = ofd_clip_area_matrix(area, base);
    if (!shape)
        return ofd_child(area, "Text") && ofd_push_text_clip(ctx, run, ofd_child(area, "Text"), actm);
    actm = ofd_clip_path_matrix(shape, actm);
    const char *data = ofd_child(shape, "AbbreviatedData").child_value();
    fz_path *path = ofd_parse_charged_path(ctx, run, data, "a clip");
    if (!path)
        fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: page budget spent");
    const int even_odd = ofd_rule_even_odd(ofd_attr(shape, "Rule").value());
    fz_try(ctx) ofd_clip_path(ctx, run, path, even_odd, actm);
    fz_always(ctx) fz_drop_path(ctx, path);
    fz_catch(ctx) fz_rethrow(ctx);
    return true;
}

void ofd_pop_unit_clips(fz_context *ctx, ofd_run *run, int count)
{
    for (; count > 0; count--) {
        run->clips--;
        fz_pop_clip(ctx, run->dev);
    }
}

/* Clips a unit asks for: its Boundary (when it has an area) and its Clip
 * elements, counted before any is pushed. */
static int ofd_count_unit_clips(pugi::xml_node clips, bool real_box)
{
    int n = real_box ? 1 : 0;
    for (pugi::xml_node c = ofd_child(clips, "Clip"); c; c = ofd_next(c, "Clip"))
        n++;
    return n;
}

/* Whether the Boundary clip changes nothing: what the unit paints (in its
 * own space, before its CTM) lies inside the box, and the box stays a
 * rectangle along the pixel grid, which MuPDF's renderer clips to by
 * whole pixels (a box turned at another angle clips with a soft edge). */
static bool ofd_inside_boundary(const fz_rect *paints, fz_matrix own, fz_rect box, fz_matrix bctm)
{
    if (!paints)
        return false;
    if (fz_is_empty_rect(*paints))
        return true;
    bool grid = (bctm.b == 0 && bctm.c == 0) || (bctm.a == 0 && bctm.d == 0);
    fz_rect r = fz_transform_rect(*paints, own);
    /* The box's width comes back from its two edges a few units of the
     * last place off the one written (a rule written a width past its
     * ends came out 2e-7 mm short); the paint bounds spare a half width
     * more than a stroke reaches, far more than that. */
    const float tx = 4 * FLT_EPSILON * fmaxf(fabsf(box.x0), fabsf(box.x1));
    const float ty = 4 * FLT_EPSILON * fmaxf(fabsf(box.y0), fabsf(box.y1));
    return grid && r.x0 >= -tx && r.y0 >= -ty && r.x1 <= box.x1 - box.x0 + tx && r.y1 <= box.y1 - box.y0 + ty;
}

int ofd_push_unit_clips(fz_context *ctx, ofd_run *run, fz_matrix parent, pugi::xml_node unit,
                        fz_matrix *unit_ctm, const fz_rect *paints)
{
    static const char *const names[] = {"Boundary", "CTM"};
    pugi::xml_attribute at[2];
    ofd_read_attrs(unit, names, 2, at);
    return ofd_push_unit_clips_read(ctx, run, parent, unit, at[0], at[1], ofd_child(unit, "Clips"),
                                    unit_ctm, paints);
}

int ofd_push_unit_clips_read(fz_context *ctx, ofd_run *run, fz_matrix parent,
                             pugi::xml_node unit, pugi::xml_attribute boundary,
                             pugi::xml_attribute ctm, pugi::xml_node clips,
                             fz_matrix *unit_ctm, const fz_rect *paints)
{
    fz_rect box;
    fz_matrix bctm = parent;
    bool has_box = ofd_parse_box(boundary.value(), &box);
    if (has_box)
        bctm = fz_pre_translate(parent, box.x0, box.y0);
    float m[6];
    fz_matrix own = fz_identity;
    if (ofd_parse_floats(ctm.value(), m, 6) == 6)
        own = fz_make_matrix(m[0], m[1], m[2], m[3], m[4], m[5]);
    *unit_ctm = fz_concat(own, bctm);

    /* A boundary of no width or height is a writer's shorthand for
     * "unknown" (lines are written so): clipping to it would hide the
     * object entirely, so only a real area clips. */
    bool real_box = has_box && box.x1 > box.x0 && box.y1 > box.y0 &&
                    !ofd_inside_boundary(paints, own, box, bctm);
    /* Every clip in force costs the renderer a mask of the area drawn: a
     * unit with thousands of clips (or blocks nesting clipped blocks) would
     * need gigabytes.  Such a unit is not drawn at all, rather than drawn
     * without the clips that hide parts of it. */
    const int max_clips = ofd_default_limits().max_clip_depth;
    if (run->clips + ofd_count_unit_clips(clips, real_box) > max_clips) {
        ofd_report_shortfall(ctx, run, "object %u not drawn: more than %d clips in force",
                             ofd_attr_id(unit, "ID"), max_clips);
        fz_throw(ctx, FZ_ERROR_GENERIC, "ofd: more than %d clips in force", max_clips);
    }

    int pushed = 0;
    fz_var(pushed);
    fz_try(ctx)
    {
        if (real_box) {
            ofd_clip_rect(ctx, run, fz_make_rect(0, 0, box.x1 - box.x0, box.y1 - box.y0), bctm);
            pushed++;
            run->clips++;
        }
        fz_matrix cbase = ofd_attr_bool(clips, "TransFlag", false) ? *unit_ctm : bctm;
        for (pugi::xml_node c = ofd_child(clips, "Clip"); c; c = ofd_next(c, "Clip")) {
            if (ofd_push_clip(ctx, run, c, cbase)) {
                pushed++;
                run->clips++;
            }
        }
    }
    fz_catch(ctx)
    {
        ofd_pop_unit_clips(ctx, run, pushed);
        fz_rethrow(ctx);
    }
    return pushed;
}

static void ofd_copy_moveto(fz_context *ctx, void *arg, float x, float y)
{
    fz_moveto(ctx, static_cast<fz_path *>(arg), x, y);
}
static void ofd_copy_lineto(fz_context *ctx, void *arg, float x, float y)
{
    fz_lineto(ctx, static_cast<fz_path *>(arg), x, y);
}
static void ofd_copy_curveto(fz_context *ctx, void *arg, float x1, float y1, float x2, float y2, float x3,
                               float y3)
{
    fz_curveto(ctx, static_cast<fz_path *>(arg), x1, y1, x2, y2, x3, y3);
}
static void ofd_copy_closepath(fz_context *ctx, void *arg)
{
    fz_closepath(ctx, static_cast<fz_path *>(arg));
}
static void ofd_copy_quadto(fz_context *ctx, void *arg, float x1, float y1, float x2, float y2)
{
    fz_quadto(ctx, static_cast<fz_path *>(arg), x1, y1, x2, y2);
}

const fz_path_walker ofd_append_path_walker = {ofd_copy_moveto, ofd_copy_lineto, ofd_copy_curveto,
                                               ofd_copy_closepath, ofd_copy_quadto, nullptr, nullptr,
                                               nullptr};

/* ---- rectangles ---------------------------------------------------------- */

struct ofd_rect_probe {
    fz_matrix m;
    fz_point p[6];
    int n = 0;
    bool other = false; /* a curve, or a second subpath */
    int moves = 0;
};
static void ofd_rect_moveto(fz_context *, void *arg, float x, float y)
{
    ofd_rect_probe *r = static_cast<ofd_rect_probe *>(arg);
    if (++r->moves > 1)
        r->other = true;
    else
        r->p[r->n++] = fz_transform_point_xy(x, y, r->m);
}
static void ofd_rect_lineto(fz_context *, void *arg, float x, float y)
{
    ofd_rect_probe *r = static_cast<ofd_rect_probe *>(arg);
    if (r->n < 6)
        r->p[r->n++] = fz_transform_point_xy(x, y, r->m);
    else
        r->other = true;
}
static void ofd_rect_curveto(fz_context *, void *arg, float, float, float, float, float, float)
{
    static_cast<ofd_rect_probe *>(arg)->other = true;
}
static void ofd_rect_close(fz_context *, void *) {}
static const fz_path_walker ofd_rect_walker = {ofd_rect_moveto, ofd_rect_lineto, ofd_rect_curveto,
                                               ofd_rect_close, nullptr, nullptr, nullptr, nullptr};

bool ofd_path_is_device_rect(fz_context *ctx, const fz_path *path, fz_matrix ctm)
{
    ofd_rect_probe r;
    r.m = ctm;
    fz_try(ctx) fz_walk_path(ctx, path, &ofd_rect_walker, &r);
    fz_catch(ctx) return false;
    int n = r.n;
    if (r.other || n < 4)
        return false;
    if (n >= 5 && fabsf(r.p[n - 1].x - r.p[0].x) < 1e-4f && fabsf(r.p[n - 1].y - r.p[0].y) < 1e-4f)
        n--;
    if (n != 4)
        return false;
    const float eps = 1e-3f;
    for (int i = 0; i < 4; i++) {
        fz_point a = r.p[i], b = r.p[(i + 1) % 4];
        if (fabsf(a.x - b.x) > eps && fabsf(a.y - b.y) > eps)
            return false;
    }
    return true;
}
