/*
 * zel-weigh-device.cpp: the device that weighs the calls MuPDF's PDF
 * interpreter makes (see engine_new_weighing_device).
 *
 * The drawing's clock stops a PDF page between operators, but one path
 * of thirty thousand segments from the page's top to its bottom is one
 * call the rasteriser spends seconds in.  Each call is weighed as the OFD
 * reader weighs its own, at the device's resolution: paths, texts,
 * pictures, shadings (a mesh by its triangles), groups, soft masks, clips
 * and tiled patterns.  A call too heavy to make is left out; a group,
 * mask, clip or tile too heavy is left out with all it holds: nothing
 * reaches the target until the device's stack of containers falls back
 * below it.  The groups, masks and clips in force hold pictures of their
 * areas on the draw device, and together past the outermost may hold no
 * more than the OFD reader's groups (OFD_HELD_BYTES_LIMIT).  An object
 * drawn in a knockout group weighs besides the group's area that MuPDF
 * copies and blends back around it.
 */
#include "zel-drawing-clock.h"
#include "ofd-imp.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

namespace {

/* What a container in force holds on the draw device: a group's, a soft
 * mask's or a tile's picture; a clip with a mask holds a mask and a
 * picture of what it clips.  A clip recorded into a display list is
 * narrowed when it is replayed to what was drawn within it (MuPDF's list
 * keeps the bounds of what each clip holds), so such a clip's pixels are
 * counted as what it holds arrives: a clip of the whole page around a
 * small object holds a small mask. */
struct held_level {
    double bytes = 0;
    double apart = 0;                /* mapped besides (a group's alpha apart) */
    double row_bytes = 0;            /* of each row of the picture it reaches */
    bool masked = false;             /* a clip narrowed to what it holds */
    fz_rect box = fz_empty_rect;     /* where such a clip reaches */
    fz_rect content = fz_empty_rect; /* and what was drawn within it */
    bool blended = false;            /* a group blended back by a mode */
    double noted_at_begin = 0;       /* the drawing's calls when it began */
    /* The level of the knockout group whose objects the calls made here
     * are (-1: none): a clip keeps the group's knockout, a soft mask and a
     * group of its own end it. */
    int knockout_at = -1;
    fz_rect knocked = fz_empty_rect; /* of a knockout group: what it holds */
    double knocked_objects = 0;      /* and its objects weighed so */
    double knocked_work = 0;         /* what they were weighed */
};

/* MuPDF's list device narrows, when replayed, only the clips it holds no
 * deeper than this: a clip past it is replayed over all it reaches, and
 * once it ends the clips around it are too. */
const int kListNarrowedClips = 96;

struct weigh_device {
    fz_device super;
    fz_device *target;
    double scale;
    fz_rect area;
    char shortfall[160];
    /* Measures texts: the glyphs' outlines kept for the document, and
     * what this drawing has rasterised. */
    ofd_run run;
    /* The depth of the device's container stack at which a container
     * left out began; 0 while none is.  Nothing reaches the target until
     * the stack falls below it. */
    int hidden_from;
    /* What each container in force holds on the draw device, by its
     * depth in the stack (on the heap: the device is C's). */
    std::vector<held_level> *held;
    int masked_open;   /* clips with a mask in force, narrowed to what they hold */
    bool straight;     /* the calls are drawn as they come, not recorded */
    double picture_px; /* of the drawing's picture (a band of it), 0: not known */
    double whole_px;   /* of the whole picture, bands or not: all it is replayed into */
    double made_px;    /* of the picture made at once (a printed tile) */
    /* The picture as bands of fewer rows may make it: its area on the
     * device from the recorded space, and its rows as said (0: none). */
    int fit_rows;
    fz_matrix fit_ctm;
    fz_irect fit_area;
    /* A picture made in bands: each band's rows of the device's area,
     * reached from the recorded space by band_ctm (0 rows: made whole). */
    int band_rows;
    fz_matrix band_ctm;
    fz_irect band_area;
    double held_peak;  /* the most the containers in force have held */
    /* The largest picture the calls are replayed into (device pixels
     * along the units' axes; 0: the page): what one call can paint. */
    fz_point window;
    /* A group blended by hue, saturation, colour or luminosity was
     * begun: MuPDF blends those by the picture's order of channels. */
    bool whole_colour_blend;
};

weigh_device *of(fz_device *dev)
{
    return reinterpret_cast<weigh_device *>(dev);
}

/* A path left out was read and built all the same, and will be at every
 * use of the form that holds it (MuPDF reads a form anew each time): that
 * is the drawing's work, foreseen as such. */
void note_path_read(fz_context *ctx, const fz_path *path)
{
    engine_drawing_note_call(ofd_path_read_work(ctx, path), false);
}

/* Whether a call that weighs `in_picture` in the pictures it is drawn
 * into, and `work` over the page, may be made; noted either way. */
bool fits_within(weigh_device *w, double work, double in_picture, const char *what)
{
    const bool ok = !(in_picture > ENGINE_CALL_LIMIT);
    engine_drawing_note_call_within(work, in_picture, !ok);
    if (!ok && !w->shortfall[0])
        snprintf(w->shortfall, sizeof w->shortfall,
                 "parts not drawn: more than %.0f units of drawing work in one call (at %s)",
                 ENGINE_CALL_LIMIT, what);
    return ok;
}

/* Whether a call of this weight may be made; noted either way. */
bool fits(weigh_device *w, double work, const char *what)
{
    return fits_within(w, work, work, what);
}

void forget_level(weigh_device *w, held_level &level)
{
    if (level.masked)
        w->masked_open--;
    level = held_level();
}

/* The level of the container just pushed, made empty. */
held_level &pushed_level(fz_context *ctx, weigh_device *w)
{
    const size_t depth = (size_t)(w->super.container_len > 0 ? w->super.container_len : 1);
    bool grown = true;
    try {
        if (w->held->size() < depth)
            w->held->resize(depth);
    } catch (const std::bad_alloc &) {
        grown = false;
    }
    if (!grown) /* thrown outside the handler: MuPDF's throw is a long jump */
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory weighing a page");
    held_level &level = (*w->held)[depth - 1];
    forget_level(w, level);
    if (depth >= 2)
        level.knockout_at = (*w->held)[depth - 2].knockout_at;
    return level;
}

/* At a container's end (its entry off the stack): what it held is let go. */
void release_level(weigh_device *w)
{
    const size_t depth = (size_t)(w->super.container_len > 0 ? w->super.container_len : 0);
    if (depth < w->held->size())
        forget_level(w, (*w->held)[depth]);
}

double held_limit(const weigh_device *w)
{
    return ofd_held_bytes_limit(w->picture_px);
}

void note_held_limit(weigh_device *w)
{
    engine_drawing_note_held_back();
    if (!w->shortfall[0])
        snprintf(w->shortfall, sizeof w->shortfall,
                 "parts not drawn: the groups and clips in force would hold more than %.0f MiB of pixels",
                 held_limit(w) / (1024 * 1024));
}

/* Memory past what the drawing held before is fresh: the system gives it
 * page by page as it is first touched, which costs more than what is
 * drawn in it (nested groups of a page at zoom 4: 18 ms a level). */
void note_held(weigh_device *w, double total)
{
    if (total > w->held_peak) {
        engine_drawing_note_call(ofd_fresh_bytes_work(total - w->held_peak), false);
        w->held_peak = total;
    }
    double apart = 0;
    const int depth = std::min(w->super.container_len, (int)w->held->size());
    for (int i = 0; i < depth; i++)
        apart += (*w->held)[(size_t)i].apart;
    engine_drawing_note_held(total, total + apart);
}

/* Whether a call drawing over r may be made: the clips with a mask in
 * force grow to hold it, and with the groups in force they may not hold
 * more than the limit (the outermost alone may); what they grow by is
 * weighed. */
bool contents_fit(fz_context *ctx, weigh_device *w, fz_rect r)
{
    if (w->masked_open <= 0)
        return true;
    r = fz_intersect_rect(r, w->area);
    if (fz_is_empty_rect(r))
        return true;
    const int depth = std::min(w->super.container_len, (int)w->held->size());
    double total = 0, work = 0;
    int holding = 0;
    for (int i = 0; i < depth; i++) {
        const held_level &level = (*w->held)[(size_t)i];
        double bytes = level.bytes;
        if (level.masked) {
            const fz_rect grown = fz_union_rect(level.content, fz_intersect_rect(r, level.box));
            bytes = ofd_clip_bytes(grown, w->scale, w->picture_px);
            work += ofd_weigh_clip_pixels(grown, w->scale) - ofd_weigh_clip_pixels(level.content, w->scale);
        }
        total += bytes;
        holding += bytes > 0;
    }
    if (holding > 1 && total > held_limit(w)) {
        note_held_limit(w);
        engine_drawing_note_call(0, true);
        return false;
    }
    for (int i = 0; i < depth; i++) {
        held_level &level = (*w->held)[(size_t)i];
        if (level.masked) {
            level.content = fz_union_rect(level.content, fz_intersect_rect(r, level.box));
            level.bytes = ofd_clip_bytes(level.content, w->scale, w->picture_px);
        }
    }
    engine_drawing_note_call(work, false);
    note_held(w, total);
    (void)ctx;
    return true;
}

/* Whether what comes now is inside a container left out. */
bool hidden(const weigh_device *w)
{
    return w->hidden_from != 0;
}

/* At the end of a container (its entry already off the stack): whether
 * it was left out or lies inside one that was; the one left out ends
 * here. */
bool hidden_end(weigh_device *w)
{
    if (!w->hidden_from)
        return false;
    if (w->super.container_len < w->hidden_from)
        w->hidden_from = 0;
    return true;
}

/* The container just pushed is left out, with all it holds (nothing of
 * it is held on the draw device). */
void hide(weigh_device *w)
{
    const int depth = w->super.container_len;
    if (depth > 0 && (int)w->held->size() >= depth)
        forget_level(w, (*w->held)[(size_t)depth - 1]);
    if (!w->hidden_from)
        w->hidden_from = depth > 0 ? depth : 1;
}

/* The scissor in force before the container just pushed. */
fz_rect scissor_before(const weigh_device *w)
{
    const int n = w->super.container_len;
    return n >= 2 ? w->super.container[n - 2].scissor : fz_infinite_rect;
}

/* Bytes a row of the picture holds of a picture of `box` (the recorded
 * space) at `per_pixel` bytes a pixel: its width on the device, no wider
 * than the picture. */
double row_bytes_of(const weigh_device *w, fz_rect box, double per_pixel)
{
    if (w->fit_rows <= 0 || fz_is_empty_rect(box))
        return 0;
    const fz_rect on_device = fz_transform_rect(box, w->fit_ctm);
    const double width = fmin((double)on_device.x1 - on_device.x0, (double)w->fit_area.x1 - w->fit_area.x0);
    return isfinite(width) && width > 0 ? width * per_pixel : 0;
}

/* Records what the container just pushed holds (`row_bytes` of each row
 * of the picture it reaches); false when it would pass the limit beside
 * those in force (the outermost is not counted, as the OFD reader counts
 * its groups) and bands of the fewest rows would not keep it within: in
 * bands of fewer rows, each band's containers hold fewer of them (a band
 * of 4 Mi pixels holds 16 MB a page-size layer, and eight nested never
 * fitted). */
bool hold(fz_context *ctx, weigh_device *w, double bytes, double row_bytes = 0, double apart = 0)
{
    held_level &level = pushed_level(ctx, w);
    if (!(bytes > 0))
        return true;
    const int depth = std::min(w->super.container_len, (int)w->held->size());
    double in_force = 0, rows_in_force = row_bytes;
    for (int i = 0; i < depth - 1; i++) {
        in_force += (*w->held)[(size_t)i].bytes;
        rows_in_force += (*w->held)[(size_t)i].row_bytes;
    }
    if (in_force > 0 && in_force + bytes > held_limit(w)) {
        const double least = fmin((double)ENGINE_LEAST_BAND_ROWS, (double)w->fit_rows);
        if (!(row_bytes > 0) || !(rows_in_force * least <= ofd_held_bytes_limit(0))) {
            note_held_limit(w);
            return false;
        }
        engine_drawing_fit_rows(rows_in_force);
    }
    level.bytes = bytes;
    level.apart = apart;
    level.row_bytes = row_bytes;
    note_held(w, in_force + bytes);
    return true;
}

/* A clip with a mask recorded into a list: it holds what is drawn within
 * it, counted as that arrives. */
void hold_narrowed(fz_context *ctx, weigh_device *w)
{
    held_level &level = pushed_level(ctx, w);
    level.masked = true;
    level.box = fz_intersect_rect(fz_device_current_scissor(ctx, &w->super), w->area);
    w->masked_open++;
}

/* The clips a display list holds at once at this depth (soft masks
 * become clips); those past kListNarrowedClips it does not narrow. */
int list_clip_depth(const weigh_device *w)
{
    int clips = 0;
    for (int i = 0; i < w->super.container_len; i++) {
        const int type = w->super.container[i].type;
        clips += type == fz_device_container_stack_is_clip || type == fz_device_container_stack_is_mask;
    }
    return clips;
}

/* A clip with a mask recorded deeper than a list narrows: it holds its
 * mask and picture over all it reaches from the start, and so do the
 * narrowed clips around it, which the replay makes whole once it ends.
 * False when that would hold more than the limit (200 nested clips of
 * the page held 1 GiB at zoom 4, past 60 levels counted as what they
 * held). */
bool hold_past_narrowing(fz_context *ctx, weigh_device *w, fz_rect box)
{
    held_level &level = pushed_level(ctx, w);
    const int depth = std::min(w->super.container_len, (int)w->held->size());
    const double bytes = ofd_clip_bytes(box, w->scale, w->picture_px);
    double total = bytes, work = ofd_weigh_clip_pixels(box, w->scale);
    int holding = bytes > 0;
    for (int i = 0; i < depth - 1; i++) {
        const held_level &around = (*w->held)[(size_t)i];
        const double held = around.masked ? ofd_clip_bytes(around.box, w->scale, w->picture_px) : around.bytes;
        if (around.masked)
            work += ofd_weigh_clip_pixels(around.box, w->scale) - ofd_weigh_clip_pixels(around.content, w->scale);
        total += held;
        holding += held > 0;
    }
    if (holding > 1 && total > held_limit(w)) {
        note_held_limit(w);
        return false;
    }
    for (int i = 0; i < depth - 1; i++) {
        held_level &around = (*w->held)[(size_t)i];
        if (around.masked) {
            around.content = around.box;
            around.bytes = ofd_clip_bytes(around.box, w->scale, w->picture_px);
        }
    }
    level.bytes = bytes;
    engine_drawing_note_call(work, false);
    note_held(w, total);
    return true;
}

/* The level of the knockout group whose object a call made with `index`
 * the innermost container in force would be, or -1. */
int knockout_group(const weigh_device *w, int index)
{
    return index >= 0 && (size_t)index < w->held->size() ? (*w->held)[(size_t)index].knockout_at : -1;
}

/* Whether the calls made now are objects of a knockout group. */
bool in_knockout(const weigh_device *w)
{
    return knockout_group(w, w->super.container_len - 1) >= 0;
}

/* What drawing an object over `bounds` adds inside the knockout group of
 * level `at`: MuPDF makes, copies and blends back a picture of the area
 * in force (`scissor`) around it, unless it passes over an object wholly
 * outside that area (a text it never passes over, when drawn straight).
 * Replayed from a list, the area is narrowed to what the clips around the
 * group came to hold: recorded, it is what the group has held so far. */
double knockout_work(weigh_device *w, int at, fz_rect bounds, fz_rect scissor, bool text = false)
{
    if (at < 0 || (size_t)at >= w->held->size())
        return 0;
    fz_rect reach = fz_intersect_rect(scissor, w->area);
    if (fz_is_empty_rect(fz_intersect_rect(bounds, reach)) && !(text && w->straight))
        return 0;
    if (!w->straight) {
        held_level &group = (*w->held)[(size_t)at];
        group.knocked = fz_union_rect(group.knocked, fz_intersect_rect(bounds, reach));
        reach = fz_intersect_rect(reach, group.knocked);
    }
    /* One call in the picture made, and its work in every picture the
     * list is replayed into (a printed page's tiles). */
    const double work = ofd_weigh_knockout(reach, w->scale, w->made_px);
    const double all = w->whole_px > w->made_px ? ofd_weigh_knockout(reach, w->scale, w->whole_px) : work;
    if (all > work)
        engine_drawing_note_call(all - work, false);
    if (!w->straight) {
        held_level &group = (*w->held)[(size_t)at];
        group.knocked_objects++;
        group.knocked_work += all;
    }
    return work;
}

/* At the end of a knockout group recorded into a list: each of its
 * objects is replayed over all the group came to hold, not what it held
 * when the object came; the forecast is told the difference. */
void foresee_knocked_whole(weigh_device *w, const held_level &group)
{
    if (w->straight || !(group.knocked_objects > 0))
        return;
    const double whole = group.knocked_objects * ofd_weigh_knockout(group.knocked, w->scale, w->whole_px);
    engine_drawing_foresee(whole - group.knocked_work);
}

/* knockout_work for a call drawn now (the innermost container in force). */
double knockout_here(fz_context *ctx, weigh_device *w, fz_rect bounds, bool text = false)
{
    const int at = knockout_group(w, w->super.container_len - 1);
    return at < 0 ? 0 : knockout_work(w, at, bounds, fz_device_current_scissor(ctx, &w->super), text);
}

/* knockout_here for a path (bounded only inside a knockout group). */
double knockout_path(fz_context *ctx, weigh_device *w, const fz_path *path, const fz_stroke_state *st, fz_matrix ctm)
{
    return in_knockout(w) ? knockout_here(ctx, w, fz_bound_path(ctx, path, st, ctm)) : 0;
}

void w_close(fz_context *, fz_device *)
{
}

void w_drop(fz_context *ctx, fz_device *dev)
{
    ofd_run_release(ctx, &of(dev)->run);
    delete of(dev)->held;
    of(dev)->held = nullptr;
}

/* Whether a path (st: stroked; clip: as a clip) that weighs `work` with
 * `besides` may be made; noted either way.  On a picture made in bands a
 * path too heavy for the whole picture is a call in each band it reaches,
 * as a shading is: the heaviest band is the call judged, the others work
 * besides. */
bool path_fits(fz_context *ctx, weigh_device *w, const fz_path *path, const fz_stroke_state *st, fz_matrix ctm,
               double work, double besides, bool clip, const char *what)
{
    if (!(work + besides > ENGINE_CALL_LIMIT) || (w->band_rows <= 0 && w->run.blocks.rows <= 0))
        return fits(w, work + besides, what);
    if (w->band_rows <= 0) {
        /* The page view's blocks draw their share of the page's work. */
        const double in_block =
            ofd_weigh_path_in_blocks(ctx, path, st, ctm, w->scale, w->area, clip, &w->run.blocks);
        return fits_within(w, work + besides, in_block + besides, what);
    }
    const ofd_bands bands = {w->band_ctm, w->band_area, w->band_rows};
    double rest = 0;
    const double heaviest = ofd_weigh_path_in_bands(ctx, path, st, ctm, w->scale, w->area, clip, &bands, &rest);
    if (!fits(w, heaviest + besides, what))
        return false;
    engine_drawing_note_band_needed();
    engine_drawing_note_call(rest, false);
    return true;
}

void w_fill_path(fz_context *ctx, fz_device *dev, const fz_path *path, int even_odd, fz_matrix ctm,
                 fz_colorspace *cs, const float *color, float alpha, fz_color_params cp)
{
    weigh_device *w = of(dev);
    if (hidden(w))
        return;
    const double knockout = knockout_path(ctx, w, path, nullptr, ctm);
    if (!path_fits(ctx, w, path, nullptr, ctm, ofd_weigh_path(ctx, path, nullptr, ctm, w->scale, w->area), knockout,
                   false, "a path"))
        note_path_read(ctx, path);
    else if (w->masked_open <= 0 || contents_fit(ctx, w, fz_bound_path(ctx, path, nullptr, ctm)))
        fz_fill_path(ctx, w->target, path, even_odd, ctm, cs, color, alpha, cp);
}

void w_stroke_path(fz_context *ctx, fz_device *dev, const fz_path *path, const fz_stroke_state *st,
                   fz_matrix ctm, fz_colorspace *cs, const float *color, float alpha, fz_color_params cp)
{
    weigh_device *w = of(dev);
    if (hidden(w))
        return;
    const double knockout = knockout_path(ctx, w, path, st, ctm);
    if (!path_fits(ctx, w, path, st, ctm, ofd_weigh_path(ctx, path, st, ctm, w->scale, w->area), knockout, false,
                   "a path"))
        note_path_read(ctx, path);
    else if (w->masked_open <= 0 || contents_fit(ctx, w, fz_bound_path(ctx, path, st, ctm)))
        fz_stroke_path(ctx, w->target, path, st, ctm, cs, color, alpha, cp);
}

/* Whether the clip just pushed may be made: its weight, and unless it is
 * a rectangle along the device's axes (clipped without a mask) the
 * pixels of its mask and of what it clips, held until it is popped.  A
 * clip that may not be made is left out with what it clips. */
bool clip_fits(fz_context *ctx, weigh_device *w, double work, bool masked, const char *what,
               double in_picture = -1)
{
    if (hidden(w)) {
        hold(ctx, w, 0);
        return false;
    }
    if (!fits_within(w, work, in_picture < 0 ? work : in_picture, what)) {
        hold(ctx, w, 0);
        hide(w);
        return false;
    }
    /* Drawn as the calls come, the clip's mask is made over all it
     * reaches at once; recorded, over what it comes to hold, as deep as
     * the list narrows clips. */
    const fz_rect box = fz_intersect_rect(fz_device_current_scissor(ctx, &w->super), w->area);
    if (masked && !w->straight) {
        if (list_clip_depth(w) <= kListNarrowedClips) {
            hold_narrowed(ctx, w);
            return true;
        }
        if (hold_past_narrowing(ctx, w, box))
            return true;
        hide(w);
        return false;
    }
    if (!masked) {
        pushed_level(ctx, w); /* holds nothing, keeps the knockout around it */
        return true;
    }
    if (hold(ctx, w, ofd_clip_bytes(box, w->scale, w->picture_px))) {
        engine_drawing_note_call(ofd_weigh_clip_pixels(box, w->scale), false);
        return true;
    }
    hide(w);
    return false;
}

/* A clip's weight before what it holds: drawn as the calls come, the
 * path's rows and pixels over all it reaches; recorded, its outline. */
double clip_path_work(fz_context *ctx, weigh_device *w, const fz_path *path, const fz_stroke_state *st,
                      fz_matrix ctm, bool masked)
{
    if (!masked || w->straight)
        return ofd_weigh_path(ctx, path, st, ctm, w->scale, w->area, !st);
    return ofd_weigh_clip_outline(ctx, path, st, ctm, w->scale, w->area);
}

void w_clip_path(fz_context *ctx, fz_device *dev, const fz_path *path, int even_odd, fz_matrix ctm,
                 fz_rect scissor)
{
    weigh_device *w = of(dev);
    const bool masked = !hidden(w) && !ofd_path_is_device_rect(ctx, path, ctm);
    if (clip_fits(ctx, w, hidden(w) ? 0 : clip_path_work(ctx, w, path, nullptr, ctm, masked), masked, "a clip"))
        fz_clip_path(ctx, w->target, path, even_odd, ctm, scissor);
}

void w_clip_stroke_path(fz_context *ctx, fz_device *dev, const fz_path *path, const fz_stroke_state *st,
                        fz_matrix ctm, fz_rect scissor)
{
    weigh_device *w = of(dev);
    if (clip_fits(ctx, w, hidden(w) ? 0 : clip_path_work(ctx, w, path, st, ctm, true), true, "a clip"))
        fz_clip_stroke_path(ctx, w->target, path, st, ctm, scissor);
}

/* A text, shading or picture drawn in a knockout group: whether the copy
 * MuPDF makes around it may be made (its own weight is judged apart, by
 * what draws it).  Its bounds are taken only there: a text's cost a walk
 * over its glyphs. */
template <typename Bounds>
bool knocked_out_fits(fz_context *ctx, weigh_device *w, Bounds bounds, const char *what, bool text = false)
{
    return !in_knockout(w) || fits(w, knockout_here(ctx, w, bounds(), text), what);
}

/* Texts are weighed glyph by glyph as the OFD reader weighs its own: a
 * glyph too heavy by itself is left out, and a text whose glyphs weigh
 * more than a piece is made several calls (one call of tens of thousands
 * of large glyphs stacked at one spot is a minute in the rasteriser).
 * Body text and headings are light and pass unweighed, in pieces the
 * clock can end between (ofd_fill_text). */
void w_fill_text(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, fz_colorspace *cs,
                 const float *color, float alpha, fz_color_params cp)
{
    weigh_device *w = of(dev);
    if (!hidden(w) && knocked_out_fits(ctx, w, [&] { return fz_bound_text(ctx, text, nullptr, ctm); }, "a text", true) &&
        (w->masked_open <= 0 || contents_fit(ctx, w, fz_bound_text(ctx, text, nullptr, ctm))))
        ofd_fill_text(ctx, &w->run, text, ctm, cs, color, alpha, cp);
}

void w_stroke_text(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *st,
                   fz_matrix ctm, fz_colorspace *cs, const float *color, float alpha, fz_color_params cp)
{
    weigh_device *w = of(dev);
    if (!hidden(w) && knocked_out_fits(ctx, w, [&] { return fz_bound_text(ctx, text, st, ctm); }, "a text", true) &&
        (w->masked_open <= 0 || contents_fit(ctx, w, fz_bound_text(ctx, text, st, ctm))))
        ofd_stroke_text(ctx, &w->run, text, st, ctm, cs, color, alpha, cp);
}

/* A text clip is one call, its glyphs weighed together.  On a picture
 * made in bands, or in the page view's blocks, one too heavy for the whole
 * picture is a call in each band or block it reaches, as a filled glyph
 * is (the Type 3 glyphs nested three deep made a clip, printed at 600
 * dpi): the heaviest is the call judged, the other bands' work besides. */
void w_clip_text(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm, fz_rect scissor)
{
    weigh_device *w = of(dev);
    const double work = hidden(w) ? 0 : ofd_text_clip_work(ctx, &w->run, text, ctm);
    double in_picture = work, rest = 0;
    const bool banded = w->band_rows > 0;
    if (work > ENGINE_CALL_LIMIT && (banded || w->run.blocks.rows > 0)) {
        const fz_rect reach = fz_bound_text(ctx, text, nullptr, ctm);
        const ofd_bands bands = {w->band_ctm, w->band_area, w->band_rows};
        const double heaviest = ofd_weigh_text_clip_over(ctx, &w->run, text, ctm, reach, w->area,
                                                         banded ? &bands : &w->run.blocks, !banded, &rest);
        /* Reaching no band, it is weighed whole. */
        if (heaviest > 0)
            in_picture = heaviest;
        else
            rest = 0;
    }
    /* Made in bands, the call judged is the heaviest band's, the rest is
     * work besides; in blocks, the page's work is shared among them. */
    const bool fit = banded && in_picture < work
                         ? clip_fits(ctx, w, in_picture, true, "a text clip")
                         : clip_fits(ctx, w, work, true, "a text clip", in_picture);
    if (banded && in_picture < work && fit) {
        engine_drawing_note_band_needed();
        engine_drawing_note_call(rest, false);
    }
    if (fit)
        fz_clip_text(ctx, w->target, text, ctm, scissor);
}

void w_clip_stroke_text(fz_context *ctx, fz_device *dev, const fz_text *text, const fz_stroke_state *st,
                        fz_matrix ctm, fz_rect scissor)
{
    weigh_device *w = of(dev);
    /* The outline's weight is charged (and a refusal said) by the run,
     * over the whole picture even when it is made in bands: MuPDF's draw
     * device has FreeType stroke each glyph of the clip into a picture of
     * the glyph's whole box, all of them in every band the clip reaches
     * (300 glyphs of the page's height through a shading, drawn at zoom
     * 6.25 in bands of 845 rows: 1.7 s each). */
    const bool outline =
        !hidden(w) && ofd_charge_text_outline(ctx, &w->run, text, ctm, st, "a text clip", false);
    if (clip_fits(ctx, w, 0, true, "a text clip") && outline)
        fz_clip_stroke_text(ctx, w->target, text, st, ctm, scissor);
    else
        hide(w);
}

void w_ignore_text(fz_context *ctx, fz_device *dev, const fz_text *text, fz_matrix ctm)
{
    if (!hidden(of(dev)))
        fz_ignore_text(ctx, of(dev)->target, text, ctm);
}

/* Whether a shading may be made, filled within the clip in force (an
 * extended axial shading is otherwise without bounds).  On a picture made
 * in bands it is one call in each band it reaches, weighed over that
 * band: the heaviest is the call judged, the others are work besides. */
bool shade_fits(fz_context *ctx, weigh_device *w, fz_shade *shade, fz_matrix ctm)
{
    const fz_rect scissor = fz_device_current_scissor(ctx, &w->super);
    /* Over the page, and as one call over no more than the picture the
     * lists are replayed into (a block of the page view). */
    double in_picture = 0;
    const double work = ofd_weigh_shade(ctx, shade, ctm, scissor, w->scale, w->area, w->window, &in_picture);
    if (w->band_rows <= 0)
        return fits_within(w, work, in_picture, "a shading");
    const ofd_bands bands = {w->band_ctm, w->band_area, w->band_rows};
    double rest = 0;
    const double heaviest =
        ofd_weigh_shade_in_bands(ctx, shade, ctm, scissor, w->scale, w->area, w->window, &bands, &rest);
    if (!fits(w, heaviest, "a shading"))
        return false;
    if (in_picture > ENGINE_CALL_LIMIT)
        engine_drawing_note_band_needed();
    engine_drawing_note_call(rest, false);
    return true;
}

void w_fill_shade(fz_context *ctx, fz_device *dev, fz_shade *shade, fz_matrix ctm, float alpha,
                  fz_color_params cp)
{
    weigh_device *w = of(dev);
    if (!hidden(w) && shade_fits(ctx, w, shade, ctm) &&
        knocked_out_fits(ctx, w, [&] { return fz_bound_shade(ctx, shade, ctm); }, "a shading") &&
        (w->masked_open <= 0 ||
         contents_fit(ctx, w, fz_intersect_rect(fz_bound_shade(ctx, shade, ctm), fz_device_current_scissor(ctx, dev)))))
        fz_fill_shade(ctx, w->target, shade, ctm, alpha, cp);
}

void w_fill_image(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, float alpha,
                  fz_color_params cp)
{
    weigh_device *w = of(dev);
    if (!hidden(w) && ofd_charge_picture(ctx, &w->run, image, ctm) &&
        knocked_out_fits(ctx, w, [&] { return fz_transform_rect(fz_unit_rect, ctm); }, "a picture") &&
        (w->masked_open <= 0 || contents_fit(ctx, w, fz_transform_rect(fz_unit_rect, ctm))))
        fz_fill_image(ctx, w->target, image, ctm, alpha, cp);
}

void w_fill_image_mask(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, fz_colorspace *cs,
                       const float *color, float alpha, fz_color_params cp)
{
    weigh_device *w = of(dev);
    if (!hidden(w) && ofd_charge_picture(ctx, &w->run, image, ctm) &&
        knocked_out_fits(ctx, w, [&] { return fz_transform_rect(fz_unit_rect, ctm); }, "a picture") &&
        (w->masked_open <= 0 || contents_fit(ctx, w, fz_transform_rect(fz_unit_rect, ctm))))
        fz_fill_image_mask(ctx, w->target, image, ctm, cs, color, alpha, cp);
}

void w_clip_image_mask(fz_context *ctx, fz_device *dev, fz_image *image, fz_matrix ctm, fz_rect scissor)
{
    weigh_device *w = of(dev);
    /* Its decoding is weighed against a limit of its own. */
    if (!hidden(w) && !ofd_charge_picture(ctx, &w->run, image, ctm)) {
        hide(w);
        return;
    }
    if (clip_fits(ctx, w, 0, true, "a picture"))
        fz_clip_image_mask(ctx, w->target, image, ctm, scissor);
}

void w_pop_clip(fz_context *ctx, fz_device *dev)
{
    release_level(of(dev));
    if (!hidden_end(of(dev)))
        fz_pop_clip(ctx, of(dev)->target);
}

/* A soft mask is a picture of its area made from what is drawn into it,
 * then the picture of what it masks, blended through it at the pop. */
void w_begin_mask(fz_context *ctx, fz_device *dev, fz_rect area, int luminosity, fz_colorspace *cs,
                  const float *bc, fz_color_params cp)
{
    weigh_device *w = of(dev);
    if (hidden(w)) {
        hold(ctx, w, 0);
        return;
    }
    /* Made in bands, it holds a band's picture at a time, and its work is
     * all the bands' together: the whole picture's. */
    const fz_rect reach = fz_intersect_rect(fz_device_current_scissor(ctx, dev), w->area);
    double bytes = 0, whole_bytes = 0, made_bytes = 0;
    const double work = ofd_weigh_mask(reach, w->scale, w->whole_px, &whole_bytes);
    const double in_picture = ofd_weigh_mask(reach, w->scale, w->made_px, &made_bytes);
    ofd_weigh_mask(reach, w->scale, w->picture_px, &bytes);
    if (fits_within(w, work, in_picture, "a soft mask") &&
        hold(ctx, w, bytes, row_bytes_of(w, reach, ofd_mask_pixel_bytes()))) {
        /* What makes the mask, and what it masks, knock nothing out. */
        (*w->held)[(size_t)w->super.container_len - 1].knockout_at = -1;
        fz_begin_mask(ctx, w->target, area, luminosity, cs, bc, cp);
    }
    else
        hide(w);
}

void w_end_mask(fz_context *ctx, fz_device *dev)
{
    /* The mask becomes a clip: the stack keeps its depth. */
    if (!hidden(of(dev)))
        fz_end_mask(ctx, of(dev)->target);
}

/* Fresh memory for a picture of `whole_bytes` made in pictures of
 * `each` bytes: in each of them. */
double fresh_in_pictures(double each, double whole_bytes)
{
    if (!(each > 0))
        return 0;
    return ofd_fresh_picture_work(each) * fmax(1.0, whole_bytes / each);
}

void w_begin_group(fz_context *ctx, fz_device *dev, fz_rect area, fz_colorspace *cs, int isolated,
                   int knockout, int blendmode, float alpha)
{
    weigh_device *w = of(dev);
    if ((blendmode & FZ_BLEND_MODEMASK) >= FZ_BLEND_HUE)
        w->whole_colour_blend = true;
    if (hidden(w)) {
        hold(ctx, w, 0);
        return;
    }
    /* Made in bands, it holds a band's picture at a time, and its work is
     * all the bands' together: the whole picture's, of every picture its
     * list is replayed into (a printed page's tiles).  It is one call in
     * the picture made. */
    double bytes = 0, whole_bytes = 0, made_bytes = 0;
    const fz_rect reach = fz_intersect_rect(fz_device_current_scissor(ctx, dev), w->area);
    double work = ofd_weigh_group(reach, w->scale, w->whole_px, &whole_bytes, isolated != 0);
    double in_picture = ofd_weigh_group(reach, w->scale, w->made_px, &made_bytes, isolated != 0);
    ofd_weigh_group(reach, w->scale, w->picture_px, &bytes, isolated != 0);
    /* A group is an object of the knockout group around it too. */
    const int around = knockout_group(w, w->super.container_len - 2);
    if (around >= 0) {
        const double knocked = knockout_work(w, around, area, scissor_before(w));
        work += knocked;
        in_picture += knocked;
    }
    /* Painted back through an alpha, every pixel of it; too large for the
     * allocator to keep, fresh memory at each use, in each picture it is
     * made in: each band, or each picture made at once, which a picture
     * weighed as bands is until its containers need them (200 page-size
     * groups of an A4 page at zoom 4, weighed as bands of 16 MB and made
     * at once, took 15 s of their pictures of 57 MB mapped afresh).  Both
     * are as large as the group's picture, which the picture drawn bounds:
     * they are time the page's clock and its forecast weigh, not a call
     * to leave out (a page whose content is one page-size group, as office
     * suites and print systems write them, is drawn whole at any size
     * allowed). */
    const double in_bands = fresh_in_pictures(bytes, whole_bytes);
    const double paid_back =
        (alpha < 1 ? ofd_weigh_group_alpha(reach, w->scale, w->whole_px) : 0) + in_bands;
    if (fits_within(w, work, in_picture, "a group") &&
        hold(ctx, w, bytes, row_bytes_of(w, reach, ofd_group_pixel_bytes()), isolated ? 0 : ofd_group_alpha_apart(bytes))) {
        engine_drawing_note_call(paid_back, false);
        engine_drawing_note_at_once(fresh_in_pictures(made_bytes, whole_bytes) - in_bands);
        /* What is drawn in it is knocked out of it, or of none. */
        (*w->held)[(size_t)w->super.container_len - 1].knockout_at = knockout ? w->super.container_len - 1 : -1;
        if ((blendmode & FZ_BLEND_MODEMASK) != FZ_BLEND_NORMAL && w->super.container_len > 0 &&
            (size_t)w->super.container_len <= w->held->size()) {
            held_level &level = (*w->held)[(size_t)w->super.container_len - 1];
            level.blended = true;
            level.noted_at_begin = engine_drawing_noted();
        }
        fz_begin_group(ctx, w->target, area, cs, isolated, knockout, blendmode, alpha);
    } else {
        hide(w);
    }
}

void w_end_group(fz_context *ctx, fz_device *dev)
{
    weigh_device *w = of(dev);
    /* What was drawn into a group blended back by a mode goes through the
     * mode's function once more. */
    const size_t depth = (size_t)(w->super.container_len > 0 ? w->super.container_len : 0);
    if (depth < w->held->size() && (*w->held)[depth].blended)
        engine_drawing_foresee(ofd_blend_extra_work(engine_drawing_noted() - (*w->held)[depth].noted_at_begin));
    if (depth < w->held->size() && (*w->held)[depth].knockout_at == (int)depth)
        foresee_knocked_whole(w, (*w->held)[depth]);
    release_level(of(dev));
    if (!hidden_end(of(dev)))
        fz_end_group(ctx, of(dev)->target);
}

/* A tiled pattern: its cell drawn once into a picture of the cell's view,
 * then copied to every cell over the area it fills.  The area is in the
 * pattern's space (as MuPDF's interpreter gives it), so the clip in force
 * is the one before it.  One left out answers "drawn already": the
 * interpreter then runs none of the cell's content. */
int w_begin_tile(fz_context *ctx, fz_device *dev, fz_rect area, fz_rect view, float xstep, float ystep,
                 fz_matrix ctm, int id)
{
    weigh_device *w = of(dev);
    if (hidden(w)) {
        hold(ctx, w, 0);
        return 1;
    }
    const fz_rect reach = ofd_reachable_box(fz_transform_rect(area, ctm), scissor_before(w), w->area);
    double bytes = 0;
    const double work = ofd_weigh_tile(reach, view, xstep, ystep, ctm, w->scale, &bytes);
    /* The tile's picture is made whole, whatever is in force besides, in
     * each band it reaches as in a picture made at once. */
    const bool held = bytes <= ofd_held_bytes_limit(w->made_px);
    if (fits(w, work, "a tiled pattern") && held && hold(ctx, w, bytes))
        return fz_begin_tile_id(ctx, w->target, area, view, xstep, ystep, ctm, id);
    if (!held && !w->shortfall[0])
        snprintf(w->shortfall, sizeof w->shortfall,
                 "parts not drawn: a tiled pattern's cell would hold more than %.0f MiB of pixels",
                 ofd_held_bytes_limit(w->made_px) / (1024 * 1024));
    hide(w);
    return 1;
}

void w_end_tile(fz_context *ctx, fz_device *dev)
{
    release_level(of(dev));
    if (!hidden_end(of(dev)))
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
                                      struct ofd_glyph_shapes **glyphs, bool straight)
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
    w->hidden_from = 0;
    w->picture_px = engine_drawing_pixels();
    w->whole_px = engine_drawing_whole_pixels();
    w->made_px = engine_drawing_made_pixels();
    w->fit_ctm = fz_identity;
    w->fit_area = fz_empty_irect;
    w->fit_rows = straight ? 0 : engine_drawing_fit_bands(&w->fit_ctm, &w->fit_area);
    w->band_ctm = fz_identity;
    w->band_area = fz_empty_irect;
    w->band_rows = straight ? 0 : engine_drawing_bands(&w->band_ctm, &w->band_area);
    /* Its texts' glyphs are weighed over those bands too. */
    w->run.bands = {w->band_ctm, w->band_area, w->band_rows};
    /* And over the page view's blocks that share the lists. */
    w->run.blocks = ofd_bands{};
    if (!straight)
        w->run.blocks.rows = engine_drawing_blocks(&w->run.blocks.ctm, &w->run.blocks.area, &w->run.blocks.unaligned);
    w->held_peak = 0;
    w->whole_colour_blend = false;
    w->masked_open = 0;
    w->straight = straight;
    w->window = straight ? fz_make_point(0, 0) : engine_drawing_window();
    w->held = new (std::nothrow) std::vector<held_level>;
    if (!w->held) {
        fz_drop_device(ctx, &w->super);
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory weighing a page");
    }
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

bool engine_weighing_blends_whole_colours(fz_device *dev)
{
    return dev && of(dev)->whole_colour_blend;
}
