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
#include "ofd-imp.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

namespace {

struct weigh_device {
    fz_device super;
    fz_device *target;
    double scale;
    fz_rect area;
    char shortfall[160];
    /* Measures texts: the glyphs' outlines kept for the document, and
     * what this drawing has rasterised. */
    ofd_run run;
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

void w_drop(fz_context *ctx, fz_device *dev)
{
    ofd_run_release(ctx, &of(dev)->run);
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
    if (fits(w, ofd_weigh_path(ctx, path, nullptr, ctm, w->scale, w->area, true), "a clip"))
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

/* Texts are weighed glyph by glyph as the OFD reader weighs its own:
 * a glyph too heavy by itself is left out, and a text whose glyphs weigh
 * more than a piece is made several calls, so that the clock can end it
 * between them (one call of tens of thousands of glyphs stacked at one
 * spot, each rasterised anew, is a minute in the rasteriser). */
/* Reading a glyph's outline to weigh it costs about what the rasteriser
 * then spends on a small glyph: body text and headings are not weighed.
 * Their glyphs are small and of a font program small enough that all its
 * outlines rasterised once cost well under a second; a long text of them
 * is made in pieces, so that the clock can end it between them (MuPDF's
 * glyph cache may let glyphs go before they come again). */
const int64_t kLightPieceGlyphs = 512;
const double kLightTextEm = 64; /* device pixels */
const size_t kLightFontBytes = 512 * 1024;

/* The text's glyphs, when all are light in the sense above; else -1. */
int64_t light_glyphs(fz_context *ctx, const weigh_device *w, const fz_text *text, fz_matrix ctm)
{
    int64_t glyphs = 0;
    for (const fz_text_span *span = text->head; span; span = span->next) {
        fz_font *font = span->font;
        if (!font || font->t3procs || !font->buffer || font->buffer->len > kLightFontBytes ||
            !fz_font_ft_face(ctx, font))
            return -1;
        const fz_matrix m = fz_concat(span->trm, ctm);
        const double em = sqrt(fabs((double)m.a * m.d - (double)m.b * m.c)) * w->scale;
        if (!(em <= kLightTextEm))
            return -1;
        glyphs += span->len;
    }
    return glyphs;
}

/* Texts are otherwise weighed glyph by glyph as the OFD reader weighs its
 * own: a glyph too heavy by itself is left out, and a text whose glyphs
 * weigh more than a piece is made several calls (one call of tens of
 * thousands of large glyphs stacked at one spot is a minute in the
 * rasteriser). */
void w_fill_text(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, fz_colorspace *cs,
                 const float *color, float alpha, fz_color_params cp)
{
    weigh_device *w = of(dev);
    const int64_t glyphs = light_glyphs(ctx, w, text, ctm);
    if (glyphs < 0) {
        ofd_fill_text(ctx, &w->run, text, ctm, cs, color, alpha, cp);
        return;
    }
    if (glyphs <= kLightPieceGlyphs) {
        fz_fill_text(ctx, w->target, text, ctm, cs, color, alpha, cp);
        return;
    }
    for (int64_t from = 0; from < glyphs && !ofd_run_stopped(&w->run); from += kLightPieceGlyphs)
        ofd_fill_text_piece(ctx, &w->run, text, from, from + kLightPieceGlyphs, ctm, cs, color, alpha, cp);
}

void w_stroke_text(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *st,
                   fz_matrix ctm, fz_colorspace *cs, const float *color, float alpha, fz_color_params cp)
{
    ofd_stroke_text(ctx, &of(dev)->run, text, st, ctm, cs, color, alpha, cp);
}

void w_clip_text(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, fz_rect scissor)
{
    weigh_device *w = of(dev);
    if (fits(w, ofd_text_clip_work(ctx, &w->run, text, ctm), "a text clip"))
        fz_clip_text(ctx, w->target, text, ctm, scissor);
    else
        clip_nothing(ctx, w);
}

void w_clip_stroke_text(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *st,
                        fz_matrix ctm, fz_rect scissor)
{
    weigh_device *w = of(dev);
    if (ofd_charge_text_outline(ctx, &w->run, text, ctm, st, "a text clip"))
        fz_clip_stroke_text(ctx, w->target, text, st, ctm, scissor);
    else
        clip_nothing(ctx, w);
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
    weigh_device *w = of(dev);
    if (ofd_charge_picture(ctx, &w->run, image, ctm))
        fz_fill_image(ctx, w->target, image, ctm, alpha, cp);
}

void w_fill_image_mask(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, fz_colorspace *cs,
                       const float *color, float alpha, fz_color_params cp)
{
    weigh_device *w = of(dev);
    if (ofd_charge_picture(ctx, &w->run, image, ctm))
        fz_fill_image_mask(ctx, w->target, image, ctm, cs, color, alpha, cp);
}

void w_clip_image_mask(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, fz_rect scissor)
{
    weigh_device *w = of(dev);
    if (ofd_charge_picture(ctx, &w->run, image, ctm))
        fz_clip_image_mask(ctx, w->target, image, ctm, scissor);
    else
        clip_nothing(ctx, w);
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

fz_device *engine_new_weighing_device(fz_context *ctx, fz_device *target, double scale, fz_rect area,
                                      struct ofd_glyph_shapes **glyphs)
{
    weigh_device *w = fz_new_derived_device(ctx, weigh_device);
    w->target = target;
    w->scale = scale;
    w->area = area;
    w->shortfall[0] = 0;
    w->run = ofd_run{};
    w->run.dev = target;
    w->run.area = area;
    const double size = (double)(area.x1 - area.x0) * (area.y1 - area.y0);
    w->run.area_size = fz_is_empty_rect(area) || !isfinite(size) ? 0 : (float)size;
    w->run.scale = w->run.area_size > 0 && scale > 0 ? scale : 0;
    if (fz_cookie *cookie = engine_drawing_cookie())
        w->run.clock_abort = &cookie->abort;
    w->run.glyph_store = glyphs;
    w->run.shortfall_out = w->shortfall;
    w->run.shortfall_size = sizeof w->shortfall;
    w->super.close_device = w_close;
    w->super.drop_device = w_drop;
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
