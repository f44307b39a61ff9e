/*
 * zel-weigh-device.cpp: the device that weighs the calls MuPDF's PDF
 * interpreter makes (see engine_new_weighing_device).
 *
 * The drawing's clock stops a PDF page between operators, but one path
 * of thirty thousand segments from the page's top to its bottom is one
 * call the rasteriser spends seconds in.  Each path is weighed as the OFD
 * reader weighs its own (ofd_weigh_path), at the device's resolution;
 * everything else passes through unchanged.
 */
#include "zel-drawing-clock.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

double ofd_weigh_path(fz_context *ctx, const fz_path *path, const fz_stroke_state *st, fz_matrix ctm,
                      double scale, fz_rect area);
double ofd_weigh_cover(fz_rect box, double times, double scale, fz_rect area);

namespace {

struct weigh_device {
    fz_device super;
    fz_device *target;
    double scale;
    fz_rect area;
    char shortfall[160];
};

weigh_device *of(fz_device *dev)
{
    return reinterpret_cast<weigh_device *>(dev);
}

/* Whether a call of this weight may be made; noted either way. */
bool fits(weigh_device *w, double work, const char *what)
{
    const bool ok = !(work > ENGINE_CALL_LIMIT);
    engine_drawing_note_call(work, !ok);
    if (!ok && !w->shortfall[0])
        snprintf(w->shortfall, sizeof w->shortfall,
                 "parts not drawn: more than %.0f units of drawing work in one call (at %s)",
                 ENGINE_CALL_LIMIT, what);
    return ok;
}

void w_close(fz_context *, fz_device *)
{
}

void w_fill_path(fz_context *ctx, fz_device *dev, const fz_path *path, int even_odd, fz_matrix ctm,
                 fz_colorspace *cs, const float *color, float alpha, fz_color_params cp)
{
    weigh_device *w = of(dev);
    if (fits(w, ofd_weigh_path(ctx, path, nullptr, ctm, w->scale, w->area), "a path"))
        fz_fill_path(ctx, w->target, path, even_odd, ctm, cs, color, alpha, cp);
}

void w_stroke_path(fz_context *ctx, fz_device *dev, const fz_path *path, const fz_stroke_state *st,
                   fz_matrix ctm, fz_colorspace *cs, const float *color, float alpha, fz_color_params cp)
{
    weigh_device *w = of(dev);
    if (fits(w, ofd_weigh_path(ctx, path, st, ctm, w->scale, w->area), "a path"))
        fz_stroke_path(ctx, w->target, path, st, ctm, cs, color, alpha, cp);
}

/* A clip too heavy to make clips everything: what it holds is not drawn,
 * and the pop that ends it still has its clip. */
void clip_nothing(fz_context *ctx, weigh_device *w)
{
    fz_path *empty = fz_new_path(ctx);
    fz_try(ctx) fz_clip_path(ctx, w->target, empty, 0, fz_identity, fz_empty_rect);
    fz_always(ctx) fz_drop_path(ctx, empty);
    fz_catch(ctx) fz_rethrow(ctx);
}

void w_clip_path(fz_context *ctx, fz_device *dev, const fz_path *path, int even_odd, fz_matrix ctm,
                 fz_rect scissor)
{
    weigh_device *w = of(dev);
    if (fits(w, ofd_weigh_path(ctx, path, nullptr, ctm, w->scale, w->area), "a clip"))
        fz_clip_path(ctx, w->target, path, even_odd, ctm, scissor);
    else
        clip_nothing(ctx, w);
}

void w_clip_stroke_path(fz_context *ctx, fz_device *dev, const fz_path *path, const fz_stroke_state *st,
                        fz_matrix ctm, fz_rect scissor)
{
    weigh_device *w = of(dev);
    if (fits(w, ofd_weigh_path(ctx, path, st, ctm, w->scale, w->area), "a clip"))
        fz_clip_stroke_path(ctx, w->target, path, st, ctm, scissor);
    else
        clip_nothing(ctx, w);
}

void w_fill_text(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, fz_colorspace *cs,
                 const float *color, float alpha, fz_color_params cp)
{
    fz_fill_text(ctx, of(dev)->target, text, ctm, cs, color, alpha, cp);
}

void w_stroke_text(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *st,
                   fz_matrix ctm, fz_colorspace *cs, const float *color, float alpha, fz_color_params cp)
{
    fz_stroke_text(ctx, of(dev)->target, text, st, ctm, cs, color, alpha, cp);
}

void w_clip_text(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, fz_rect scissor)
{
    fz_clip_text(ctx, of(dev)->target, text, ctm, scissor);
}

void w_clip_stroke_text(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *st,
                        fz_matrix ctm, fz_rect scissor)
{
    fz_clip_stroke_text(ctx, of(dev)->target, text, st, ctm, scissor);
}

void w_ignore_text(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm)
{
    fz_ignore_text(ctx, of(dev)->target, text, ctm);
}

void w_fill_shade(fz_context *ctx, fz_device *dev, fz_shade *shade, fz_matrix ctm, float alpha,
                  fz_color_params cp)
{
    weigh_device *w = of(dev);
    /* A shading costs per pixel several times a flat fill. */
    if (fits(w, ofd_weigh_cover(fz_bound_shade(ctx, shade, ctm), 4, w->scale, w->area), "a shading"))
        fz_fill_shade(ctx, w->target, shade, ctm, alpha, cp);
}

void w_fill_image(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, float alpha,
                  fz_color_params cp)
{
    fz_fill_image(ctx, of(dev)->target, image, ctm, alpha, cp);
}

void w_fill_image_mask(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, fz_colorspace *cs,
                       const float *color, float alpha, fz_color_params cp)
{
    fz_fill_image_mask(ctx, of(dev)->target, image, ctm, cs, color, alpha, cp);
}

void w_clip_image_mask(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, fz_rect scissor)
{
    fz_clip_image_mask(ctx, of(dev)->target, image, ctm, scissor);
}

void w_pop_clip(fz_context *ctx, fz_device *dev)
{
    fz_pop_clip(ctx, of(dev)->target);
}

void w_begin_mask(fz_context *ctx, fz_device *dev, fz_rect area, int luminosity, fz_colorspace *cs,
                  const float *bc, fz_color_params cp)
{
    fz_begin_mask(ctx, of(dev)->target, area, luminosity, cs, bc, cp);
}

void w_end_mask(fz_context *ctx, fz_device *dev)
{
    fz_end_mask(ctx, of(dev)->target);
}

void w_begin_group(fz_context *ctx, fz_device *dev, fz_rect area, fz_colorspace *cs, int isolated,
                   int knockout, int blendmode, float alpha)
{
    fz_begin_group(ctx, of(dev)->target, area, cs, isolated, knockout, blendmode, alpha);
}

void w_end_group(fz_context *ctx, fz_device *dev)
{
    fz_end_group(ctx, of(dev)->target);
}

int w_begin_tile(fz_context *ctx, fz_device *dev, fz_rect area, fz_rect view, float xstep, float ystep,
                 fz_matrix ctm, int id)
{
    return fz_begin_tile_id(ctx, of(dev)->target, area, view, xstep, ystep, ctm, id);
}

void w_end_tile(fz_context *ctx, fz_device *dev)
{
    fz_end_tile(ctx, of(dev)->target);
}

void w_render_flags(fz_context *ctx, fz_device *dev, int set, int clear)
{
    fz_render_flags(ctx, of(dev)->target, set, clear);
}

void w_set_default_colorspaces(fz_context *ctx, fz_device *dev, fz_default_colorspaces *dcs)
{
    fz_set_default_colorspaces(ctx, of(dev)->target, dcs);
}

void w_begin_layer(fz_context *ctx, fz_device *dev, const char *name)
{
    fz_begin_layer(ctx, of(dev)->target, name);
}

void w_end_layer(fz_context *ctx, fz_device *dev)
{
    fz_end_layer(ctx, of(dev)->target);
}

} // namespace

fz_device *engine_new_weighing_device(fz_context *ctx, fz_device *target, double scale, fz_rect area)
{
    weigh_device *w = fz_new_derived_device(ctx, weigh_device);
    w->target = target;
    w->scale = scale;
    w->area = area;
    w->shortfall[0] = 0;
    w->super.close_device = w_close;
    w->super.fill_path = w_fill_path;
    w->super.stroke_path = w_stroke_path;
    w->super.clip_path = w_clip_path;
    w->super.clip_stroke_path = w_clip_stroke_path;
    w->super.fill_text = w_fill_text;
    w->super.stroke_text = w_stroke_text;
    w->super.clip_text = w_clip_text;
    w->super.clip_stroke_text = w_clip_stroke_text;
    w->super.ignore_text = w_ignore_text;
    w->super.fill_shade = w_fill_shade;
    w->super.fill_image = w_fill_image;
    w->super.fill_image_mask = w_fill_image_mask;
    w->super.clip_image_mask = w_clip_image_mask;
    w->super.pop_clip = w_pop_clip;
    w->super.begin_mask = w_begin_mask;
    w->super.end_mask = w_end_mask;
    w->super.begin_group = w_begin_group;
    w->super.end_group = w_end_group;
    w->super.begin_tile = w_begin_tile;
    w->super.end_tile = w_end_tile;
    w->super.render_flags = w_render_flags;
    w->super.set_default_colorspaces = w_set_default_colorspaces;
    w->super.begin_layer = w_begin_layer;
    w->super.end_layer = w_end_layer;
    return &w->super;
}

const char *engine_weighing_shortfall(fz_device *dev)
{
    return dev ? of(dev)->shortfall : "";
}
