/*
 * ofd-shade.cpp: shaded fills (AxialShd, RadialShd, GouraudShd,
 * LaGourandShd) and patterns.
 *
 * A shading sits inside a colour element (FillColor) in place of a Value.
 * Axial and radial shadings give their colour stops as Segment elements
 * (Position 0-1, a Color child); Extend says whether the first (1), the
 * last (2) or both (3) colours go on past the ends.  Gouraud shadings give
 * triangles as Point elements (X, Y, EdgeFlag as in PDF's free-form mesh,
 * a Color child); the lattice form LaGourandShd gives VerticesPerRow points
 * per row.  Coordinates are in the object's own space.  Each becomes a
 * MuPDF shading drawn through a clip of the object's path.  A Pattern is
 * drawn as the solid colour of its first coloured cell content, else grey.
 */
#include "ofd-imp.h"

#include <math.h>
#include <string.h>

/* Points of a mesh shading that are read; more are ignored. */
#define OFD_MAX_MESH_POINTS 100000

struct ofd_stop {
    float t;
    float v[FZ_MAX_COLORS];
    float alpha;
};

static bool ofd_read_point(const char *text, float *x, float *y)
{
    float v[2];
    if (ofd_parse_floats(text, v, 2) != 2 || !isfinite(v[0]) || !isfinite(v[1]))
        return false;
    *x = v[0];
    *y = v[1];
    return true;
}

/* The colour of a Segment or Point: its Color child.  The colour space of
 * the first stop is the shading's; stops in another space are converted. */
static void ofd_stop_color(fz_context *ctx, ofd_run *run, pugi::xml_node color, fz_colorspace *cs,
                           float *v, float *alpha)
{
    ofd_color c;
    ofd_parse_color(ctx, run, color, &c);
    int n = fz_colorspace_n(ctx, cs);
    for (int i = 0; i < n; i++)
        v[i] = 0;
    *alpha = c.alpha;
    if (!c.set || c.none || !c.cs)
        return;
    if (c.cs == cs)
        memcpy(v, c.v, sizeof(float) * (size_t)n);
    else
        fz_convert_color(ctx, c.cs, c.v, cs, v, nullptr, fz_default_color_params);
}

static fz_colorspace *ofd_first_stop_space(fz_context *ctx, ofd_run *run, pugi::xml_node shd,
                                           const char *item)
{
    ofd_color c;
    pugi::xml_node first = ofd_child(ofd_child(shd, item), "Color");
    if (first)
        ofd_parse_color(ctx, run, first, &c);
    return c.set && !c.none && c.cs ? c.cs : fz_device_rgb(ctx);
}

static fz_shade *ofd_new_shade(fz_context *ctx, fz_colorspace *cs, int type)
{
    fz_shade *shade = fz_malloc_struct(ctx, fz_shade);
    FZ_INIT_STORABLE(shade, 1, fz_drop_shade_imp);
    shade->colorspace = fz_keep_colorspace(ctx, cs);
    shade->bbox = fz_infinite_rect;
    shade->matrix = fz_identity;
    shade->type = type;
    return shade;
}

/* How many times the stops repeat along a shading of that length: MapType
 * "Repeat" and "Reflect" run the stops every MapUnit; at most 32 runs fit
 * the function's 256 samples. */
static float ofd_map_repeats(pugi::xml_node shd, float length)
{
    const char *type = ofd_attr(shd, "MapType").value();
    float unit = ofd_attr_float(shd, "MapUnit", 0);
    if ((strcmp(type, "Repeat") && strcmp(type, "Reflect")) || !(unit > 0) || !(length > unit))
        return 1;
    return fminf(length / unit, 32);
}

/* Samples the Segment stops into the shading's 256-entry function, the
 * stops running `repeats` times (mirrored every other time for Reflect). */
static void ofd_fill_function(fz_context *ctx, ofd_run *run, pugi::xml_node shd, fz_shade *shade,
                              float repeats)
{
    bool reflect = !strcmp(ofd_attr(shd, "MapType").value(), "Reflect");
    int n = fz_colorspace_n(ctx, shade->colorspace);
    ofd_stop stops[64];
    int count = 0;
    for (pugi::xml_node s = ofd_child(shd, "Segment"); s && count < 64; s = ofd_next(s, "Segment")) {
        ofd_stop &st = stops[count];
        st.t = ofd_attr_float(s, "Position", -1);
        ofd_stop_color(ctx, run, ofd_child(s, "Color"), shade->colorspace, st.v, &st.alpha);
        count++;
    }
    if (count == 0) {
        stops[0] = {0, {0}, 1};
        count = 1;
    }
    /* Stops without a Position are spread evenly; positions never go back. */
    for (int i = 0; i < count; i++) {
        if (stops[i].t < 0 || stops[i].t > 1 || !isfinite(stops[i].t))
            stops[i].t = count > 1 ? (float)i / (float)(count - 1) : 0;
        if (i > 0 && stops[i].t < stops[i - 1].t)
            stops[i].t = stops[i - 1].t;
    }
    shade->use_function = 1;
    for (int k = 0; k < 256; k++) {
        float t = k / 255.0f;
        if (repeats > 1) {
            float run_t = t * repeats;
            float whole = floorf(run_t);
            t = run_t - whole;
            if (k == 255 && t == 0)
                t = 1; /* the end of the last run */
            if (reflect && ((long)whole % 2) == 1)
                t = 1 - t;
        }
        int j = 0;
        while (j < count - 1 && stops[j + 1].t < t)
            j++;
        const ofd_stop &a = stops[j];
        const ofd_stop &b = stops[j + 1 < count ? j + 1 : j];
        float span = b.t - a.t;
        float f = t <= a.t ? 0 : (span > 0 ? fz_clamp((t - a.t) / span, 0, 1) : 1);
        for (int i = 0; i < n; i++)
            shade->function[k][i] = a.v[i] + (b.v[i] - a.v[i]) * f;
        shade->function[k][n] = a.alpha + (b.alpha - a.alpha) * f;
    }
}

static void ofd_set_extend(pugi::xml_node shd, fz_shade *shade)
{
    int extend = ofd_attr_int(shd, "Extend", 0, 0, 3);
    shade->u.l_or_r.extend[0] = (extend & 1) != 0;
    shade->u.l_or_r.extend[1] = (extend & 2) != 0;
}

static fz_shade *ofd_new_axial(fz_context *ctx, ofd_run *run, pugi::xml_node shd)
{
    float x0, y0, x1, y1;
    if (!ofd_read_point(ofd_attr(shd, "StartPoint").value(), &x0, &y0) ||
        !ofd_read_point(ofd_attr(shd, "EndPoint").value(), &x1, &y1))
        return nullptr;
    fz_shade *shade = ofd_new_shade(ctx, ofd_first_stop_space(ctx, run, shd, "Segment"), FZ_LINEAR);
    fz_try(ctx)
    {
        ofd_fill_function(ctx, run, shd, shade, ofd_map_repeats(shd, hypotf(x1 - x0, y1 - y0)));
        ofd_set_extend(shd, shade);
        shade->u.l_or_r.coords[0][0] = x0;
        shade->u.l_or_r.coords[0][1] = y0;
        shade->u.l_or_r.coords[1][0] = x1;
        shade->u.l_or_r.coords[1][1] = y1;
    }
    fz_catch(ctx)
    {
        fz_drop_shade(ctx, shade);
        fz_rethrow(ctx);
    }
    return shade;
}

static fz_shade *ofd_new_radial(fz_context *ctx, ofd_run *run, pugi::xml_node shd)
{
    float x0, y0, x1, y1;
    if (!ofd_read_point(ofd_attr(shd, "StartPoint").value(), &x0, &y0) ||
        !ofd_read_point(ofd_attr(shd, "EndPoint").value(), &x1, &y1))
        return nullptr;
    float r0 = fmaxf(0, ofd_attr_float(shd, "StartRadius", 0));
    float r1 = fmaxf(0, ofd_attr_float(shd, "EndRadius", 0));
    if (!isfinite(r0) || !isfinite(r1))
        return nullptr;
    fz_shade *shade = ofd_new_shade(ctx, ofd_first_stop_space(ctx, run, shd, "Segment"), FZ_RADIAL);
    fz_try(ctx)
    {
        ofd_fill_function(ctx, run, shd, shade,
                          ofd_map_repeats(shd, fmaxf(fabsf(r1 - r0), hypotf(x1 - x0, y1 - y0))));
        ofd_set_extend(shd, shade);
        float c[2][3] = {{x0, y0, r0}, {x1, y1, r1}};
        memcpy(shade->u.l_or_r.coords, c, sizeof c);
    }
    fz_catch(ctx)
    {
        fz_drop_shade(ctx, shade);
        fz_rethrow(ctx);
    }
    return shade;
}

/* ---- meshes ------------------------------------------------------------ */

static void ofd_put_be(fz_context *ctx, fz_buffer *buf, uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; i--)
        fz_append_byte(ctx, buf, (int)((v >> (8 * i)) & 0xff));
}

/* Writes the points as a mesh stream: an 8-bit flag (type 4 only), 32-bit
 * coordinates over the points' range and 16-bit components. */
static void ofd_write_mesh(fz_context *ctx, ofd_run *run, pugi::xml_node shd, fz_shade *shade,
                           bool flags)
{
    int n = fz_colorspace_n(ctx, shade->colorspace);
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int count = 0;
    for (pugi::xml_node p = ofd_child(shd, "Point"); p && count < OFD_MAX_MESH_POINTS;
         p = ofd_next(p, "Point"), count++) {
        float x = ofd_attr_float(p, "X", 0), y = ofd_attr_float(p, "Y", 0);
        if (!isfinite(x) || !isfinite(y) || fabsf(x) > 1e6f || fabsf(y) > 1e6f)
            fz_throw(ctx, FZ_ERROR_SYNTAX, "ofd: shading point out of range");
        x0 = count ? fminf(x0, x) : x;
        x1 = count ? fmaxf(x1, x) : x;
        y0 = count ? fminf(y0, y) : y;
        y1 = count ? fmaxf(y1, y) : y;
    }
    if (x1 <= x0)
        x1 = x0 + 1;
    if (y1 <= y0)
        y1 = y0 + 1;
    shade->u.m.x0 = x0;
    shade->u.m.x1 = x1;
    shade->u.m.y0 = y0;
    shade->u.m.y1 = y1;
    shade->u.m.bpflag = 8;
    shade->u.m.bpcoord = 32;
    shade->u.m.bpcomp = 16;
    for (int i = 0; i < n; i++) {
        shade->u.m.c0[i] = 0;
        shade->u.m.c1[i] = 1;
    }
    shade->buffer = fz_malloc_struct(ctx, fz_compressed_buffer);
    shade->buffer->params.type = FZ_IMAGE_RAW;
    fz_buffer *buf = shade->buffer->buffer = fz_new_buffer(ctx, (size_t)count * (5 + 8 + 2 * n));
    int i = 0;
    for (pugi::xml_node p = ofd_child(shd, "Point"); p && i < count; p = ofd_next(p, "Point"), i++) {
        float x = ofd_attr_float(p, "X", 0), y = ofd_attr_float(p, "Y", 0);
        float v[FZ_MAX_COLORS], alpha;
        ofd_stop_color(ctx, run, ofd_child(p, "Color"), shade->colorspace, v, &alpha);
        if (flags) {
            int flag = ofd_attr_int(p, "EdgeFlag", 0, 0, 2);
            /* The first triangle has no edge to share. */
            ofd_put_be(ctx, buf, i < 3 ? 0 : (uint32_t)fz_clampi(flag, 0, 2), 1);
        }
        ofd_put_be(ctx, buf, (uint32_t)((double)(x - x0) / (x1 - x0) * 4294967295.0), 4);
        ofd_put_be(ctx, buf, (uint32_t)((double)(y - y0) / (y1 - y0) * 4294967295.0), 4);
        for (int k = 0; k < n; k++)
            ofd_put_be(ctx, buf, (uint32_t)(fz_clamp(v[k], 0, 1) * 65535.0f), 2);
    }
}

static fz_shade *ofd_new_mesh(fz_context *ctx, ofd_run *run, pugi::xml_node shd, bool lattice)
{
    int rows_of = ofd_attr_int(shd, "VerticesPerRow", 0, 0, OFD_MAX_MESH_POINTS);
    if (lattice && rows_of < 2)
        return nullptr;
    if (!ofd_child(shd, "Point"))
        return nullptr;
    fz_shade *shade = ofd_new_shade(ctx, ofd_first_stop_space(ctx, run, shd, "Point"),
                                    lattice ? FZ_MESH_TYPE5 : FZ_MESH_TYPE4);
    fz_try(ctx)
    {
        shade->u.m.vprow = lattice ? rows_of : 0;
        ofd_write_mesh(ctx, run, shd, shade, !lattice);
    }
    fz_catch(ctx)
    {
        fz_drop_shade(ctx, shade);
        fz_rethrow(ctx);
    }
    return shade;
}

/* ---- filling ----------------------------------------------------------- */

static fz_shade *ofd_new_shading_of(fz_context *ctx, ofd_run *run, pugi::xml_node color)
{
    pugi::xml_node shd;
    if ((shd = ofd_child(color, "AxialShd")))
        return ofd_new_axial(ctx, run, shd);
    if ((shd = ofd_child(color, "RadialShd")))
        return ofd_new_radial(ctx, run, shd);
    if ((shd = ofd_child(color, "GouraudShd")))
        return ofd_new_mesh(ctx, run, shd, false);
    if ((shd = ofd_child(color, "LaGourandShd")))
        return ofd_new_mesh(ctx, run, shd, true);
    return nullptr;
}

/* The colour a Pattern stands for: the first FillColor or StrokeColor
 * with a Value in its cell content. */
static bool ofd_pattern_color(fz_context *ctx, ofd_run *run, pugi::xml_node pattern,
                              ofd_color *out)
{
    int visited = 0;
    for (pugi::xml_node n = pattern; n && visited < 10000;
         n = n.first_child() ? n.first_child() : n.next_sibling(), visited++) {
        if (n.type() != pugi::node_element)
            continue;
        const char *name = ofd_local_name(n);
        if ((!strcmp(name, "FillColor") || !strcmp(name, "StrokeColor")) && ofd_attr(n, "Value")) {
            ofd_parse_color(ctx, run, n, out);
            return out->set && !out->none;
        }
    }
    return false;
}

bool ofd_paint_shading(fz_context *ctx, ofd_run *run, fz_path *path, int even_odd,
                       const fz_stroke_state *stroke, fz_matrix ctm, pugi::xml_node color,
                       float alpha)
{
    if (!color)
        return false;
    pugi::xml_node pattern = ofd_child(color, "Pattern");
    if (pattern) {
        ofd_color c;
        static const float grey[1] = {0.5f};
        bool found = ofd_pattern_color(ctx, run, pattern, &c);
        fz_colorspace *cs = found ? c.cs : fz_device_gray(ctx);
        const float *v = found ? c.v : grey;
        float a = alpha * (found ? c.alpha : 1);
        if (stroke)
            ofd_stroke_path(ctx, run, path, stroke, ctm, cs, v, a);
        else
            ofd_fill_path(ctx, run, path, even_odd, ctm, cs, v, a);
        return true;
    }
    fz_shade *shade = ofd_new_shading_of(ctx, run, color);
    if (!shade)
        return false;
    float a = alpha * fz_clamp(ofd_attr_float(color, "Alpha", 255) / 255.0f, 0, 1);
    fz_try(ctx)
    {
        if (stroke)
            ofd_clip_stroke_path(ctx, run, path, stroke, ctm);
        else
            ofd_clip_path(ctx, run, path, even_odd, ctm);
        fz_try(ctx) ofd_fill_shade(ctx, run, shade, ctm, a);
        fz_always(ctx) fz_pop_clip(ctx, run->dev);
        fz_catch(ctx) fz_rethrow(ctx);
    }
    fz_always(ctx) fz_drop_shade(ctx, shade);
    fz_catch(ctx) fz_rethrow(ctx);
    return true;
}

bool ofd_fill_shading(fz_context *ctx, ofd_run *run, fz_path *path, int even_odd, fz_matrix ctm,
                      pugi::xml_node color, float alpha)
{
    return ofd_paint_shading(ctx, run, path, even_odd, nullptr, ctm, color, alpha);
}
