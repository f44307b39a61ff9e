/*
 * zel-pdf-out-device.cpp: the device in front of MuPDF's PDF writer.
 *
 * MuPDF 1.21's PDF-writing device (pdf_page_write) writes paths, images,
 * text and clips of paths and text as PDF content, but:
 * - drops shadings and tiles, and writes image masks as plain grey images;
 * - writes soft masks and transparency groups with broken matrices and
 *   bounding boxes and without their opacity;
 * - clips to the inside of a path where a stroke clip was asked for;
 * - strokes text with whatever line width is current, and writes "ignored"
 *   (invisible) text as visible text;
 * - refuses fonts it cannot embed (collections such as Debian's ".ttc" CJK
 *   fonts).
 * This device turns each of those into what the writer gets right:
 * shadings become PDF shadings (zel-pdf-out-shade.cpp) where one draws
 * them as the reader does; other shadings and image masks become pictures
 * of just that object, clipped to their bounds; soft masks, stroke clips, image-mask clips and tiles become
 * one picture of everything they cover; a group's opacity multiplies into
 * the opacity of what it holds, and a group that multiplies with the page
 * (highlights, seal pictures) has what it holds written with
 * /BM /Multiply; stroked text becomes its stroked outlines
 * over invisible text, and ignored text is written invisible (opacity 0),
 * so that both are still read as text.  Every font is written through its
 * replacement (a subset) when it has one.
 *
 * The same device first runs without a target over every page, to learn
 * which glyphs of which font the pages use and which characters they stand
 * for (engine_pdf_fonts), so that the fonts can be cut before any page is
 * written.
 *
 * Its state holds C++ containers on the heap only: MuPDF calls it from C,
 * and nothing with a destructor crosses a fz_try.
 */
#include "zel-convert.h"
#include "ofd-imp.h"
#include "zel-drawing-clock.h"

#include <math.h>
#include <stdio.h>

#include <new>

/* Largest picture made for one object or group, in pixels: beyond it the
 * resolution drops. */
#define ENGINE_MAX_PICTURE_PIXELS (48 * 1024 * 1024)

struct engine_pdf_filter {
    fz_device super;
    fz_device *target;     /* the PDF writer; null while collecting */
    engine_pdf_page_out *out; /* the page it writes */
    engine_pdf_fonts *fonts;
    float dpi;
    fz_rect page;
    std::vector<fz_rect> *clips; /* bounds of the clips in force */
    std::vector<float> *alphas;  /* opacity of the groups open */
    std::vector<int> *blends;    /* and their blend modes */
    /* Calls that become one picture are recorded here until the call that
     * opened the recording is closed (capture_depth back to 0).  While
     * collecting, they are only counted. */
    int capture_depth;
    fz_display_list *capture_list;
    fz_device *capture;
    fz_rect capture_area;
    /* The composite units' forms, and whether the tile a form's use is
     * marked with is open (its end is the mark's). */
    engine_pdf_forms *forms;
    bool in_form_use;
    char shortfall[160]; /* what the filter left out, the first */
};

static engine_pdf_filter *engine_filter(fz_device *dev)
{
    return reinterpret_cast<engine_pdf_filter *>(dev);
}

/* Notes what the page leaves out (the first reason stays). */
static void engine_filter_left_out(engine_pdf_filter *f, const char *reason)
{
    if (reason && reason[0] && !f->shortfall[0])
        snprintf(f->shortfall, sizeof f->shortfall, "%s", reason);
}

const char *engine_pdf_filter_shortfall(fz_device *filter)
{
    return filter ? engine_filter(filter)->shortfall : "";
}

static fz_rect engine_clip_bounds(engine_pdf_filter *f)
{
    return f->clips->empty() ? f->page : f->clips->back();
}

static void engine_push_clip_bounds(fz_context *ctx, engine_pdf_filter *f, fz_rect r)
{
    fz_rect in = fz_intersect_rect(r, engine_clip_bounds(f));
    engine_cpp(ctx, [&] { f->clips->push_back(in); });
}

/* The opacity written for something of the given opacity inside the
 * groups open: theirs multiplied in, marked when one of them multiplies
 * with the page (see engine_pdf_fonts::multiply_alphas). */
static float engine_target_alpha(fz_context *ctx, engine_pdf_filter *f, float alpha)
{
    float a = alpha;
    bool multiply = false;
    for (size_t i = 0; i < f->alphas->size(); i++) {
        a *= (*f->alphas)[i];
        multiply = multiply || (*f->blends)[i] == FZ_BLEND_MULTIPLY;
    }
    if (!multiply || !f->target || !(a > 0))
        return a;
    float marked = nextafterf(nextafterf(a, 0), 0);
    engine_cpp(ctx, [&] { f->fonts->multiply_alphas[marked] = a; });
    return marked;
}

void engine_mark_multiply(fz_context *ctx, pdf_obj *resources, engine_pdf_fonts *fonts)
{
    engine_mark_blend_states(ctx, resources, fonts);
    fonts->multiply_alphas.clear();
}

void engine_mark_blend_states(fz_context *ctx, pdf_obj *resources, engine_pdf_fonts *fonts)
{
    if (fonts->multiply_alphas.empty())
        return;
    pdf_obj *states = pdf_dict_get(ctx, resources, PDF_NAME(ExtGState));
    int n = pdf_dict_len(ctx, states);
    for (int i = 0; i < n; i++) {
        pdf_obj *gs = pdf_dict_get_val(ctx, states, i);
        pdf_obj *key = pdf_dict_get(ctx, gs, PDF_NAME(ca)) ? PDF_NAME(ca) : PDF_NAME(CA);
        pdf_obj *value = pdf_dict_get(ctx, gs, key);
        auto it = value ? fonts->multiply_alphas.find(pdf_to_real(ctx, value)) : fonts->multiply_alphas.end();
        if (it != fonts->multiply_alphas.end()) {
            pdf_dict_put_real(ctx, gs, key, it->second);
            pdf_dict_put(ctx, gs, PDF_NAME(BM), PDF_NAME(Multiply));
        } else {
            pdf_dict_put(ctx, gs, PDF_NAME(BM), PDF_NAME(Normal));
        }
    }
}

/* ---- glyphs ------------------------------------------------------------- */

/* Notes the glyphs of the text and the characters each stands for. */
static void engine_collect_text(fz_context *ctx, engine_pdf_filter *f, const fz_text *text)
{
    engine_cpp(ctx, [&] {
        for (fz_text_span *span = text->head; span; span = span->next) {
            engine_font_use &use = f->fonts->uses[span->font];
            int last = -1;
            bool fresh = false; /* the glyph's characters are being read now */
            for (int i = 0; i < span->len; i++) {
                const fz_text_item &it = span->items[i];
                if (it.gid >= 0) {
                    last = it.gid;
                    use.glyphs.insert(it.gid);
                    fresh = it.ucs >= 0 && use.text.find(it.gid) == use.text.end();
                    if (fresh)
                        use.text[it.gid].push_back(it.ucs);
                } else if (last >= 0 && fresh && it.ucs >= 0) {
                    /* Further characters of a ligature. */
                    use.text[last].push_back(it.ucs);
                }
            }
        }
    });
}

/* The font written for a span's font, and whether it is drawn as paths;
 * *ids: the glyph IDs in the font written when they are new (else null). */
static fz_font *engine_written_font(engine_pdf_filter *f, fz_font *font, bool *outline,
                                    const engine_glyph_ids **ids)
{
    auto it = f->fonts->uses.find(font);
    *outline = it != f->fonts->uses.end() && it->second.outline_only;
    *ids = nullptr;
    if (it == f->fonts->uses.end() || !it->second.replacement)
        return font;
    *ids = &it->second.new_ids;
    return it->second.replacement;
}

/* A glyph's ID in the font written (a cut numbers its glyphs anew). */
static int engine_written_gid(const engine_glyph_ids *ids, int gid)
{
    if (!ids)
        return gid;
    auto it = ids->find(gid);
    return it != ids->end() ? it->second : 0;
}


static void engine_append_glyph(fz_context *ctx, fz_path *out, fz_font *font, int gid, fz_matrix trm)
{
    fz_path *glyph = fz_outline_glyph(ctx, font, gid, trm);
    if (!glyph)
        return;
    fz_try(ctx) fz_walk_path(ctx, glyph, &ofd_append_path_walker, out);
    fz_always(ctx) fz_drop_path(ctx, glyph);
    fz_catch(ctx) fz_rethrow(ctx);
}

/* The text as it is written: each span in its font's replacement.  The
 * glyphs of fonts that cannot be written go to *outlines (made on need)
 * when all is false; with all set every glyph does. */
static fz_text *engine_written_text(fz_context *ctx, engine_pdf_filter *f, const fz_text *text,
                                    fz_path **outlines, bool all)
{
    fz_text *out = fz_new_text(ctx);
    fz_try(ctx)
    {
        for (fz_text_span *span = text->head; span; span = span->next) {
            bool outline = false;
            const engine_glyph_ids *ids = nullptr;
            fz_font *font = engine_written_font(f, span->font, &outline, &ids);
            if (!outline)
                engine_cpp(ctx, [&] { f->fonts->written.insert(font); });
            for (int i = 0; i < span->len; i++) {
                const fz_text_item &it = span->items[i];
                if (it.gid < 0)
                    continue;
                fz_matrix trm = span->trm;
                trm.e = it.x;
                trm.f = it.y;
                if (outline || all) {
                    if (!*outlines)
                        *outlines = fz_new_path(ctx);
                    engine_append_glyph(ctx, *outlines, span->font, it.gid, trm);
                }
                if (!outline)
                    fz_show_glyph(ctx, out, font, trm, engine_written_gid(ids, it.gid), it.ucs,
                                  span->wmode, span->bidi_level,
                                  (fz_bidi_direction)span->markup_dir,
                                  (fz_text_language)span->language);
            }
        }
    }
    fz_catch(ctx)
    {
        fz_drop_text(ctx, out);
        fz_rethrow(ctx);
    }
    return out;
}

/* ---- pictures of what the PDF writer cannot write ----------------------- */

typedef void(engine_draw_fn)(fz_context *ctx, fz_device *dev, void *arg);

/* Draws `draw` into a picture of the area (device space, cut to the clips
 * in force and the page) at the filter's resolution, with transparency,
 * and fills that picture into the target with the given opacity. */
static void engine_fill_as_picture(fz_context *ctx, engine_pdf_filter *f, fz_rect area,
                                   float alpha, engine_draw_fn *draw, void *arg)
{
    area = fz_intersect_rect(area, engine_clip_bounds(f));
    if (fz_is_empty_rect(area) || fz_is_infinite_rect(area))
        return;
    float scale = f->dpi / 72.0f;
    double pixels = (double)(area.x1 - area.x0) * (area.y1 - area.y0) * scale * scale;
    if (pixels > ENGINE_MAX_PICTURE_PIXELS)
        scale *= (float)sqrt(ENGINE_MAX_PICTURE_PIXELS / pixels);
    fz_irect box = fz_round_rect(fz_transform_rect(area, fz_scale(scale, scale)));
    if (box.x1 <= box.x0 || box.y1 <= box.y0)
        return;
    fz_pixmap *pix = nullptr;
    fz_device *dev = nullptr, *weigh = nullptr;
    fz_image *image = nullptr;
    fz_var(pix);
    fz_var(dev);
    fz_var(weigh);
    fz_var(image);
    fz_try(ctx)
    {
        pix = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, nullptr, 1);
        fz_clear_pixmap(ctx, pix);
        dev = fz_new_draw_device(ctx, fz_scale(scale, scale), pix);
        /* Rasterised as drawing rasterises: each call weighed at this
         * resolution, the heavy ones left out. */
        weigh = engine_new_weighing_device(ctx, dev, scale, area, &f->fonts->glyph_shapes);
        draw(ctx, weigh, arg);
        engine_filter_left_out(f, engine_weighing_shortfall(weigh));
        if (fz_cookie *cookie = engine_drawing_cookie(); cookie && cookie->abort)
            engine_drawing_unwind(ctx, dev);
        fz_close_device(ctx, dev);
        fz_drop_device(ctx, weigh);
        weigh = nullptr;
        fz_drop_device(ctx, dev);
        dev = nullptr;
        image = fz_new_image_from_pixmap(ctx, pix, nullptr);
        fz_matrix place = fz_make_matrix((box.x1 - box.x0) / scale, 0, 0, (box.y1 - box.y0) / scale,
                                         box.x0 / scale, box.y0 / scale);
        fz_fill_image(ctx, f->target, image, place, alpha, fz_default_color_params);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, weigh);
        fz_drop_device(ctx, dev);
        fz_drop_image(ctx, image);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

/* Starts recording the calls that become one picture of the area; the
 * opening call is recorded by the caller and counts as depth 1. */
static void engine_begin_capture(fz_context *ctx, engine_pdf_filter *f, fz_rect area)
{
    f->capture_depth = 1;
    f->capture_area = fz_intersect_rect(area, engine_clip_bounds(f));
    if (!f->target)
        return;
    f->capture_list = fz_new_display_list(ctx, fz_infinite_rect);
    f->capture = fz_new_list_device(ctx, f->capture_list);
}

static void engine_draw_list(fz_context *ctx, fz_device *dev, void *arg)
{
    fz_run_display_list(ctx, static_cast<fz_display_list *>(arg), dev, fz_identity,
                        fz_infinite_rect, engine_drawing_cookie());
}

/* After the call that closed the recording: its picture. */
static void engine_end_capture(fz_context *ctx, engine_pdf_filter *f)
{
    fz_device *dev = f->capture;
    fz_display_list *list = f->capture_list;
    f->capture = nullptr;
    f->capture_list = nullptr;
    if (!dev)
        return;
    fz_try(ctx)
    {
        fz_close_device(ctx, dev);
        engine_fill_as_picture(ctx, f, f->capture_area, engine_target_alpha(ctx, f, 1), engine_draw_list, list);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_display_list(ctx, list);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

/* While recording: whether the call is recorded (and so handled).  opens
 * and closes tell how the call changes the nesting. */
static bool engine_captured(fz_context *ctx, engine_pdf_filter *f, int opens, int closes)
{
    if (f->capture_depth == 0)
        return false;
    f->capture_depth += opens - closes;
    return true;
}

static void engine_after_captured(fz_context *ctx, engine_pdf_filter *f)
{
    if (f->capture_depth == 0)
        engine_end_capture(ctx, f);
}

/* ---- device calls ------------------------------------------------------- */

static void engine_pf_fill_path(fz_context *ctx, fz_device *dev, const fz_path *path, int even_odd,
                                fz_matrix ctm, fz_colorspace *cs, const float *color, float alpha,
                                fz_color_params cp)
{
    engine_pdf_filter *f = engine_filter(dev);
    if (engine_captured(ctx, f, 0, 0)) {
        if (f->capture)
            fz_fill_path(ctx, f->capture, path, even_odd, ctm, cs, color, alpha, cp);
        return;
    }
    if (f->target)
        fz_fill_path(ctx, f->target, path, even_odd, ctm, cs, color, engine_target_alpha(ctx, f, alpha), cp);
}

static void engine_pf_stroke_path(fz_context *ctx, fz_device *dev, const fz_path *path,
                                  const fz_stroke_state *st, fz_matrix ctm, fz_colorspace *cs,
                                  const float *color, float alpha, fz_color_params cp)
{
    engine_pdf_filter *f = engine_filter(dev);
    if (engine_captured(ctx, f, 0, 0)) {
        if (f->capture)
            fz_stroke_path(ctx, f->capture, path, st, ctm, cs, color, alpha, cp);
        return;
    }
    if (f->target)
        fz_stroke_path(ctx, f->target, path, st, ctm, cs, color, engine_target_alpha(ctx, f, alpha), cp);
}

static void engine_pf_clip_path(fz_context *ctx, fz_device *dev, const fz_path *path, int even_odd,
                                fz_matrix ctm, fz_rect scissor)
{
    engine_pdf_filter *f = engine_filter(dev);
    if (engine_captured(ctx, f, 1, 0)) {
        if (f->capture)
            fz_clip_path(ctx, f->capture, path, even_odd, ctm, scissor);
        return;
    }
    engine_push_clip_bounds(ctx, f, fz_bound_path(ctx, path, nullptr, ctm));
    if (f->target)
        fz_clip_path(ctx, f->target, path, even_odd, ctm, scissor);
}

static void engine_pf_clip_stroke_path(fz_context *ctx, fz_device *dev, const fz_path *path,
                                       const fz_stroke_state *st, fz_matrix ctm, fz_rect scissor)
{
    engine_pdf_filter *f = engine_filter(dev);
    if (!engine_captured(ctx, f, 1, 0))
        engine_begin_capture(ctx, f, fz_bound_path(ctx, path, st, ctm));
    if (f->capture)
        fz_clip_stroke_path(ctx, f->capture, path, st, ctm, scissor);
}

static void engine_pf_fill_text(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm,
                                fz_colorspace *cs, const float *color, float alpha, fz_color_params cp)
{
    engine_pdf_filter *f = engine_filter(dev);
    if (engine_captured(ctx, f, 0, 0)) {
        if (f->capture)
            fz_fill_text(ctx, f->capture, text, ctm, cs, color, alpha, cp);
        return;
    }
    if (!f->target) {
        engine_collect_text(ctx, f, text);
        return;
    }
    fz_path *outlines = nullptr;
    fz_text *written = nullptr;
    fz_var(outlines);
    fz_var(written);
    float a = engine_target_alpha(ctx, f, alpha);
    fz_try(ctx)
    {
        written = engine_written_text(ctx, f, text, &outlines, false);
        if (written->head)
            fz_fill_text(ctx, f->target, written, ctm, cs, color, a, cp);
        if (outlines)
            fz_fill_path(ctx, f->target, outlines, 0, ctm, cs, color, a, cp);
    }
    fz_always(ctx)
    {
        fz_drop_text(ctx, written);
        fz_drop_path(ctx, outlines);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

/* Text read but not seen: written with opacity 0. */
static void engine_write_invisible(fz_context *ctx, engine_pdf_filter *f, const fz_text *text,
                                   fz_matrix ctm)
{
    static const float black[1] = {0};
    fz_path *outlines = nullptr;
    fz_text *written = nullptr;
    fz_var(outlines);
    fz_var(written);
    fz_try(ctx)
    {
        written = engine_written_text(ctx, f, text, &outlines, false);
        if (written->head)
            fz_fill_text(ctx, f->target, written, ctm, fz_device_gray(ctx), black, 0,
                         fz_default_color_params);
    }
    fz_always(ctx)
    {
        fz_drop_text(ctx, written);
        fz_drop_path(ctx, outlines);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

static void engine_pf_stroke_text(fz_context *ctx, fz_device *dev, const fz_text *text,
                                  const fz_stroke_state *st, fz_matrix ctm, fz_colorspace *cs,
                                  const float *color, float alpha, fz_color_params cp)
{
    engine_pdf_filter *f = engine_filter(dev);
    if (engine_captured(ctx, f, 0, 0)) {
        if (f->capture)
            fz_stroke_text(ctx, f->capture, text, st, ctm, cs, color, alpha, cp);
        return;
    }
    if (!f->target) {
        engine_collect_text(ctx, f, text);
        return;
    }
    fz_path *outlines = nullptr;
    fz_text *written = nullptr;
    fz_var(outlines);
    fz_var(written);
    fz_try(ctx)
    {
        written = engine_written_text(ctx, f, text, &outlines, true);
        if (outlines)
            fz_stroke_path(ctx, f->target, outlines, st, ctm, cs, color,
                           engine_target_alpha(ctx, f, alpha), cp);
    }
    fz_always(ctx)
    {
        fz_drop_text(ctx, written);
        fz_drop_path(ctx, outlines);
    }
    fz_catch(ctx) fz_rethrow(ctx);
    engine_write_invisible(ctx, f, text, ctm);
}

static void engine_pf_clip_text(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm,
                                fz_rect scissor)
{
    engine_pdf_filter *f = engine_filter(dev);
    if (engine_captured(ctx, f, 1, 0)) {
        if (f->capture)
            fz_clip_text(ctx, f->capture, text, ctm, scissor);
        return;
    }
    engine_push_clip_bounds(ctx, f, fz_bound_text(ctx, text, nullptr, ctm));
    if (!f->target) {
        engine_collect_text(ctx, f, text);
        return;
    }
    fz_path *outlines = nullptr;
    fz_text *written = nullptr;
    fz_var(outlines);
    fz_var(written);
    fz_try(ctx)
    {
        written = engine_written_text(ctx, f, text, &outlines, false);
        if (outlines)
            fz_clip_path(ctx, f->target, outlines, 0, ctm, scissor);
        else
            fz_clip_text(ctx, f->target, written, ctm, scissor);
    }
    fz_always(ctx)
    {
        fz_drop_text(ctx, written);
        fz_drop_path(ctx, outlines);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

static void engine_pf_clip_stroke_text(fz_context *ctx, fz_device *dev, const fz_text *text,
                                       const fz_stroke_state *st, fz_matrix ctm, fz_rect scissor)
{
    engine_pdf_filter *f = engine_filter(dev);
    if (!engine_captured(ctx, f, 1, 0))
        engine_begin_capture(ctx, f, fz_bound_text(ctx, text, st, ctm));
    if (f->capture)
        fz_clip_stroke_text(ctx, f->capture, text, st, ctm, scissor);
}

static void engine_pf_ignore_text(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm)
{
    engine_pdf_filter *f = engine_filter(dev);
    if (engine_captured(ctx, f, 0, 0)) {
        if (f->capture)
            fz_ignore_text(ctx, f->capture, text, ctm);
        return;
    }
    if (!f->target)
        engine_collect_text(ctx, f, text);
    else
        engine_write_invisible(ctx, f, text, ctm);
}

struct engine_shade_call {
    fz_shade *shade;
    fz_matrix ctm;
    fz_color_params cp;
};

static void engine_draw_shade(fz_context *ctx, fz_device *dev, void *arg)
{
    engine_shade_call *c = static_cast<engine_shade_call *>(arg);
    fz_fill_shade(ctx, dev, c->shade, c->ctm, 1, c->cp);
}

static void engine_pf_fill_shade(fz_context *ctx, fz_device *dev, fz_shade *shade, fz_matrix ctm,
                                 float alpha, fz_color_params cp)
{
    engine_pdf_filter *f = engine_filter(dev);
    if (engine_captured(ctx, f, 0, 0)) {
        if (f->capture)
            fz_fill_shade(ctx, f->capture, shade, ctm, alpha, cp);
        return;
    }
    if (!f->target)
        return;
    float a = engine_target_alpha(ctx, f, alpha);
    fz_rect area = fz_intersect_rect(fz_bound_shade(ctx, shade, ctm), engine_clip_bounds(f));
    if (engine_write_pdf_shading(ctx, f->out, f->target, shade, ctm, a, area))
        return;
    engine_shade_call call = {shade, ctm, cp};
    engine_fill_as_picture(ctx, f, fz_bound_shade(ctx, shade, ctm), a, engine_draw_shade, &call);
}

static void engine_pf_fill_image(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm,
                                 float alpha, fz_color_params cp)
{
    engine_pdf_filter *f = engine_filter(dev);
    if (engine_captured(ctx, f, 0, 0)) {
        if (f->capture)
            fz_fill_image(ctx, f->capture, image, ctm, alpha, cp);
        return;
    }
    if (!f->target)
        return;
    float a = engine_target_alpha(ctx, f, alpha);
    if (!engine_write_pdf_image(ctx, f->out, f->target, image, ctm, a))
        fz_fill_image(ctx, f->target, image, ctm, a, cp);
}

struct engine_mask_call {
    fz_image *image;
    fz_matrix ctm;
    fz_colorspace *cs;
    const float *color;
    fz_color_params cp;
};

static void engine_draw_image_mask(fz_context *ctx, fz_device *dev, void *arg)
{
    engine_mask_call *c = static_cast<engine_mask_call *>(arg);
    fz_fill_image_mask(ctx, dev, c->image, c->ctm, c->cs, c->color, 1, c->cp);
}

static void engine_pf_fill_image_mask(fz_context *ctx, fz_device *dev, fz_image *image,
                                      fz_matrix ctm, fz_colorspace *cs, const float *color,
                                      float alpha, fz_color_params cp)
{
    engine_pdf_filter *f = engine_filter(dev);
    if (engine_captured(ctx, f, 0, 0)) {
        if (f->capture)
            fz_fill_image_mask(ctx, f->capture, image, ctm, cs, color, alpha, cp);
        return;
    }
    if (!f->target)
        return;
    engine_mask_call call = {image, ctm, cs, color, cp};
    engine_fill_as_picture(ctx, f, fz_transform_rect(fz_unit_rect, ctm),
                           engine_target_alpha(ctx, f, alpha), engine_draw_image_mask, &call);
}

static void engine_pf_clip_image_mask(fz_context *ctx, fz_device *dev, fz_image *image,
                                      fz_matrix ctm, fz_rect scissor)
{
    engine_pdf_filter *f = engine_filter(dev);
    if (!engine_captured(ctx, f, 1, 0))
        engine_begin_capture(ctx, f, fz_transform_rect(fz_unit_rect, ctm));
    if (f->capture)
        fz_clip_image_mask(ctx, f->capture, image, ctm, scissor);
}

static void engine_pf_pop_clip(fz_context *ctx, fz_device *dev)
{
    engine_pdf_filter *f = engine_filter(dev);
    if (engine_captured(ctx, f, 0, 1)) {
        if (f->capture)
            fz_pop_clip(ctx, f->capture);
        engine_after_captured(ctx, f);
        return;
    }
    if (!f->clips->empty())
        f->clips->pop_back();
    if (f->target)
        fz_pop_clip(ctx, f->target);
}

static void engine_pf_begin_mask(fz_context *ctx, fz_device *dev, fz_rect area, int luminosity,
                                 fz_colorspace *cs, const float *bc, fz_color_params cp)
{
    engine_pdf_filter *f = engine_filter(dev);
    /* The mask and what it masks, up to the pop that ends the mask. */
    if (!engine_captured(ctx, f, 1, 0))
        engine_begin_capture(ctx, f, area);
    if (f->capture)
        fz_begin_mask(ctx, f->capture, area, luminosity, cs, bc, cp);
}

static void engine_pf_end_mask(fz_context *ctx, fz_device *dev)
{
    engine_pdf_filter *f = engine_filter(dev);
    if (engine_captured(ctx, f, 0, 0) && f->capture)
        fz_end_mask(ctx, f->capture);
}

static void engine_pf_begin_group(fz_context *ctx, fz_device *dev, fz_rect area, fz_colorspace *cs,
                                  int isolated, int knockout, int blendmode, float alpha)
{
    engine_pdf_filter *f = engine_filter(dev);
    if (engine_captured(ctx, f, 1, 0)) {
        if (f->capture)
            fz_begin_group(ctx, f->capture, area, cs, isolated, knockout, blendmode, alpha);
        return;
    }
    /* The group's opacity goes to each thing in it (exact where they do
     * not overlap), keeping its text and vectors. */
    engine_cpp(ctx, [&] {
        f->alphas->push_back(alpha);
        f->blends->push_back(blendmode);
    });
}

static void engine_pf_end_group(fz_context *ctx, fz_device *dev)
{
    engine_pdf_filter *f = engine_filter(dev);
    if (engine_captured(ctx, f, 0, 1)) {
        if (f->capture)
            fz_end_group(ctx, f->capture);
        engine_after_captured(ctx, f);
        return;
    }
    if (!f->alphas->empty()) {
        f->alphas->pop_back();
        f->blends->pop_back();
    }
}

/* Whether the groups open leave what they hold as it is: no opacity and
 * no blend of their own, which a form painted with "Do" could not carry
 * to what it holds (the filter writes a group's opacity into each thing
 * in it). */
static bool engine_groups_plain(const engine_pdf_filter *f)
{
    for (size_t i = 0; i < f->alphas->size(); i++)
        if ((*f->alphas)[i] != 1 || (*f->blends)[i] != FZ_BLEND_NORMAL)
            return false;
    return true;
}

/* A use of a composite unit's form: "Do" with the use's matrix, else its
 * content drawn here (through this filter, so that what it holds is
 * written as anything else in the same place would be): a form used once
 * is written in place, as the page would be without forms.  While
 * collecting, the uses are counted and a form's glyphs noted once. */
static void engine_pf_use_form(fz_context *ctx, engine_pdf_filter *f, engine_pdf_form *form, fz_matrix ctm)
{
    const bool inside_picture = f->capture_depth > 0;
    if (!f->target) {
        form->uses++;
        if (!inside_picture && !form->collected) {
            form->collected = true;
            fz_run_display_list(ctx, form->list, &f->super, ctm, fz_infinite_rect, nullptr);
        }
        return;
    }
    if (form->uses < 2 || inside_picture || !engine_groups_plain(f) || !f->out || !f->out->pdf) {
        fz_run_display_list(ctx, form->list, &f->super, ctm, fz_infinite_rect, engine_drawing_cookie());
        return;
    }
    pdf_obj *object = engine_write_pdf_form(ctx, f->forms, form, f->out, f->fonts, f->dpi);
    /* Every page that paints a form written in part is written in part. */
    engine_filter_left_out(f, form->write_left_out.c_str());
    if (fz_is_empty_rect(form->bounds))
        return; /* it paints nothing */
    char name[32];
    engine_put_page_resource(ctx, f->out, PDF_NAME(XObject), "MxFm", pdf_to_num(ctx, object), object, name);
    const fz_rect area = fz_expand_rect(fz_transform_rect(form->bounds, ctm), 1);
    engine_paint_beside(ctx, f->out, f->target, area, 1, ctm, name, "Do");
}

static int engine_pf_begin_tile(fz_context *ctx, fz_device *dev, fz_rect area, fz_rect view,
                                float xstep, float ystep, fz_matrix ctm, int id)
{
    engine_pdf_filter *f = engine_filter(dev);
    if (engine_pdf_form *form = engine_pdf_form_of(f->forms, id)) {
        engine_pf_use_form(ctx, f, form, ctm);
        f->in_form_use = true;
        return 0;
    }
    if (!engine_captured(ctx, f, 1, 0))
        engine_begin_capture(ctx, f, fz_transform_rect(area, ctm));
    if (f->capture)
        fz_begin_tile_id(ctx, f->capture, area, view, xstep, ystep, ctm, 0);
    return 0;
}

static void engine_pf_end_tile(fz_context *ctx, fz_device *dev)
{
    engine_pdf_filter *f = engine_filter(dev);
    if (f->in_form_use) {
        f->in_form_use = false;
        return;
    }
    if (engine_captured(ctx, f, 0, 1)) {
        if (f->capture)
            fz_end_tile(ctx, f->capture);
        engine_after_captured(ctx, f);
    }
}

static void engine_pf_close(fz_context *ctx, fz_device *dev)
{
    engine_pdf_filter *f = engine_filter(dev);
    /* A recording left open by a broken page is drawn as it stands. */
    if (f->capture_depth > 0) {
        f->capture_depth = 0;
        engine_end_capture(ctx, f);
    }
}

static void engine_pf_drop(fz_context *ctx, fz_device *dev)
{
    engine_pdf_filter *f = engine_filter(dev);
    fz_drop_device(ctx, f->capture);
    fz_drop_display_list(ctx, f->capture_list);
    delete f->clips;
    delete f->alphas;
    delete f->blends;
}

fz_device *engine_new_pdf_filter(fz_context *ctx, fz_device *target, engine_pdf_fonts *fonts,
                                 float dpi, fz_rect page, engine_pdf_page_out *out, engine_pdf_forms *forms)
{
    engine_pdf_filter *f = fz_new_derived_device(ctx, engine_pdf_filter);
    f->target = target;
    f->out = out;
    f->fonts = fonts;
    f->dpi = dpi;
    f->page = page;
    f->forms = forms;
    f->shortfall[0] = 0;
    f->clips = new (std::nothrow) std::vector<fz_rect>;
    f->alphas = new (std::nothrow) std::vector<float>;
    f->blends = new (std::nothrow) std::vector<int>;
    if (!f->clips || !f->alphas || !f->blends) {
        fz_drop_device(ctx, &f->super);
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory converting a page");
    }
    f->super.close_device = engine_pf_close;
    f->super.drop_device = engine_pf_drop;
    f->super.fill_path = engine_pf_fill_path;
    f->super.stroke_path = engine_pf_stroke_path;
    f->super.clip_path = engine_pf_clip_path;
    f->super.clip_stroke_path = engine_pf_clip_stroke_path;
    f->super.fill_text = engine_pf_fill_text;
    f->super.stroke_text = engine_pf_stroke_text;
    f->super.clip_text = engine_pf_clip_text;
    f->super.clip_stroke_text = engine_pf_clip_stroke_text;
    f->super.ignore_text = engine_pf_ignore_text;
    f->super.fill_shade = engine_pf_fill_shade;
    f->super.fill_image = engine_pf_fill_image;
    f->super.fill_image_mask = engine_pf_fill_image_mask;
    f->super.clip_image_mask = engine_pf_clip_image_mask;
    f->super.pop_clip = engine_pf_pop_clip;
    f->super.begin_mask = engine_pf_begin_mask;
    f->super.end_mask = engine_pf_end_mask;
    f->super.begin_group = engine_pf_begin_group;
    f->super.end_group = engine_pf_end_group;
    f->super.begin_tile = engine_pf_begin_tile;
    f->super.end_tile = engine_pf_end_tile;
    return &f->super;
}
